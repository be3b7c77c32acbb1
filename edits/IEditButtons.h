// Buttons that are not windows: painted onto a host control's window, with a glyph, a slash-tag caption, frame
// styles and a three-state mouse model; a list of them hooked to the host and streamed as its "Data".
#pragma once

#include "edits/IEditTypes.h"
#include "platform/classes/Filers.h"
#include "platform/controls/Controls.h"

#include <memory>
#include <vector>

namespace qz {

class TImageList;
class TI_EditButtons;

// An 8 x 8 checkerboard of two colours, kept for the program's life (for pattern brushes).
TBitmap* PatternBitmap(TColor a, TColor b);
class TI_EditButton;

using TButtonHoverEvent = TMethodEvent<void(TI_EditButton* Button, int Leaving)>;
using TButtonHitTestEvent = TMethodEvent<void(TI_EditButton* Button, int X, bool& Inside, int Y)>;
using TButtonStateEvent = TMethodEvent<void(TI_EditButton* Button, Byte& NewState)>;
using TClipRegionEvent = TMethodEvent<void(TI_EditButtons* List, HRGN& Region)>;

class TI_EditButton : public TPersistent {
  QZ_CLASS(TI_EditButton, TPersistent)

 public:
  explicit TI_EditButton(TWinControl* owner);
  ~TI_EditButton() override;

  // Left, Top, Width, Height in that order.
  void SetBounds(const TRect& r);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return visible_ ? width_ : hiddenWidth_; }
  int Height() const { return height_; }
  void SetLeft(int v) { left_ = v; }
  void SetTop(int v) { top_ = v; }
  void SetWidth(int w);
  void SetHeight(int h) { height_ = h; }
  TRect BoundsRect() const { return TRect{left_, top_, left_ + width_, top_ + height_}; }

  Byte Style() const { return style_; }
  void SetStyle(Byte s);
  Byte State() const { return state_; }
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* bitmap);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool b);
  bool Visible() const { return visible_; }
  void SetVisible(bool b);
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& s);
  TFont* Font() const;
  void SetFont(TFont* font);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* list);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  Byte Layout() const { return layout_; }
  void SetLayout(Byte l);
  bool OwnerHot() const { return ownerHot_; }
  void SetOwnerHot(bool b);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool b);
  bool Pressed() const { return pressed_; }
  bool FocusStyle() const { return focusStyle_; }
  int CaptionWidth() const { return captionWidth_; }
  int CaptionHeight() const { return captionHeight_; }
  TWinControl* Owner() const { return owner_; }
  TI_EditButtons* List() const { return list_; }

  int GlyphWidth() const;
  int GlyphHeight() const;
  bool Contains(int X, int Y);
  // The state machine; whether the button was repainted.
  bool MouseEvent(int X, int Y, bool IsMove, bool IsDown);
  void ResetState();
  void Click();
  void Invalidate() { Repaint(nullptr); }

  virtual bool IsClickOnRelease() { return false; }
  virtual void MeasureCaption();
  virtual void Repaint(HRGN Region);
  virtual void Draw(TCanvas* Canvas, const TRect& Rect);
  virtual void DrawFrame(TCanvas* Canvas, const TRect& Rect);
  virtual TPoint GlyphOffset();
  virtual TPoint CaptionOffset();

  // Glyph and caption rectangles inside the button, before the press offset.
  void LayoutRects(TRect& glyph, TRect& caption) const;

  bool GradientBackground = false;
  AnsiString Name = "Button";
  TColor Color = clBtnFace;
  TEventStyle Kind = esNormal;
  AnsiString Hint;
  Byte DisabledLook = 1;  // 0 silhouette, 1 grey, 2 as enabled, 3 lightened
  bool ListMade = false;
  Byte Anchor = 0;
  bool WindowRelative = false;
  int Index = 0;
  bool AutoRelease = true;
  Integer Tag = 0;
  bool ShowCaption = true;
  bool TaggedCaption = true;
  bool PatternWhenDown = false;
  bool DoubleBuffered = true;
  TNotifyEvent OnClick;
  TButtonHoverEvent OnMouseHover;
  TButtonHitTestEvent OnHitTest;
  TButtonStateEvent OnStateChange;

 protected:
  friend class TI_EditButtons;
  void SetState(Byte s);
  bool Designing() const;
  // Fills the face rectangle with the brush the state asks for.
  virtual void DrawFace(TCanvas* Canvas, const TRect& Rect);
  void DrawGlyph(TCanvas* Canvas, const TRect& r);
  void DrawCaption(TCanvas* Canvas, const TRect& r);

 private:
  TPoint HostOffset() const;
  void SetBrush(TCanvas* canvas);

  TWinControl* owner_;
  TI_EditButtons* list_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0, hiddenWidth_ = 0;
  Byte style_ = 0;
  Byte state_ = 0;
  TOwned<TBitmap> glyph_;
  bool enabled_ = true;
  std::unique_ptr<TControlCanvas> canvas_;
  bool pressed_ = false;
  AnsiString caption_;
  int captionWidth_ = 0, captionHeight_ = 0;
  Byte layout_ = 2;
  bool ownerHot_ = false;
  bool visible_ = true;
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
  bool focusStyle_ = false;
  bool transparent_ = false;
};

class TI_EditButtons : public TPersistent {
  QZ_CLASS(TI_EditButtons, TPersistent)

 public:
  explicit TI_EditButtons(TWinControl* owner);
  ~TI_EditButtons() override;

  TWinControl* Owner() const { return owner_; }
  // Creates a button of class T (the calculator's keys are a descendant), appended and named "Button<index>".
  template <class T = TI_EditButton>
  T* Add() {
    auto* b = new T(owner_);
    Append(b);
    return b;
  }
  void Clear();
  int Count() const { return static_cast<int>(buttons_.size()); }
  TI_EditButton* Items(int i) const { return buttons_[static_cast<std::size_t>(i)].get(); }
  TI_EditButton* FindByName(const AnsiString& s) const;
  TI_EditButton* FindAccelerator(char ch) const;
  TRect BoundsUnion() const;
  TColor DefaultColor() const { return defaultColor_; }
  void SetDefaultColor(TColor c);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* list) { images_ = list; }

  void Hook();
  void Unhook();
  bool Hooked() const { return !unhooked_; }
  void PaintAll(HRGN Region);
  void InvalidateAll() { PaintAll(nullptr); }
  void ResetAll();
  // The point in screen coordinates; the result of the last button.
  bool MouseEvent(int X, int Y, bool IsMove);
  // The buttons follow a size change of the host by their anchors.
  void Reanchor(int dx, int dy);

  // The "Data" property: the buttons as bytes, and buttons made from them (EReadError past the data's end).
  TBytes SaveData() const;
  void LoadData(const TBytes& data);
  // The host's coordinates of a screen point for the button (window or client relative).
  TPoint CursorPoint(TI_EditButton* b, TPoint screen) const;
  // Whether "Data" is written: with an ancestor when it differs in count, captions or image indexes.
  bool HasData(const TI_EditButtons* ancestor) const;
  void DefineProperties(TFiler* filer) override;

  bool MouseDown = false;
  Byte DefaultAnchor = 0;
  bool DefaultWindowRelative = true;
  TI_EditButton* Current = nullptr;
  TClipRegionEvent OnGetClipRegion;
  bool Active = true;
  int LockCount = 0;
  TBitmap* Background() const { return background_.get(); }

 private:
  void Append(TI_EditButton* b);
  void HostProc(TMessage& m);
  void HandleHostMessage(TMessage& m);
  void CallPrevious(TMessage& m) { previous_(m); }
  TI_EditButton* HitButton(TPoint screen) const;
  void SnapshotBackground();

  TWinControl* owner_;
  std::vector<std::unique_ptr<TI_EditButton>> buttons_;
  bool unhooked_ = true;
  TWndMethod previous_;
  TImageList* images_ = nullptr;
  TColor defaultColor_ = clBtnFace;
  TOwned<TBitmap> background_;
};

}  // namespace qz
