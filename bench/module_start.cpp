// The module's start as the host sees it: from starting calc35a (off screen) until its 6065 arrives on the
// host's pipe connection through "pipesrv.exe", beside its floor, this binary started again as a bare
// QWindow shown and painted once, until it ends; and the module form's write-back of a nearly full area.
#include "bench/SideBySide.h"
#include "data/memtable/UmtMemTable.h"
#include "foundation/ui/FoundationStartup.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/ModuleCoreStartup.h"
#include "module/hostlink/LinkSupport.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/os/Event.h"
#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/os/Process.h"
#include "platform/rtl/StrUtils.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using namespace qz;
namespace fs = std::filesystem;

const AnsiString Ident = "C:\\PROG\\CALC\\";
constexpr const char* BareWindowSwitch = "--bare-window";

// A folder of its own for the runtime objects and the module's files, removed at the end; no screen.
class TScratch {
 public:
  TScratch() {
    char pattern[] = "/tmp/qz-bench-module-XXXXXX";
    path_ = mkdtemp(pattern);
    setenv("QZ_RUNTIME_DIR", (path_ / "run").c_str(), 1);
    setenv("QZ_COMMON_DOCUMENTS", (path_ / "docs").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~TScratch() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The CPU time (user and system) a started process has used so far, in milliseconds; it may have ended but
// not yet been reaped. Less disturbed by the load of other processes than the time until it is shown.
double ProcessCpuMs(HANDLE process) {
  std::ifstream file("/proc/" + std::to_string(GetProcessId(process)) + "/stat");
  std::string line;
  std::getline(file, line);
  std::istringstream fields(line.substr(line.rfind(')') + 1));  // the name may hold blanks
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_ModuleStartUntilShown(benchmark::State& state) {
  TScratch scratch;
  const fs::path bin = scratch.Path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(QZ_CALC35A, bin / "calc35a");
  fs::copy_file(QZ_PIPESRV, bin / "pipesrv.exe");
  SetPipeServerProgram((bin / "pipesrv.exe").string());
  TOwned<TTolvanPipeClientConnect> host(new TTolvanPipeClientConnect(nullptr));
  if (!host->PipeClient()->Connected()) {
    state.SkipWithError("pipesrv.exe does not answer");
    return;
  }
  host->Ident = ModuleIdentText(Ident);
  int shown = 0;
  double cpuMs = 0;
  host->OnCommand = [&](Integer command, Integer, Integer, Integer, const AnsiString&, Integer, Integer) {
    if (command == HostCmdShown) ++shown;
  };
  for (auto _ : state) {
    const int before = shown;
    const auto start = std::chrono::steady_clock::now();
    HANDLE process = StartProcess((bin / "calc35a").string(), {"4242", "2", Ident, "-1"}, "");
    while (shown == before && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) PumpLinkMessages(1);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpuMs += ProcessCpuMs(process);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    if (shown == before) {
      state.SkipWithError("the module ended without 6065");
      break;
    }
  }
  state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
  host.reset();
  SetPipeServerProgram("");
}
BENCHMARK(BM_ModuleStartUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor: a window of the form's size shown and painted once through a backing store, then the end.
class TBareWindow : public QWindow {
 public:
  TBareWindow() : store_(this) { resize(640, 480); }

 protected:
  void exposeEvent(QExposeEvent*) override {
    if (!isExposed()) return;
    const QRect all(QPoint(), size());
    store_.resize(size());
    store_.beginPaint(all);
    QPainter(store_.paintDevice()).fillRect(all, Qt::lightGray);
    store_.endPaint();
    store_.flush(all);
    QCoreApplication::quit();
  }

 private:
  QBackingStore store_;
};

int RunBareWindow(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  TBareWindow window;
  window.show();
  return application.exec();
}

void BM_BareWindowStartUntilPainted(benchmark::State& state) {
  TScratch scratch;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  double cpuMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    HANDLE process = StartProcess(self, {BareWindowSwitch}, "");
    WaitForSingleObject(process, INFINITE);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpuMs += ProcessCpuMs(process);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (code != 0) {
      state.SkipWithError("the bare window failed");
      break;
    }
  }
  state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareWindowStartUntilPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The exchange form over an area whose table comes near its end (a row with a blob of 740,000 bytes,
// about 987,000 bytes of text): WriteBack stores its keys and the order grid into the table and writes the
// whole table into the area. The form is created hidden; no window is shown.
void BM_FormWriteBackFullArea(benchmark::State& state) {
  TScratch scratch;
  SetPipeServerProgram((scratch.Path() / "no-server").string());  // the form finds no host
  InitGui();
  FoundationStartup();
  RegisterModuleCoreClasses();
  RegisterModuleForms();
  MessageBoxHandler = [&](const AnsiString& text, const AnsiString&, UINT) {
    state.SkipWithError(text.c_str());
    return IDOK;
  };
  const AnsiString name = "QzBenchForm-" + IntToStr(static_cast<long long>(GetCurrentProcessId()));
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ExchangeAreaSize, name.c_str());
  TOwned<TCalcBasisPipeClass> form(CreateForm<TCalcBasisPipeClass>(nullptr));
  form->OpenExchangeMap(name);
  form->EditKey("FILL");
  form->MapKM()->FieldByName("ValueA")->SetAsString(AnsiString(740000, '\0'));
  form->MapKM()->Post();
  for (auto _ : state)
    if (!form->WriteBack()) break;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ExchangeAreaSize);
  TMemoryMappedFileStream area(name, ExchangeAreaSize, 0);
  AnsiString written(ExchangeAreaSize, '\0');
  area.ReadBuffer(written.data(), ExchangeAreaSize);
  state.counters["table_bytes"] = static_cast<double>(written.find('\0'));
  form.reset();
  MessageBoxHandler = nullptr;
  CloseHandle(mapping);
  SetPipeServerProgram("");
}
BENCHMARK(BM_FormWriteBackFullArea)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == BareWindowSwitch) return RunBareWindow(argc, argv);
  return qz::bench::RunSideBySide(argc, argv,
                                  {{"BM_ModuleStartUntilShown", "BM_BareWindowStartUntilPainted", ""},
                                   {"BM_ModuleStartUntilShown", "BM_BareWindowStartUntilPainted", "process_cpu_ms"}});
}
