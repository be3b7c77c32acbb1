// End to end: hostsim with an example order, the pipe server it starts and the test module, which
// exchange 6065, 6066, 6068, 6067 and 6070; hostsim's report and exit code are checked.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

struct TRun {
  int ExitCode = -1;
  std::string Output;
  bool Has(const std::string& text) const { return Output.find(text) != std::string::npos; }
};

class HostsimEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-hostsim-XXXXXX";
    base_ = mkdtemp(pattern);
    setenv("QZ_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QZ_RUNTIME_DIR");
    unsetenv("QZ_TESTMODULE");
    std::filesystem::remove_all(base_);
  }

  // hostsim with the test module for an example order and further options; output and error together.
  static TRun Hostsim(const std::string& example, const std::string& options) {
    std::string command = std::string(QZ_HOSTSIM) + " --order " + QZ_EXAMPLES + "/" + example + " --module " +
                          QZ_TESTMODULE + " --timeout 60 " + options + " 2>&1 </dev/null";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.Output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string base_;
};

TEST_F(HostsimEndToEnd, TheModuleWritesBackAndHostsimReportsItsValues) {
  TRun run = Hostsim("auftrag-bad.txt", "--expect-write");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  for (const char* text : {"<- 6065 Modul gezeigt", "-> 6066 QzHostArea-", "<- 6068 Lebenszeichen",
                           "<- 6067 Modul schließt, Daten: QzHostArea-", "<- 6070 Modul endet", "6070: 1",
                           "Bereich neu geschrieben", "ACTION=WRITE", "CalcFileName=C:\\QZ\\Daten\\Auftrag-2024117.calc",
                           "Testmodul: 8 Positionen gelesen.", "Zurück an den Host.", "Vielen Dank für Ihren Auftrag.",
                           "\"Wandfliesen-Set\"", "Containergebühr 180 € inklusive Abfuhr.", "DATA unchanged"})
    EXPECT_TRUE(run.Has(text)) << text << "\n" << run.Output;
  EXPECT_FALSE(run.Has("6068: 0")) << run.Output;
}

TEST_F(HostsimEndToEnd, CompressedOrderLinesComeBackUnchanged) {
  TRun run = Hostsim("auftrag-heizung.txt", "--expect-write --print-area");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  for (const char* text : {"DATA gepackt", "Tabelle gesendet:", "Tabelle zurück:", "CANCOMPRESS | A: NULL | B: 1",
                           ", entpackt", "ACTION=WRITE", "DATA unchanged"})
    EXPECT_TRUE(run.Has(text)) << text << "\n" << run.Output;
}

TEST_F(HostsimEndToEnd, InBrowseModeTheAreaStaysAsTheHostWroteIt) {
  TRun run = Hostsim("auftrag-ansicht.txt", "--expect-nowrite");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(run.Has("Bereich unverändert")) << run.Output;
  EXPECT_TRUE(run.Has("ACTION=(fehlt)")) << run.Output;
  EXPECT_TRUE(run.Has("Rechnung bereits gebucht.")) << run.Output;

  TRun wrongExpectation = Hostsim("auftrag-ansicht.txt", "--expect-write");
  EXPECT_EQ(wrongExpectation.ExitCode, 1) << wrongExpectation.Output;
  EXPECT_TRUE(wrongExpectation.Has("Erwartung nicht erfüllt: ACTION ist nicht WRITE")) << wrongExpectation.Output;
}

TEST_F(HostsimEndToEnd, ATableThatFillsTheAreaLeavesTheModuleNoRoomToWriteBack) {
  TRun full = Hostsim("auftrag-bad.txt", "--oversize 1000000 --expect-nowrite");
  EXPECT_EQ(full.ExitCode, 0) << full.Output.substr(0, 2000);
  EXPECT_TRUE(full.Has("Tabelle 1000000 Bytes")) << full.Output.substr(0, 2000);
  EXPECT_TRUE(full.Has("Auftragsdaten sind zu umfangreich")) << full.Output.substr(0, 2000);

  TRun over = Hostsim("auftrag-bad.txt", "--oversize 1000001");
  EXPECT_EQ(over.ExitCode, 2) << over.Output.substr(0, 2000);
  EXPECT_TRUE(over.Has("hostsim: Auftragsdaten sind zu umfangreich")) << over.Output.substr(0, 2000);
}

TEST_F(HostsimEndToEnd, AModuleThatNeverAnswersIsEndedAfterTheTimeOut) {
  setenv("QZ_TESTMODULE", "hang", 1);
  TRun run = Hostsim("auftrag-bad.txt", "--timeout 2 --expect-write");
  EXPECT_EQ(run.ExitCode, 3) << run.Output;
  EXPECT_TRUE(run.Has("Zeitüberschreitung nach 2 s")) << run.Output;
  EXPECT_TRUE(run.Has("6065: 0")) << run.Output;
}

}  // namespace
