// End to end: hostsim with an example order, the pipe server it starts and the test module, which
// exchange 6065, 6066, 6068, 6067 and 6070; hostsim's report and exit code are checked.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts hostsim as a child process through the shell, gathers its output in a file and checks
// exit code, ending signal and report text. The fixture gives a test a fresh temporary directory
// and puts the settings for the child into the environment, which the child copies when it starts,
// so they must be set before. Most tests start and finish a run in one call; those that act on a
// running hostsim wait for a text in its output first, then send a signal or start a second one,
// and finish afterwards. The name of the shared-memory object is read from the report, so that a
// test can look in /dev/shm whether it is still there.
extern char** environ;

namespace {

// Being an aggregate, it can also be filled by hand with the output so far, as in TRun{0, 0,
// text}, to read numbers and the area out of a process that is still running.
struct TRun {
  int ExitCode = -1;  // -1 when ended by a signal
  int Signal = 0;
  std::string Output;
  bool Has(const std::string& text) const { return Output.find(text) != std::string::npos; }
  // The number after `key` in the output, or 0.
  long Number(const std::string& key) const {
    // The first occurrence counts. strtol skips blanks and stops at the first character that is no
    // digit, so "Modulprozess 812\n" gives 812. A result of 0 does not tell a missing key from a
    // key without a number.
    std::size_t at = Output.find(key);
    return at == std::string::npos ? 0 : std::strtol(Output.c_str() + at + key.size(), nullptr, 10);
  }
  // The shared-memory object of the area hostsim named.
  std::filesystem::path Area() const {
    // An empty path means that no area was named. std::filesystem::exists is false for it as well,
    // so a test that expects the area to be gone has to check for the empty path separately.
    std::size_t at = Output.find("Bereich: ");
    if (at == std::string::npos) return {};
    // "Bereich: " is nine characters long, and the name runs to the next blank: from "Bereich:
    // QzHostArea-12-1 x" comes /dev/shm/QzHostArea-12-1.
    at += 9;
    return "/dev/shm/" + Output.substr(at, Output.find(' ', at) - at);
  }
};

// hostsim running in the background, its output and error in a file.
class THostsimProcess {
 public:
  THostsimProcess(const std::string& arguments, const std::string& outFile) : out_(outFile) {
    // With exec the shell is replaced by hostsim, so pid_ is hostsim's own process: a signal sent
    // to it reaches hostsim, and the wait status is hostsim's. The arguments are split by the
    // shell without quoting, so paths in them must not contain blanks. 2>&1 has to follow the
    // redirection to the file for the error output to land there too.
    std::string command = "exec " + std::string(QZ_HOSTSIM) + " " + arguments + " >" + outFile + " 2>&1 </dev/null";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    // posix_spawn returns an error number and leaves the pid undefined on failure, hence the reset
    // to -1, which Finish recognises.
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  pid_t Pid() const { return pid_; }
  // Reads the file from the start on every call. While hostsim is running this is just the part
  // written so far, which may end in the middle of a line.
  std::string Output() const {
    std::ifstream file(out_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Waits up to 30 s for the text in the output.
  bool WaitFor(const std::string& text) const {
    // 300 rounds of 100 ms. The end of the process is not noticed here, so if it ends without
    // writing the text, the full time passes before the result is false.
    for (int i = 0; i < 300; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Blocks until hostsim has ended. To be called once per process: waitpid collects the child, so
  // a second call would find none and report ExitCode -1 with Signal 0.
  TRun Finish() {
    TRun run;
    int status = 0;
    // The test for a positive pid matters, because waitpid with -1 would wait for any child of the
    // test program.
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Read after the wait, so that everything hostsim wrote before its end is included.
    run.Output = Output();
    return run;
  }

 private:
  std::string out_;
  // There is no destructor that ends or collects the process; that is left to Finish and, for a
  // process that would go on running, to a signal from the test.
  pid_t pid_ = -1;
};

class HostsimEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qz-hostsim-XXXXXX";
    base_ = mkdtemp(pattern);
    // The directory itself is only named here, not created.
    setenv("QZ_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QZ_RUNTIME_DIR");
    // Set by single tests to choose how the module behaves; without this the mode would carry over
    // into the next test.
    unsetenv("QZ_TESTMODULE");
    std::filesystem::remove_all(base_);
  }

  // The options come last, so a test can override the 60 s: with "--timeout 2" the later value
  // counts, as the time-out test confirms by the "2 s" in the report.
  THostsimProcess Start(const std::string& order, const std::string& options) {
    return Spawn("--order " + order + " --module " + QZ_TESTMODULE + " --timeout 60 " + options);
  }
  // Every run writes a file of its own.
  THostsimProcess Spawn(const std::string& arguments) {
    // Numbered out-1.txt, out-2.txt and so on, so that two processes running at the same time do
    // not overwrite each other's report.
    return THostsimProcess(arguments, base_ + "/out-" + std::to_string(++runs_) + ".txt");
  }
  // hostsim with the test module for an example order and further options; output and error together.
  TRun Hostsim(const std::string& example, const std::string& options) {
    return Start(std::string(QZ_EXAMPLES) + "/" + example, options).Finish();
  }

  std::string base_;
  int runs_ = 0;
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
  // The number of 6068 messages is left open; only a count of zero is ruled out.
  EXPECT_FALSE(run.Has("6068: 0")) << run.Output;
}

TEST_F(HostsimEndToEnd, CompressedOrderLinesComeBackUnchanged) {
  TRun run = Hostsim("auftrag-heizung.txt", "--expect-write --print-area");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // The first text makes sure that the order really went out packed. Without it, "DATA unchanged"
  // would prove nothing about compression.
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

  // The same order with the opposite expectation: the run itself goes as before, and exit code 1
  // comes from the unmet expectation alone.
  TRun wrongExpectation = Hostsim("auftrag-ansicht.txt", "--expect-write");
  EXPECT_EQ(wrongExpectation.ExitCode, 1) << wrongExpectation.Output;
  EXPECT_TRUE(wrongExpectation.Has("Erwartung nicht erfüllt: ACTION ist nicht WRITE")) << wrongExpectation.Output;
}

TEST_F(HostsimEndToEnd, ATableThatFillsTheAreaLeavesTheModuleNoRoomToWriteBack) {
  // The largest table that hostsim still accepts. The area is made and the module runs, but finds
  // no room for its answer, so not writing is the expected outcome.
  TRun full = Hostsim("auftrag-bad.txt", "--oversize 1000000 --expect-nowrite");
  EXPECT_EQ(full.ExitCode, 0) << full.Output.substr(0, 2000);
  EXPECT_TRUE(full.Has("Tabelle 1000000 Bytes")) << full.Output.substr(0, 2000);
  EXPECT_TRUE(full.Has("Auftragsdaten sind zu umfangreich")) << full.Output.substr(0, 2000);

  // One byte more and hostsim itself refuses, with exit code 2 and before it names an area. The
  // message has the same wording as above; the prefix "hostsim: " tells who gave it.
  TRun over = Hostsim("auftrag-bad.txt", "--oversize 1000001");
  EXPECT_FALSE(over.Has("Bereich: ")) << over.Output.substr(0, 2000);
  EXPECT_EQ(over.ExitCode, 2) << over.Output.substr(0, 2000);
  EXPECT_TRUE(over.Has("hostsim: Auftragsdaten sind zu umfangreich")) << over.Output.substr(0, 2000);
}

TEST_F(HostsimEndToEnd, AModuleThatNeverAnswersIsEndedAfterTheTimeOut) {
  setenv("QZ_TESTMODULE", "hang", 1);
  // This --timeout follows the 60 s set by Start and replaces it. The expectation of a write
  // cannot be met either, but the time-out decides the exit code: 3, not 1.
  TRun run = Hostsim("auftrag-bad.txt", "--timeout 2 --expect-write");
  EXPECT_EQ(run.ExitCode, 3) << run.Output;
  EXPECT_TRUE(run.Has("Zeitüberschreitung nach 2 s")) << run.Output;
  EXPECT_TRUE(run.Has("6065: 0")) << run.Output;
}

TEST_F(HostsimEndToEnd, AModuleThatCrashesIsKilledOrNeverShowsMakesHostsimFailAndLeavesNoArea) {
  struct Case {
    const char* mode;
    int code;
    const char* text;
  } cases[] = {{"abort", 4, "durch Signal 6 beendet"},
               {"killed", 4, "durch Signal 9 beendet"},
               {"noshow", 5, "endete, ohne sich zu zeigen (kein 6065)"}};
  for (const Case& c : cases) {
    setenv("QZ_TESTMODULE", c.mode, 1);
    // A module that dies writes nothing, so --expect-nowrite would be met. The second round checks
    // that this does not turn the failure into a success.
    for (const char* options : {"", "--expect-nowrite"}) {
      TRun run = Hostsim("auftrag-bad.txt", options);
      EXPECT_EQ(run.ExitCode, c.code) << c.mode << options << run.Output;
      EXPECT_TRUE(run.Has(c.text)) << c.mode << run.Output;
      // Without this check the next one would pass for a run that never named an area.
      EXPECT_FALSE(run.Area().empty()) << run.Output;
      EXPECT_FALSE(std::filesystem::exists(run.Area())) << c.mode << options;
    }
  }
}

TEST_F(HostsimEndToEnd, InterruptedHostsimRemovesItsArea) {
  setenv("QZ_TESTMODULE", "hang", 1);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) {
    THostsimProcess hostsim = Start(std::string(QZ_EXAMPLES) + "/auftrag-bad.txt", "");
    // Once this text is there the module has been started, and its process number can be read from
    // the report further down.
    ASSERT_TRUE(hostsim.WaitFor("Modulprozess ")) << hostsim.Output();
    const std::filesystem::path area = TRun{0, 0, hostsim.Output()}.Area();
    // Proves that the area was there before the signal, so that its absence later is due to
    // hostsim's clearing up.
    EXPECT_TRUE(std::filesystem::exists(area)) << area;
    kill(hostsim.Pid(), signal);
    TRun run = hostsim.Finish();
    // The hanging module can outlive its host, so the test ends it. The wait above made sure that
    // the report has the number; a 0 here would send the signal to the test's own process group.
    kill(static_cast<pid_t>(run.Number("Modulprozess ")), SIGKILL);
    // hostsim has to end by the signal itself, not by an exit code, although it removes the area
    // first.
    EXPECT_EQ(run.Signal, signal) << run.Output;
    EXPECT_FALSE(std::filesystem::exists(area)) << strsignal(signal);
  }
}

TEST_F(HostsimEndToEnd, BadOrderFilesAndOptionsAreNamedAndLeaveNoArea) {
  const std::string empty = base_ + "/leer.txt", latin1 = base_ + "/latin1.txt", malformed = base_ + "/kaputt.txt";
  std::ofstream(empty) << "";
  // The literal is split because a hex escape takes in all hex digits that follow: "\xE4c" would
  // be read as one character. The byte E4 before an ASCII letter is not valid UTF-8.
  std::ofstream(latin1) << "[Auftrag]\nADRESSNAME=B\xE4" "ckerei\n";
  std::ofstream(malformed) << "[Spalten]\nPos.|Bezeichnung1\n[Positionen]\n1|2|3\n";
  // In the last two cases the order file is bad as well, yet the message must name the option. One
  // number is just above the permitted maximum, the other does not fit into 64 bits and must not
  // wrap into the permitted range.
  struct Case {
    std::string options, text;
  } cases[] = {
      {"--order " + base_ + "/fehlt.txt", base_ + "/fehlt.txt: nicht vorhanden oder nicht lesbar"},
      {"--order " + empty, empty + ": kein Auftrag"},
      {"--order " + latin1, latin1 + ": Zeile 2: kein UTF-8"},
      {"--order " + malformed, malformed + ": Zeile 4: 3 Werte, aber nur 2 Spalten"},
      {"--order " + empty + " --timeout 4294968", "--timeout: Zahl von 1 bis 4294967 erwartet"},
      {"--order " + empty + " --timeout 99999999999999999999", "--timeout: Zahl von 1 bis 4294967 erwartet"},
  };
  for (const Case& c : cases) {
    THostsimProcess hostsim = Spawn(c.options);
    const pid_t pid = hostsim.Pid();
    TRun run = hostsim.Finish();
    EXPECT_EQ(run.ExitCode, 2) << run.Output;
    EXPECT_TRUE(run.Has("hostsim: " + c.text)) << run.Output;
    // The name of an area contains the process number of its hostsim, so areas of other runs on
    // the same machine do not disturb the check.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
      EXPECT_FALSE(entry.path().filename().string().starts_with("QzHostArea-" + std::to_string(pid) + "-"));
  }
}

// An X server that turns every client away: its access control asks for a cookie no client has. Empty where Xvfb
// did not start.
class TRefusingXServer {
 public:
  TRefusingXServer() {
    const std::string dir = ::testing::TempDir() + "refusing-x-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    cookies_ = dir + "/cookies";
    const std::string number = dir + "/display";
    // The shell puts a random cookie into the file and starts Xvfb in the background, which picks
    // a free display and writes its number to descriptor 3, here a file. The status is that of
    // xauth or the echo, so a zero does not yet mean that Xvfb is running.
    const std::string start = "xauth -q -f '" + cookies_ + "' add :0 MIT-MAGIC-COOKIE-1 $(mcookie) && "
                              "{ Xvfb -displayfd 3 -auth '" + cookies_ + "' -nolisten tcp 3>'" + number +
                              "' >/dev/null 2>&1 & echo $! > '" + dir + "/pid'; }";
    if (std::system(start.c_str()) != 0) return;
    // Waits up to 5 s for the display number. An empty or missing file makes the extraction fail
    // and the loop go on; "99" becomes ":99".
    for (int i = 0; i < 100 && display_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(number);
      std::string n;
      if (in >> n) display_ = ":" + n;
    }
    // The shell wrote this file before std::system returned, so no waiting is needed.
    std::ifstream(dir + "/pid") >> pid_;
    dir_ = dir;
  }
  ~TRefusingXServer() {
    // A pid of 0 would address the test's own process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  const std::string& Display() const { return display_; }
  // A cookie file without the server's cookie.
  std::string NoCookies() const { return dir_ + "/none"; }

 private:
  std::string dir_, cookies_, display_;
  pid_t pid_ = 0;
};

TEST_F(HostsimEndToEnd, WithoutADisplayTheModuleSaysSoInOneLineAndHostsimFails) {
  const char* given = std::getenv("DISPLAY");
  // The values are copied, since a later setenv can invalidate what getenv returned. Afterwards
  // the pointer only tells whether the variable was set at all.
  const std::string saved = given ? given : "";
  const char* givenCookies = std::getenv("XAUTHORITY");
  const std::string savedCookies = givenCookies ? givenCookies : "";
  // Makes Qt use the X display, so that DISPLAY and XAUTHORITY have an effect.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const TRefusingXServer refusing;
  ASSERT_FALSE(refusing.Display().empty()) << "Xvfb did not start";
  setenv("XAUTHORITY", refusing.NoCookies().c_str(), 1);
  const std::string refused = "calc35a: keine nutzbare Anzeige: die Anzeige " + refusing.Display() +
                              " nimmt keine Verbindung an\n";
  // Three ways to have no display: an empty DISPLAY, which counts as not set, a number where no
  // server answers, and a server that answers but refuses.
  struct Case {
    std::string display;
    std::string line;
  } cases[] = {{"", "calc35a: keine nutzbare Anzeige: DISPLAY ist nicht gesetzt\n"},
               {":4711", "calc35a: keine nutzbare Anzeige: die Anzeige :4711 antwortet nicht\n"},
               {refusing.Display(), refused}};
  for (const Case& c : cases) {
    setenv("DISPLAY", c.display.c_str(), 1);
    // Spawn instead of Start, since Start would put in the test module.
    TRun run = Spawn(std::string("--timeout 60 --module ") + QZ_CALC35A + " --order " + QZ_EXAMPLES +
                     "/auftrag-bad.txt").Finish();
    EXPECT_EQ(run.ExitCode, 4) << run.Output;
    // The process line is rebuilt from the number in it, "Modulprozess 812\n", and the message is
    // joined on: it must follow directly, with no other output in between.
    EXPECT_TRUE(run.Has(std::string("Modulprozess ") + std::to_string(run.Number("Modulprozess ")) + "\n" + c.line))
        << run.Output;
    EXPECT_TRUE(run.Has("Fehler: das Modul endete mit Code 1")) << run.Output;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (given) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  if (givenCookies) setenv("XAUTHORITY", savedCookies.c_str(), 1);
  else unsetenv("XAUTHORITY");
}

// Two hosts side by side: each answers only its own module, and each module writes back its own order.
TEST_F(HostsimEndToEnd, TwoHostsimsSideBySideAnswerOnlyTheirOwnModule) {
  setenv("QZ_TESTMODULE", "linger", 1);
  THostsimProcess first = Start(std::string(QZ_EXAMPLES) + "/auftrag-bad.txt", "--expect-write");
  // The second host starts when the first one's module is already running, so that the two
  // overlap.
  ASSERT_TRUE(first.WaitFor("Modulprozess ")) << first.Output();
  THostsimProcess second = Start(std::string(QZ_EXAMPLES) + "/auftrag-heizung.txt", "--expect-write");
  // Both are running before the first Finish blocks; the second goes on in the meantime with its
  // own output file.
  TRun runs[] = {first.Finish(), second.Finish()};
  EXPECT_NE(runs[0].Number("Hostfenster "), runs[1].Number("Hostfenster "));
  for (const TRun& run : runs) {
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    // Exactly one of each: a host that also answered the other's module would count more.
    EXPECT_TRUE(run.Has("6065: 1, 6066: 1, 6067: 1,")) << run.Output;
    EXPECT_TRUE(run.Has("an ein anderes Hostfenster")) << run.Output;
  }
  EXPECT_TRUE(runs[0].Has("Testmodul: 8 Positionen gelesen.")) << runs[0].Output;
  EXPECT_FALSE(runs[1].Has("Testmodul: 8 Positionen gelesen.")) << runs[1].Output;
}

// A host written without this project's code makes the area with plain shm_open and removes it itself.
TEST_F(HostsimEndToEnd, TheModuleReadsAndWritesAForeignArea) {
  TRun run = Hostsim("auftrag-bad.txt", "--foreign-area --expect-write");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // "fremd angelegt" confirms that the option took effect; the other texts are those of a normal
  // run.
  for (const char* text : {"fremd angelegt", "Testmodul: 8 Positionen gelesen.", "ACTION=WRITE", "DATA unchanged"})
    EXPECT_TRUE(run.Has(text)) << text << "\n" << run.Output;
  EXPECT_FALSE(std::filesystem::exists(run.Area()));
}

}  // namespace
