/*
 * Paints a label from markup, sizes it to its text and turns mouse positions into anchors, hints
 * and links. Painting, measuring and hit-testing all go through PaintMarkup with parameters from
 * Params, so they must work on the same rectangle from TextRect and AlignVertically. AnchorAt
 * leaves the anchor's number and bounds in hoverAnchor_ and foundRect_; MouseMove compares them
 * with the values of the last move to decide on events, cursor and repaints, and the next Paint
 * highlights by hoverAnchor_. Clicked addresses pass IsOpenableLink before they reach
 * LinkOpenProc.
 */
#include "htmlmarkup/MarkupLabel.h"

#include "htmlmarkup/SB_markuplabel.h"
#include "foundation/UWorkerThreadPool.h"
#include "platform/gui/Rectangles.h"
#include "platform/controls/FormReader.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <sys/stat.h>

#include <mutex>

namespace qz {

namespace {

void ShellOpen(const AnsiString& link, bool showInFolder) {
  if (showInFolder) ShowFileInFolder(link);
  else OpenFileEx("open", link, false);
}

// Folders are accepted before the mode bits are looked at, because their execute bits only mean
// that they can be entered. For a file, one execute bit of owner, group or others is enough to
// refuse it. stat follows symbolic links, so a link is judged by its target.
bool IsPlainFileOrFolder(const AnsiString& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  return S_ISREG(st.st_mode) && !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

bool SameRect(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TLinkOpenProc LinkOpenProc = ShellOpen;

bool IsOpenableLink(const AnsiString& link) {
  const AnsiString lower = AnsiLowerCase(link);
  for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (lower.starts_with(scheme)) return true;
  return IsPlainFileOrFolder(lower.starts_with("file://") ? link.substr(7) : link);
}

TMarkupLabel::TMarkupLabel(TComponent* owner) : TCustomLabel(owner) {
  // The inherited sizing stays off; Paint sets the size itself from the extent of the markup.
  SetAutoSize(false);
  SetShowAccelChar(false);
  imagesLink_.OnChange = [this](TObject*) { Invalidate(); };
}

void TMarkupLabel::SetHTMLText(const AnsiString& value) {
  AnsiString text;
  for (char c : value)
    if (c != '\r' && c != '\n') text += c;
  htmlText_ = text;
  pictureCache_.ClearPictures();  // pictures are looked up afresh
  Invalidate();
}

void TMarkupLabel::SetAutoSizing(bool v) {
  autoSizing_ = v;
  if (v) {
    // An aligned label starts again from 6 pixels, the same margin that Paint adds to the measured
    // extent.
    if (Align() == alLeft || Align() == alRight) SetWidth(6);
    if (Align() == alTop || Align() == alBottom) SetHeight(6);
  }
  Invalidate();
}

void TMarkupLabel::SetAutoSizeType(TAutoSizeType v) {
  autoSizeType_ = v;
  // Going through the setter shrinks an aligned label again, so that the next paint measures it by
  // the new type.
  SetAutoSizing(autoSizing_);
}

void TMarkupLabel::SetVAlignment(TLabelVAlignment v) {
  if (v == vAlignment_) return;
  Store(vAlignment_, v);
}

void TMarkupLabel::SetEllipsis(bool v) {
  if (v == ellipsis_) return;
  Store(ellipsis_, v);
}

void TMarkupLabel::SetURLColor(TColor v) {
  if (v == urlColor_) return;
  Store(urlColor_, v);
}

void TMarkupLabel::SetImages(TImageList* v) {
  // The old list is left before the new one is joined, so setting the same list twice still keeps
  // a single registration.
  if (images_) images_->UnRegisterChanges(&imagesLink_);
  images_ = v;
  if (v) {
    v->RegisterChanges(&imagesLink_);
    // The list will report its destruction to Notification, which clears the pointer.
    v->FreeNotification(this);
  }
  Invalidate();
}

void TMarkupLabel::SetPictureContainer(TPictureContainer* v) {
  pictureContainer_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

void TMarkupLabel::Loaded() {
  TCustomLabel::Loaded();
  // A caption from a form description is dropped; the label shows only its markup.
  SetCaption("");
}

void TMarkupLabel::Notification(TComponent* component, TOperation operation) {
  TCustomLabel::Notification(component, operation);
  // The field is cleared directly, since SetImages would call UnRegisterChanges on a list that is
  // going away.
  if (operation == opRemove && component == images_) images_ = nullptr;
  if (operation == opRemove && component == pictureContainer_) pictureContainer_ = nullptr;
}

// The rectangle left for the text inside bevels and border. Frame3D shrinks r while it draws, and
// without drawing InflateRect takes off the same amount, so hit-testing and painting agree. With a
// raised outer bevel of width 1, a border of 2 and no inner bevel, each side loses 1 + 2 and then
// 1 more as inner margin, 4 in all; border style bsSingle takes another 2.
TRect TMarkupLabel::TextRect(bool draw) {
  TRect r = ClientRect();
  TCanvas* canvas = Canvas();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const TColor topLeft = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    const TColor bottomRight = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    if (draw) Frame3D(canvas, r, topLeft, bottomRight, bevelWidth_);
    else InflateRect(&r, -bevelWidth_, -bevelWidth_);
  };
  bevel(bevelOuter_);
  if (borderWidth_ > 0 && draw) Frame3D(canvas, r, Color(), Color(), borderWidth_);
  else InflateRect(&r, -borderWidth_, -borderWidth_);
  bevel(bevelInner_);
  if (borderStyle_ == bsSingle && borderWidth_ > 0 && draw) {
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetWidth(borderWidth_);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(r);
  }
  if (bevelInner_ != bvNone || bevelOuter_ != bvNone) InflateRect(&r, -bevelWidth_, -bevelWidth_);
  if (borderStyle_ == bsSingle) InflateRect(&r, -borderWidth_, -borderWidth_);
  return r;
}

// Made anew for each renderer call, because the renderer also writes its results (extent, anchor,
// bounds) into it. Ellipsis and word wrap exclude each other.
TMarkupParams TMarkupLabel::Params(const TRect& r) {
  TMarkupParams p;
  p.Profile = TMarkupProfile::Label;
  p.Bounds = r;
  p.Images = images_;
  p.PictureContainer = pictureContainer_;
  p.PictureCache = &pictureCache_;
  p.ShadowOffset = shadowOffset_;
  p.HoverOnly = hover_;
  p.HoverAnchorNumber = hoverAnchor_;
  p.WrapWords = !ellipsis_;
  p.URLColor = urlColor_;
  p.HoverColor = hoverColor_;
  p.HoverFontColor = hoverFontColor_;
  p.ShadowColor = shadowColor_;
  p.BlinkVisible = false;
  return p;
}

bool TMarkupLabel::PaintMarkup(TCanvas* canvas, TMarkupParams& p) { return RenderMarkup(canvas, htmlText_, p); }

// Moves the top of r down by the free space, after a pass that only measures. Text at least as
// high as the label stays at the top. For r from 0 to 100 and an extent of 40, centring gives a
// top of 30 and bottom alignment 60.
void TMarkupLabel::AlignVertically(TRect& r) {
  if (vAlignment_ == tvaTop) return;
  Canvas()->Font()->Assign(Font());
  TMarkupParams p = Params(r);
  p.HitTestOnly = true;
  PaintMarkup(Canvas(), p);
  const int e = p.ExtentY;
  if (e >= Height()) return;
  if (vAlignment_ == tvaCenter) r.top += (r.bottom - r.top - e) / 2;
  else r.top = r.bottom - e;
}

void TMarkupLabel::Paint() {
  TCustomLabel::Paint();
  TRect r = TextRect(true);
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetColor(Color());
  const bool growWide = autoSizing_ && (Align() == alNone || Align() == alLeft || Align() == alRight) &&
                        (autoSizeType_ == asHorizontal || autoSizeType_ == asBoth);
  const bool growTall = autoSizing_ && (Align() == alNone || Align() == alTop || Align() == alBottom) &&
                        (autoSizeType_ == asVertical || autoSizeType_ == asBoth);
  // Room far beyond the label's present size, so that the extent is that of the text and not of
  // the old width or height.
  if (growWide) r.right += 65535;
  if (growTall) r.bottom += 65535;
  POINT cursor{};
  GetCursorPos(&cursor);
  const TPoint mouse = ScreenToClient(cursor);
  AlignVertically(r);
  TMarkupParams p = Params(r);
  p.PointX = mouse.x;
  p.PointY = mouse.y;
  PaintMarkup(Canvas(), p);
  // An extent of 34 gives a height of 40. Comparing first matters: a new size brings another
  // paint, and an unconditional change would never settle.
  if (growTall && p.ExtentY + 6 != Height()) SetHeight(p.ExtentY + 6);
  if (growWide && p.ExtentX + 6 != Width()) SetWidth(p.ExtentX + 6);
}

void TMarkupLabel::FitToText() {
  Paint();
  // The paint ran outside a paint message, so the device context the canvas fetched for it is
  // given back here.
  static_cast<TControlCanvas*>(Canvas())->FreeHandle();
}

// Runs the renderer without drawing and keeps the number and bounds of the anchor found, which
// MouseMove reads afterwards. On a miss the number becomes -1. The earlier hover number is left
// out of the parameters, so an old highlight plays no part in the search.
AnsiString TMarkupLabel::AnchorAt(int x, int y) {
  TRect r = TextRect(false);
  foundRect_ = {-1, -1, -1, -1};
  AlignVertically(r);
  TMarkupParams p = Params(r);
  p.HitTestOnly = true;
  p.PointX = x;
  p.PointY = y;
  p.ShadowColor = p.HoverColor = p.HoverFontColor = clNone;
  p.URLColor = clWhite;
  p.HoverAnchorNumber = -1;
  p.HoverBounds = foundRect_;
  Canvas()->Font()->Assign(Font());
  const bool hit = PaintMarkup(Canvas(), p);
  hoverAnchor_ = p.AnchorNumberUnderPoint;
  foundRect_ = p.HoverBounds;
  if (hit) return p.AnchorUnderPoint;
  hoverAnchor_ = -1;
  return {};
}

void TMarkupLabel::RepaintRect(const TRect& r) {
  if (!Parent() || !Parent()->HandleAllocated()) return;
  // The label has no window of its own, so the parent's is invalidated, in the parent's
  // coordinates: for a label at (20, 30), {5, 5, 50, 15} becomes {25, 35, 70, 45}.
  const TRect moved{r.left + Left(), r.top + Top(), r.right + Left(), r.bottom + Top()};
  InvalidateRect(Parent()->Handle(), &moved, TRUE);
}

void TMarkupLabel::MouseMove(TShiftState, int x, int y) {
  const AnsiString a = AnchorAt(x, y);
  const bool found = foundRect_.left != -1;
  if (!a.empty()) {
    // The anchor left behind must lose its highlight. Bounds are compared as well as the
    // reference, since two anchors may share one reference.
    if ((a != lastAnchor_ || !SameRect(foundRect_, lastRect_) || hoverAnchor_ == -1) && hover_ && found)
      RepaintRect(lastRect_);
    // The cursor doubles as the sign of being over an anchor. Moving straight from one anchor to
    // another fires OnAnchorEnter again without OnAnchorExit between.
    if (Cursor() == crDefault || a != lastAnchor_ || lastNumber_ != hoverAnchor_) {
      if (anchorHint_) Application->CancelHint();
      SetCursor(crHandPoint);
      if (OnAnchorEnter) OnAnchorEnter(this, a);
      if (hover_) {
        if (!found) Invalidate();
        else RepaintRect(lastRect_);
      }
    }
    // Stored only now, as the tests above need the values of the previous move.
    lastAnchor_ = a;
    lastNumber_ = hoverAnchor_;
    lastRect_ = foundRect_;
    if (hover_) RepaintRect(lastRect_);
  } else if (Cursor() == crHandPoint) {
    // Runs once on leaving, since the cursor is no longer the hand afterwards. lastAnchor_ may
    // keep its value: the default cursor alone makes a return to the same anchor count as
    // entering.
    SetCursor(crDefault);
    if (OnAnchorExit) OnAnchorExit(this, "");
    if (hover_) {
      if (lastRect_.left == -1) Invalidate();
      else RepaintRect(lastRect_);
    }
    lastRect_ = {-1, -1, -1, -1};
  }
}

void TMarkupLabel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomLabel::MouseDown(button, shift, x, y);
  const AnsiString a = AnchorAt(x, y);
  // The press already counts as the click, whichever button it was.
  if (!a.empty()) AnchorClicked(a);
}

// References that look like addresses never reach OnAnchorClick: they are opened or, when refused,
// dropped silently. A reference such as "row5" goes to the event.
void TMarkupLabel::AnchorClicked(const AnsiString& a) {
  if (a.find("://") != AnsiString::npos || a.find("mailto:") != AnsiString::npos) {
    if (IsOpenableLink(a)) LinkOpenProc(a, false);
    return;
  }
  if (OnAnchorClick) OnAnchorClick(this, a);
}

void TMarkupLabel::CMMouseEnter(TMessage& m) {
  TCustomLabel::CMMouseEnter(m);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TMarkupLabel::CMMouseLeave(TMessage& m) {
  if (hover_ && hoverAnchor_ != -1) RepaintRect(lastRect_);
  // RepaintRect has only marked the area, so the paint that follows already sees -1 and draws the
  // anchor plain.
  hoverAnchor_ = -1;
  TCustomLabel::CMMouseLeave(m);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TMarkupLabel::CMHintShow(TMessage& m) {
  auto& info = *reinterpret_cast<THintInfo*>(m.LParam);
  AnsiString a;
  if (anchorHint_) {
    a = AnchorAt(info.CursorPos.x, info.CursorPos.y);
    if (!a.empty()) {
      // The handler may change the hint text; if it empties it, the full text below can still step
      // in.
      if (OnAnchorHint) OnAnchorHint(this, a);
      const TPoint at = ClientToScreen(info.CursorPos);
      info.HintPos = {at.x + 10, at.y - 10};
      info.HintStr = a;
    }
  }
  if (hintShowFull_ && a.empty()) info.HintStr = htmlHint_ ? htmlText_ : MarkupToPlainText(htmlText_);
}

void TMarkupLabel::Dispatch(TMessage& m) {
  // Before the inherited handling, so that it finds the hint already filled in.
  if (m.Msg == CM_HINTSHOW) CMHintShow(m);
  TCustomLabel::Dispatch(m);
}

// Each Default equals the field's initial value in the class. A form description that leaves a
// property out keeps the initial value, so the two must be changed together.
void TMarkupLabel::Publish(TPublisher<TMarkupLabel>& p) {
  p.String("HTMLText", &TMarkupLabel::HTMLText, &TMarkupLabel::SetHTMLText);
  p.Bool("AutoSizing", &TMarkupLabel::AutoSizing, &TMarkupLabel::SetAutoSizing).Default(false);
  p.Enum("AutoSizeType", &TMarkupLabel::AutoSizeType, &TMarkupLabel::SetAutoSizeType).Default(asVertical);
  p.Enum("VAlignment", &TMarkupLabel::VAlignment, &TMarkupLabel::SetVAlignment).Default(tvaTop);
  p.Bool("Ellipsis", &TMarkupLabel::Ellipsis, &TMarkupLabel::SetEllipsis).Default(false);
  p.Enum("BevelInner", &TMarkupLabel::BevelInner, &TMarkupLabel::SetBevelInner).Default(bvNone);
  p.Enum("BevelOuter", &TMarkupLabel::BevelOuter, &TMarkupLabel::SetBevelOuter).Default(bvNone);
  p.Integer("BevelWidth", &TMarkupLabel::BevelWidth, &TMarkupLabel::SetBevelWidth).Default(1);
  p.Integer("BorderWidth", &TMarkupLabel::BorderWidth, &TMarkupLabel::SetBorderWidth).Default(0);
  p.Enum("BorderStyle", &TMarkupLabel::BorderStyle, &TMarkupLabel::SetBorderStyle).Default(bsNone);
  p.Integer("URLColor", &TMarkupLabel::URLColor, &TMarkupLabel::SetURLColor).Default(clBlue);
  p.Bool("Hover", &TMarkupLabel::Hover, &TMarkupLabel::SetHover).Default(false);
  p.Integer("HoverColor", &TMarkupLabel::HoverColor, &TMarkupLabel::SetHoverColor).Default(clNone);
  p.Integer("HoverFontColor", &TMarkupLabel::HoverFontColor, &TMarkupLabel::SetHoverFontColor).Default(clNone);
  p.Integer("ShadowColor", &TMarkupLabel::ShadowColor, &TMarkupLabel::SetShadowColor).Default(clGray);
  p.Integer("ShadowOffset", &TMarkupLabel::ShadowOffset, &TMarkupLabel::SetShadowOffset).Default(2);
  p.Object("Images", &TMarkupLabel::Images, &TMarkupLabel::SetImages);
  p.Object("PictureContainer", &TMarkupLabel::PictureContainer, &TMarkupLabel::SetPictureContainer);
  p.Bool("AnchorHint", &TMarkupLabel::AnchorHint, &TMarkupLabel::SetAnchorHint).Default(false);
  p.Bool("HintShowFull", &TMarkupLabel::HintShowFull, &TMarkupLabel::SetHintShowFull).Default(false);
  p.Bool("HTMLHint", &TMarkupLabel::HTMLHint, &TMarkupLabel::SetHTMLHint).Default(false);
}

void RegisterHTMLControls() {
  RegisterClasses({TMarkupLabel::StaticClass(), TSBHTM::StaticClass(), TPictureContainer::StaticClass()});
  // The same stored data in form descriptions.
  static std::once_flag once;
  // The classes are registered on each call, the two stored properties only on the first.
  std::call_once(once, [] {
    RegisterDefinedProperty(TMarkupLabel::StaticClass(), "HTMLText.Strings", [](TObject* o, const TDescriptionValue& v) {
      AnsiString text;
      for (const TDescriptionValue& line : v.List) text += line.String;
      static_cast<TMarkupLabel*>(o)->SetHTMLText(text);
    });
    RegisterDefinedProperty(THTMLPicture::StaticClass(), "Data", [](TObject* o, const TDescriptionValue& v) {
      TMemoryStream stream;
      if (!v.Binary.empty()) stream.WriteBuffer(v.Binary.data(), static_cast<Integer>(v.Binary.size()));
      // LoadFromStream reads from the current position to the end, so without going back to the
      // start it would find nothing.
      stream.SetPosition(0);
      static_cast<THTMLPicture*>(o)->LoadFromStream(&stream);
    });
  });
}

}  // namespace qz
