/*
 * Turns placeable WMF and EMF bytes into one list of drawing steps, plays that list on a canvas,
 * and writes it back in either format. Loading tries ParseWmf, then ParseEmf, and both resolve
 * object handles while reading, so a pen or brush step carries its own values. TMetafile keeps the
 * bytes beside the steps: a change of size, resolution or form encodes the bytes anew from the
 * steps, so records the parsers skip don't survive such a change. TMetafileCanvas draws into a
 * bitmap that becomes the metafile's single step on destruction.
 */
#include "platform/controls/Metafile.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/gui/Rectangles.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qz {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Links pixels to sizes in 0.01 mm: 2540 of those are one inch, so a size of 2540 gives 96 pixels.
// It also serves as the units per inch when a WMF states 0.
constexpr int kScreenPpi = 96;

// ---- little-endian bytes ----------------------------------------------------------------------------------

class Reader {
 public:
  // The end is cut to the data, so a record whose stated size runs past the buffer can't be read
  // beyond it. The bytes are held by pointer and must outlive the reader.
  Reader(const TBytes& data, std::size_t pos, std::size_t end)
      : data_(&data), pos_(pos), end_(std::min(end, data.size())) {}
  bool Has(std::size_t n) const { return pos_ + n <= end_; }
  // A read that doesn't fit returns 0, jumps to the end and clears ok_, so callers can read a
  // whole run of fields and test Ok() once afterwards. The bytes 34 12 read as 0x1234.
  std::uint32_t U(int bytes) {
    if (!Has(static_cast<std::size_t>(bytes))) {
      pos_ = end_;
      ok_ = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>((*data_)[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
  }
  // The cast to 16 bits brings back the sign: FE FF is read as 0xFFFE and becomes -2.
  int S16() { return static_cast<std::int16_t>(U(2)); }
  int S32() { return static_cast<std::int32_t>(U(4)); }
  // Here from counts from the start of the data, not from the current position, and neither pos_
  // nor ok_ changes. A range outside the reader's end gives an empty result; subtracting in the
  // test keeps a huge n from wrapping round.
  TBytes Bytes(std::size_t from, std::size_t n) const {
    if (from > end_ || n > end_ - from) return {};
    return TBytes(data_->begin() + static_cast<std::ptrdiff_t>(from), data_->begin() + static_cast<std::ptrdiff_t>(from + n));
  }
  bool Ok() const { return ok_; }

 private:
  const TBytes* data_;
  std::size_t pos_, end_;
  bool ok_ = true;
};

class Writer {
 public:
  void U(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) data.push_back(static_cast<Byte>(v >> (8 * i)));
  }
  // Keeps the low 16 bits, so -2 becomes FE FF, which S16 turns back into -2.
  void Put16(int v) { U(static_cast<std::uint32_t>(v), 2); }
  void Put32(int v) { U(static_cast<std::uint32_t>(v), 4); }
  void Bytes(const TBytes& b) { data.insert(data.end(), b.begin(), b.end()); }
  // Overwrites four bytes that are already there, for sizes and counts known only once the rest is
  // written; at + 4 must not pass the end of the data.
  void Set32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<Byte>(v >> (8 * i));
  }
  TBytes data;
};

// ---- records ----------------------------------------------------------------------------------------------

enum TKind { mkPen, mkBrush, mkMoveTo, mkLineTo, mkRectangle, mkEllipse, mkPolyline, mkPolygon, mkStretchDib };

// One drawing step, with coordinates still in the file's logical units. It owns its points and
// bitmap bytes, so it doesn't depend on the parsed buffer. Kind decides which of the other fields
// count.
struct TRecord {
  TKind Kind;
  // Moves and lines hold one point. The writers and Play index this list without a check, so new
  // code that makes steps must keep to these counts.
  std::vector<TPoint> Points;  // rectangles, ellipses and bitmaps: two corners
  int Style = 0, Width = 0;    // PS_* or BS_*
  COLORREF Color = 0;
  TRect Source{};  // bitmaps: the source rectangle
  TBytes Dib;      // bitmaps: header and bits
};

TRecord PenRecord(int style, int width, COLORREF color) { return TRecord{mkPen, {}, style, width, color, {}, {}}; }
TRecord BrushRecord(int style, COLORREF color) { return TRecord{mkBrush, {}, style, 0, color, {}, {}}; }
TRecord Shape(TKind kind, std::vector<TPoint> points) { return TRecord{kind, std::move(points), 0, 0, 0, {}, {}}; }

// The stock objects a metafile may select by number.
bool StockObject(int n, TRecord& r) {
  // The result is an ordinary pen or brush record, so a stock object is played and written like a
  // created one. A number without a case leaves r alone and returns false; ParseEmf then adds no
  // step and the former object stays in force.
  switch (n) {
    case 0: r = BrushRecord(BS_SOLID, 0xFFFFFF); return true;
    case 4: r = BrushRecord(BS_SOLID, 0); return true;
    case 5: r = BrushRecord(BS_NULL, 0); return true;
    case 6: r = PenRecord(PS_SOLID, 1, 0xFFFFFF); return true;
    case 7: r = PenRecord(PS_SOLID, 1, 0); return true;
    case 8: r = PenRecord(PS_NULL, 1, 0); return true;
    default: return false;
  }
}

}  // namespace

// The drawing steps of a metafile in its logical units; Bounds is the picture's logical rectangle.
struct TMetafile::Records {
  // The steps are stored unscaled; Play maps this rectangle onto the target, and the writers store
  // it so that it can be read back.
  TRect Bounds{};
  std::vector<TRecord> Steps;
};

namespace {

using TRecords = TMetafile::Records;

// An object table of the records' handles: created objects remembered by slot until deleted; objects that
// are not played (fonts, palettes, regions) hold their slot without a record.
class Objects {
 public:
  void Put(std::size_t slot, std::optional<TRecord> r) {
    // Slot numbers can come straight from the file, and this limit keeps a wild one from growing
    // the table without bound.
    if (slot > 0xFFFF) return;
    if (slot >= table_.size()) table_.resize(slot + 1);
    table_[slot] = std::move(r);
    // Both tables keep the same length, which is why Select may index used_ after testing the size
    // of table_ alone.
    used_.resize(table_.size());
    used_[slot] = true;
  }
  // WMF: the lowest free slot.
  std::size_t Free() const {
    // WMF creation records don't name their slot, so the number follows from this search. With
    // slots 0 and 2 in use it gives 1; without a gap it gives the table's length, and Put then
    // grows the table.
    std::size_t i = 0;
    while (i < used_.size() && used_[i]) ++i;
    return i;
  }
  void Select(std::size_t slot, std::vector<TRecord>& out) const {
    // The record is copied into the steps, so a later delete or reuse of the slot doesn't alter
    // steps already taken. A slot that is free or holds no record adds nothing.
    if (slot < table_.size() && used_[slot] && table_[slot]) out.push_back(*table_[slot]);
  }
  void Delete(std::size_t slot) {
    if (slot < used_.size()) used_[slot] = false;
  }

 private:
  std::vector<std::optional<TRecord>> table_;
  std::vector<bool> used_;
};

std::vector<TPoint> ReadPoints(Reader& r, int count, bool wide) {
  std::vector<TPoint> pts;
  // The count comes from the file, so the loop also stops at the first failed read instead of
  // running on. A negative count gives no points.
  for (int i = 0; i < count && r.Ok(); ++i) {
    const int x = wide ? r.S32() : r.S16();
    const int y = wide ? r.S32() : r.S16();
    pts.push_back(TPoint{x, y});
  }
  return pts;
}

// The placeable header's box gives the size (in units of inch); the window's origin and extent give the
// records' logical rectangle (the box when they are not set).
bool ParseWmf(const TBytes& data, TRecords& out, TRect& box, int& inch) {
  // The placeable header takes 22 bytes. Each false return below comes before a step is added, so
  // LoadFromStream can pass the same list on to ParseEmf.
  Reader h(data, 0, 22);
  if (h.U(4) != kPlaceableKey) return false;
  h.U(2);
  const int left = h.S16(), top = h.S16(), right = h.S16(), bottom = h.S16();
  inch = static_cast<int>(h.U(2));
  if (!h.Ok()) return false;
  box = TRect{left, top, right, bottom};
  TPoint org{left, top}, ext{right - left, bottom - top};
  Reader head(data, 22, data.size());
  head.U(2);
  // The header's length is in 16-bit words: with the usual 9, the first record starts at 22 + 18 =
  // 40.
  const std::size_t headerWords = head.U(2);
  if (!head.Ok() || headerWords < 9) return false;
  Objects objects;
  // A record is a 4-byte size in words, a 2-byte function number and its parameters. pos advances
  // by the stated size whatever was read, so records without a case are stepped over.
  for (std::size_t pos = 22 + headerWords * 2; pos + 6 <= data.size();) {
    Reader r(data, pos, data.size());
    const std::size_t words = r.U(4);
    const int function = static_cast<int>(r.U(2));
    // Three words are a record without parameters. Anything smaller can't be a whole record, and 0
    // would leave pos where it is and loop forever. Function 0 ends the metafile.
    if (words < 3 || function == 0) break;
    const std::size_t end = pos + words * 2;
    // The new reader ends with this record, so a short record fails its reads instead of taking
    // values from the next one.
    r = Reader(data, pos + 6, end);
    switch (function) {
      case 0x02FA: {  // CREATEPENINDIRECT
        const int style = static_cast<int>(r.U(2)), width = r.S16();
        // The pen width is stored as a point, of which only x is used.
        r.U(2);
        objects.Put(objects.Free(), PenRecord(style, width, r.U(4)));
        break;
      }
      case 0x02FC: {  // CREATEBRUSHINDIRECT
        const int style = static_cast<int>(r.U(2));
        objects.Put(objects.Free(), BrushRecord(style, r.U(4)));
        break;
      }
      case 0x00F7: case 0x01F9: case 0x02FB: case 0x06FF: case 0x0142:  // palette, brushes, font, region
        // These objects aren't played, but later slot numbers in the file count them. Without the
        // empty entry, later creations would land in the wrong slots.
        objects.Put(objects.Free(), std::nullopt);
        break;
      case 0x020B: case 0x020C: {  // SETWINDOWORG, SETWINDOWEXT
        // WMF stores call parameters last first, hence y before x here and bottom, right, top,
        // left for rectangles. The points of polygons and polylines are the exception, with x
        // first.
        const int y = r.S16(), x = r.S16();
        (function == 0x020B ? org : ext) = TPoint{x, y};
        break;
      }
      case 0x012D: objects.Select(r.U(2), out.Steps); break;  // SELECTOBJECT
      case 0x01F0: objects.Delete(r.U(2)); break;             // DELETEOBJECT
      case 0x0214: case 0x0213: {                             // MOVETO, LINETO
        const int y = r.S16(), x = r.S16();
        out.Steps.push_back(Shape(function == 0x0214 ? mkMoveTo : mkLineTo, {TPoint{x, y}}));
        break;
      }
      case 0x041B: case 0x0418: {  // RECTANGLE, ELLIPSE
        const int b = r.S16(), rt = r.S16(), t = r.S16(), l = r.S16();
        out.Steps.push_back(Shape(function == 0x041B ? mkRectangle : mkEllipse, {TPoint{l, t}, TPoint{rt, b}}));
        break;
      }
      case 0x0324: case 0x0325: {  // POLYGON, POLYLINE
        const int count = r.S16();
        out.Steps.push_back(Shape(function == 0x0324 ? mkPolygon : mkPolyline, ReadPoints(r, count, false)));
        break;
      }
      case 0x0F43: case 0x0B41: {  // STRETCHDIB, DIBSTRETCHBLT
        r.U(4);
        if (function == 0x0F43) r.U(2);
        const int sh = r.S16(), sw = r.S16(), sy = r.S16(), sx = r.S16();
        const int dh = r.S16(), dw = r.S16(), dy = r.S16(), dx = r.S16();
        // 22 or 20 is the length of the parameters just read: 4 bytes of raster operation, 2 of
        // colour usage in STRETCHDIB only, and eight 16-bit values. A record that ends right there
        // has no bitmap and gives no step.
        const std::size_t dibAt = pos + 6 + (function == 0x0F43 ? 22 : 20);
        if (r.Ok() && dibAt < end)
          out.Steps.push_back(TRecord{mkStretchDib, {TPoint{dx, dy}, TPoint{dx + dw, dy + dh}}, 0, 0, 0,
                                      TRect{sx, sy, sx + sw, sy + sh}, r.Bytes(dibAt, end - dibAt)});
        break;
      }
      default: break;
    }
    pos = end;
  }
  // Built after the loop, so the last origin and extent found apply to the whole picture. Origin
  // (10, 20) with extent (100, 50) gives the rectangle 10, 20, 110, 70.
  out.Bounds = TRect{org.x, org.y, org.x + ext.x, org.y + ext.y};
  return true;
}

bool ParseEmf(const TBytes& data, TRecords& out, int& mmWidth, int& mmHeight) {
  Reader h(data, 0, data.size());
  if (h.U(4) != 1) return false;
  const std::size_t headerSize = h.U(4);
  for (int i = 0; i < 4; ++i) h.S32();  // bounds in device units
  // The frame is in 0.01 mm, so its differences serve directly as the picture's size.
  const int fl = h.S32(), ft = h.S32(), fr = h.S32(), fb = h.S32();
  if (h.U(4) != kEmfSignature) return false;
  for (int i = 0; i < 7; ++i) h.U(4);  // version, bytes, records, handles, description (2), palette
  const int devX = h.S32(), devY = h.S32(), mmX = h.S32(), mmY = h.S32();
  // The device's millimetres are divisors just below and must be positive. The fields read so far
  // end at byte 88, so a shorter header can't hold them.
  if (!h.Ok() || headerSize < 88 || mmX <= 0 || mmY <= 0) return false;
  mmWidth = fr - fl;
  mmHeight = fb - ft;
  // Converts the frame from 0.01 mm to device pixels. For a device of 1920 pixels on 508 mm, an
  // edge at 2540 becomes 2540 * 1920 / 50800 = 96.
  out.Bounds = TRect{MulDiv(fl, devX, mmX * 100), MulDiv(ft, devY, mmY * 100), MulDiv(fr, devX, mmX * 100),
                     MulDiv(fb, devY, mmY * 100)};
  Objects objects;
  for (std::size_t pos = headerSize; pos + 8 <= data.size();) {
    Reader r(data, pos, data.size());
    const int type = static_cast<int>(r.U(4));
    const std::size_t size = r.U(4);
    // EMF sizes are in bytes, include the 8-byte head and are multiples of 4. A size below 8 has
    // to stop the loop, since 0 would never advance pos. Type 14 is the end record.
    if (size < 8 || size % 4 || type == 14) break;
    const std::size_t end = pos + size;
    r = Reader(data, pos + 8, end);
    switch (type) {
      case 38: {  // CREATEPEN
        // EMF records name their slot themselves, so the search for a free one isn't used here.
        const std::size_t slot = r.U(4);
        const int style = static_cast<int>(r.U(4)), width = r.S32();
        r.U(4);
        objects.Put(slot, PenRecord(style, width, r.U(4)));
        break;
      }
      case 39: {  // CREATEBRUSHINDIRECT
        const std::size_t slot = r.U(4);
        const int style = static_cast<int>(r.U(4));
        objects.Put(slot, BrushRecord(style, r.U(4)));
        break;
      }
      case 37: {  // SELECTOBJECT
        const std::uint32_t ih = r.U(4);
        TRecord stock{};
        // The high bit marks a stock object and the rest is its number: 0x80000007 selects number
        // 7, the black pen, without touching the table.
        if (ih & 0x80000000u) {
          if (StockObject(static_cast<int>(ih & 0x7FFFFFFF), stock)) out.Steps.push_back(stock);
        } else {
          objects.Select(ih, out.Steps);
        }
        break;
      }
      case 40: objects.Delete(r.U(4)); break;  // DELETEOBJECT
      case 27: case 54: {                       // MOVETOEX, LINETO
        const int x = r.S32(), y = r.S32();
        out.Steps.push_back(Shape(type == 27 ? mkMoveTo : mkLineTo, {TPoint{x, y}}));
        break;
      }
      case 43: case 42: {  // RECTANGLE, ELLIPSE
        const int l = r.S32(), t = r.S32(), rt = r.S32(), b = r.S32();
        out.Steps.push_back(Shape(type == 43 ? mkRectangle : mkEllipse, {TPoint{l, t}, TPoint{rt, b}}));
        break;
      }
      case 3: case 4: case 86: case 87: {  // POLYGON, POLYLINE, POLYGON16, POLYLINE16
        // Passes over the bounding box that precedes the count.
        for (int i = 0; i < 4; ++i) r.S32();
        const int count = r.S32();
        const bool polygon = type == 3 || type == 86;
        // Types 3 and 4 hold 32-bit coordinates, 86 and 87 hold 16-bit ones; the test type < 10
        // tells them apart.
        out.Steps.push_back(Shape(polygon ? mkPolygon : mkPolyline, ReadPoints(r, count, type < 10)));
        break;
      }
      case 81: {  // STRETCHDIBITS
        for (int i = 0; i < 4; ++i) r.S32();
        const int dx = r.S32(), dy = r.S32(), sx = r.S32(), sy = r.S32(), sw = r.S32(), sh = r.S32();
        const std::size_t offBmi = r.U(4), cbBmi = r.U(4), offBits = r.U(4), cbBits = r.U(4);
        r.U(4);
        r.U(4);
        const int dw = r.S32(), dh = r.S32();
        // The offsets count from the start of the record while Bytes takes a position in the data,
        // so pos is added.
        TBytes dib = r.Bytes(pos + offBmi, cbBmi);
        const TBytes bits = r.Bytes(pos + offBits, cbBits);
        // Header and bits may lie apart in the record and are joined here, since a step's Dib has
        // the bits directly after the header. The size comparison catches bits that reach outside
        // the record, for which Bytes returns nothing.
        if (r.Ok() && !dib.empty() && bits.size() == cbBits) {
          dib.insert(dib.end(), bits.begin(), bits.end());
          out.Steps.push_back(TRecord{mkStretchDib, {TPoint{dx, dy}, TPoint{dx + dw, dy + dh}}, 0, 0, 0,
                                      TRect{sx, sy, sx + sw, sy + sh}, std::move(dib)});
        }
        break;
      }
      default: break;
    }
    pos = end;
  }
  return true;
}

// The header part of a DIB (the bits follow it).
std::size_t DibHeaderSize(const TBytes& dib) {
  Reader r(dib, 0, dib.size());
  const std::size_t size = r.U(4);
  r.S32();
  r.S32();
  r.U(2);
  const int bitCount = static_cast<int>(r.U(2));
  r.U(4);
  r.U(4);
  r.S32();
  r.S32();
  std::size_t colours = r.U(4);
  // A colour count of 0 means a full palette at up to 8 bits per pixel. At 8 bits that is 256
  // entries of 4 bytes, so after a 40-byte header the bits start at 1064; at 24 bits with count 0
  // they start at 40.
  if (colours == 0 && bitCount <= 8) colours = std::size_t{1} << bitCount;
  // The cap keeps the result within the data, so EmfWriter can subtract it from the DIB's size
  // without wrapping.
  return std::min(dib.size(), size + colours * 4);
}

// ---- writing ----------------------------------------------------------------------------------------------

class WmfWriter {
 public:
  // The constructor writes the complete file; Take then moves the bytes out and is meant to be
  // called once.
  WmfWriter(const TRecords& recs, int mmWidth, int mmHeight, int inch) {
    const TRect& b = recs.Bounds;
    w_.Put32(static_cast<int>(kPlaceableKey));
    w_.Put16(0);
    // The box holds the physical size in units of inch: a width of 2540 at 96 per inch is stored
    // as 96, and loading turns it back into 2540.
    for (int v : {b.left, b.top, b.left + MulDiv(mmWidth, inch, 2540), b.top + MulDiv(mmHeight, inch, 2540)})
      w_.Put16(v);
    w_.Put16(inch);
    w_.Put32(0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, so it can only be formed once
    // they are all written.
    for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(w_.data[i] | w_.data[i + 1] << 8);
    w_.Put16(sum);
    for (int v : {1, 9, 0x0300, 0, 0, 0, 0, 0, 0}) w_.Put16(v);  // sizes filled in at the end
    // The window's origin and extent carry Bounds, so the steps can keep their logical coordinates
    // whatever the physical size in the box.
    Record(0x020B, {b.top, b.left});
    Record(0x020C, {RectHeight(b), RectWidth(b)});
    for (const TRecord& r : recs.Steps) Step(r);
    Record(0x0000, {});
    // The size is in words and leaves out the 22-byte placeable header.
    w_.Set32(22 + 6, static_cast<std::uint32_t>((w_.data.size() - 22) / 2));
    // One byte is enough: the selected pen, the selected brush and the object being made are the
    // most that hold slots at once, so the count stays at 3 or less.
    w_.data[22 + 10] = static_cast<Byte>(slots_.size());
    w_.Set32(22 + 12, static_cast<std::uint32_t>(maxRecord_));
  }
  TBytes Take() { return std::move(w_.data); }

 private:
  void Record(int function, std::initializer_list<int> words, const TBytes* tail = nullptr) {
    // The size is in words and includes its own two and the function number. A 5-byte tail without
    // parameters gives 3 + 3 = 6 words, and a zero byte is added below to fill the last one.
    const std::size_t size = 3 + words.size() + (tail ? (tail->size() + 1) / 2 : 0);
    maxRecord_ = std::max(maxRecord_, size);
    w_.Put32(static_cast<int>(size));
    w_.Put16(function);
    for (int v : words) w_.Put16(v);
    if (tail) {
      w_.Bytes(*tail);
      if (tail->size() % 2) w_.U(0, 1);
    }
  }
  // A new object in the lowest free slot replaces the selected one of its kind.
  void Object(int kind, int create, std::initializer_list<int> words) {
    std::size_t slot = 0;
    while (slot < slots_.size() && slots_[slot]) ++slot;
    if (slot == slots_.size()) slots_.push_back(false);
    Record(create, words);
    slots_[slot] = true;
    // The new object is selected before the old one is deleted, so a selected object is never
    // deleted. Pen, brush, pen, pen take slots 0, 1, 2 and 0 again. The create record doesn't
    // state the slot, so this search must agree with Objects::Free.
    Record(0x012D, {static_cast<int>(slot)});
    int& current = kind ? brush_ : pen_;
    if (current >= 0) {
      Record(0x01F0, {current});
      slots_[static_cast<std::size_t>(current)] = false;
    }
    current = static_cast<int>(slot);
  }
  void Step(const TRecord& r) {
    const auto& p = r.Points;
    const int lo = static_cast<int>(r.Color & 0xFFFF), hi = static_cast<int>(r.Color >> 16);
    switch (r.Kind) {
      case mkPen: Object(0, 0x02FA, {r.Style, r.Width, 0, lo, hi}); break;
      case mkBrush: Object(1, 0x02FC, {r.Style, lo, hi, 0}); break;
      case mkMoveTo: Record(0x0214, {p[0].y, p[0].x}); break;
      case mkLineTo: Record(0x0213, {p[0].y, p[0].x}); break;
      case mkRectangle: Record(0x041B, {p[1].y, p[1].x, p[0].y, p[0].x}); break;
      case mkEllipse: Record(0x0418, {p[1].y, p[1].x, p[0].y, p[0].x}); break;
      case mkPolyline:
      case mkPolygon: {
        TBytes pts;
        for (const TPoint& q : p)
          for (int v : {q.x, q.y}) pts.insert(pts.end(), {static_cast<Byte>(v), static_cast<Byte>(v >> 8)});
        Record(r.Kind == mkPolygon ? 0x0324 : 0x0325, {static_cast<int>(p.size())}, &pts);
        break;
      }
      case mkStretchDib: {
        const TRect& s = r.Source;
        // The order mirrors the reads in ParseWmf, and these 11 words are the 22 bytes it expects
        // ahead of the bitmap.
        Record(0x0F43, {static_cast<int>(SRCCOPY & 0xFFFF), static_cast<int>(SRCCOPY >> 16), DIB_RGB_COLORS,
                        RectHeight(s), RectWidth(s), s.top, s.left, p[1].y - p[0].y, p[1].x - p[0].x, p[0].y, p[0].x},
               &r.Dib);
        break;
      }
    }
  }

  Writer w_;
  std::vector<bool> slots_;
  int pen_ = -1, brush_ = -1;
  std::size_t maxRecord_ = 3;
};

class EmfWriter {
 public:
  EmfWriter(const TRecords& recs, int mmWidth, int mmHeight) {
    const TRect& b = recs.Bounds;
    // Sizes of at least 1 keep the divisions below, and those in ParseEmf when the result is
    // loaded, from dividing by zero.
    const int w = std::max(1, RectWidth(b)), h = std::max(1, RectHeight(b));
    mmWidth = std::max(1, mmWidth);
    mmHeight = std::max(1, mmHeight);
    w_.Put32(1);
    w_.Put32(88);
    // These bounds include their right and bottom edges, hence the -1.
    for (int v : {b.left, b.top, b.right - 1, b.bottom - 1}) w_.Put32(v);
    const int fl = MulDiv(b.left, mmWidth, w), ft = MulDiv(b.top, mmHeight, h);
    for (int v : {fl, ft, fl + mmWidth, ft + mmHeight}) w_.Put32(v);
    w_.Put32(static_cast<int>(kEmfSignature));
    w_.Put32(0x10000);
    for (int i = 0; i < 6; ++i) w_.Put32(0);  // bytes, records, handles (set at the end), description, palette
    // the reference device's pixels per millimetre map the frame onto the records' rectangle
    for (int v : {w * 100, h * 100, mmWidth, mmHeight}) w_.Put32(v);
    for (const TRecord& r : recs.Steps) Step(r);
    Begin(14);
    // No palette entries, the offset where they would start, and the record's own size of 20
    // bytes, repeated as its last value.
    for (int v : {0, 16, 20}) w_.Put32(v);
    End();
    w_.Set32(48, static_cast<std::uint32_t>(w_.data.size()));
    w_.Set32(52, static_cast<std::uint32_t>(records_ + 1));
    // Handle 0 is reserved, so the table is one longer than the highest handle used.
    w_.Set32(56, static_cast<std::uint32_t>(handles_ + 1));
  }
  TBytes Take() { return std::move(w_.data); }

 private:
  void Begin(int type) {
    // start_ remembers a single open record, so Begin and End must come in pairs and can't be
    // nested. The size is written as 0 and set by End.
    start_ = w_.data.size();
    w_.Put32(type);
    w_.Put32(0);
  }
  void End() {
    while (w_.data.size() % 4) w_.U(0, 1);
    w_.Set32(start_ + 4, static_cast<std::uint32_t>(w_.data.size() - start_));
    ++records_;
  }
  void Simple(int type, std::initializer_list<int> values) {
    Begin(type);
    for (int v : values) w_.Put32(v);
    End();
  }
  // Object handle 1 and 2 alternate per kind, so the selected one is never the one made anew.
  void Object(int kind, std::initializer_list<int> logObject, int create) {
    int& current = kind ? brush_ : pen_;
    // Pens use handles 1 and 2, brushes 3 and 4. Three pens in a row get 1, 2 and 1; the first is
    // deleted once the second is selected, which frees its handle for the third.
    const int handle = kind * 2 + (current == kind * 2 + 1 ? 2 : 1);
    Begin(create);
    w_.Put32(handle);
    for (int v : logObject) w_.Put32(v);
    End();
    Simple(37, {handle});
    // 0 means that no object of this kind has been made yet, so there is nothing to delete.
    if (current > 0) Simple(40, {current});
    current = handle;
    handles_ = std::max(handles_, handle);
  }
  void Step(const TRecord& r) {
    const auto& p = r.Points;
    const int color = static_cast<int>(r.Color);
    switch (r.Kind) {
      case mkPen: Object(0, {r.Style, r.Width, 0, color}, 38); break;
      case mkBrush: Object(1, {r.Style, color, 0}, 39); break;
      case mkMoveTo: Simple(27, {p[0].x, p[0].y}); break;
      case mkLineTo: Simple(54, {p[0].x, p[0].y}); break;
      case mkRectangle: Simple(43, {p[0].x, p[0].y, p[1].x, p[1].y}); break;
      case mkEllipse: Simple(42, {p[0].x, p[0].y, p[1].x, p[1].y}); break;
      case mkPolyline:
      case mkPolygon: {
        Begin(r.Kind == mkPolygon ? 3 : 4);
        TRect box = PointsBox(p);
        for (int v : {box.left, box.top, box.right, box.bottom, static_cast<int>(p.size())}) w_.Put32(v);
        for (const TPoint& q : p) {
          w_.Put32(q.x);
          w_.Put32(q.y);
        }
        End();
        break;
      }
      case mkStretchDib: {
        const std::size_t header = DibHeaderSize(r.Dib);
        const TRect& s = r.Source;
        Begin(81);
        // The fixed part is 8 + 18 * 4 = 80 bytes, so the bitmap header sits at offset 80 and the
        // bits right behind it. Adding or removing a value here means changing both offsets.
        for (int v : {p[0].x, p[0].y, p[1].x - 1, p[1].y - 1, p[0].x, p[0].y, s.left, s.top, RectWidth(s),
                      RectHeight(s), 80, static_cast<int>(header), 80 + static_cast<int>(header),
                      static_cast<int>(r.Dib.size() - header), static_cast<int>(DIB_RGB_COLORS), static_cast<int>(SRCCOPY),
                      p[1].x - p[0].x, p[1].y - p[0].y})
          w_.Put32(v);
        w_.Bytes(r.Dib);
        End();
        break;
      }
    }
  }
  static TRect PointsBox(const std::vector<TPoint>& p) {
    // Starts inside out, so the first point sets all four edges. Without points the extremes would
    // remain, so an empty list returns a zero rectangle.
    TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TPoint& q : p)
      box = TRect{std::min<int>(box.left, q.x), std::min<int>(box.top, q.y), std::max<int>(box.right, q.x),
                  std::max<int>(box.bottom, q.y)};
    return p.empty() ? TRect{} : box;
  }

  Writer w_;
  std::size_t start_ = 0;
  int records_ = 1, handles_ = 0, pen_ = 0, brush_ = 0;
};

// ---- playback ---------------------------------------------------------------------------------------------

void Play(const TRecords& recs, TCanvas* canvas, const TRect& rect) {
  const TRect& b = recs.Bounds;
  const int bw = std::max(1, RectWidth(b)), bh = std::max(1, RectHeight(b));
  auto map = [&](TPoint p) {
    // With Bounds from 0 to 100 and a target 50 wide starting at 10, x = 40 lands at 10 + 20 = 30.
    // The two axes scale independently.
    return TPoint{rect.left + MulDiv(p.x - b.left, RectWidth(rect), bw),
                  rect.top + MulDiv(p.y - b.top, RectHeight(rect), bh)};
  };
  TPen* pen = canvas->Pen();
  TBrush* brush = canvas->Brush();
  // The canvas's own pen and brush are changed during playback, so copies are kept and put back at
  // the end.
  TOwned<TPen> oldPen(new TPen);
  TOwned<TBrush> oldBrush(new TBrush);
  oldPen->Assign(pen);
  oldBrush->Assign(brush);
  // A known start, so that steps before the first pen or brush record don't depend on what the
  // canvas had.
  pen->SetColor(clBlack);
  pen->SetStyle(psSolid);
  pen->SetWidth(1);
  brush->SetColor(clWhite);
  brush->SetStyle(bsSolid);
  for (const TRecord& r : recs.Steps) {
    std::vector<TPoint> pts;
    for (const TPoint& p : r.Points) pts.push_back(map(p));
    switch (r.Kind) {
      case mkPen:
        pen->SetColor(static_cast<TColor>(r.Color & 0xFFFFFF));
        // PS_NULL lies outside the range of the clamp and would turn into a drawn line without its
        // own test.
        pen->SetStyle(r.Style == PS_NULL ? psClear : static_cast<TPenStyle>(std::clamp(r.Style, 0, 4)));
        // The width scales with the horizontal factor alone; the lower limit of 1 keeps thin lines
        // visible when the picture is drawn small.
        pen->SetWidth(std::clamp(MulDiv(r.Width, RectWidth(rect), bw), 1, 1000));
        break;
      case mkBrush:
        brush->SetColor(static_cast<TColor>(r.Color & 0xFFFFFF));
        // Any style other than BS_NULL is filled with the plain colour.
        brush->SetStyle(r.Style == BS_NULL ? bsClear : bsSolid);
        break;
      case mkMoveTo: canvas->MoveTo(pts[0].x, pts[0].y); break;
      case mkLineTo: canvas->LineTo(pts[0].x, pts[0].y); break;
      case mkRectangle: canvas->Rectangle(pts[0].x, pts[0].y, pts[1].x, pts[1].y); break;
      case mkEllipse: canvas->Ellipse(pts[0].x, pts[0].y, pts[1].x, pts[1].y); break;
      case mkPolyline: canvas->Polyline(pts); break;
      case mkPolygon: canvas->Polygon(pts); break;
      case mkStretchDib: {
        PixelBuffer pixels;
        // Leaves the switch, not the loop: a bitmap that can't be read is left out and the next
        // step is played.
        if (!ReadDib(r.Dib.data(), r.Dib.size(), pixels)) break;
        TRect source;
        const TRect whole = Rect(0, 0, pixels.width, pixels.height);
        // The source is cut to the bitmap's real area, and that part is stretched over the whole
        // target. A source entirely outside draws nothing.
        if (!IntersectRect(&source, &r.Source, &whole)) break;
        TBitmap bitmap;
        bitmap.FromPixels(pixels);
        TBitmap part;
        part.SetSize(RectWidth(source), RectHeight(source));
        part.Canvas()->CopyRect(Rect(0, 0, part.Width(), part.Height()), bitmap.Canvas(), source);
        canvas->StretchDraw(TRect{pts[0].x, pts[0].y, pts[1].x, pts[1].y}, &part);
        break;
      }
    }
  }
  pen->Assign(oldPen.get());
  brush->Assign(oldBrush.get());
}

}  // namespace

// ---- TMetafile ---------------------------------------------------------------------------------------------

TMetafile::TMetafile() : records_(std::make_unique<Records>()) {}
TMetafile::~TMetafile() = default;

void TMetafile::Assign(TPersistent* source) {
  auto* m = dynamic_cast<TMetafile*>(source);
  if (!m) return TGraphic::Assign(source);
  // Bytes and steps are copied by value, so the two metafiles can change independently afterwards.
  data_ = m->data_;
  *records_ = *m->records_;
  mmWidth_ = m->mmWidth_;
  mmHeight_ = m->mmHeight_;
  inch_ = m->inch_;
  enhanced_ = m->enhanced_;
  Changed();
}

// Sizes are kept in 0.01 mm and pixels are derived from them, so a pixel width that was set can be
// affected by rounding on both ways.
int TMetafile::Width() const { return MulDiv(mmWidth_, kScreenPpi, 2540); }
int TMetafile::Height() const { return MulDiv(mmHeight_, kScreenPpi, 2540); }
void TMetafile::SetWidth(int width) { SetMMWidth(MulDiv(width, 2540, kScreenPpi)); }
void TMetafile::SetHeight(int height) { SetMMHeight(MulDiv(height, 2540, kScreenPpi)); }

void TMetafile::SetMMWidth(int width) {
  // An equal value is left alone, which spares the bytes as loaded from being encoded again. While
  // there is no data the new value is just stored, and TMetafileCanvas can take its drawing size
  // from it.
  if (width == mmWidth_) return;
  mmWidth_ = width;
  Encode();
}

void TMetafile::SetMMHeight(int height) {
  if (height == mmHeight_) return;
  mmHeight_ = height;
  Encode();
}

void TMetafile::SetInch(int inch) {
  if (inch == inch_) return;
  inch_ = inch;
  Encode();
}

void TMetafile::SetEnhanced(bool enhanced) {
  if (enhanced == enhanced_) return;
  enhanced_ = enhanced;
  Encode();
}

void TMetafile::Clear() {
  // Size, resolution and form stay as they were.
  data_.clear();
  *records_ = Records{};
  Changed();
}

// The bytes anew from the records, in the current form and size (nothing while empty).
void TMetafile::Encode() {
  if (data_.empty()) return;
  data_ = enhanced_ ? EmfWriter(*records_, mmWidth_, mmHeight_).Take()
                    : WmfWriter(*records_, mmWidth_, mmHeight_, inch_ ? inch_ : kScreenPpi).Take();
  Changed();
}

void TMetafile::LoadFromStream(TStream* stream) {
  TBytes data(static_cast<std::size_t>(std::max<Int64>(0, stream->Size() - stream->Position())));
  stream->ReadBuffer(data.data(), static_cast<int>(data.size()));
  // Parsing goes into locals, so data in neither format throws before a member changes and the
  // former picture remains.
  auto recs = std::make_unique<Records>();
  int inch = 0, mmWidth = 0, mmHeight = 0;
  TRect box{};
  if (ParseWmf(data, *recs, box, inch)) {
    const int units = inch ? inch : kScreenPpi;
    mmWidth = MulDiv(RectWidth(box), 2540, units);
    mmHeight = MulDiv(RectHeight(box), 2540, units);
    enhanced_ = false;
  } else if (ParseEmf(data, *recs, mmWidth, mmHeight)) {
    enhanced_ = true;
  } else {
    throw EInvalidGraphic(Format(SUnknownImageData, {ClassName()}));
  }
  // The bytes are kept as read, so saving without a change in between writes exactly what was
  // loaded.
  data_ = std::move(data);
  records_ = std::move(recs);
  inch_ = inch;
  mmWidth_ = mmWidth;
  mmHeight_ = mmHeight;
  Changed();
}

void TMetafile::SaveToStream(TStream* stream) {
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int>(data_.size()));
}

void TMetafile::Draw(TCanvas* canvas, const TRect& rect) { Play(*records_, canvas, rect); }

PixelBuffer TMetafile::ToPixels() {
  TBitmap b;
  b.SetSize(Width(), Height());
  // The steps needn't cover the whole picture, so what they leave out shows as white.
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(Rect(0, 0, Width(), Height()));
  Draw(b.Canvas(), Rect(0, 0, Width(), Height()));
  return b.ToPixels();
}

TMetafile* SetWinMetaFileBits(UINT size, const Byte* bits, HDC, const METAFILEPICT* picture) {
  // the records start with the metafile header: type 1 or 2, nine words long
  if (size < 18 || (bits[0] != 1 && bits[0] != 2) || bits[1] != 0 || bits[2] != 9 || bits[3] != 0) return nullptr;
  const bool pixels = picture && picture->mm == MM_TEXT;
  // The placeable header holds signed 16-bit values: 40000 becomes 32767 and a negative extent
  // becomes 0.
  auto clampShort = [](LONG v) { return static_cast<std::int16_t>(std::clamp<LONG>(v, 0, 32767)); };
  // Builds the header that LoadFromStream needs in front of bare records. Under MM_TEXT the
  // extents count as pixels at 96 per inch, so 192 gives 5080, or two inches; otherwise they are
  // in 0.01 mm, which is 2540 per inch.
  const std::int16_t header[10] = {static_cast<std::int16_t>(0xCDD7), static_cast<std::int16_t>(0x9AC6), 0, 0, 0,
                                   clampShort(picture ? picture->xExt : 0), clampShort(picture ? picture->yExt : 0),
                                   static_cast<std::int16_t>(pixels ? kScreenPpi : 2540), 0, 0};
  std::uint16_t sum = 0;
  for (std::int16_t word : header) sum ^= static_cast<std::uint16_t>(word);
  TMemoryStream placeable;
  placeable.WriteBuffer(header, sizeof header);
  placeable.WriteBuffer(&sum, 2);
  if (size > 0) placeable.WriteBuffer(bits, static_cast<int>(size));
  placeable.SetPosition(0);
  auto metafile = std::make_unique<TMetafile>();
  try {
    metafile->LoadFromStream(&placeable);
    if (metafile->Enhanced()) return nullptr;  // the bits held an enhanced metafile
    // Encodes the steps as EMF, so the caller receives an enhanced metafile.
    metafile->SetEnhanced(true);
  } catch (const std::exception&) {
    return nullptr;
  }
  // Ownership passes to the caller; on failure the result is null instead.
  return metafile.release();
}

void TMetafile::SaveToClipboardFormat(Word& format, HANDLE& data, HPALETTE& palette) {
  // The clipboard gets the enhanced form in either case. A WMF is encoded into a temporary, and
  // the metafile itself keeps its form.
  const TBytes bytes = enhanced_ ? data_ : EmfWriter(*records_, mmWidth_, mmHeight_).Take();
  format = CF_ENHMETAFILE;
  data = bytes.empty() ? nullptr : SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  palette = nullptr;
}

// ---- TMetafileCanvas ---------------------------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice) : metafile_(metafile) {
  int w = metafile->Width(), h = metafile->Height();
  if (w <= 0 || h <= 0) {
    // A device passed in belongs to the caller; one fetched here must be released again.
    HDC dc = referenceDevice ? referenceDevice : GetDC(nullptr);
    w = GetDeviceCaps(dc, HORZRES);
    h = GetDeviceCaps(dc, VERTRES);
    if (!referenceDevice) ReleaseDC(nullptr, dc);
  }
  surface_.SetPixelFormat(pf24bit);
  surface_.SetSize(w, h);
  surface_.Canvas()->Brush()->SetColor(clWhite);
  surface_.Canvas()->FillRect(Rect(0, 0, w, h));
  // From here on this canvas draws straight into the bitmap's device context.
  SetHandle(surface_.Canvas()->Handle());
}

TMetafileCanvas::~TMetafileCanvas() {
  // Detaches from the bitmap before its pixels are read. The metafile is written only in this
  // destructor, so it must outlive the canvas and shows the drawing only afterwards.
  SetHandle(nullptr);
  const int w = surface_.Width(), h = surface_.Height();
  TBytes bmp = WriteBmp(surface_.ToPixels(), 24);
  auto& recs = *metafile_->records_;
  recs = TMetafile::Records{};
  recs.Bounds = Rect(0, 0, w, h);
  // Skips the 14-byte file header of the BMP, because a step's Dib starts with the bitmap header.
  // Earlier steps of the metafile are gone at this point.
  recs.Steps.push_back(TRecord{mkStretchDib, {TPoint{0, 0}, TPoint{w, h}}, 0, 0, 0, Rect(0, 0, w, h),
                               TBytes(bmp.begin() + 14, bmp.end())});
  // A metafile without a size takes that of the bitmap at 96 pixels per inch; one that has a size
  // keeps it.
  if (metafile_->mmWidth_ <= 0 || metafile_->mmHeight_ <= 0) {
    metafile_->mmWidth_ = MulDiv(w, 2540, kScreenPpi);
    metafile_->mmHeight_ = MulDiv(h, 2540, kScreenPpi);
  }
  metafile_->data_ = {0};  // not empty: Encode writes the records
  metafile_->Encode();
}

}  // namespace qz
