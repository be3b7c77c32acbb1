/*
 * Paints document backgrounds on screen canvases and on scaled devices, and draws controls into
 * bitmaps. AssignImage and UpdatePaletted maintain the picture and its palette-adjusted copy. Draw
 * works in screen pixels and places pieces relative to the corner of the painted rectangle.
 * PaintScaled prepares the picture in a screen-sized bitmap, adds the colour or the page behind it
 * where needed, and leaves the scaling to RFDrawGraphic. Control images come from a recursive walk
 * that handles a few control kinds itself and lets other windowed controls paint themselves.
 */
#include "richtext/view/control/RFBackground.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFGraphicItems.h"

#include <optional>

namespace qz {

namespace {

// Saves the DC state and makes (left, top) the logical origin; restores both when it goes.
class TOriginShift {
 public:
  // The clip is set before the origin moves, because r is still in the old coordinates. With left
  // = 30 the window origin moves by -30, so a drawing at x = 0 lands where 30 was.
  TOriginShift(HDC dc, const TRect& r, bool clip) : dc_(dc), saved_(SaveDC(dc)) {
    if (clip) IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    OffsetWindowOrgEx(dc, -r.left, -r.top, nullptr);
  }
  // Going back to the saved state also removes the clip, so shifts must end in the reverse order
  // of their creation.
  ~TOriginShift() { RestoreDC(dc_, saved_); }

 private:
  HDC dc_;
  int saved_;
};

// Depends on the order of the enum: the styles from bsCentered on are those that may leave part of
// the area uncovered.
bool IsCornerOrCentered(TBackgroundStyle s) { return s >= bsCentered; }

}  // namespace

void TRFBackground::AssignImage(TGraphic* graphic, TCustomRFData* rfData, bool copy) {
  // Without this test a copy of the current picture would free its own source before reading it.
  if (graphic == image_.get()) return;
  if (copy) {
    FreeImage();
    if (graphic) {
      image_ = RFCreateGraphicOfClass(graphic->ClassType());
      image_->Assign(graphic);
    }
  } else {
    SetImage(graphic);
  }
  (void)rfData;  // the palette of the document's control: screens here have none
  // A null palette makes this call only drop the adjusted copy, which was made from the former
  // picture.
  UpdatePaletted(rfpaDoNothing, nullptr);
}

void TRFBackground::UpdatePaletted(TRFPaletteAction action, const LOGPALETTE* logPalette) {
  // The old copy goes first whatever the action, so after an early return none is left.
  // rfpaAssignPalette changes the picture itself; the two copy actions leave it alone and adjust a
  // duplicate, which for a JPEG under rfpaCreateCopiesEx is a bitmap.
  paletteImage_.reset();
  if (!image_ || !logPalette || image_->Empty()) return;
  switch (action) {
    case rfpaAssignPalette: RFApplyPaletteToGraphic(image_.get(), logPalette); break;
    case rfpaCreateCopies:
    case rfpaCreateCopiesEx:
      if (action == rfpaCreateCopiesEx && dynamic_cast<TJPEGImage*>(image_.get()))
        paletteImage_.reset(new TBitmap);
      else
        paletteImage_ = RFCreateGraphicOfClass(image_->ClassType());
      paletteImage_->Assign(image_.get());
      RFApplyPaletteToGraphic(paletteImage_.get(), logPalette);
      break;
    case rfpaDoNothing: break;
  }
}

void TRFBackground::DrawPiece(TCanvas* canvas, TGraphic* g, int x, int y, int w, int h, bool bitBlt,
                              bool drawAsGraphics) {
  // The cast is unchecked, so the caller must pass bitBlt only for a TBitmap. This path ignores w
  // and h and copies at natural size.
  if (bitBlt) {
    auto* b = static_cast<TBitmap*>(g);
    BitBlt(canvas->Handle(), x, y, b->Width(), b->Height(), b->Canvas()->Handle(), 0, 0, SRCCOPY);
    return;
  }
  // A negative width asks for the picture's natural size.
  const bool sized = w >= 0;
  if (!drawAsGraphics) {
    if (sized)
      canvas->StretchDraw(Bounds(x, y, w, h), g);
    else
      canvas->Draw(x, y, g);
    return;
  }
  TGraphic* shown = g;
  // Declared outside the block so that the converted bitmap lives until RFDrawGraphic has used it.
  TOwned<TBitmap> converted;
  if (!dynamic_cast<TBitmap*>(g)) {
    converted.reset(new TBitmap);
    converted->SetSize(g->Width(), g->Height());
    converted->Canvas()->Draw(0, 0, g);
    shown = converted.get();
  }
  RFDrawGraphic(canvas, x, y, sized, shown, nullptr, sized ? h : -1, sized ? w : -1);
}

void TRFBackground::Draw(TCanvas* canvas, const TRect& rect, Integer hScroll, Integer vScroll, Integer left,
                         Integer top, Integer width, Integer height, TColor color, bool clipping,
                         bool drawAsGraphics) {
  TGraphic* g = Shown();
  // The optional keeps the shift alive to the end of the method, so each return restores the
  // canvas.
  std::optional<TOriginShift> shift;
  if (clipping) shift.emplace(canvas->Handle(), rect, true);
  TRect r = rect;
  // From here r is measured from the corner of the background area: r.left and r.top tell how far
  // into the area the painted rectangle begins.
  r.left -= left;
  r.right -= left;
  r.top -= top;
  r.bottom -= top;
  const bool hasPicture = g && !g->Empty();
  // The colour is needed only where the picture can leave pixels open. An opaque tiled or
  // stretched picture covers everything, so the fill is skipped.
  if (color != clNone && (!hasPicture || RFGraphicMayBeTransparent(g) || Style == bsNoBitmap || IsCornerOrCentered(Style))) {
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(Rect(0, 0, RectWidth(r), RectHeight(r)));
  }
  if (!hasPicture || Style == bsNoBitmap) return;
  const int w = g->Width(), h = g->Height();
  // A raw copy cannot scale, so stretched pictures are left out.
  const bool bitBlt = Style != bsStretched && dynamic_cast<TBitmap*>(g) && !drawAsGraphics;
  // Positions are relative to rect's top-left corner: the origin after clipping, and the origin of an
  // off-screen canvas of rect's size otherwise.
  auto piece = [&](int x, int y) { DrawPiece(canvas, g, x, y, -1, -1, bitBlt, drawAsGraphics); };
  switch (Style) {
    case bsStretched: DrawPiece(canvas, g, -r.left, -r.top, width, height, false, drawAsGraphics); break;
    case bsTiled:
      // Starts at the tile that contains the top edge: with r.top = 130 and h = 50, j begins at 2
      // and that tile is drawn at 100 - 130 = -30.
      for (int j = r.top / h; j <= r.bottom / h; ++j)
        for (int i = r.left / w; i <= r.right / w; ++i) piece(i * w - r.left, j * h - r.top);
      break;
    case bsTiledAndScrolled:
      // Scrolling moves the grid with the document: with vScroll = 70, r.top = 0 and h = 50, the
      // first row is j = 1, drawn at 50 - 70 = -20.
      for (int j = (r.top + vScroll) / h; j <= (r.bottom + vScroll) / h; ++j)
        for (int i = (r.left + hScroll) / w; i <= (r.right + hScroll) / w; ++i)
          piece(i * w - hScroll - r.left, j * h - vScroll - r.top);
      break;
    // A picture larger than the area gets a negative position and loses about the same amount on
    // both sides.
    case bsCentered: piece((width - w) / 2 - r.left, (height - h) / 2 - r.top); break;
    case bsTopLeft: piece(-r.left, -r.top); break;
    case bsTopRight: piece(width - w - r.left, -r.top); break;
    case bsBottomLeft: piece(-r.left, height - h - r.top); break;
    case bsBottomRight: piece(width - w - r.left, height - h - r.top); break;
    case bsNoBitmap: break;
  }
}

void TRFBackground::PaintScaledPiece(TCanvas* canvas, TBitmap* b, TGraphic* g, Integer x, Integer y, const TRect& r,
                                     Integer dX, Integer dY, const TRFScreenDeviceRes& res, TColor color,
                                     TRFPageBackPainter* printData, int part) {
  // The bitmap is shared by all pieces, and for a see-through picture it must hold the page behind
  // this very piece. So the page and then the picture are drawn into it anew each time; dX and dY
  // turn the position into one within the area.
  if (RFGraphicMayBeTransparent(g) && color == clNone) {
    if (printData)
      printData->DrawBackToBitmap(RFDeviceToScreenX(x + dX, res), RFDeviceToScreenY(y + dY, res), b, res, part, true);
    b->Canvas()->Draw(0, 0, g);
  }
  // PaintScaled sets no clip, so a piece that crosses the edge of r has to be cropped by hand
  // below.
  if (x >= 0 && y >= 0 && x + RFScreenToDeviceX(b->Width(), res) <= r.right &&
      y + RFScreenToDeviceY(b->Height(), res) <= r.bottom) {
    RFDrawGraphic(canvas, x, y, false, b, &res, b->Height(), b->Width());
    return;
  }
  int cw = b->Width(), ch = b->Height();
  int cutX = 0, cutY = 0;
  if (x < 0) {
    // The cut is made in the bitmap, hence in screen pixels: at 6.25 device pixels to one screen
    // pixel, x = -125 removes 20 columns.
    cutX = RFDeviceToScreenX(-x, res);
    cw -= cutX;
  }
  // A negative value is the overhang on the right: in screen pixels, an edge at 100, a piece at 80
  // and a width of 50 give -30, which leaves 20 columns.
  if (const int over = RFDeviceToScreenX(r.right, res) - RFDeviceToScreenX(x, res) - b->Width(); over < 0) cw += over;
  if (y < 0) {
    cutY = RFDeviceToScreenY(-y, res);
    ch -= cutY;
  }
  if (const int over = RFDeviceToScreenY(r.bottom, res) - RFDeviceToScreenY(y, res) - b->Height(); over < 0)
    ch += over;
  // Nothing of the piece is left inside the rectangle.
  if (cw < 1 || ch < 1) return;
  TBitmap c;
  c.SetSize(cw, ch);
  // The negative offset pushes the cut columns and rows out of the smaller bitmap; what is left
  // starts at the rectangle's edge.
  c.Canvas()->Draw(-cutX, -cutY, b);
  RFDrawGraphic(canvas, std::max(x, 0), std::max(y, 0), false, &c, &res, ch, cw);
}

void TRFBackground::PaintScaled(TCanvas* canvas, const TRect& rect, const TRect& areaRect,
                                const TRFScreenDeviceRes& res, TColor color, bool /*preview*/,
                                const LOGPALETTE* logPalette, TRFPageBackPainter* printData, int part) {
  const Integer dX = rect.left - areaRect.left, dY = rect.top - areaRect.top;
  TOriginShift shift(canvas->Handle(), rect, false);
  const TRect r = Rect(0, 0, RectWidth(rect), RectHeight(rect));
  TGraphic* g = Shown();
  const bool hasPicture = g && !g->Empty();
  // Tiled and stretched pictures get no fill here; their colour goes into the bitmap below, under
  // the picture.
  if (color != clNone && (!hasPicture || Style == bsNoBitmap || IsCornerOrCentered(Style))) {
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(r);
  }
  if (!hasPicture) return;
  TBitmap b;
  b.SetSize(g->Width(), g->Height());
  if (logPalette) b.SetPalette(CreatePalette(logPalette));
  if (color != clNone) {
    b.Canvas()->Brush()->SetColor(color);
    b.Canvas()->FillRect(Rect(0, 0, b.Width(), b.Height()));
  }
  // A see-through picture without a colour has to wait until the page behind it has been drawn
  // into the bitmap.
  if (!(RFGraphicMayBeTransparent(g) && color == clNone)) b.Canvas()->Draw(0, 0, g);
  const Integer pw = RFScreenToDeviceX(g->Width(), res), ph = RFScreenToDeviceY(g->Height(), res);
  const Integer aw = RectWidth(areaRect), ah = RectHeight(areaRect);
  auto piece = [&](Integer x, Integer y) { PaintScaledPiece(canvas, &b, g, x, y, r, dX, dY, res, color, printData, part); };
  switch (Style) {
    case bsStretched:
      if (RFGraphicMayBeTransparent(g) && color == clNone) {
        // The bitmap takes the area's size in screen pixels, so that the page behind keeps its
        // scale and only the picture is stretched.
        b.SetSize(RFDeviceToScreenX(aw, res), RFDeviceToScreenY(ah, res));
        if (printData) printData->DrawBackToBitmap(RFDeviceToScreenX(dX, res), RFDeviceToScreenY(dY, res), &b, res, part, true);
        b.Canvas()->StretchDraw(Rect(0, 0, b.Width(), b.Height()), g);
        RFDrawGraphic(canvas, 0, 0, false, &b, &res, b.Height(), b.Width());
      } else {
        RFDrawGraphic(canvas, 0, 0, true, &b, &res, RFDeviceToScreenY(ah, res), RFDeviceToScreenX(aw, res));
      }
      break;
    case bsTiled:
    case bsTiledAndScrolled:
      // With r.bottom = 1000 and ph = 300, j runs from 0 to 3; the last row starts at 900 and is
      // cropped to the 100 that remain.
      for (Integer j = 0; j <= r.bottom / ph; ++j)
        for (Integer i = 0; i <= r.right / pw; ++i) piece(i * pw, j * ph);
      break;
    case bsCentered: piece((aw - pw) / 2, (ah - ph) / 2); break;
    case bsTopLeft: piece(areaRect.left, areaRect.top); break;
    case bsTopRight: piece(areaRect.right - pw, areaRect.top); break;
    case bsBottomLeft: piece(areaRect.left, areaRect.bottom - ph); break;
    case bsBottomRight: piece(areaRect.right - pw, areaRect.bottom - ph); break;
    case bsNoBitmap: break;
  }
}

namespace {

// On return r is the room left for the text: BF_ADJUST takes the border off, and one more pixel
// goes on each side. The canvas also has the edit's font for the caller's DrawText.
void EditFrame(TCanvas* canvas, TCustomEdit* edit, TRect& r) {
  canvas->Brush()->SetColor(edit->Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(r);
  // Controls here always have the 3-D look.
  if (edit->BorderStyle() == bsSingle) DrawEdge(canvas->Handle(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  r = Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  canvas->Font()->Assign(edit->Font());
}

// The order of the tests matters: a memo is also a TCustomEdit and would be drawn as a single line
// if that test came first. A control that matches none of the tests leaves the canvas untouched.
void DrawControlAt(TCanvas* canvas, TControl* control, int x, int y) {
  TRect r = Bounds(x, y, control->Width(), control->Height());
  if (auto* button = dynamic_cast<TButton*>(control)) {
    DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    canvas->Font()->Assign(button->Font());
    // A clear brush keeps the button face visible behind the caption.
    canvas->Brush()->SetStyle(bsClear);
    const AnsiString text = button->Caption();
    DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  } else if (auto* memo = dynamic_cast<TCustomMemo*>(control)) {
    EditFrame(canvas, memo, r);
    const UINT align = memo->Alignment() == taRightJustify ? DT_RIGHT : memo->Alignment() == taCenter ? DT_CENTER : DT_LEFT;
    const AnsiString text = memo->Text();
    DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, DT_EDITCONTROL | DT_WORDBREAK | DT_NOPREFIX | align);
  } else if (auto* edit = dynamic_cast<TCustomEdit*>(control)) {
    EditFrame(canvas, edit, r);
    const AnsiString text = edit->Text();
    DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r, DT_EDITCONTROL | DT_SINGLELINE | DT_NOPREFIX);
  } else if (auto* panel = dynamic_cast<TCustomPanel*>(control)) {
    panel->PaintTo(canvas, x, y);
    // Children are drawn over the panel in index order, with positions adding up: a child at 10
    // holding a control at 5 puts that control at 15.
    for (int i = 0; i < panel->ControlCount(); ++i) {
      TControl* child = panel->Controls(i);
      DrawControlAt(canvas, child, x + child->Left(), y + child->Top());
    }
  } else if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // The window must exist before it can paint itself.
    win->HandleNeeded();
    win->PaintTo(canvas, x, y);
  }
}

}  // namespace

TBitmap* GetControlImage(TControl* control) {
  auto* b = new TBitmap;
  b->SetSize(control->Width(), control->Height());
  // Drawn at (0, 0) because the bitmap covers just the control, wherever it stands in its parent.
  DrawControlAt(b->Canvas(), control, 0, 0);
  return b;
}

}  // namespace qz
