/*
 * Holds pictures for markup as their original bytes plus a decoded form, either a metafile or a
 * bitmap picture. The loaders for files, streams, resources and addresses end in LoadBytes, which
 * stores the bytes and has Decode build the picture; SetFrame decodes the same bytes again for
 * another GIF frame. empty_ is false only after a successful decode, and drawing relies on that. A
 * cache finds pictures by address, a container by item name.
 */
#include "htmlmarkup/PictureContainer.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/BinaryResources.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace qz {

namespace {

// HIMETRIC units are hundredths of a millimetre, and an inch is 25.4 mm.
constexpr int kHimetricPerInch = 2540;
constexpr char kInvalidFormat[] = "Could not load image. Invalid format";

// Low byte first. Nothing is checked here: the caller must know that at + 1 is inside the data.
int Word16(const TBytes& data, std::size_t at) { return data[at] | data[at + 1] << 8; }

// The bytes 20 45 4D 46 give 0x464D4520. The halves become unsigned before the shift, since a high
// half such as 0x9AC6 would not fit a shifted int.
std::uint32_t Word32(const TBytes& data, std::size_t at) {
  return static_cast<std::uint32_t>(Word16(data, at)) | static_cast<std::uint32_t>(Word16(data, at + 2)) << 16;
}

// A placeable metafile (its key first) or an enhanced one (record 1 with the signature " EMF" at byte 40).
bool IsMetafile(const TBytes& data) {
  if (data.size() >= 4 && Word32(data, 0) == 0x9AC6CDD7) return true;
  return data.size() >= 44 && Word32(data, 0) == 1 && Word32(data, 40) == 0x464D4520;
}

bool StartsWithNoCase(const AnsiString& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The bytes of a regular file; FIFOs, devices and folders give nothing, so that markup from host data
// cannot make a paint block or read without end.
bool ReadRegularFile(const AnsiString& path, TBytes& out) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait. The type is then checked on
  // the open descriptor, so it belongs to the very file that is read.
  const int fd = open(AnsiToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // read may deliver less than asked for. An error, or an end before the expected size, makes
    // the whole read fail; an empty file succeeds with no bytes.
    while (ok && done < out.size()) {
      const ssize_t n = read(fd, out.data() + done, out.size() - done);
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return ok;
}

// The one name in the folder that equals the part ignoring letter case as markup upper-cases (a to z);
// empty when there is none or more than one.
AnsiString NameIgnoringCase(const AnsiString& folder, const AnsiString& part) {
  AnsiString found;
  std::error_code ec;
  // An empty folder stands for the current one, as at the start of a relative path.
  for (std::filesystem::directory_iterator it(AnsiToUtf8(folder.empty() ? "." : folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    const AnsiString name = Utf8ToAnsi(it->path().filename().string());
    if (!SameText(name, part)) continue;
    if (!found.empty()) return {};
    found = name;
  }
  return found;
}

// The path with each part replaced by the one name it matches ignoring case; empty when a part matches
// none or several.
AnsiString PathIgnoringCase(const AnsiString& path) {
  // With "data" and "logo.gif" on disk, "/Data//Logo.GIF" becomes "/", "/data/" and then
  // "/data/logo.gif"; the empty part between the slashes is skipped. "." and ".." are taken as
  // they stand, because a folder listing does not return them.
  AnsiString resolved = path.starts_with('/') ? "/" : "";
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == AnsiString::npos) end = path.size();
    const AnsiString part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const AnsiString name = part == "." || part == ".." ? part : NameIgnoringCase(resolved, part);
    if (name.empty()) return {};
    resolved += name + (end < path.size() ? "/" : "");
  }
  return resolved;
}

}  // namespace

// Finds frames by pattern, not by walking the blocks: a graphic control extension (21 F9 04) takes
// eight bytes, and an image descriptor (2C) must follow at once. Frames without that extension are
// not found. The bound p + 16 < size guarantees that the whole position and size of the frame, up
// to byte p + 16, can be read by Decode.
std::vector<std::size_t> GifFrameOffsets(const TBytes& data) {
  std::vector<std::size_t> frames;
  for (std::size_t p = 0; p + 16 < data.size(); ++p)
    if (data[p] == 0x21 && data[p + 1] == 0xF9 && data[p + 2] == 0x04 && data[p + 8] == 0x2C) frames.push_back(p);
  return frames;
}

// ---- THTMLPicture ----------------------------------------------------------------------------------------

void THTMLPicture::Assign(TPersistent* source) {
  // Null empties the picture, a graphic of another class is left to the base class, and another
  // THTMLPicture is decoded again from its bytes.
  auto* other = dynamic_cast<THTMLPicture*>(source);
  if (source && !other) {
    TGraphic::Assign(source);
    return;
  }
  Release();
  frameCount_ = -1;
  // Must come before LoadBytes, since Decode picks the frame by this number.
  frame_ = 1;
  if (!other) {
    data_.clear();
    return;
  }
  LoadBytes(other->data_);
}

int THTMLPicture::HimetricWidth() const {
  return picture_ ? picture_->Width() : metafile_ ? metafile_->MMWidth() : 0;
}

int THTMLPicture::HimetricHeight() const {
  return picture_ ? picture_->Height() : metafile_ ? metafile_->MMHeight() : 0;
}

// Pixels at a fixed 96 per inch, whatever the screen: 1270 units are half an inch, so 48 pixels.
int THTMLPicture::Width() const { return MulDiv(HimetricWidth(), 96, kHimetricPerInch); }
int THTMLPicture::Height() const { return MulDiv(HimetricHeight(), 96, kHimetricPerInch); }

// The GIF's logical screen size counts first, as a single frame may cover only part of it; zero
// means there is none, and the picture's own size is used.
int THTMLPicture::FrameWidth() const { return empty_ ? 0 : screenW_ ? screenW_ : Width(); }
int THTMLPicture::FrameHeight() const { return empty_ ? 0 : screenH_ ? screenH_ : Height(); }

void THTMLPicture::Draw(TCanvas* canvas, const TRect& rect) {
  if (empty_) return;
  TRect r = rect;
  // Without Stretch only the left top corner of the rectangle counts, and the size follows the
  // canvas's resolution: 2540 units on a 120 dpi canvas take 120 pixels.
  if (!Stretch) {
    HDC dc = canvas->Handle();
    r.right = rect.left + MulDiv(HimetricWidth(), GetDeviceCaps(dc, LOGPIXELSX), kHimetricPerInch);
    r.bottom = rect.top + MulDiv(HimetricHeight(), GetDeviceCaps(dc, LOGPIXELSY), kHimetricPerInch);
  }
  if (metafile_) metafile_->Draw(canvas, r);
  else DrawPixels(canvas, r, picture_->Pixels());
}

PixelBuffer THTMLPicture::ToPixels() {
  if (metafile_) return metafile_->ToPixels();
  return picture_ ? picture_->Pixels() : PixelBuffer();
}

// The exact name is tried first, then the one that differs only in letter case. A missing file or
// bytes that do not decode leave the picture empty without an exception; LoadFromStream lets the
// exception out.
void THTMLPicture::LoadFromFile(std::string_view fileName) {
  TBytes bytes;
  try {
    const AnsiString name(fileName);
    if (!ReadRegularFile(name, bytes) && !ReadRegularFile(PathIgnoringCase(name), bytes))
      throw Exception("Could not load image");
    LoadBytes(std::move(bytes));
  } catch (const Exception&) {
    empty_ = true;
  }
}

void THTMLPicture::LoadFromStream(TStream* stream) {
  TBytes bytes(static_cast<std::size_t>(stream->Size() - stream->Position()));
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  LoadBytes(std::move(bytes));
}

void THTMLPicture::SaveToStream(TStream* stream) {
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<Integer>(data_.size()));
}

// An unknown name leaves the present picture as it is.
void THTMLPicture::LoadFromResourceName(std::string_view name) {
  if (const AnsiString* bytes = FindBinaryResource(name)) LoadBytes(TBytes(bytes->begin(), bytes->end()));
}

void THTMLPicture::LoadFromURL(const AnsiString& url) {
  if (StartsWithNoCase(url, "RES://")) {
    URL = url;
    if (url.size() > 6) LoadFromResourceName(std::string_view(url).substr(6));
  } else if (StartsWithNoCase(url, "FILE://")) {
    URL = url;
    if (url.size() > 7) LoadFromFile(std::string_view(url).substr(7));
  } else if (!Asynch) {
    DownloadURL = URL = url;
  } else if (!Downloading) {
    // nothing downloads: the picture stays empty
    DownloadURL = url;
    Downloading = true;
  }
}

bool THTMLPicture::IsGIF() const { return data_.size() >= 5 && std::memcmp(data_.data(), "GIF8", 4) == 0; }

// Counted on first use and kept. The -1 means "not counted yet" inside and "not a GIF" to the
// caller; a GIF without recognised frames gives 0.
int THTMLPicture::FrameCount() {
  if (frameCount_ == -1 && IsGIF()) frameCount_ = static_cast<int>(GifFrameOffsets(data_).size());
  return IsGIF() ? frameCount_ : -1;
}

void THTMLPicture::SetFrame(int frame) {
  frame_ = frame;
  // Without data the number is only kept, and the next decode uses it.
  if (data_.empty()) return;
  Decode();
  if (OnFrameChange) OnFrameChange(this);
}

void THTMLPicture::LoadBytes(TBytes bytes) {
  data_ = std::move(bytes);
  frameCount_ = -1;  // a count of earlier bytes would not fit these
  // When this throws, the new bytes stay in data_, the picture is empty and Changed is not called.
  Decode();
  Changed();
}

void THTMLPicture::Release() {
  picture_.reset();
  metafile_.reset();
  empty_ = true;
}

void THTMLPicture::Decode() {
  // Released first, so that a decode that throws leaves an empty picture and not the old one.
  Release();
  frameX_ = frameY_ = frameW_ = frameH_ = screenW_ = screenH_ = 0;
  if (IsMetafile(data_)) {
    DecodeMetafile();
    empty_ = false;
    return;
  }
  TBytes shown;
  const std::vector<std::size_t> frames = IsGIF() ? GifFrameOffsets(data_) : std::vector<std::size_t>();
  if (!frames.empty()) {
    // The GIF header has six bytes of signature and version, then width and height. Frames were
    // found, so the data is long enough.
    screenW_ = Word16(data_, 6);
    screenH_ = Word16(data_, 8);
    // The bytes before the first frame, with the header and any global colour table, are joined to
    // those from the chosen frame on, which puts that frame first for the decoder. With frames at
    // 800 and 1200, frame 2 is shown from bytes 0 to 799 followed by 1200 to the end.
    shown.assign(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(frames.front()));
    if (frame_ >= 1 && frame_ <= static_cast<int>(frames.size())) {
      const std::size_t p = frames[frame_ - 1];
      // The descriptor's mark is at p + 8; left, top, width and height follow it, two bytes each.
      frameX_ = Word16(data_, p + 9);
      frameY_ = Word16(data_, p + 11);
      frameW_ = Word16(data_, p + 13);
      frameH_ = Word16(data_, p + 15);
      shown.insert(shown.end(), data_.begin() + static_cast<std::ptrdiff_t>(p), data_.end());
    }
  } else {
    shown = data_;
  }
  picture_ = OleLoadPicture(shown.data(), shown.size());
  if (!picture_) throw Exception(kInvalidFormat);
  empty_ = false;
}

// A damaged header or a size outside 1..kMaxMetafileSide pixels does not decode.
void THTMLPicture::DecodeMetafile() {
  // Kept local until the size has been checked, so metafile_ never holds a refused one.
  auto metafile = std::make_unique<TMetafile>();
  try {
    TMemoryStream stream;
    stream.WriteBuffer(data_.data(), static_cast<Integer>(data_.size()));
    stream.SetPosition(0);
    metafile->LoadFromStream(&stream);
  } catch (const Exception&) {
    throw Exception(kInvalidFormat);
  }
  const int w = metafile->Width(), h = metafile->Height();
  if (w < 1 || h < 1 || w > kMaxMetafileSide || h > kMaxMetafileSide) throw Exception(kInvalidFormat);
  metafile_ = std::move(metafile);
}

void THTMLPicture::DefineProperties(TFiler* filer) {
  TGraphic::DefineProperties(filer);
  filer->DefineProperty(
      "Data", [this](TReader* reader) { LoadBytes(reader->ReadBinary()); },
      [this](TWriter* writer) { writer->WriteBinary(data_); }, !data_.empty());
}

void THTMLPicture::Publish(TPublisher<THTMLPicture>& p) {
  p.Bool("Stretch", &THTMLPicture::Stretch, &THTMLPicture::Stretch).Default(false);
  p.Integer("Frame", &THTMLPicture::Frame, &THTMLPicture::SetFrame).Default(1);
  p.Event("OnFrameChange", &THTMLPicture::OnFrameChange);
  p.Event("OnDownLoadProgress", &THTMLPicture::OnDownLoadProgress);
  p.Event("OnDownLoadCancel", &THTMLPicture::OnDownLoadCancel);
  p.Event("OnDownLoadComplete", &THTMLPicture::OnDownLoadComplete);
  p.Event("OnDownLoadError", &THTMLPicture::OnDownLoadError);
}

// ---- cache and container ---------------------------------------------------------------------------------

THTMLPicture* THTMLPictureCache::FindPicture(const AnsiString& url) const {
  // Addresses must match exactly, letter case included; the first match wins.
  for (const auto& picture : items_)
    if (picture->URL == url) return picture.get();
  return nullptr;
}

// The cache owns the picture. The pointer stays good when the list grows, because only the owning
// pointers move.
THTMLPicture* THTMLPictureCache::AddPicture() { return items_.emplace_back(std::make_unique<THTMLPicture>()).get(); }

TPictureItem::TPictureItem(TCollection* collection) : TCollectionItem(collection) {}

void TPictureItem::Assign(TPersistent* source) {
  auto* item = dynamic_cast<TPictureItem*>(source);
  if (!item) {
    TCollectionItem::Assign(source);
    return;
  }
  Name = item->Name;
  Tag = item->Tag;
  SetPicture(item->Picture());
}

void TPictureItem::Publish(TPublisher<TPictureItem>& p) {
  p.Object("Picture", &TPictureItem::Picture, &TPictureItem::SetPicture);
  p.String("Name", &TPictureItem::Name, &TPictureItem::Name);
  p.Integer("Tag", &TPictureItem::Tag, &TPictureItem::Tag).Default(0);
}

void TPictureContainer::Publish(TPublisher<TPictureContainer>& p) {
  p.Object("Items", &TPictureContainer::Items, &TPictureContainer::SetItems);
}

THTMLPicture* TPictureContainer::FindPicture(const AnsiString& name) const {
  // Unlike the cache, names match without regard to letter case; of several equal names the first
  // item wins.
  for (int i = 0; i < items_->Count(); ++i)
    if (SameText(items_->Items(i)->Name, name)) return items_->Items(i)->Picture();
  return nullptr;
}

}  // namespace qz
