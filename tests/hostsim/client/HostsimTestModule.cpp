// Plays the module's side of one request for the hostsim tests: shows itself (6065), takes the area's
// name from 6066, loads the exchange table, sends heartbeats, writes the result back unless the order is
// only being viewed (the footer: two lines of its own before the previous one), and says goodbye with 6067
// and 6070. QZ_TESTMODULE chooses a faulty module instead: "hang" never shows itself, "noshow" ends at once
// with code 0, "abort" aborts and "killed" kills itself once it has shown itself; "linger" goes on sending
// heartbeats for a while after writing back, so that two hosts' modules run side by side.
#include "datagrid/DataGrid.h"
#include "foundation/UCompression.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "module/hostlink/LinkSupport.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/gui/WinUser.h"
#include "platform/richedit/Rtf.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"
#include "tools/hostsim/HostExchange.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qz;

namespace {

constexpr DWORD HostWait = 20000;
constexpr DWORD HeartbeatEvery = 200;
constexpr DWORD LingerTime = 3000;

AnsiString Value(TExchangeTable& table, const AnsiString& key) {
  auto entry = table.Find(key);
  return entry && entry->ValueB ? *entry->ValueB : AnsiString();
}

AnsiString StreamText(TMemoryStream& stream) {
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// DATA through an order grid and back, as the module stores its order lines.
AnsiString RoundTripData(const AnsiString& blob, bool compressed, int& lines) {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetColCount(0);
  grid->SetUseSecondLine(true);
  TStringStream text(DecodeDataBlob(blob, compressed));
  grid->LoadFromStream(text, "", "");
  lines = grid->RowCount() - 1;
  TMemoryStream saved;
  grid->SaveToStream(saved, 0, 0);
  if (!compressed) return StreamText(saved);
  TMemoryStream packed;
  saved.SetPosition(0);
  CompressStream(saved, packed);
  return StreamText(packed);
}

// Windows-1252 text as RTF: special characters escaped, line breaks as paragraphs.
AnsiString RtfText(const AnsiString& text) {
  AnsiString rtf;
  for (char c : StringReplace(text, "\r\n", "\r", rfReplaceAll)) {
    if (c == '\r') rtf += "\\par ";
    else if (c == '\\' || c == '{' || c == '}') rtf += AnsiString(1, '\\') + c;
    else if (static_cast<unsigned char>(c) >= 0x80) rtf += "\\'" + LowerCase(IntToHex(static_cast<unsigned char>(c), 2));
    else rtf += c;
  }
  return rtf;
}

// The new footer: two lines of the module's own and the previous footer's text after them.
AnsiString FooterText(TExchangeTable& table, int lines) {
  auto footer = table.Find("RTFFOOT");
  AnsiString previous;
  if (footer && footer->ValueA) {
    ReadResult read = ReadRtf(*footer->ValueA, CharFormat());
    previous = RtfText(WritePlainText(read.text, 0, read.text.Length()));
  }
  return "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Tahoma;}}\\f0 Testmodul: " + IntToStr(lines) +
         " Positionen gelesen.\\par Zur\\'fcck an den Host.\\par " + previous + "}";
}

void WriteBack(TExchangeTable& table, TMemoryMappedFileStream& area) {
  const bool compressed = Value(table, "CANCOMPRESS") == "1";
  int lines = 0;
  AnsiString data = RoundTripData(table.Find("DATA").value().ValueA.value_or(""), compressed, lines);
  table.SetBlob("RTFFOOT", FooterText(table, lines));
  table.Set("CalcFileName", Value(table, "CalcFileName"));
  table.Set("ACTION", "WRITE");
  table.SetBlob("DATA", data);
  try {
    SaveTableToArea(table.Table(), area);
  } catch (const EExchangeAreaError& e) {
    std::fprintf(stderr, "Kalkulation kann nicht gespeichert werden: %s\n", AnsiToUtf8(e.Message()).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  InitGui();
  const Integer hostWindow = StrToIntDef(argv[1], 0);
  AnsiString areaName;
  auto onCommand = [&](Integer command, Integer, Integer, Integer, const AnsiString& data, Integer window, Integer) {
    if (command == HostCmdExchangeReady && window == hostWindow)
      areaName = Trim(StringReplace(data, AnsiString(1, CommandDataEscape), "<>", rfReplaceAll));
  };
  if (!CreateHostConnection(nullptr, onCommand, nullptr)) return 3;
  SetModuleIdent(Utf8ToAnsi(argv[3]));
  const std::string mode = std::getenv("QZ_TESTMODULE") ? std::getenv("QZ_TESTMODULE") : "";
  if (mode == "hang") {
    for (;;) PumpLinkMessages(1000);
  }
  if (mode == "noshow") {
    delete GetHostConnection();
    return 0;
  }
  SendHostCommand(HostCmdShown, 0, 0, 0, "", hostWindow, 0);
  GetHostConnection()->WaitForWrites();
  if (mode == "abort") std::abort();
  if (mode == "killed") std::raise(SIGKILL);
  const DWORD start = GetTickCount();
  while (areaName.empty() && GetTickCount() - start < HostWait) {
    SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", hostWindow, 0);
    PumpLinkMessages(HeartbeatEvery);
  }
  int result = 0;
  if (areaName.empty()) {
    result = 4;
  } else {
    TMemoryMappedFileStream area(areaName, ExchangeAreaSize, 2);
    TExchangeTable table;
    LoadTableFromArea(table.Table(), area);
    SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", hostWindow, 0);
    if (StrToIntDef(Value(table, "Browse"), 0) == 0) WriteBack(table, area);
  }
  for (const DWORD start = GetTickCount(); mode == "linger" && GetTickCount() - start < LingerTime;) {
    SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", hostWindow, 0);
    PumpLinkMessages(HeartbeatEvery);
  }
  SendHostCommand(HostCmdClosing, 0, 0, 0, areaName, hostWindow, 0);
  SendHostCommand(HostCmdExit, 0, 0, 0, "", hostWindow, 0);
  GetHostConnection()->WaitForWrites();
  delete GetHostConnection();
  return result;
}
