#include "htmlmarkup/PictureContainer.h"

#include "platform/rtl/BinaryResources.h"
#include "platform/rtl/StrUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qz {

namespace {

constexpr int kHimetricPerInch = 2540;

int Word16(const TBytes& data, std::size_t at) { return data[at] | data[at + 1] << 8; }

bool StartsWithNoCase(const AnsiString& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The bytes of a regular file; FIFOs, devices and folders give nothing, so that markup from host data
// cannot make a paint block or read without end.
bool ReadRegularFile(const AnsiString& path, TBytes& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < out.size()) {
      const ssize_t n = read(fd, out.data() + done, out.size() - done);
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return ok;
}

}  // namespace

std::vector<std::size_t> GifFrameOffsets(const TBytes& data) {
  std::vector<std::size_t> frames;
  for (std::size_t p = 0; p + 16 < data.size(); ++p)
    if (data[p] == 0x21 && data[p + 1] == 0xF9 && data[p + 2] == 0x04 && data[p + 8] == 0x2C) frames.push_back(p);
  return frames;
}

// ---- THTMLPicture ----------------------------------------------------------------------------------------

void THTMLPicture::Assign(TPersistent* source) {
  auto* other = dynamic_cast<THTMLPicture*>(source);
  if (source && !other) {
    TGraphic::Assign(source);
    return;
  }
  empty_ = true;
  picture_.reset();
  frameCount_ = -1;
  frame_ = 1;
  if (!other) {
    data_.clear();
    return;
  }
  LoadBytes(other->data_);
}

int THTMLPicture::Width() const {
  return picture_ ? MulDiv(picture_->Width(), 96, kHimetricPerInch) : 0;
}

int THTMLPicture::Height() const {
  return picture_ ? MulDiv(picture_->Height(), 96, kHimetricPerInch) : 0;
}

int THTMLPicture::FrameWidth() const {
  if (!picture_) return 0;
  return screenW_ ? screenW_ : Width();
}

int THTMLPicture::FrameHeight() const {
  if (!picture_) return 0;
  return screenH_ ? screenH_ : Height();
}

void THTMLPicture::Draw(TCanvas* canvas, const TRect& rect) {
  if (empty_ || !picture_) return;
  if (Stretch) {
    DrawPixels(canvas, rect, picture_->Pixels());
    return;
  }
  HDC dc = canvas->Handle();
  const int w = MulDiv(picture_->Width(), GetDeviceCaps(dc, LOGPIXELSX), kHimetricPerInch);
  const int h = MulDiv(picture_->Height(), GetDeviceCaps(dc, LOGPIXELSY), kHimetricPerInch);
  DrawPixels(canvas, {rect.left, rect.top, rect.left + w, rect.top + h}, picture_->Pixels());
}

PixelBuffer THTMLPicture::ToPixels() { return picture_ ? picture_->Pixels() : PixelBuffer(); }

void THTMLPicture::LoadFromFile(std::string_view fileName) {
  TBytes bytes;
  try {
    if (!ReadRegularFile(AnsiString(fileName), bytes)) throw Exception("Could not load image");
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

int THTMLPicture::FrameCount() {
  if (frameCount_ == -1 && IsGIF()) frameCount_ = static_cast<int>(GifFrameOffsets(data_).size());
  return IsGIF() ? frameCount_ : -1;
}

void THTMLPicture::SetFrame(int frame) {
  frame_ = frame;
  if (data_.empty()) return;
  Decode();
  if (OnFrameChange) OnFrameChange(this);
}

void THTMLPicture::LoadBytes(TBytes bytes) {
  data_ = std::move(bytes);
  frameCount_ = -1;  // a count of earlier bytes would not fit these
  Decode();
  Changed();
}

void THTMLPicture::Decode() {
  picture_.reset();
  empty_ = true;
  frameX_ = frameY_ = frameW_ = frameH_ = screenW_ = screenH_ = 0;
  TBytes shown;
  const std::vector<std::size_t> frames = IsGIF() ? GifFrameOffsets(data_) : std::vector<std::size_t>();
  if (!frames.empty()) {
    screenW_ = Word16(data_, 6);
    screenH_ = Word16(data_, 8);
    shown.assign(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(frames.front()));
    if (frame_ >= 1 && frame_ <= static_cast<int>(frames.size())) {
      const std::size_t p = frames[frame_ - 1];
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
  if (!picture_) throw Exception("Could not load image. Invalid format");
  empty_ = false;
}

// ---- cache and container ---------------------------------------------------------------------------------

THTMLPicture* THTMLPictureCache::FindPicture(const AnsiString& url) const {
  for (const auto& picture : items_)
    if (picture->URL == url) return picture.get();
  return nullptr;
}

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

THTMLPicture* TPictureContainer::FindPicture(const AnsiString& name) const {
  for (int i = 0; i < items_->Count(); ++i)
    if (SameText(items_->Items(i)->Name, name)) return items_->Items(i)->Picture();
  return nullptr;
}

}  // namespace qz
