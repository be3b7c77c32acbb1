// hostsim: the host's side of one request. Builds the exchange table from an order description, puts it
// into a new exchange area, starts the module, answers its 6065 with 6066, reports the commands it gets
// and, once the module has ended, what the module wrote back.
#include "foundation/UFileUtils.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "platform/gui/WinUser.h"
#include "platform/os/WinTypes.h"
#include "platform/richedit/Rtf.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Terminal.h"
#include "tools/hostsim/HostExchange.h"
#include "tools/hostsim/HostSession.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace qz;

namespace {

// The exit codes, as the README lists them.
constexpr int ExitOk = 0;           // the module showed itself and ended normally (and the expectations held)
constexpr int ExitExpectation = 1;  // --expect-write or --expect-nowrite not met
constexpr int ExitError = 2;        // hostsim could not do its part: options, order file, area, pipe, start
constexpr int ExitTimeout = 3;      // the module was ended after --timeout
constexpr int ExitModuleFailed = 4; // the module ended with a code other than 0, crashed or was killed
constexpr int ExitNeverShown = 5;   // the module ended without showing itself (no 6065)

// Longest time-out: its milliseconds must fit the wait's 32-bit count.
constexpr long long MaxTimeoutSeconds = (INFINITE - 1) / 1000;

const char* const Usage =
    "Aufruf: hostsim --order DATEI [--module PFAD] [--ident TEXT] [--monitor N] [--timeout SEKUNDEN]\n"
    "                [--keep-area] [--print-area] [--expect-write | --expect-nowrite] [--oversize N]\n"
    "                [--foreign-area]\n";

// The defaults are what a run without the option uses; an Oversize of 0 means that the table is
// not padded.
struct TOptions {
  std::string Order;
  std::string Module;
  std::string Ident = "C:\\QZ\\CALC35A";
  int Monitor = 0;
  long long TimeoutSeconds = 0;  // none
  bool KeepArea = false;
  bool ForeignArea = false;
  bool PrintArea = false;
  bool ExpectWrite = false;
  bool ExpectNoWrite = false;
  Int64 Oversize = 0;
};

// Not derived from Exception, so main can catch it apart and print the usage text with it.
struct TUsageError {
  std::string Text;
};

// Also serves as the session's log. The flush makes each line appear while the module is still
// running, not at the end.
void Print(const AnsiString& line) { std::cout << TerminalText(line) << '\n' << std::flush; }

// The whole text has to be a number: "12x" stops at the "x" and is refused, as are an empty text
// and a value outside min to max.
long long NumberOption(const std::string& name, const char* value, long long min, long long max) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it. The test is needed for --oversize, whose
  // maximum is LLONG_MAX, the same value an overflow returns.
  errno = 0;
  long long number = std::strtoll(value, &end, 10);
  if (*value == '\0' || *end != '\0' || errno == ERANGE || number < min || number > max)
    throw TUsageError{name + ": Zahl von " + std::to_string(min) + " bis " + std::to_string(max) + " erwartet"};
  return number;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i past the value, so the loop does not take it for an option. A value may therefore
    // begin with a minus sign, as in "--monitor -1".
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) throw TUsageError{arg + ": Wert fehlt"};
      return argv[++i];
    };
    if (arg == "--order") options.Order = value();
    else if (arg == "--module") options.Module = value();
    else if (arg == "--ident") options.Ident = value();
    else if (arg == "--monitor") options.Monitor = static_cast<int>(NumberOption(arg, value(), -1, INT_MAX));
    else if (arg == "--timeout") options.TimeoutSeconds = NumberOption(arg, value(), 1, MaxTimeoutSeconds);
    else if (arg == "--oversize") options.Oversize = NumberOption(arg, value(), 1, LLONG_MAX);
    else if (arg == "--foreign-area") options.ForeignArea = true;
    else if (arg == "--keep-area") options.KeepArea = true;
    else if (arg == "--print-area") options.PrintArea = true;
    else if (arg == "--expect-write") options.ExpectWrite = true;
    else if (arg == "--expect-nowrite") options.ExpectNoWrite = true;
    else throw TUsageError{"unbekannte Option " + arg};
  }
  // Checked after the loop because the options may come in any order.
  if (options.Order.empty()) throw TUsageError{"--order fehlt"};
  if (options.ExpectWrite && options.ExpectNoWrite) throw TUsageError{"--expect-write oder --expect-nowrite, nicht beide"};
  return options;
}

// A value for one report line: control characters as escapes, long values cut.
AnsiString Shown(const AnsiString& value, std::size_t limit = 80) {
  AnsiString text;
  // The limit applies to the bytes of the value before escaping, so the printed text can be
  // longer: a line feed counts as one but prints as two characters.
  for (char c : value.substr(0, limit)) {
    if (c == '\r') text += "\\r";
    else if (c == '\n') text += "\\n";
    else if (static_cast<unsigned char>(c) < 32) text += "\\x" + IntToHex(static_cast<unsigned char>(c), 2);
    else text += c;
  }
  if (value.size() > limit) text += "… ("_a + IntToStr(static_cast<long long>(value.size())) + " Bytes)";
  return text;
}

// "NULL" marks a value that is absent, which an empty one would otherwise look like.
void PrintTable(const AnsiString& title, TExchangeTable& table) {
  Print(title);
  for (const TExchangeTable::TEntry& e : table.Entries())
    Print("  " + e.Ident + " | A: " + (e.ValueA ? Shown(*e.ValueA, 60) : AnsiString("NULL")) +
          " | B: " + (e.ValueB ? Shown(*e.ValueB, 60) : AnsiString("NULL")));
}

void PrintIndented(const AnsiString& text) {
  // Bringing CR LF down to a line feed first lets texts with either line ending split alike. Blank
  // lines are left out.
  for (const AnsiString& line : SplitString(StringReplace(text, "\r\n", "\n", rfReplaceAll), "\n"))
    if (!line.empty()) Print("  " + line);
}

// The footer's characters, each line indented, in the terminal's UTF-8: they may hold what Windows-1252 lacks.
void PrintFooterText(const AnsiString& rtf) {
  ReadResult read = ReadRtf(rtf, CharFormat());
  for (const AnsiString& line : SplitString(WriteUtf8Text(read.text, 0, read.text.Length()), "\r\n"))
    if (!line.empty()) std::cout << "  " << line << '\n';
  std::cout << std::flush;
}

// Fail prints and carries on, so one run can report several unmet expectations.
struct TCheck {
  bool Ok = true;
  void Fail(const AnsiString& why) {
    Ok = false;
    Print("Erwartung nicht erfüllt: "_a + why);
  }
};

// Prints what the module left in the area; true when DATA came back unchanged.
bool ReportResult(TExchangeTable& sent, TExchangeTable& back, bool compressed, bool& wrote) {
  auto action = back.Find("ACTION");
  // Set before the early return for missing DATA, so the caller gets an answer in that case too. A
  // missing row or value counts as not written.
  wrote = action && action->ValueB && *action->ValueB == "WRITE";
  Print("ACTION=" + (action && action->ValueB ? *action->ValueB : AnsiString("(fehlt)")));
  auto calc = back.Find("CalcFileName");
  Print("CalcFileName=" + (calc && calc->ValueB ? *calc->ValueB : AnsiString("(fehlt)")));
  auto footer = back.Find("RTFFOOT");
  if (footer && footer->ValueA) {
    Print("RTFFOOT als RTF:");
    PrintIndented(*footer->ValueA);
    Print("RTFFOOT als Text:");
    PrintFooterText(*footer->ValueA);
  } else {
    Print("RTFFOOT: (fehlt)");
  }
  auto data = back.Find("DATA");
  auto sentData = sent.Find("DATA");
  // Missing DATA counts as changed, which makes --expect-write fail.
  if (!data || !data->ValueA) {
    Print("DATA: (fehlt)");
    return false;
  }
  // Both sides are decoded before comparing, since equal text may be packed into different bytes.
  // The sent table must hold a DATA row here.
  AnsiString before = DecodeDataBlob(sentData->ValueA.value_or(""), compressed);
  AnsiString after = DecodeDataBlob(*data->ValueA, compressed);
  Print("DATA (" + IntToStr(static_cast<long long>(after.size())) + " Bytes" + (compressed ? ", entpackt" : "") + "):");
  PrintIndented(after);
  std::vector<AnsiString> differences;
  // Returned data that cannot be read becomes a difference of its own, so the report goes on and
  // the result is false.
  try {
    differences = CompareOrderData(before, after);
  } catch (const Exception& e) {
    differences.push_back("nicht lesbar: " + e.Message());
  }
  if (differences.empty()) {
    Print("DATA unchanged");
    return true;
  }
  Print("DATA differs:");
  for (const AnsiString& d : differences) Print("  " + d);
  return false;
}

// How the module's run ended, as hostsim's exit code; the reason is printed.
int RunExitCode(const THostSessionResult& result) {
  const long long code = result.ExitCode;
  // Tested first: a module ended by the time-out also has an exit code other than 0 and would
  // otherwise be reported as failed.
  if (result.TimedOut) {
    Print("Fehler: das Modul lief länger als --timeout und wurde beendet"_a);
    return ExitTimeout;
  }
  // Follows the convention of 128 plus the signal number: 139 means signal 11. The code 128 itself
  // falls to the next test.
  if (code > 128) {
    Print("Fehler: das Modul wurde durch Signal " + IntToStr(code - 128) + " beendet (abgestürzt oder abgebrochen)"_a);
    return ExitModuleFailed;
  }
  if (code != 0) {
    Print("Fehler: das Modul endete mit Code " + IntToStr(code));
    return ExitModuleFailed;
  }
  // Reached only with exit code 0, so a module that crashes before showing itself is reported as a
  // crash.
  if (result.Shown == 0) {
    Print("Fehler: das Modul endete, ohne sich zu zeigen (kein 6065)");
    return ExitNeverShown;
  }
  return ExitOk;
}

// Does the whole request in order: table, area, pipe, module, then the comparison with what was
// sent. The two tables and the copy of the area taken beforehand are what the later checks rest
// on.
int Run(const TOptions& options) {
  THostOrder order = LoadHostOrder(options.Order);
  TExchangeTable sent;
  TWarnings warnings;
  BuildExchangeTable(order, sent, warnings);
  for (const AnsiString& w : warnings) Print("Warnung: " + w);
  // Padding comes after the table is built, because the fill depends on the size of the other
  // rows.
  if (options.Oversize > 0) PadTableTo(sent, options.Oversize);
  // A missing key and any value other than "1" mean unpacked. The flag must agree with how
  // BuildExchangeTable stored DATA, as ReportResult decodes by it.
  const AnsiString* compressFlag = order.Value("CANCOMPRESS");
  const bool compressed = compressFlag && *compressFlag == "1";
  Print("Auftrag: " + Utf8ToAnsi(options.Order) + ", " + IntToStr(static_cast<long long>(order.Lines.size())) +
        " Positionen, Tabelle " + IntToStr(static_cast<long long>(sent.SaveText().size())) + " Bytes" +
        (compressed ? ", DATA gepackt" : ""));
  if (options.PrintArea) PrintTable("Tabelle gesendet:", sent);

  THostSessionOptions sessionOptions;
  sessionOptions.ModulePath = options.Module.empty() ? GetExeDir() + "calc35a" : Utf8ToAnsi(options.Module);
  sessionOptions.Ident = Utf8ToAnsi(options.Ident);
  sessionOptions.Monitor = options.Monitor;
  // Without --timeout the default INFINITE stays. The largest value allowed, 4294967 s, gives
  // 4294967000 ms, which still fits 32 bits and differs from INFINITE.
  if (options.TimeoutSeconds > 0) sessionOptions.TimeoutMs = static_cast<DWORD>(options.TimeoutSeconds * 1000);
  THostSession session(sessionOptions, Print);
  session.CreateArea(sent.SaveText(), options.ForeignArea ? TAreaKind::Foreign : TAreaKind::Project);
  // Taken before the module starts; this copy is the baseline for telling whether the area was
  // written.
  const AnsiString areaBefore = session.AreaBytes();
  Print("Bereich: " + session.AreaName() + " (" + IntToStr(ExchangeAreaSize) + " Bytes" +
        (options.ForeignArea ? ", fremd angelegt" : "") + "), Hostfenster " + IntToStr(session.HostWindow()));
  session.Connect();
  THostSessionResult result = session.Run();
  Print("Modul beendet mit " + IntToStr(static_cast<long long>(result.ExitCode)) + " nach " +
        IntToStr(static_cast<long long>(result.RunMs)) + " ms; 6065: " + IntToStr(result.Shown) +
        ", 6066: " + IntToStr(result.ExchangeSent) + ", 6067: " + IntToStr(result.Closing) +
        ", 6068: " + IntToStr(result.Heartbeats) + ", 6070: " + IntToStr(result.Exits));

  const AnsiString areaAfter = session.AreaBytes();
  // LoadText adds rows to what is there, so the returned data need a table of their own.
  TExchangeTable back;
  back.LoadText(areaAfter);
  // Compares bytes, so a module that writes back exactly the same content counts as not having
  // written.
  const bool areaUnchanged = areaAfter == areaBefore;
  Print(areaUnchanged ? "Bereich unverändert"_a : "Bereich neu geschrieben"_a);
  if (options.PrintArea) PrintTable("Tabelle zurück:"_a, back);
  bool wrote = false;
  const bool dataUnchanged = ReportResult(sent, back, compressed, wrote);

  // The area belongs to the session, which is destroyed when this function returns; waiting here
  // keeps it open for inspection.
  if (options.KeepArea) {
    Print("Bereich " + session.AreaName() + " bleibt bis Enter (oder Ende der Eingabe) bestehen");
    std::string line;
    std::getline(std::cin, line);
  }
  // A failed run takes precedence over the expectations, so their exit code appears only after the
  // module showed itself and ended with 0.
  if (int code = RunExitCode(result); code != ExitOk) return code;
  TCheck check;
  if (options.ExpectWrite) {
    if (!wrote) check.Fail("ACTION ist nicht WRITE");
    if (!dataUnchanged) check.Fail("DATA kam verändert zurück"_a);
  }
  // Goes by the bytes of the area and not by ACTION, so any change in it fails the expectation.
  if (options.ExpectNoWrite && !areaUnchanged) check.Fail("der Bereich wurde beschrieben");
  return check.Ok ? ExitOk : ExitExpectation;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  // Kept apart from the work below, so the usage text appears for wrong options but not for a
  // failure during the run.
  try {
    options = ParseOptions(argc, argv);
  } catch (const TUsageError& e) {
    std::cerr << "hostsim: " << e.Text << '\n' << Usage;
    return ExitError;
  }
  try {
    InitGuiWithoutWindows();  // hostsim needs no display; the module it starts gets the environment given
    THostArea::RemoveOnSignals();  // after the GUI, which would take SIGTERM as the end of the session
    return Run(options);
  } catch (const Exception& e) {
    std::cerr << "hostsim: " << TerminalText(e.Message()) << '\n';
    return ExitError;
  }
}
