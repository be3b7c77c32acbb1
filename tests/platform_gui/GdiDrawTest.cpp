/*
 * Checks pixel by pixel what the drawing calls leave on a bitmap, and what they return. The tests
 * draw on a GdiCanvas, a 32-bit bitmap selected into its own memory context, then read single
 * pixels with At or count a colour with Count, which also catches pixels drawn where none belong.
 * Reading goes through the same context, so clipping and mapping modes affect it as well and are
 * undone before the results are read. A pen or brush that a test selects is swapped out before it
 * is deleted, because a selected object cannot be deleted.
 */
#include "platform/gui/Gdi.h"
#include "tests/platform_gui/GdiTestSupport.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using test::GdiCanvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

TEST(GdiDraw, RectangleAndFillRectCoverWindowsPixels) {
  GdiCanvas c(20, 20);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HGDIOBJ oldPen = SelectObject(c.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(c.dc(), brush);
  // Right and bottom are excluded: the shape covers columns 2 to 7 and rows 2 to 5, which leaves
  // columns 3 to 6 and rows 3 to 4 for the brush.
  ASSERT_TRUE(Rectangle(c.dc(), 2, 2, 8, 6));
  EXPECT_EQ(c.At(2, 2), kRed);
  EXPECT_EQ(c.At(7, 5), kRed);  // the outline ends one pixel before right and bottom
  EXPECT_EQ(c.At(7, 3), kRed);
  EXPECT_EQ(c.At(8, 5), kWhite);
  EXPECT_EQ(c.At(7, 6), kWhite);
  EXPECT_EQ(c.At(3, 3), kBlue);
  EXPECT_EQ(c.At(6, 4), kBlue);

  // With the null pen the filled area is one pixel smaller.
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  // With a pen this would reach pixel 13; without one the fill ends at pixel 12.
  Rectangle(c.dc(), 10, 10, 14, 14);
  EXPECT_EQ(c.At(10, 10), kBlue);
  EXPECT_EQ(c.At(12, 12), kBlue);
  EXPECT_EQ(c.At(13, 13), kWhite);

  // FillRect uses no pen and fills up to, but not including, right and bottom: columns 0 to 3 and
  // rows 15 to 17.
  RECT r{0, 15, 4, 18};
  EXPECT_TRUE(FillRect(c.dc(), &r, brush));
  EXPECT_EQ(c.At(3, 17), kBlue);
  EXPECT_EQ(c.At(4, 17), kWhite);
  EXPECT_EQ(c.At(3, 18), kWhite);

  // SelectObject returns the object it replaces, here the null pen, since the red pen left the
  // context earlier.
  EXPECT_EQ(SelectObject(c.dc(), oldPen), GetStockObject(NULL_PEN));
  EXPECT_EQ(SelectObject(c.dc(), oldBrush), brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(GdiDraw, LineToExcludesItsEndPoint) {
  GdiCanvas c(10, 10);
  MoveToEx(c.dc(), 1, 1, nullptr);
  LineTo(c.dc(), 6, 1);
  EXPECT_EQ(c.At(1, 1), kBlack);
  EXPECT_EQ(c.At(5, 1), kBlack);
  EXPECT_EQ(c.At(6, 1), kWhite);
  POINT pos;
  GetCurrentPositionEx(c.dc(), &pos);
  // The position moves to the end point even though that pixel is not drawn, so a following line
  // would start there. The extra parentheses keep the commas in the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(pos, (POINT{6, 1}));
}

TEST(GdiDraw, XorPenTwiceRestoresAndNotInverts) {
  GdiCanvas c(12, 12, RGB(10, 200, 30));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  // The null brush keeps the interior out of the XOR, so the outline alone changes.
  SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  EXPECT_EQ(SetROP2(c.dc(), R2_XORPEN), R2_COPYPEN);
  Rectangle(c.dc(), 1, 1, 10, 10);
  EXPECT_EQ(c.At(1, 1), RGB(10 ^ 255, 200, 30 ^ 255));
  Rectangle(c.dc(), 1, 1, 10, 10);
  EXPECT_EQ(c.At(1, 1), RGB(10, 200, 30));
  // All 12 * 12 pixels have their first colour again, since x ^ p ^ p gives x.
  EXPECT_EQ(c.Count(RGB(10, 200, 30)), 144);

  SetROP2(c.dc(), R2_NOT);
  MoveToEx(c.dc(), 0, 5, nullptr);
  LineTo(c.dc(), 12, 5);
  // R2_NOT ignores the pen's colour and inverts what is there: 255 - 10 = 245, 255 - 200 = 55, 255
  // - 30 = 225.
  EXPECT_EQ(c.At(3, 5), RGB(245, 55, 225));
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

// A raster operation with a function that works out the expected colour. The lambdas in the table
// capture nothing, so they convert to plain function pointers.
struct RopCase {
  DWORD rop;
  COLORREF (*expected)(COLORREF src, COLORREF dst, COLORREF pat);
};

TEST(GdiDraw, BitBltRasterOperations) {
  constexpr COLORREF src = RGB(0xF0, 0x0F, 0x55), dst = RGB(0x3C, 0xAA, 0x0F), pat = RGB(0x81, 0x42, 0x24);
  // The top byte of a COLORREF is zero here. Operations that invert would set it, so their results
  // are masked to 24 bits.
  const RopCase cases[] = {
      {SRCCOPY, [](COLORREF s, COLORREF, COLORREF) { return s; }},
      {SRCINVERT, [](COLORREF s, COLORREF d, COLORREF) { return s ^ d; }},
      {SRCAND, [](COLORREF s, COLORREF d, COLORREF) { return s & d; }},
      {SRCPAINT, [](COLORREF s, COLORREF d, COLORREF) { return s | d; }},
      {SRCERASE, [](COLORREF s, COLORREF d, COLORREF) { return s & ~d & 0xFFFFFF; }},
      {NOTSRCCOPY, [](COLORREF s, COLORREF, COLORREF) { return ~s & 0xFFFFFF; }},
      {MERGECOPY, [](COLORREF s, COLORREF, COLORREF p) { return s & p; }},
      {MERGEPAINT, [](COLORREF s, COLORREF d, COLORREF) { return (~s | d) & 0xFFFFFF; }},
      {PATINVERT, [](COLORREF, COLORREF d, COLORREF p) { return p ^ d; }},
      {PATPAINT, [](COLORREF s, COLORREF d, COLORREF p) { return (p | ~s | d) & 0xFFFFFF; }},
      {DSTINVERT, [](COLORREF, COLORREF d, COLORREF) { return ~d & 0xFFFFFF; }},
      {BLACKNESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF{0}; }},
      {WHITENESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF{0xFFFFFF}; }},
  };
  GdiCanvas source(4, 4, src);
  for (const RopCase& rc : cases) {
    // Many operations read the destination, so each one starts on a fresh target.
    GdiCanvas target(8, 8, dst);
    HBRUSH brush = CreateSolidBrush(pat);
    HGDIOBJ old = SelectObject(target.dc(), brush);
    // The 4 by 4 block at (2, 2) covers pixels 2 to 5, so (1, 1) and (6, 6) lie just outside and
    // must keep their colour.
    ASSERT_TRUE(BitBlt(target.dc(), 2, 2, 4, 4, source.dc(), 0, 0, rc.rop)) << std::hex << rc.rop;
    EXPECT_EQ(target.At(3, 3), rc.expected(src, dst, pat)) << std::hex << rc.rop;
    EXPECT_EQ(target.At(1, 1), dst) << std::hex << rc.rop;
    EXPECT_EQ(target.At(6, 6), dst) << std::hex << rc.rop;
    SelectObject(target.dc(), old);
    DeleteObject(brush);
  }
}

TEST(GdiDraw, StretchBltRepeatsPixelsAndMirrors) {
  GdiCanvas src(2, 1);
  SetPixel(src.dc(), 0, 0, kRed);
  SetPixel(src.dc(), 1, 0, kBlue);
  GdiCanvas dst(4, 2);
  // Each source pixel becomes two columns wide and two rows high: red in columns 0 and 1, blue in
  // columns 2 and 3.
  StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.At(1, 1), kRed);
  EXPECT_EQ(dst.At(2, 0), kBlue);
  // A width of -4 from column 3 runs leftwards to column 0, so the red first pixel ends up on the
  // right.
  StretchBlt(dst.dc(), 3, 0, -4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY);  // mirrored
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(3, 1), kRed);
}

TEST(GdiDraw, MonochromeConversionsUseTextAndBackgroundColours) {
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 1);  // a fresh memory context holds a monochrome bitmap
  BITMAP bm;
  ASSERT_EQ(GetObject(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HGDIOBJ old = SelectObject(mem, mono);

  GdiCanvas colour(4, 1, kRed);
  SetPixel(colour.dc(), 2, 0, kBlue);
  // The source's background colour decides which pixels turn white, so it is set on the colour
  // context and not on the monochrome one.
  SetBkColor(colour.dc(), kRed);
  BitBlt(mem, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY);  // background colour -> white, rest -> black
  EXPECT_EQ(GetPixel(mem, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mem, 2, 0), kBlack);

  GdiCanvas back(4, 1);
  // In this direction the destination's two colours are used, so they are set on the context that
  // receives the pixels.
  SetTextColor(back.dc(), RGB(0, 128, 0));
  SetBkColor(back.dc(), RGB(255, 255, 0));
  BitBlt(back.dc(), 0, 0, 4, 1, mem, 0, 0, SRCCOPY);  // black -> text colour, white -> background colour
  EXPECT_EQ(back.At(2, 0), RGB(0, 128, 0));
  EXPECT_EQ(back.At(0, 0), RGB(255, 255, 0));
  SelectObject(mem, old);
  DeleteObject(mono);
  DeleteDC(mem);
}

TEST(GdiDraw, TransparentBltSkipsTheKeyColour) {
  GdiCanvas src(3, 1, RGB(255, 0, 255));
  SetPixel(src.dc(), 1, 0, kBlue);
  GdiCanvas dst(3, 1);
  // The outer two source pixels match the key and leave the white canvas showing; only the blue
  // one is copied.
  TransparentBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, RGB(255, 0, 255));
  EXPECT_EQ(dst.At(0, 0), kWhite);
  EXPECT_EQ(dst.At(1, 0), kBlue);
}

TEST(GdiDraw, ClippingExcludeIntersectSaveRestore) {
  GdiCanvas c(20, 20);
  const int saved = SaveDC(c.dc());
  // A hole in the middle cannot be described by one rectangle, hence the complex kind, while the
  // bounding box still spans the canvas.
  EXPECT_EQ(ExcludeClipRect(c.dc(), 5, 5, 10, 10), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
  c.Clear(kBlack);
  // GetPixel fails outside the clip region, so what is in the hole can be checked only after
  // RestoreDC.
  EXPECT_EQ(c.At(7, 7), CLR_INVALID);  // clipped away
  EXPECT_FALSE(PtVisible(c.dc(), 7, 7));
  // This corner does not touch the hole, so a single rectangle is left.
  EXPECT_EQ(IntersectClipRect(c.dc(), 0, 0, 3, 3), SIMPLEREGION);
  ASSERT_TRUE(RestoreDC(c.dc(), saved));
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(c.At(4, 4), kBlack);
  EXPECT_EQ(c.At(5, 5), kWhite);
  EXPECT_EQ(c.At(9, 9), kWhite);
  EXPECT_EQ(c.At(10, 10), kBlack);
  // The hole from 5 to 10 keeps its 5 * 5 = 25 white pixels.
  EXPECT_EQ(c.Count(kBlack), 400 - 25);
  c.Clear(kRed);
  EXPECT_EQ(c.Count(kRed), 400);
  // Restoring a saved state also removes it, so the same number fails the second time.
  EXPECT_FALSE(RestoreDC(c.dc(), saved));
}

TEST(GdiDraw, ClipRegionAndViewportOrigin) {
  GdiCanvas c(20, 20);
  HRGN a = CreateRectRgn(0, 0, 4, 4);
  HRGN b = CreateRectRgn(10, 10, 12, 12);
  CombineRgn(a, a, b, RGN_OR);
  EXPECT_EQ(SelectClipRgn(c.dc(), a), COMPLEXREGION);
  DeleteObject(a);  // the context keeps its own copy
  c.Clear(kBlack);
  // A 4 by 4 and a 2 by 2 square.
  EXPECT_EQ(c.Count(kBlack), 16 + 4);
  // A null region removes the clip, so the next Clear reaches the whole canvas again.
  SelectClipRgn(c.dc(), nullptr);
  c.Clear(kWhite);

  SetViewportOrgEx(c.dc(), 5, 6, nullptr);
  RECT r{0, 0, 2, 2};
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  POINT p{0, 0};
  LPtoDP(c.dc(), &p, 1);
  EXPECT_EQ(p, (POINT{5, 6}));
  // At and Count take logical coordinates too; with the origin still moved they would look 5
  // columns and 6 rows away.
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  EXPECT_EQ(c.At(5, 6), kBlack);
  EXPECT_EQ(c.At(6, 7), kBlack);
  EXPECT_EQ(c.At(4, 6), kWhite);
  EXPECT_EQ(c.Count(kBlack), 4);
  DeleteObject(b);
}

TEST(GdiDraw, AnisotropicMappingScales) {
  GdiCanvas c(20, 20);
  EXPECT_EQ(SetMapMode(c.dc(), MM_ANISOTROPIC), MM_TEXT);
  // 100 logical units are mapped to 10 pixels, so 50 units make 5 pixels and device point 5 is
  // logical 50. The mapping mode has to be set first, because MM_TEXT ignores extents.
  SetWindowExtEx(c.dc(), 100, 100, nullptr);
  SetViewportExtEx(c.dc(), 10, 10, nullptr);
  RECT r{0, 0, 50, 50};
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  POINT p{5, 5};
  DPtoLP(c.dc(), &p, 1);
  EXPECT_EQ(p, (POINT{50, 50}));
  // Pixels are read in logical coordinates, so the scale is removed before counting the 5 * 5
  // square.
  SetMapMode(c.dc(), MM_TEXT);
  EXPECT_EQ(c.Count(RGB(0, 0, 0)), 25);
  EXPECT_EQ(c.At(4, 4), kBlack);
}

TEST(GdiDraw, FocusRectIsDottedAndRemovedByASecondCall) {
  GdiCanvas c(10, 10);
  RECT r{1, 1, 9, 9};
  DrawFocusRect(c.dc(), &r);
  // The rectangle is 8 by 8 pixels, so its outline has 4 * 8 - 4 = 28.
  const int dots = c.Count(kBlack);
  EXPECT_EQ(dots, 14);  // every other pixel of the 28-pixel outline
  EXPECT_EQ(c.At(4, 4), kWhite);
  // The dots are drawn with XOR, so the same call on the same rectangle takes them away.
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.Count(kWhite), 100);
}

TEST(GdiDraw, HatchAndPatternBrushes) {
  GdiCanvas c(16, 16);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, kRed);
  // In transparent mode the gaps between the hatch lines are left alone.
  SetBkMode(c.dc(), TRANSPARENT);
  RECT r{0, 0, 16, 16};
  FillRect(c.dc(), &r, hatch);
  EXPECT_GT(c.Count(kRed), 0);
  EXPECT_GT(c.Count(kWhite), c.Count(kRed));

  // Each row is a 16-bit word of which the first byte in memory is used. On a little-endian
  // machine that is 0xAA or 0x55, so the set bits shift by one pixel from row to row and cover
  // half of the 256 pixels.
  const Word rows[8] = {0x00AA, 0x0055, 0x00AA, 0x0055, 0x00AA, 0x0055, 0x00AA, 0x0055};
  HBITMAP checker = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(checker);
  SetTextColor(c.dc(), kBlue);      // 0 bits
  SetBkColor(c.dc(), RGB(0, 255, 0));  // 1 bits
  FillRect(c.dc(), &r, pattern);
  EXPECT_EQ(c.Count(kBlue), 128);
  EXPECT_EQ(c.Count(RGB(0, 255, 0)), 128);
  DeleteObject(pattern);
  DeleteObject(checker);
  DeleteObject(hatch);
}

TEST(GdiDraw, DrawEdgeClassicColoursAndAdjust) {
  GdiCanvas c(12, 12);
  RECT r{0, 0, 10, 10};
  ASSERT_TRUE(DrawEdge(c.dc(), &r, EDGE_RAISED, BF_RECT | BF_ADJUST));
  // The edge is two lines thick, and BF_ADJUST shrinks the rectangle by that much on each side.
  EXPECT_EQ(r, (RECT{2, 2, 8, 8}));
  EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(9, 0), GetSysColor(COLOR_3DDKSHADOW));  // the corners belong to the dark side
  EXPECT_EQ(c.At(0, 9), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(8, 8), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(5, 5), kWhite);

  RECT s{0, 0, 10, 10};
  // Only the bottom side gets an edge, so BF_MIDDLE fills up to row 0 and paints over the raised
  // edge drawn before.
  DrawEdge(c.dc(), &s, EDGE_SUNKEN, BF_BOTTOM | BF_MIDDLE);
  EXPECT_EQ(c.At(5, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(5, 8), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(5, 0), GetSysColor(COLOR_BTNFACE));
}

TEST(GdiDraw, FrameControlCheckBoxes) {
  const COLORREF window = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  // `inside` is the colour expected at (3, 3), and `tick` says whether the window text colour
  // appears anywhere in the box.
  struct Case {
    UINT state;
    COLORREF inside;
    bool tick;
  };
  const Case cases[] = {
      {DFCS_BUTTONCHECK, window, false},
      {DFCS_BUTTONCHECK | DFCS_CHECKED, window, true},
      {DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, GetSysColor(COLOR_BTNFACE), false},
      {DFCS_BUTTONCHECK | DFCS_FLAT | DFCS_CHECKED, window, true},
  };
  for (const Case& k : cases) {
    GdiCanvas c(13, 13, RGB(1, 2, 3));
    RECT r{0, 0, 13, 13};
    ASSERT_TRUE(DrawFrameControl(c.dc(), &r, DFC_BUTTON, k.state));
    EXPECT_EQ(c.At(3, 3), k.inside) << k.state;
    EXPECT_EQ(c.Count(text) > 0, k.tick) << k.state;
    // None of the starting colour may be left, so the check box has to paint its whole rectangle.
    EXPECT_EQ(c.Count(RGB(1, 2, 3)), 0) << k.state;
  }
  GdiCanvas radio(13, 13);
  RECT r{0, 0, 13, 13};
  DrawFrameControl(radio.dc(), &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  EXPECT_EQ(radio.At(6, 6), text);
  EXPECT_EQ(radio.At(0, 0), kWhite);  // the corners stay untouched
}

TEST(GdiDraw, SysColorsClassicAndSettable) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  const int index = COLOR_INFOBK;
  const COLORREF colour = RGB(1, 2, 3);
  // System colours are shared beyond this canvas, so the reset at the end keeps the change away
  // from other tests.
  ASSERT_TRUE(SetSysColors(1, &index, &colour));
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), colour);
  GdiCanvas c(2, 2);
  RECT r{0, 0, 2, 2};
  // A colour index plus one may be passed in place of a brush; the added one keeps index 0 apart
  // from a null handle.
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_INFOBK + 1)));
  EXPECT_EQ(c.At(1, 1), colour);
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_INFOBK)));  // shared: ignored
  EXPECT_EQ(GetObjectType(GetSysColorBrush(COLOR_INFOBK)), OBJ_BRUSH);
  ResetSysColors();
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
}

TEST(GdiDraw, InvalidHandlesFailWithoutEffect) {
  HBRUSH gone = CreateSolidBrush(kRed);
  ASSERT_TRUE(DeleteObject(gone));
  HDC goneDc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(goneDc));
  HRGN goneRgn = CreateRectRgn(0, 0, 1, 1);
  DeleteObject(goneRgn);
  GdiCanvas c(4, 4);
  RECT r{0, 0, 4, 4};
  // A null context and a deleted one must fail alike. The failure value depends on the call:
  // CLR_INVALID, zero, null or RGN_ERROR.
  for (HDC dc : {static_cast<HDC>(nullptr), goneDc}) {
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
    EXPECT_EQ(SaveDC(dc), 0);
    EXPECT_FALSE(Rectangle(dc, 0, 0, 2, 2));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, c.dc(), 0, 0, SRCCOPY));
    // A live target does not help when the source context is dead.
    EXPECT_FALSE(BitBlt(c.dc(), 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(DrawText(dc, "x", 1, &r, DT_CALCRECT), 0);
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(GetClipBox(dc, &r), RGN_ERROR);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
    EXPECT_FALSE(DeleteDC(dc));
  }
  EXPECT_FALSE(DeleteObject(gone));
  EXPECT_EQ(SelectObject(c.dc(), gone), nullptr);
  EXPECT_EQ(FillRect(c.dc(), &r, gone), 0);
  EXPECT_EQ(GetObject(gone, 0, nullptr), 0);
  EXPECT_EQ(GetObjectType(gone), 0u);
  EXPECT_EQ(CombineRgn(goneRgn, goneRgn, goneRgn, RGN_OR), RGN_ERROR);
  EXPECT_EQ(SelectObject(c.dc(), goneRgn), nullptr);
  // All 4 * 4 pixels are still white, so no failed call drew on the live canvas.
  EXPECT_EQ(c.Count(kWhite), 16);

  // An object selected into a context cannot be deleted.
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(c.dc(), pen);
  EXPECT_FALSE(DeleteObject(pen));
  // The refused deletion left the pen intact: it comes back from the swap and can be deleted
  // afterwards.
  EXPECT_EQ(SelectObject(c.dc(), old), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSY), 96);
}

}  // namespace
}  // namespace qz
