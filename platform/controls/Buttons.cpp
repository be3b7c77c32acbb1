/*
 * Paints and drives two kinds of picture button that share one face routine, which cuts an image
 * out of the glyph strip and places it with the caption. TSpeedButton tracks a press itself: mouse
 * down starts it, moves switch the look, and mouse up settles the group and calls Click. In it
 * down_ is the lasting group state and state_ the look of the moment. TBitBtn leaves press
 * tracking to its window and asks for the pushed state when it paints. A kind fills in its
 * caption, modal result and glyph, but leaves a caption or glyph of the user's own in place.
 */
#include "platform/controls/Buttons.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>

namespace qz {

namespace {

// One image of a glyph strip as pixels with alpha: the strip's bottom-left colour is transparent; a missing
// disabled image is made from the up image, embossed.
PixelBuffer GlyphImage(TBitmap* glyph, TNumGlyphs numGlyphs, TButtonState state) {
  PixelBuffer strip = glyph->ToPixels();
  int n = std::clamp<int>(numGlyphs, 1, 4);
  // Integer division: a 33-pixel strip of two images gives 16 pixels each, and the last column is
  // unused.
  int w = strip.width / n, h = strip.height;
  int index = std::min<int>(state, n - 1);
  bool emboss = state == bsDisabled && n < 2;
  if (emboss) index = 0;
  // This reads the last row, so the strip must not be empty; DrawButtonFace checks that before the
  // call. The high byte is masked off here and below, since only the colour is compared.
  std::uint32_t transparent = strip.at(0, h - 1) & 0xFFFFFF;
  // An embossed image is one pixel larger each way to hold the shadow at (x + 1, y + 1). Pixels
  // that are not written stay 0, which is fully transparent.
  PixelBuffer out(w + (emboss ? 1 : 0), h + (emboss ? 1 : 0), 0);
  out.hasAlpha = true;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = strip.at(index * w + x, y) & 0xFFFFFF;
      if (p == transparent) continue;
      if (!emboss) {
        out.at(x, y) = 0xFF000000 | p;
        continue;
      }
      // Dark pixels become a grey shape with a white shadow.
      int lum = ((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF);
      // The weights 3, 6 and 1 give a range of 0 to 2550, so the limit lies near 70 % brightness:
      // grey 128 gives 1280 and is drawn, grey 200 gives 2000 and is left out.
      if (lum >= 1800) continue;
      COLORREF hi = ColorToRGB(clBtnHighlight), sh = ColorToRGB(clBtnShadow);
      // COLORREF keeps red in the low byte and the buffer keeps it in the high one, hence the
      // reordering. The highlight lands ahead of the scan, so if that pixel is dark itself, its
      // own turn overwrites it with the shadow colour.
      out.at(x + 1, y + 1) = 0xFF000000 | (GetRValue(hi) << 16) | (GetGValue(hi) << 8) | GetBValue(hi);
      out.at(x, y) = 0xFF000000 | (GetRValue(sh) << 16) | (GetGValue(sh) << 8) | GetBValue(sh);
    }
  }
  return out;
}

}  // namespace

void RegisterButtons() { RegisterClasses({TSpeedButton::StaticClass(), TBitBtn::StaticClass()}); }

// Works along the layout's axis: it measures both parts, settles margin and spacing, then derives
// the positions, with the margin counted from the edge the glyph sits at. The canvas font is
// replaced and the brush may be left clear, so a caller must set both again before it draws more
// with them.
TRect DrawButtonFace(TCanvas* canvas, const TRect& client, TBitmap* glyph, TNumGlyphs numGlyphs, TButtonState state,
                     const AnsiString& caption, TButtonLayout layout, int margin, int spacing, TFont* font) {
  // The font must be in place before DT_CALCRECT measures the caption, or the size would belong to
  // another font.
  canvas->Font()->Assign(font);
  PixelBuffer image;
  if (glyph && !glyph->Empty()) image = GlyphImage(glyph, numGlyphs, state);
  SIZE glyphSize{image.width, image.height};
  TRect textBounds = Rect(0, 0, RectWidth(client), 0);
  if (!caption.empty())
    DrawText(canvas->Handle(), caption.c_str(), -1, &textBounds, DT_CALCRECT | DT_CENTER | DT_SINGLELINE);
  SIZE textSize{RectWidth(textBounds), RectHeight(textBounds)};
  bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  int total = horizontal ? RectWidth(client) : RectHeight(client);
  int glyphLen = horizontal ? glyphSize.cx : glyphSize.cy, textLen = horizontal ? textSize.cx : textSize.cy;
  // Without a glyph there is no gap to keep, so a margin of -1 centres the caption alone.
  if (glyphLen == 0 || textLen == 0) spacing = 0;
  if (margin == -1) {
    if (spacing == -1) {
      // Equal space before, between and after: a length of 100 with a glyph of 16 and a caption of
      // 40 leaves 44, so margin and spacing become 14.
      int space = (total - glyphLen - textLen) / 3;
      margin = space;
      spacing = space;
    } else {
      // The pair is centred with its fixed gap: 100 with 16, 40 and a spacing of 4 gives a margin
      // of 20.
      margin = (total - (glyphLen + textLen + spacing)) / 2;
    }
  } else if (spacing == -1) {
    // The margin is fixed and the caption is centred in the rest: 100 with a margin of 10, 16 and
    // 40 gives a spacing of 17.
    spacing = (total - margin - glyphLen - textLen) / 2;
  }
  // Content longer than the button gives a negative margin, which would push the glyph out past
  // its edge.
  margin = std::max(margin, 0);
  TPoint glyphPos, textPos;
  int cx = client.left, cy = client.top, w = RectWidth(client), h = RectHeight(client);
  switch (layout) {
    case blGlyphLeft:
      glyphPos = Point(cx + margin, cy + (h - glyphSize.cy) / 2);
      textPos = Point(glyphPos.x + glyphSize.cx + spacing, cy + (h - textSize.cy) / 2);
      break;
    case blGlyphRight:
      glyphPos = Point(cx + w - margin - glyphSize.cx, cy + (h - glyphSize.cy) / 2);
      textPos = Point(glyphPos.x - spacing - textSize.cx, cy + (h - textSize.cy) / 2);
      break;
    case blGlyphTop:
      glyphPos = Point(cx + (w - glyphSize.cx) / 2, cy + margin);
      textPos = Point(cx + (w - textSize.cx) / 2, glyphPos.y + glyphSize.cy + spacing);
      break;
    case blGlyphBottom:
      glyphPos = Point(cx + (w - glyphSize.cx) / 2, cy + h - margin - glyphSize.cy);
      textPos = Point(cx + (w - textSize.cx) / 2, glyphPos.y - spacing - textSize.cy);
      break;
  }
  // A pressed face moves one pixel right and down, glyph and caption together.
  if (state == bsDown || state == bsExclusive) {
    glyphPos = Point(glyphPos.x + 1, glyphPos.y + 1);
    textPos = Point(textPos.x + 1, textPos.y + 1);
  }
  if (image.width > 0) {
    TOwned<TBitmap> b(new TBitmap);
    b->FromPixels(image);
    canvas->Draw(glyphPos.x, glyphPos.y, b.get());
  }
  TRect text = Bounds(textPos.x, textPos.y, textSize.cx, textSize.cy);
  if (!caption.empty()) {
    // A clear brush keeps the text background from covering the face.
    canvas->Brush()->SetStyle(bsClear);
    if (state == bsDisabled) {
      // Disabled text is drawn twice, first the highlight one pixel right and down, then the
      // shadow colour over it; the other order would cover the text with its highlight.
      TRect shadow = Bounds(text.left + 1, text.top + 1, textSize.cx, textSize.cy);
      canvas->Font()->SetColor(clBtnHighlight);
      DrawText(canvas->Handle(), caption.c_str(), -1, &shadow, DT_CENTER | DT_SINGLELINE);
      canvas->Font()->SetColor(clBtnShadow);
    }
    DrawText(canvas->Handle(), caption.c_str(), -1, &text, DT_CENTER | DT_SINGLELINE);
  }
  return text;
}

// ---- speed button -------------------------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(new TBitmap) {
  // Capturing the mouse lets MouseMove and MouseUp arrive while the pointer is outside, which the
  // press tracking depends on.
  controlStyle_ = {csCaptureMouse, csDoubleClicks};
  SetBounds(0, 0, 23, 22);
  glyph_->OnChange = TNotifyEvent(this, &TSpeedButton::GlyphChanged);
}

// The link is cut first, so that a change raised while the bitmap is destroyed does not call into
// a half-destroyed button.
TSpeedButton::~TSpeedButton() { glyph_->OnChange = nullptr; }

void TSpeedButton::SetGlyph(TBitmap* glyph) {
  glyph_->Assign(glyph);
  // Images are taken to be square: 32 x 16 means two, while 80 x 16 would mean five and leaves the
  // count as it was. For images that are not square, set NumGlyphs after the glyph.
  if (glyph && glyph->Height() > 0 && glyph->Width() % glyph->Height() == 0) {
    int n = glyph->Width() / glyph->Height();
    if (n >= 1 && n <= 4) numGlyphs_ = n;
  }
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs v) {
  v = std::clamp<int>(v, 1, 4);
  if (v == numGlyphs_) return;
  numGlyphs_ = v;
  Invalidate();
}

void TSpeedButton::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Invalidate();
}

// A button that is already down when it joins a group pushes the group's down button up, and its
// AllowAllUp is passed on to the others.
void TSpeedButton::SetGroupIndex(Integer v) {
  if (v == groupIndex_) return;
  groupIndex_ = v;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool v) {
  // A button outside a group cannot stay down, so GroupIndex must be set before Down.
  if (groupIndex_ == 0) v = false;
  if (v == down_) return;
  if (down_ && !allowAllUp_) return;  // a group keeps one button down
  down_ = v;
  state_ = v ? bsExclusive : bsUp;
  Invalidate();
  if (v) UpdateExclusive();
}

// No repaint is needed, since nothing drawn depends on this; the value only has to reach the rest
// of the group.
void TSpeedButton::SetAllowAllUp(bool v) {
  if (v == allowAllUp_) return;
  allowAllUp_ = v;
  UpdateExclusive();
}

void TSpeedButton::SetLayout(TButtonLayout v) {
  if (v == layout_) return;
  layout_ = v;
  Invalidate();
}

void TSpeedButton::SetSpacing(int v) {
  if (v == spacing_) return;
  spacing_ = v;
  Invalidate();
}

void TSpeedButton::SetMargin(int v) {
  // Values below -1 are ignored here, whereas TBitBtn::SetMargin raises them to -1.
  if (v == margin_ || v < -1) return;
  margin_ = v;
  Invalidate();
}

void TSpeedButton::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Invalidate();
}

// The other buttons of the group follow: up when this one went down, and the same AllowAllUp.
void TSpeedButton::UpdateExclusive() {
  if (groupIndex_ == 0 || !Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    // The fields are written directly because SetDown(false) refuses to release a button while
    // AllowAllUp is off. This also keeps the siblings from starting updates of their own.
    if (down_ && other->down_) {
      other->down_ = false;
      other->state_ = bsUp;
      other->Invalidate();
    }
    other->allowAllUp_ = allowAllUp_;
  }
}

// The message is dropped before the base class sees it; groups are kept in step by
// UpdateExclusive, which writes to the siblings directly.
void TSpeedButton::Dispatch(TMessage& m) {
  if (m.Msg == CM_BUTTONPRESSED) return;
  TGraphicControl::Dispatch(m);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  // A button that is already down keeps its exclusive look during the press. Repaint shows the
  // pressed look at once instead of waiting for the next paint message.
  if (!down_) {
    state_ = bsDown;
    Repaint();
  }
  dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  // Only the look follows the pointer: it springs up outside the button and goes down again
  // inside. down_ does not change before MouseUp.
  TButtonState wanted = down_ ? bsExclusive : bsUp;
  if (PtInRect(ClientRect(), Point(x, y))) wanted = down_ ? bsExclusive : bsDown;
  if (wanted != state_) {
    state_ = wanted;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!dragging_ || button != mbLeft) return;
  dragging_ = false;
  bool inside = PtInRect(ClientRect(), Point(x, y));
  if (groupIndex_ == 0) {
    // The state is reset before Click, so a handler finds the button already released.
    state_ = bsUp;
    Invalidate();
    if (inside) Click();
    return;
  }
  if (inside) {
    // Clicking the down button releases it only with AllowAllUp; otherwise it stays down, yet
    // Click is still called. Clicking another button of the group puts that one down and this one
    // up.
    if (down_ && allowAllUp_) {
      down_ = false;
    } else if (!down_) {
      down_ = true;
      UpdateExclusive();
    }
    Click();
  }
  // Read from down_ after Click, so a change of Down made by the handler shows too. A release
  // outside comes straight here and restores the look from before the press.
  state_ = down_ ? bsExclusive : bsUp;
  Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::CMMouseEnter(TMessage& m) {
  TGraphicControl::CMMouseEnter(m);
  mouseInControl_ = true;
  if (flat_ && Enabled()) Invalidate();
}

void TSpeedButton::CMMouseLeave(TMessage& m) {
  TGraphicControl::CMMouseLeave(m);
  mouseInControl_ = false;
  // During a press, MouseMove and MouseUp do the repainting.
  if (flat_ && Enabled() && !dragging_) Invalidate();
}

void TSpeedButton::CMEnabledChanged(TMessage& m) {
  // down_ survives being disabled, so a down button gets its exclusive look back when it is
  // enabled again.
  state_ = !Enabled() ? bsDisabled : down_ ? bsExclusive : bsUp;
  TGraphicControl::CMEnabledChanged(m);
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  // SetDown writes state_ without regard to Enabled, so the two are brought into line before
  // anything is drawn.
  if (!Enabled()) state_ = bsDisabled;
  else if (state_ == bsDisabled) state_ = down_ ? bsExclusive : bsUp;
  bool pressed = state_ == bsDown || state_ == bsExclusive;
  // Only a button that is both flat and transparent lets its parent's background show through.
  if (!flat_ || !transparent_) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
  }
  if (state_ == bsExclusive && (!flat_ || !transparent_)) {
    // The face of a button that is down lies halfway between face and highlight colour: 192 and
    // 255 give 223 per channel.
    COLORREF a = ColorToRGB(clBtnFace), b = ColorToRGB(clBtnHighlight);
    c->Brush()->SetColor(static_cast<TColor>(RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                                                  (GetBValue(a) + GetBValue(b)) / 2)));
    c->FillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
  }
  TRect frame = r;
  if (flat_) {
    if (pressed) DrawEdge(c->Handle(), &frame, BDR_SUNKENOUTER, BF_RECT);
    else if (mouseInControl_ && Enabled()) DrawEdge(c->Handle(), &frame, BDR_RAISEDINNER, BF_RECT);
  } else {
    DrawEdge(c->Handle(), &frame, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  DrawButtonFace(c, Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), glyph_.get(), numGlyphs_, state_,
                 Caption(), layout_, margin_, spacing_, Font());
}

// The defaults repeat the field initialisers in the class; change both together.
void TSpeedButton::Publish(TPublisher<TSpeedButton>& p) {
  PublishCaption(p);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  p.Bool("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Bool("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
  p.Bool("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Object("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  p.Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  p.Enum("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
  p.Integer("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
  p.Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
  p.Integer("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
  p.Bool("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent).Default(true);
}

// ---- bitmap button -------------------------------------------------------------------------------------------

namespace {

// The glyph of a kind, drawn anew: 18 x 18 pixels on olive (the transparent colour).
void DrawKindGlyph(TBitBtnKind kind, TBitmap* b) {
  b->SetSize(18, 18);
  TCanvas* c = b->Canvas();
  // The fill must reach the bottom-left pixel and the drawing must stay off it, because GlyphImage
  // takes the transparent colour from there.
  c->Brush()->SetColor(clOlive);
  c->FillRect(Rect(0, 0, 18, 18));
  c->Pen()->SetWidth(2);
  auto poly = [&](TColor color, std::initializer_list<TPoint> points) {
    c->Pen()->SetColor(color);
    std::vector<TPoint> v(points);
    c->Polyline(v);
  };
  switch (kind) {
    case bkOK: case bkYes: case bkAll: poly(clGreen, {{3, 9}, {7, 13}, {15, 4}}); break;
    case bkCancel: case bkNo: case bkAbort:
      poly(clRed, {{4, 4}, {14, 14}});
      poly(clRed, {{14, 4}, {4, 14}});
      break;
    case bkHelp:
      c->Font()->SetStyle({fsBold});
      c->Font()->SetHeight(-15);
      c->Font()->SetColor(clNavy);
      c->Brush()->SetStyle(bsClear);
      c->TextOut(5, 0, "?");
      break;
    case bkClose:
      c->Pen()->SetWidth(1);
      c->Brush()->SetColor(clTeal);
      c->Pen()->SetColor(clBlack);
      c->Rectangle(4, 2, 13, 17);
      poly(clYellow, {{10, 9}, {11, 9}});
      break;
    case bkRetry:
      // The clear brush leaves the circle unfilled, so the button face shows inside it.
      c->Brush()->SetStyle(bsClear);
      c->Pen()->SetColor(clGreen);
      c->Ellipse(3, 3, 15, 15);
      poly(clGreen, {{12, 2}, {13, 6}, {9, 6}});
      break;
    case bkIgnore: poly(clNavy, {{3, 14}, {9, 4}, {15, 14}}); break;
    case bkCustom: break;
  }
}

// The table is indexed by the enum's value, so its order must match TBitBtnKind. bkClose gives
// mrNone, which Click relies on to close the form.
TModalResult KindResult(TBitBtnKind kind) {
  static const TModalResult results[] = {mrNone, mrOk, mrCancel, mrNone, mrYes, mrNo,
                                         mrNone, mrAbort, mrRetry, mrIgnore, mrAll};
  return results[kind];
}

}  // namespace

// Uses the same order as TBitBtnKind. The literals are UTF-8 and are converted, as captions are
// ANSI strings; IsCustomCaption compares against this result.
AnsiString TBitBtn::KindCaption(TBitBtnKind kind) {
  static const char* const captions[] = {"", "OK", "Abbrechen", "&Hilfe", "&Ja", "&Nein",
                                         "&Schließen", "&Abbrechen", "&Wiederholen", "&Ignorieren", "&Alle"};
  return Utf8ToAnsi(captions[kind]);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(new TBitmap) {
  glyph_->OnChange = [this](TObject*) { Invalidate(); };
}

TBitBtn::~TBitBtn() { glyph_->OnChange = nullptr; }

void TBitBtn::SetKind(TBitBtnKind v) {
  if (v == kind_) return;
  // This must be asked before kind_ changes, as it compares the caption with that of the old kind:
  // "OK" under bkOK is replaced, a caption of the user's own is kept.
  bool customCaption = IsCustomCaption() && !Caption().empty();
  kind_ = v;
  // Going back to bkCustom keeps the caption, result and glyph as they are.
  if (v == bkCustom) return Invalidate();
  if (!customCaption) SetCaption(KindCaption(v));
  SetModalResult(KindResult(v));
  if (v == bkOK || v == bkYes) SetDefault(true);
  if (v == bkCancel || v == bkNo) SetCancel(true);
  if (!ownGlyph_) {
    // The handler is detached so that the drawing steps do not each ask for a repaint; the one at
    // the end covers them all.
    glyph_->OnChange = nullptr;
    DrawKindGlyph(v, glyph_.get());
    glyph_->OnChange = [this](TObject*) { Invalidate(); };
    numGlyphs_ = 1;
  }
  Invalidate();
}

void TBitBtn::SetGlyph(TBitmap* glyph) {
  glyph_->Assign(glyph);
  // Null or an empty bitmap clears the flag, so the next change of kind draws its glyph again.
  ownGlyph_ = glyph && !glyph->Empty();
  if (glyph && glyph->Height() > 0 && glyph->Width() % glyph->Height() == 0) {
    int n = glyph->Width() / glyph->Height();
    if (n >= 1 && n <= 4) numGlyphs_ = n;
  }
  Invalidate();
}

void TBitBtn::SetNumGlyphs(TNumGlyphs v) {
  numGlyphs_ = std::clamp<int>(v, 1, 4);
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout v) {
  layout_ = v;
  Invalidate();
}

void TBitBtn::SetSpacing(int v) {
  spacing_ = v;
  Invalidate();
}

void TBitBtn::SetMargin(int v) {
  margin_ = std::max(v, -1);
  Invalidate();
}

void TBitBtn::Click() {
  // A close button without its own result closes its form.
  if (kind_ == bkClose && ModalResult() == mrNone) {
    if (TCustomForm* form = GetParentForm(this)) form->Close();
    // Calls the base of TButton directly, so TButton's own Click handling is skipped here.
    TButtonControl::Click();
    return;
  }
  TButton::Click();
}

void TBitBtn::Draw(HDC dc) {
  TRect r = ClientRect();
  // The window itself knows whether it is pushed; without a handle there is nothing to ask and the
  // button counts as up.
  bool pressed = HandleAllocated() && (SendMessage(Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED);
  bool isDefault = Default() || Focused();
  TControlCanvas canvas(this);
  canvas.SetHandle(dc);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(r);
  TRect frame = r;
  if (isDefault) {
    canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect(frame);
    // The dark default frame takes the outermost pixel, so the edge drawn next moves in by one.
    frame = Rect(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1);
  }
  if (pressed) {
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FrameRect(frame);
  } else {
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  }
  TButtonState state = !Enabled() ? bsDisabled : pressed ? bsDown : bsUp;
  DrawButtonFace(&canvas, Rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2), glyph_.get(),
                 numGlyphs_, state, Caption(), layout_, margin_, spacing_, Font());
  if (Focused()) {
    TRect focus = Rect(r.left + 4, r.top + 4, r.right - 4, r.bottom - 4);
    canvas.DrawFocusRect(focus);
  }
  // The DC belongs to the caller, so the canvas lets go of it before it is destroyed.
  canvas.SetHandle(nullptr);
}

void TBitBtn::WMPaint(TMessage& m) {
  // A DC passed in the message is drawn on directly; BeginPaint and EndPaint are only for the
  // window's own painting.
  if (m.WParam) return Draw(reinterpret_cast<HDC>(m.WParam));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  try {
    Draw(dc);
  } catch (...) {
    EndPaint(Handle(), &ps);
    throw;
  }
  EndPaint(Handle(), &ps);
}

void TBitBtn::Publish(TPublisher<TBitBtn>& p) {
  p.Object("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
  p.Enum("Kind", &TBitBtn::Kind, &TBitBtn::SetKind).Default(bkCustom);
  p.Enum("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout).Default(blGlyphLeft);
  p.Integer("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
  p.Integer("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
  p.Integer("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

}  // namespace qz
