// The cell stream: a block of cells with their properties and graphics as "TPF0" images of small transfer
// objects, and its clipboard format "TExtStringGrid Cells".
#include "grid/ExtStringGrid.h"
#include "platform/classes/Consts.h"
#include "platform/classes/Filers.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/FormReader.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Format.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qz {

namespace {

// Turns a block of grid cells into a run of component images and back, for a stream or the
// clipboard. SaveCellsToStream fills small transfer components and writes a header, then for each
// cell with text or properties a cell image, followed by property, graphic and data images where
// flags and types call for them. LoadCellsFromStream reads in the same order and uses those flags
// and types to know which image comes next, so both sides must change together. Cell places travel
// in 16 bits, and BlockOffset turns them back into offsets. The clipboard methods wrap these two
// around a memory stream.
constexpr const char* kCellsFormat = "TExtStringGrid Cells";

// Largest block a full-grid stream may resize the grid to.
constexpr Int64 kMaxStreamCells = Int64{1} << 22;

// A graphic's file bytes; a bitmap's are led by their 4-byte size.
TBytes GraphicData(TGraphic* graphic) {
  TMemoryStream stream;
  graphic->SaveToStream(&stream);
  const auto size = static_cast<std::uint32_t>(stream.Size());
  TBytes data;
  if (dynamic_cast<TBitmap*>(graphic)) {
    // Least significant byte first, as LoadGraphicData puts it together again: a size of 0x1234 is
    // stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<Byte>(size >> (8 * i)));
  }
  const std::size_t start = data.size();
  data.resize(start + size);
  if (size > 0) std::memcpy(data.data() + start, stream.Memory(), size);
  return data;
}

// Loads the graphic from data[offset..]; a bitmap's size field must fit into the bytes left.
void LoadGraphicData(TGraphic* graphic, const TBytes& data, std::size_t offset) {
  // An offset beyond the data gives 0 bytes here; a plain subtraction would wrap to a huge
  // unsigned size.
  std::size_t size = offset <= data.size() ? data.size() - offset : 0;
  if (dynamic_cast<TBitmap*>(graphic)) {
    // Must come before the four size bytes are read, and it also keeps size - 4 below from
    // wrapping.
    if (size < 4) throw EReadError(SInvalidPropertyValue);
    const std::uint32_t stated = data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
                                 (static_cast<std::uint32_t>(data[offset + 3]) << 24);
    offset += 4;
    if (stated > size - 4) throw EReadError(SInvalidPropertyValue);
    // Bytes behind the stated size are left out, so the bitmap sees just its own file image.
    size = stated;
  }
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data.data() + offset, static_cast<Integer>(size));
  // Writing left the position at the end; without the rewind the graphic would find nothing to
  // read.
  stream.SetPosition(0);
  graphic->LoadFromStream(&stream);
}

// A reader that knows how many bytes of the stream are still unread.
class TCellStreamReader : public TReader {
 public:
  explicit TCellStreamReader(TStream* stream) : TReader(stream, 4096) {}
  // The stream's position is already past all that was fetched into the buffer, so the buffered
  // but unread bytes are added back. With 5000 bytes in the stream, 4096 fetched and 100 of them
  // consumed, this gives 904 + 3996 = 4900.
  Int64 Remaining() { return stream_->Size() - stream_->Position() + (bufEnd_ - bufPos_); }
  // One image into the transfer object: signature, its class name, the (empty) name, properties, no children.
  void ReadImage(TComponent* receiver) {
    ReadSignature();
    // The class name guards the record order: an image of another kind than the caller expects
    // stops the load here instead of filling the wrong receiver.
    if (!SameText(ReadStr(), receiver->ClassName())) throw EReadError(SInvalidImage);
    ReadStr();
    SetRoot(receiver);
    ReadProperties(receiver);
    // Closes the empty list of children, which leaves the reader at the signature of the next
    // image.
    ReadListEnd();
  }
};

// Position within the block as the difference to the origin modulo 65536 (the format's 16-bit places),
// taken negative where the block's extent says so.
int BlockOffset(std::int16_t place, int origin, int extent) {
  // The cast takes the difference modulo 65536, so a wrap between the two places does no harm:
  // place -32768 with origin 32767 gives 1. Place 3 with origin 5 gives 65534, which for an extent
  // of 4 becomes -2. In a block 40000 wide, a difference of 33000 lies within the extent and stays
  // positive.
  int d = static_cast<std::uint16_t>(place - origin);
  if (d >= std::max(extent, 1) && d > 0x7FFF) d -= 0x10000;
  return d;
}

// Sizes of a header ("22,30,18"); what does not read as a size is skipped.
void ApplySizes(const AnsiString& list, int count, const std::function<void(int index, int size)>& apply) {
  int index = 0;
  std::size_t start = 0;
  // The comparison with <= lets an empty last field count as a field. An empty field doesn't read
  // as a number but still uses up its index: "22,,18" sets sizes 0 and 2 and leaves 1 as it was.
  while (index < count && start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == AnsiString::npos) end = list.size();
    Integer size = 0;
    if (TryStrToInt(list.substr(start, end - start), size) && size >= 0) apply(index, size);
    ++index;
    start = end + 1;
  }
}

// Tells for which cell types a data image follows the graphic image. The list must match the cases
// of WriteGraphicData and ReadGraphicData; a type present in one and absent in another would put
// the reader out of step with the stream.
bool CarriesData(TCellType type) {
  switch (type) {
    case ctBitmap: case ctIcon: case ctRadio: case ctImages: case ctPicture: case ctFilePicture: case ctBitButton:
      return true;
    default: return false;
  }
}

}  // namespace

// ---- transfer objects ------------------------------------------------------------------------------------

void TGridPropIO::Publish(TPublisher<TGridPropIO>& p) {
  using P = TGridPropIO;
  // The quoted names are what the stream stores, so renaming one cuts the link to streams written
  // under the old name.
  p.Integer("ColCount", &P::ColCount, &P::ColCount);
  p.Integer("RowCount", &P::RowCount, &P::RowCount);
  p.String("ColWidths", &P::ColWidths, &P::ColWidths);
  p.String("RowHeights", &P::RowHeights, &P::RowHeights);
  p.Bool("FullGrid", &P::FullGrid, &P::FullGrid);
  p.Integer("ID", &P::ID, &P::ID);
}

void TGridCellIO::Publish(TPublisher<TGridCellIO>& p) {
  using P = TGridCellIO;
  p.Integer("Col", &P::Col, &P::Col);
  p.Integer("Row", &P::Row, &P::Row);
  p.String("Cell", &P::Cell, &P::Cell);
  p.Bool("HasProp", &P::HasProp, &P::HasProp);
}

// Creates its own properties object, so that a read can fill it before it is known whether the
// cell lies inside the grid.
TGridCellPropIO::TGridCellPropIO(TComponent* owner) : TComponent(owner), props_(new TCellProperties(nullptr, 0, 0)) {}

void TGridCellPropIO::Publish(TPublisher<TGridCellPropIO>& p) {
  p.Object("CellProperties", &TGridCellPropIO::CellProperties);
  p.Bool("HasGraphic", &TGridCellPropIO::HasGraphic, &TGridCellPropIO::HasGraphic);
}

TGridGraphicIO::TGridGraphicIO(TComponent* owner) : TComponent(owner), graphic_(new TCellGraphic()) {}

void TGridGraphicIO::Publish(TPublisher<TGridGraphicIO>& p) {
  p.Object("CellGraphic", &TGridGraphicIO::CellGraphic);
}

TGridBMPIO::TGridBMPIO(TComponent* owner) : TComponent(owner), bitmap_(new TBitmap()) {}

void TGridBMPIO::DefineProperties(TFiler* filer) {
  // The last argument keeps an empty bitmap out of the stream. The image is still written, just
  // without this property, and on reading the receiver's new bitmap then stays empty.
  filer->DefineProperty(
      "Bitmap.Data", [this](TReader* reader) { LoadGraphicData(bitmap_.get(), reader->ReadBinary(), 0); },
      [this](TWriter* writer) { writer->WriteBinary(GraphicData(bitmap_.get())); }, !bitmap_->Empty());
}

TGridIconIO::TGridIconIO(TComponent* owner) : TComponent(owner), icon_(new TIcon()) {}

void TGridIconIO::DefineProperties(TFiler* filer) {
  // An icon has no size field in front, so on reading it takes all the bytes of the property.
  filer->DefineProperty(
      "Icon.Data", [this](TReader* reader) { LoadGraphicData(icon_.get(), reader->ReadBinary(), 0); },
      [this](TWriter* writer) { writer->WriteBinary(GraphicData(icon_.get())); }, !icon_->Empty());
}

TGridPicIO::TGridPicIO(TComponent* owner) : TComponent(owner), picture_(new TPicture()) {}

void TGridPicIO::DefineProperties(TFiler* filer) {
  auto read = [this](TReader* reader) {
    const TBytes data = reader->ReadBinary();
    // The first byte is the length of the class name, which must be at least 1 and fit into the
    // data. For "TBitmap" it is 7, the name fills bytes 1 to 7 and the graphic starts at offset 8.
    if (data.empty() || data[0] == 0 || data[0] + 1u > data.size()) throw EReadError(SInvalidPropertyValue);
    const AnsiString name(reinterpret_cast<const char*>(data.data() + 1), data[0]);
    TClass cls = GraphicClassOfName(name);
    if (!cls) throw EReadError(Format(SClassNotFound, {name}));
    // Held by an owner because LoadGraphicData may throw on bad bytes, and the new graphic must be
    // freed then too.
    TOwned<TGraphic> graphic(static_cast<TGraphic*>(cls->Create()));
    LoadGraphicData(graphic.get(), data, 1u + data[0]);
    picture_->SetGraphic(graphic.get());
  };
  auto write = [this](TWriter* writer) {
    // Needs a graphic to be present; the condition given to DefineProperty below sees to that.
    TGraphic* graphic = picture_->Graphic();
    const AnsiString name = graphic->ClassName();
    const TBytes own = GraphicData(graphic);
    TBytes data(1 + name.size() + own.size());
    // One byte holds the length, so the layout has room for class names of up to 255 characters.
    data[0] = static_cast<Byte>(name.size());
    std::copy(own.begin(), own.end(), std::copy(name.begin(), name.end(), data.begin() + 1));
    writer->WriteBinary(data);
  };
  filer->DefineProperty("Picture.Data", read, write, picture_->Graphic() && !picture_->Graphic()->Empty());
}

TGridFilePicIO::TGridFilePicIO(TComponent* owner) : TComponent(owner), picture_(new TFilePicture()) {}

void TGridFilePicIO::Publish(TPublisher<TGridFilePicIO>& p) {
  p.Object("Picture", &TGridFilePicIO::Picture);
}

TGridSLIO::TGridSLIO(TComponent* owner) : TComponent(owner), strings_(new TStringList()) {}

void TGridSLIO::DefineProperties(TFiler* filer) {
  auto read = [this](TReader* reader) {
    // Reading replaces the list, so strings already there must go first.
    strings_->Clear();
    reader->ReadListBegin();
    while (!reader->EndOfList()) strings_->Add(reader->ReadString());
    reader->ReadListEnd();
  };
  auto write = [this](TWriter* writer) {
    writer->WriteListBegin();
    for (int i = 0; i < strings_->Count(); ++i) writer->WriteString(strings_->Strings(i));
    writer->WriteListEnd();
  };
  filer->DefineProperty("Strings.Strings", read, write, strings_->Count() > 0);
}

// ---- the grid's side -------------------------------------------------------------------------------------

int TExtStringGrid::StreamID() {
  // The window handle serves as the grid's identity in a stream: PasteCellsFromClipboard compares
  // it to learn whether the block came from this same grid. Asking HandleAllocated first avoids
  // creating a window just for the number.
  return HandleAllocated() ? static_cast<int>(reinterpret_cast<std::uintptr_t>(Handle())) : 0;
}

// Writes the block, whose bounds are inclusive, row by row. One set of transfer objects is reused
// for all cells, so every field that is written has to be set anew for each record.
void TExtStringGrid::SaveCellsToStream(const TGridRect& block, TStream* stream) {
  TWriter writer(stream, 4096);
  TOwned<TGridPropIO> header(new TGridPropIO(nullptr));
  header->RowCount = block.Bottom - block.Top + 1;
  header->ColCount = block.Right - block.Left + 1;
  // Marks a block as large as the whole grid. LoadCellsFromStream then clears and resizes the
  // target grid instead of pasting into it.
  header->FullGrid = header->RowCount == RowCount() && header->ColCount == ColCount();
  header->ID = StreamID();
  for (int col = block.Left; col <= block.Right; ++col)
    header->ColWidths += (col > block.Left ? "," : "") + IntToStr(ColWidths(col));
  for (int row = block.Top; row <= block.Bottom; ++row)
    header->RowHeights += (row > block.Top ? "," : "") + IntToStr(RowHeights(row));
  writer.WriteRootComponent(header.get());

  TOwned<TGridCellIO> cellIO(new TGridCellIO(nullptr));
  TOwned<TGridCellPropIO> propIO(new TGridCellPropIO(nullptr));
  TOwned<TGridGraphicIO> graphicIO(new TGridGraphicIO(nullptr));
  int reported = -1;
  for (int row = block.Top; row <= block.Bottom; ++row) {
    for (int col = block.Left; col <= block.Right; ++col) {
      // The text comes from the cell that BaseCell names, the properties from the cell itself.
      const TPoint base = BaseCell(col, row);
      const AnsiString text = RawCells(base.x, base.y);
      const bool hasProp = HasCellProperties(col, row);
      // Cells with neither text nor properties get no record, so loading a partial block leaves
      // their counterparts in the target untouched.
      if (text.empty() && !hasProp) continue;
      // Places beyond 32767 wrap here: column 40000 is stored as -25536, and BlockOffset recovers
      // it from the difference to the origin.
      cellIO->Col = static_cast<std::int16_t>(col);
      cellIO->Row = static_cast<std::int16_t>(row);
      cellIO->Cell = text;
      cellIO->HasProp = hasProp;
      writer.WriteRootComponent(cellIO.get());
      if (!hasProp) continue;
      TCellProperties* props = CellProperties(col, row);
      propIO->CellProperties()->Assign(props);
      propIO->CellProperties()->SetBrushColorTo(props->BrushColorTo());
      TCellGraphic* graphic = GetCellGraphic(col, row);
      // Announces a graphic image to the reader. A type that carries data counts only if
      // CellCreated is set, the flag which loading sets for data objects it has made itself.
      propIO->HasGraphic =
          graphic && graphic->CellType != ctEmpty && (!CarriesData(graphic->CellType) || graphic->CellCreated);
      writer.WriteRootComponent(propIO.get());
      if (!propIO->HasGraphic) continue;
      graphicIO->CellGraphic()->Assign(graphic);
      writer.WriteRootComponent(graphicIO.get());
      // Writes nothing for types without data, just as ReadGraphicData reads nothing for them.
      WriteGraphicData(writer, graphic);
    }
    if (OnFileProgress) {
      // Percentage by row distance: in a block of five rows the second gives 1 / 4 * 100 = 25. The
      // maximum with 1 keeps a one-row block from dividing by zero.
      const int progress = static_cast<int>(
          std::lround(static_cast<double>(row - block.Top) / std::max(1, block.Bottom - block.Top) * 100));
      // Reports a value only when it changes, so a thousand rows cause at most 101 calls. Starting
      // from -1 lets the first 0 through.
      if (progress != reported) OnFileProgress(this, static_cast<std::int16_t>(reported = progress));
    }
  }
  // The last bytes may still sit in the writer's buffer; callers measure and read the stream right
  // after this method.
  writer.FlushBuffer();
}

void TExtStringGrid::WriteGraphicData(TWriter& writer, TCellGraphic* graphic) {
  // For a type that carries data an image is written even if the reference is null or of another
  // class, because the reader expects one after the graphic image.
  switch (graphic->CellType) {
    case ctBitmap:
    case ctBitButton: {
      TOwned<TGridBMPIO> io(new TGridBMPIO(nullptr));
      if (auto* bitmap = dynamic_cast<TGraphic*>(graphic->Reference)) io->Bitmap()->Assign(bitmap);
      return writer.WriteRootComponent(io.get());
    }
    case ctIcon: {
      TOwned<TGridIconIO> io(new TGridIconIO(nullptr));
      if (auto* icon = dynamic_cast<TGraphic*>(graphic->IconReference)) io->Icon()->Assign(icon);
      return writer.WriteRootComponent(io.get());
    }
    case ctRadio:
    case ctImages: {
      TOwned<TGridSLIO> io(new TGridSLIO(nullptr));
      if (auto* choices = dynamic_cast<TStrings*>(graphic->Reference)) io->Strings()->Assign(choices);
      // Image indexes travel as a string list as well: 3 and 7 become the lines "3" and "7", which
      // ReadGraphicData joins to "3,7" for SetStrValue.
      if (auto* indexes = dynamic_cast<TCellImageIndexes*>(graphic->Reference))
        for (int i = 0; i < indexes->Count(); ++i) io->Strings()->Add(IntToStr(indexes->Items(i)));
      return writer.WriteRootComponent(io.get());
    }
    case ctPicture: {
      TOwned<TGridPicIO> io(new TGridPicIO(nullptr));
      if (auto* picture = dynamic_cast<TGraphic*>(graphic->Reference)) io->Picture()->SetGraphic(picture);
      return writer.WriteRootComponent(io.get());
    }
    case ctFilePicture: {
      TOwned<TGridFilePicIO> io(new TGridFilePicIO(nullptr));
      if (auto* picture = dynamic_cast<TFilePicture*>(graphic->Reference)) io->Picture()->Assign(picture);
      return writer.WriteRootComponent(io.get());
    }
    default: return;
  }
}

void TExtStringGrid::LoadCellsFromStream(int col, int row, TStream* stream) {
  TCellStreamReader reader(stream);
  TOwned<TGridPropIO> header(new TGridPropIO(nullptr));
  // Read before the grid is touched, so a stream with a bad header throws and leaves the cells as
  // they were.
  reader.ReadImage(header.get());
  TBulkWrite bulk(this);
  if (header->FullGrid) {
    // Checked ahead of ClearAll, so a refused size costs no cells. The product is taken in 64 bits
    // since 65536 * 65536 would overflow an int; 2048 * 2048 is exactly the limit and still
    // passes.
    if (header->ColCount < 1 || header->RowCount < 1 ||
        Int64{header->ColCount} * header->RowCount > kMaxStreamCells)
      throw EReadError(SInvalidPropertyValue);
    ClearAll();
    SetRowCount(header->RowCount);
    SetColCount(header->ColCount);
    // Sizes are applied after the counts are set, because the counts limit how many fields
    // ApplySizes uses. For a partial block the stored sizes are ignored.
    ApplySizes(header->ColWidths, ColCount(), [this](int i, int size) { SetColWidths(i, size); });
    ApplySizes(header->RowHeights, RowCount(), [this](int i, int size) { SetRowHeights(i, size); });
  }
  // In a full grid places count from 0, so the origin stays 0, 0. Otherwise the first record's
  // place becomes the origin and lands on col, row; a later row may start further left, which
  // gives a negative offset.
  bool first = !header->FullGrid;
  int originCol = 0, originRow = 0;
  while (reader.Remaining() >= 2) {
    // every record starts from fresh receivers, so that what a record omits is not taken from the one before
    TOwned<TGridCellIO> cellIO(new TGridCellIO(nullptr));
    reader.ReadImage(cellIO.get());
    if (first) {
      originCol = cellIO->Col;
      originRow = cellIO->Row;
      first = false;
    }
    const int c = col + BlockOffset(cellIO->Col, originCol, header->ColCount);
    const int r = row + BlockOffset(cellIO->Row, originRow, header->RowCount);
    // A record outside the grid is still read to its end, since no length is stored by which it
    // could be skipped.
    const bool inside = c >= 0 && r >= 0 && c < ColCount() && r < RowCount();
    if (inside) SetCells(c, r, cellIO->Cell);
    if (!cellIO->HasProp) continue;
    TOwned<TGridCellPropIO> propIO(new TGridCellPropIO(nullptr));
    reader.ReadImage(propIO.get());
    TOwned<TGridGraphicIO> graphicIO;
    TObject* data = nullptr;
    if (propIO->HasGraphic) {
      graphicIO.reset(new TGridGraphicIO(nullptr));
      reader.ReadImage(graphicIO.get());
      data = ReadGraphicData(reader, graphicIO->CellGraphic()->CellType, c, r);
    }
    // Frees the data object if the cell lies outside or a later step throws; further down, release
    // hands it to the cell's graphic.
    TOwned<TObject> ownedData(data);
    if (!inside) continue;
    PlaceStreamedProperties(c, r, cellIO->Col, cellIO->Row, propIO->CellProperties());
    if (!graphicIO) continue;
    TCellGraphic* graphic = CreateCellGraphic(c, r);
    graphic->Assign(graphicIO->CellGraphic());
    // Marks the data object as created for this cell, which also lets SaveCellsToStream write it
    // out again.
    graphic->CellCreated = CarriesData(graphic->CellType);
    if (graphic->CellType == ctIcon) graphic->IconReference = ownedData.release();
    else graphic->Reference = ownedData.release();
  }
}

void TExtStringGrid::PlaceStreamedProperties(int col, int row, std::int16_t fromCol, std::int16_t fromRow,
                                             TCellProperties* read) {
  TCellProperties* props = CellProperties(col, row);
  props->Assign(read);
  props->SetBrushColorTo(read->BrushColorTo());
  // a merged area's owner keeps its place relative to the cell
  props->OwnerCol = col + static_cast<std::int16_t>(read->OwnerCol - fromCol);
  // The 16-bit cast undoes the wrap of the stored place: an owner at row 39999 of a cell from row
  // 40000, stored as -25536, differs by 65535, which becomes -1. Pasted at row 10, the cell gets
  // owner row 9.
  props->OwnerRow = row + static_cast<std::int16_t>(read->OwnerRow - fromRow);
}

TObject* TExtStringGrid::ReadGraphicData(TReader& reader, TCellType type, int col, int row) {
  // The reader passed in must be a TCellStreamReader, as the cast isn't checked. The result is a
  // new object that the caller has to own, or null.
  auto& r = static_cast<TCellStreamReader&>(reader);
  switch (type) {
    case ctBitmap:
    case ctBitButton: {
      TOwned<TGridBMPIO> io(new TGridBMPIO(nullptr));
      r.ReadImage(io.get());
      // The transfer object dies at the end of this case together with its bitmap, so the cell
      // gets a separate copy.
      auto* bitmap = new TBitmap();
      bitmap->Assign(io->Bitmap());
      return bitmap;
    }
    case ctIcon: {
      TOwned<TGridIconIO> io(new TGridIconIO(nullptr));
      r.ReadImage(io.get());
      auto* icon = new TIcon();
      icon->Assign(io->Icon());
      return icon;
    }
    case ctRadio: {
      TOwned<TGridSLIO> io(new TGridSLIO(nullptr));
      r.ReadImage(io.get());
      auto* choices = new TStringList();
      choices->Assign(io->Strings());
      return choices;
    }
    case ctImages: {
      TOwned<TGridSLIO> io(new TGridSLIO(nullptr));
      r.ReadImage(io.get());
      // Owned until the text has been taken over, so a failure in SetStrValue doesn't leak the
      // list.
      TOwned<TCellImageIndexes> indexes(new TCellImageIndexes(col, row));
      indexes->SetStrValue(io->Strings()->CommaText());
      return indexes.release();
    }
    case ctPicture: {
      TOwned<TGridPicIO> io(new TGridPicIO(nullptr));
      r.ReadImage(io.get());
      TGraphic* source = io->Picture()->Graphic();
      // A picture image may come without a graphic, as an empty one isn't written; the cell's
      // reference is then null.
      if (!source) return nullptr;
      // Creates an object of the source's own class, so a picture keeps its graphic format.
      auto* graphic = static_cast<TGraphic*>(source->ClassType()->Create());
      graphic->Assign(source);
      return graphic;
    }
    case ctFilePicture: {
      TOwned<TGridFilePicIO> io(new TGridFilePicIO(nullptr));
      r.ReadImage(io.get());
      auto* picture = new TFilePicture();
      picture->Assign(io->Picture());
      return picture;
    }
    default: return nullptr;
  }
}

void TExtStringGrid::CopyCellsToClipboard(const TGridRect& block) {
  TMemoryStream stream;
  SaveCellsToStream(block, &stream);
  const auto size = static_cast<SIZE_T>(stream.Size());
  // The clipboard takes only movable global memory, hence a copy of the stream instead of its own
  // buffer.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  void* target = memory ? GlobalLock(memory) : nullptr;
  if (!target) {
    if (memory) GlobalFree(memory);
    return;
  }
  if (size > 0) std::memcpy(target, stream.Memory(), size);
  // Must be unlocked before the handle goes to the clipboard, which owns the memory from then on;
  // it is therefore not freed here.
  GlobalUnlock(memory);
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  try {
    clipboard->SetAsHandle(RegisterClipboardFormat(kCellsFormat), memory);
  } catch (...) {
    clipboard->Close();
    throw;
  }
  clipboard->Close();
}

int TExtStringGrid::PasteCellsFromClipboard(int col, int row) {
  const HGLOBAL block = Clipboard()->GetAsHandle(RegisterClipboardFormat(kCellsFormat));
  const auto* bytes = static_cast<const char*>(GlobalLock(block));
  if (!bytes) return 0;
  TMemoryStream stream;
  // Works on a copy, so the clipboard's block is unlocked again before any grid code runs.
  stream.WriteBuffer(bytes, static_cast<Integer>(GlobalSize(block)));
  GlobalUnlock(block);
  stream.SetPosition(0);
  LoadCellsFromStream(col, row, &stream);
  // LoadCellsFromStream doesn't return the header, so it is read a second time from the start for
  // the block's size and ID.
  stream.SetPosition(0);
  TCellStreamReader reader(&stream);
  TOwned<TGridPropIO> header(new TGridPropIO(nullptr));
  reader.ReadImage(header.get());
  // Bounds are inclusive: three columns pasted at column 2 cover 2 to 4.
  const TRect pasted{col, row, col + header->ColCount - 1, row + header->RowCount - 1};
  // The remembered origin has a meaning only for a block from this grid; for others -1, -1 is
  // passed.
  AfterPaste(header->ID == StreamID() ? clipboardOrigin_ : Point(-1, -1), pasted, lastWasCopy_);
  // Counts the cells of the block's area, including those without a record; SmartFill takes this
  // number as n.
  return header->ColCount * header->RowCount;
}

bool TExtStringGrid::HasCellsOnClipboard() {
  return Clipboard()->HasFormat(RegisterClipboardFormat(kCellsFormat));
}

}  // namespace qz
