/*
 * Edits integer lists with a change callback, converts them to and from comma-separated text,
 * packs a sort column and its direction into one integer, and keeps a picture as a file name with
 * its size. SetItems, Add and Delete call Changed after the edit, so the callback sees the new
 * contents. The sort list is built on those calls, so adding or toggling a column notifies as
 * well.
 */
#include "grid/IntList.h"

#include "platform/rtl/StrUtils.h"

namespace qz {

void TIntList::SetItems(int index, int value) {
  items_.at(static_cast<std::size_t>(index)) = value;
  Changed();
}

void TIntList::Add(int value) {
  items_.push_back(value);
  Changed();
}

void TIntList::Delete(int index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
}

void TIntList::Insert(int index, int value) { items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), value); }

int TIntList::IndexOf(int value) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == value) return static_cast<int>(i);
  return -1;
}

AnsiString TIntList::StrValue() const {
  AnsiString s;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) s += ',';
    s += IntToStr(items_[i]);
  }
  return s;
}

void TIntList::SetStrValue(std::string_view text) {
  // Clear sends no event, so an empty text empties the list silently; otherwise every item added
  // reports itself, three times for "3,1,2".
  Clear();
  std::size_t start = 0;
  // start may equal the size: after "3," it is 2, and the empty last item goes to StrToInt, which
  // raises.
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find(',', start);
    Add(StrToInt(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void TSortIndexList::AddIndex(int col, bool ascending) {
  // Column 2 descending is stored as 0x80000002, which reads as a negative int, so FindIndex masks
  // bit 31 before comparing.
  Add(ascending ? col : static_cast<int>(static_cast<unsigned>(col) | 0x80000000u));
}

int TSortIndexList::FindIndex(int col) const {
  for (int i = 0; i < Count(); ++i)
    if ((Items(i) & 0x7FFFFFFF) == col) return i;
  return -1;
}

void TSortIndexList::ToggleIndex(int col) {
  int i = FindIndex(col);
  if (i >= 0) SetItems(i, static_cast<int>(static_cast<unsigned>(Items(i)) ^ 0x80000000u));
}

void TFilePicture::SetFilename(const AnsiString& name) {
  int width = 0, height = 0;
  if (!name.empty()) {
    TPicture picture;
    picture.LoadFromFile(name);
    width = picture.Width();
    height = picture.Height();
  }
  // Reached only after a successful load, so a failing file leaves the old name and size in place.
  filename_ = name;
  width_ = width;
  height_ = height;
}

void TFilePicture::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TFilePicture*>(source);
  if (!s) return TPersistent::Assign(source);
  filename_ = s->filename_;
  width_ = s->width_;
  height_ = s->height_;
}

void TFilePicture::Draw(TCanvas* canvas, const TRect& rect) const {
  if (filename_.empty()) return;
  TPicture picture;
  picture.LoadFromFile(filename_);
  canvas->StretchDraw(rect, picture.Graphic());
}

void TFilePicture::Publish(TPublisher<TFilePicture>& p) {
  p.String("Filename", &TFilePicture::Filename, &TFilePicture::SetFilename);
  p.Integer("Width", &TFilePicture::Width);
  p.Integer("Height", &TFilePicture::Height);
}

void TExtStringGridCheck::Publish(TPublisher<TExtStringGridCheck>& p) {
  using C = TExtStringGridCheck;
  p.Bool("AutoCorrect", &C::AutoCorrect, &C::AutoCorrect).Default(false);
  p.Bool("AutoMarkError", &C::AutoMarkError, &C::AutoMarkError).Default(false);
  p.Bool("GotoCell", &C::GotoCell, &C::GotoCell).Default(false);
  p.Bool("UseCorrect", &C::UseCorrect, &C::UseCorrect).Default(false);
  p.Bool("UseMarkError", &C::UseMarkError, &C::UseMarkError).Default(false);
}

}  // namespace qz
