/*
 * Exchanges an order with the host through a named shared memory area holding a table of key rows.
 * ApplyHostData copies the area into mapKM_, reads the rows into host_ and fills the order grid
 * from the DATA row; WriteBack takes the reverse path and overwrites the area with the whole
 * table. stream_ is also the permission to save: a failed read resets it, and SaveExchangeMap then
 * refuses to write. FormCreate must have run before, since it makes the view that holds the grid.
 */
#include "module/forms/UCalcBasisPipeClass.h"

#include "data/memtable/UmtCSVStreamFormat.h"
#include "data/memtable/UmtMemTable.h"
#include "datagrid/DataGrid.h"
#include "flatui/FlatControls.h"
#include "foundation/UCompression.h"
#include "foundation/ui/FormHook.h"
#include "foundation/ui/UBusyCursor.h"
#include "foundation/ui/UFormPlacement.h"
#include "htmlmarkup/MarkupLabel.h"
#include "htmlmarkup/box/sb.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "module/forms/UDataGridView.h"
#include "platform/db/Fields.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <vector>

QZ_FORM_RESOURCE(UCalcBasisPipeClass)

namespace qz {

namespace {

// The position of a key is its index in OrgAdressR and OrgAdressL, so reordering this list changes
// what each array element means. The loop in Read counts on nine entries.
const char* const OrgAdressKeys[] = {"ABT", "ANREDE1", "ANREDE2", "VNAME", "NACHNAME", "STRASSE", "PLZ", "ORT", "LAND"};

// A number in the process's format, as it is written; 0 when it is none.
TDecimal NumberOrZero(const AnsiString& text) {
  TDecimal value;
  return TDecimal::TryParse(text, DecimalSeparator, value) ? value : TDecimal();
}

// Shows the failure as markup with its heading; the message itself is escaped.
void ShowFailure(const AnsiString& heading, const Exception& e) {
  ShowHtmlMessage("<B>" + heading + "</B><BR>" + HtmlEscape(e.Message()));
}

const AnsiString& SaveFailedHeading() {
  static const AnsiString text = "Kalkulation kann nicht gespeichert werden:"_a;
  return text;
}

}  // namespace

// The tolerant reading: whatever cannot be unpacked is taken as plain text, with no error even for
// damaged data.
AnsiString InflatedOrAsIs(const AnsiString& blob) {
  TStringStream source(blob), target;
  if (!DecompressOrCopyStream(source, target)) return blob;
  return target.DataString();
}

// Tells a zlib or gzip start from plain text by two bytes. For zlib the low half of the first byte
// must be 8, the high half at most 7, and both bytes as one big-endian number a multiple of 31:
// 0x78 0x9C gives 120 * 256 + 156 = 30876 = 31 * 996.
bool HasCompressionHeader(std::string_view blob) {
  if (blob.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(blob[0]), b1 = static_cast<unsigned char>(blob[1]);
  const bool zlib = (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0;
  return zlib || (b0 == 0x1F && b1 == 0x8B);
}

// Stricter than InflatedOrAsIs: when unpacking fails, a compression header means damaged data and
// raises an exception, while anything else passes as uncompressed lines. Otherwise packed bytes
// would end up in the grid as order text.
AnsiString InflatedOrderLines(const AnsiString& blob) {
  TStringStream source(blob), target;
  if (DecompressOrCopyStream(source, target)) return target.DataString();
  if (HasCompressionHeader(blob))
    throw Exception("Die Auftragspositionen sind unlesbar: die gepackten Daten sind beschädigt."_a);
  return blob;
}

// Takes one row of the table; an unknown key is ignored. Integers that cannot be read become 0,
// except ZConditionIndex, which becomes -1. InfoFields takes one digit after the dash:
// "InfoFields-3" sets element 3.
void THostValues::Read(const AnsiString& ident, const AnsiString& b, const AnsiString& a) {
  auto integer = [&b](Integer def = 0) { return StrToIntDef(b, def); };
  if (ident == "ConnectPath") ConnectPath = b;
  else if (ident == "CANCOMPRESS") CanCompress = b == "1";
  else if (ident == "Netto") Netto = integer() != 0;
  else if (ident == "DM") DM = integer() != 0;
  else if (ident == "CPID") CPID = integer();
  else if (ident == "CPAdressID") CPAdressID = integer();
  else if (ident == "CPID_ORDER") CPIDOrder = integer();
  else if (ident == "Browse") Browse = integer() != 0;
  else if (ident == "ADRESSNAME") AdressName = b;
  else if (ident == "CPSTEUERHIGH") SteuerHigh = NumberOrZero(b);
  else if (ident == "CPSTEUERLOW") SteuerLow = NumberOrZero(b);
  else if (ident == "CalcFileName") CalcFileName = b;
  else if (ident == "Screen") Screen = integer();
  else if (ident == "ADRESSLONG") {
    // The byte 0xAC stands for a line break, and a doubled break shrinks to one, which drops an
    // empty address line: A, 0xAC, 0xAC, B becomes A and B on consecutive lines.
    AdressLong = StringReplace(StringReplace(b, "\xAC", "\r\n", rfReplaceAll), "\r\n\r\n", "\r\n", rfReplaceAll);
    AdressLongOneLine = StringReplace(AdressLong, "\r\n", " ", rfReplaceAll);
  } else if (ident == "DATE") {
    // Parsed and written again in the process's own date format; text that is no date leaves the
    // field empty.
    TDateTime date = 0;
    Date = TryStrToDate(b, date) ? DateToStr(date) : AnsiString();
  } else if (ident.starts_with("InfoFields-") && ident.size() == 12 && ident[11] >= '0' && ident[11] <= '9')
    InfoFields[ident[11] - '0'] = b;
  else if (ident == "CPKNR") CPKNR = b;
  else if (ident == "MANDANTUID") MandantUID = b;
  else if (ident == "INTGUID") IntGuid = integer();
  else if (ident == "IDENTITY") Identity = b;
  else if (ident == "ORGADRESSR_FULLNAME") OrgAdressRFullName = InflatedOrAsIs(a);
  else if (ident == "ORGADRESSL_FULLNAME") OrgAdressLFullName = InflatedOrAsIs(a);
  else if (ident == "ORGADRESSL_VALID") OrgAdressLValid = b == "1";
  else if (ident == "CPID_ORDER_SMART") CPIDOrderSmart = b;
  else if (ident == "ZConditionIndex") ZConditionIndex = integer(-1);
  else if (ident == "SUMMENETTONOVERSAND") SummeNettoNoVersand = NumberOrZero(b);
  else if (ident == "SUMMENETTO") SummeNetto = NumberOrZero(b);
  else if (ident == "SUMMEBRUTTO") SummeBrutto = NumberOrZero(b);
  else if (ident == "SUMMESTEUERLOW") SummeSteuerLow = NumberOrZero(b);
  else if (ident == "SUMMESTEUERHIGH") SummeSteuerHigh = NumberOrZero(b);
  else if (ident == "VSBRUTTO") VSBrutto = NumberOrZero(b);
  else if (ident == "VSNETTO") VSNetto = NumberOrZero(b);
  else if (ident == "ZZTEXT") ZZText = b;
  else if (ident == "SKTEXT") SKText = b;
  else {
    // "ORGADRESSR_PLZ", for example, matches key 6 and sets OrgAdressR[6].
    for (int i = 0; i < 9; ++i) {
      if (ident == AnsiString("ORGADRESSR_") + OrgAdressKeys[i]) OrgAdressR[i] = b;
      if (ident == AnsiString("ORGADRESSL_") + OrgAdressKeys[i]) OrgAdressL[i] = b;
    }
  }
}

TCalcBasisPipeClass::TCalcBasisPipeClass(TComponent* owner) : TCustomCalc(owner) {}

TCalcBasisPipeClass::~TCalcBasisPipeClass() = default;

// Null until FormCreate has made the view; the load and store methods use the result without a
// test.
TDataGrid* TCalcBasisPipeClass::OrderGrid() const { return view_ ? view_->Grid() : nullptr; }

void TCalcBasisPipeClass::FormCreate(TObject* Sender) {
  TCustomCalc::FormCreate(Sender);
  host_.Screen = 0;
  view_ = CreateForm<TDataGridView>(this);
  view_->SetParent(this);
  view_->SetVisible(false);
  NotifyFormCreated(this, 0);
}

void TCalcBasisPipeClass::FormCloseQuery(TObject* Sender, bool& CanClose) {
  // Closing with mrOk sends no closing notice to the host; every other result does, before the
  // base class decides on CanClose.
  if (ModalResult() != mrOk) SendClosing();
  TCustomCalc::FormCloseQuery(Sender, CanClose);
}

void TCalcBasisPipeClass::FormDestroy(TObject* Sender) {
  TCustomCalc::FormDestroy(Sender);
  stream_.reset();
}

void TCalcBasisPipeClass::OpenExchangeMap(const AnsiString& areaName) {
  areaName_ = areaName;
  // A second 6066 opens the area anew; the stream and the rows of the first are released before.
  stream_.reset();
  mapKM_->EmptyTable();
  stream_.reset(new TMemoryMappedFileStream(areaName, ExchangeAreaSize, 2));
  // The table is parsed from a private copy, so the host cannot change the bytes halfway through
  // the reading.
  TMemoryStream copy;
  stream_->SetPosition(0);
  copy.CopyFrom(stream_.get(), ExchangeAreaSize);
  copy.SetPosition(0);
  try {
    mapKM_->LoadFromStream(&copy);
  } catch (...) {
    // A table that could not be read whole is never written back.
    stream_.reset();
    throw;
  }
}

// Scans from the first row and leaves the cursor on the match, where callers then read or edit the
// value fields. With duplicate keys the first row wins.
bool TCalcBasisPipeClass::LocateKey(const AnsiString& ident) {
  for (mapKM_->First(); !mapKM_->Eof(); mapKM_->Next())
    if (mapKMIdent_->AsString() == ident) return true;
  return false;
}

// Leaves the table in edit or insert state, so the caller must set its value and call Post.
// Looking the key up first keeps a second write from adding a second row for it.
void TCalcBasisPipeClass::EditKey(const AnsiString& ident) {
  if (LocateKey(ident)) {
    mapKM_->Edit();
  } else {
    mapKM_->Append();
    mapKMIdent_->SetAsString(ident);
  }
}

// Failures while opening the area go on to the caller, as OpenExchangeMap stands outside the try
// block; failures in the values or the grid are reported here and close the form.
void TCalcBasisPipeClass::ApplyHostData(Integer number) {
  TCustomCalc::ApplyHostData(number);
  OpenExchangeMap(Trim(Settings()->Text()));
  BusyCursorOn();
  try {
    // Starts from defaults, so that a key absent from this order does not keep the previous
    // order's value.
    host_ = THostValues();
    for (mapKM_->First(); !mapKM_->Eof(); mapKM_->Next())
      host_.Read(mapKMIdent_->AsString(), mapKMValueB_->AsString(), mapKMValueA_->AsString());
    if (host_.Screen != 0) {
      SetPreferredMonitor(host_.Screen);
      PlaceFormOnMonitor(this, true);
    }
    LoadOrderGrid();
  } catch (const Exception& e) {
    BusyCursorOff();
    // What could not be read whole is never written back.
    stream_.reset();
    ShowFailure("Möglicher Fehler:"_a, e);
    // Posted rather than closed directly, so that this method returns before the form handles the
    // close.
    PostMessage(Handle(), WM_CLOSE, 0, 0);
    return;
  }
  BusyCursorOff();
}

void TCalcBasisPipeClass::LoadOrderGrid() {
  // Every order starts from an empty grid, so that nothing of an earlier order is listed or written back.
  TDataGrid* grid = OrderGrid();
  grid->SetColCount(0);
  grid->SetRowCount(grid->FixedRows());
  if (!LocateKey("DATA")) return;
  AnsiString blob = mapKMValueA_->AsString();
  if (host_.CanCompress) blob = InflatedOrderLines(blob);
  TStringStream stream(blob);
  grid->BeginUpdate();
  try {
    grid->LoadFromStream(stream, "", "");
  } catch (...) {
    // Both ways out end the update; without this call a failed load would leave the grid's
    // BeginUpdate unmatched.
    grid->EndUpdate(false);
    throw;
  }
  grid->EndUpdate(false);
}

void TCalcBasisPipeClass::StoreOrderGrid() {
  TStringStream text;
  OrderGrid()->SaveToStream(text, 0, 0);
  AnsiString value = text.DataString();
  // Packs under the same flag that makes LoadOrderGrid unpack, so the DATA row keeps the form
  // agreed with the host.
  if (host_.CanCompress) {
    TStringStream source(value), packed;
    CompressStreamEx(source, packed, zcFastest, zsZLib);
    value = packed.DataString();
  }
  EditKey("DATA");
  mapKMValueA_->SetAsString(value);
  mapKM_->Post();
}

// Changes only the table at first; the shared area is touched in SaveExchangeMap, so a failure in
// these rows leaves the host's data as it was. True means that the area has been written.
bool TCalcBasisPipeClass::WriteBack() {
  try {
    EditKey("CalcFileName");
    mapKMValueB_->SetAsString(host_.CalcFileName);
    mapKM_->Post();
    EditKey("ACTION");
    mapKMValueB_->SetAsString("WRITE");
    mapKM_->Post();
    StoreOrderGrid();
  } catch (const Exception& e) {
    // An exception between EditKey and Post leaves a row half edited; Cancel discards it so that
    // the table can be used again.
    if (mapKM_->State() != dsBrowse) mapKM_->Cancel();
    ShowFailure(SaveFailedHeading(), e);
    return false;
  }
  return SaveExchangeMap();
}

AnsiString TCalcBasisPipeClass::SaveMapText() {
  TStringStream text;
  mapKM_->SaveToStream(&text);
  return text.DataString();
}

bool TCalcBasisPipeClass::SaveExchangeMap() {
  try {
    if (!stream_) throw Exception("Map defekt.");
    AnsiString text = SaveMapText();
    // Checked before the area is cleared, so an order that is too large leaves the old content in
    // place. Exactly 1000000 bytes still fit.
    if (text.size() > static_cast<std::size_t>(ExchangeAreaSize)) throw Exception("Auftragsdaten sind zu umfangreich");
    // The whole area is zeroed first: if 500 bytes replaced 700, the last 200 of the old text
    // would otherwise follow the new one.
    std::vector<char> zeros(ExchangeAreaSize, 0);
    stream_->SetPosition(0);
    stream_->WriteBuffer(zeros.data(), ExchangeAreaSize);
    stream_->SetPosition(0);
    stream_->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
    stream_->Flush();
    return true;
  } catch (const Exception& e) {
    ShowFailure(SaveFailedHeading(), e);
    return false;
  }
}

// Ties the published component names to the private members; a name must stay the same as in the
// form that uses it, whatever the member is called.
void TCalcBasisPipeClass::Publish(TPublisher<TCalcBasisPipeClass>& p) {
  using T = TCalcBasisPipeClass;
  p.Object("FlatHint1", &T::FlatHint1, &T::FlatHint1);
  p.Object("mtCSVStreamFormat1", &T::csvFormat_, &T::csvFormat_);
  p.Object("MapKM", &T::mapKM_, &T::mapKM_);
  p.Object("MapKMIdent", &T::mapKMIdent_, &T::mapKMIdent_);
  p.Object("MapKMValueA", &T::mapKMValueA_, &T::mapKMValueA_);
  p.Object("MapKMValueB", &T::mapKMValueB_, &T::mapKMValueB_);
}

}  // namespace qz
