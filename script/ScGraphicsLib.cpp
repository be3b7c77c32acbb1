/*
 * Gives scripts the drawing layer: colour numbers, style types, and the font, pen, brush, canvas
 * and image classes. The constructor registers everything in three steps; the stored lambdas run
 * later, cast the object they are given and pass the script's arguments on. Objects that a script
 * creates or reads, such as a new font or a bitmap's canvas, reach it as handles from
 * ObjectToValue, and object arguments such as the graphic for Draw are taken out of the call with
 * ObjectParam.
 */
#include "script/ScGraphicsLib.h"

#include "platform/controls/Graphics.h"
#include "platform/controls/Metafile.h"
#include "script/ScHandles.h"

namespace qz {

namespace {

// The colour identifiers scripts know, in the order of the classic colour table: the sixteen basic
// colours, the system colours by index, clNone.
constexpr const char* kScriptColors[] = {
    "clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal", "clGray", "clSilver", "clRed",
    "clLime", "clYellow", "clBlue", "clFuchsia", "clAqua", "clWhite", "clScrollBar", "clBackground",
    "clActiveCaption", "clInactiveCaption", "clMenu", "clWindow", "clWindowFrame", "clMenuText", "clWindowText",
    "clCaptionText", "clActiveBorder", "clInactiveBorder", "clAppWorkSpace", "clHighlight", "clHighlightText",
    "clBtnFace", "clBtnShadow", "clGrayText", "clBtnText", "clInactiveCaptionText", "clBtnHighlight",
    "cl3DDkShadow", "cl3DLight", "clInfoText", "clInfoBk", "clNone"};

// One body serves several classes: the class to build comes in through cls, so fonts, pens,
// brushes, canvases and graphics need no constructor code of their own. The instance argument is
// ignored. The new object leaves as a handle, and no pointer to it is kept here, so nothing here
// frees it.
Variant Create(TObject*, TClass cls, TscMethodHelper*) { return ObjectToValue(cls->Create()); }

}  // namespace

// AddCanvasClasses goes before AddGraphicClasses, which names TCanvas as the parent of
// TMetafileCanvas and as the type of a bitmap's Canvas property.
TscGraphicsFunctions::TscGraphicsFunctions(TscScript* script) : TscClassLibraryModule(script) {
  AddTypes();
  AddCanvasClasses();
  AddGraphicClasses();
}

void TscGraphicsFunctions::AddTypes() {
  // The table holds names only; the numbers come from IdentToColor, so a name added to the table
  // must be one that function knows.
  for (const char* name : kScriptColors) {
    // Starts as clNone so that a defined value is registered even if the lookup writes nothing.
    TColor color = clNone;
    IdentToColor(name, color);
    Script->AddConstant(name, "Integer", static_cast<Integer>(color));
  }
  // A font can be bold and italic at once, so its styles form a flag set; pitch, pen and brush
  // settings take one value at a time.
  Script->AddFlagSet("TFontStyles", "fsBold, fsItalic, fsUnderline, fsStrikeout");
  Script->AddEnumeration("TFontPitch", "fpDefault, fpVariable, fpFixed");
  Script->AddEnumeration("TPenStyle", "psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame");
  Script->AddEnumeration("TPenMode",
                         "pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, "
                         "pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor");
  // The border-style constants of the forms module, such as bsNone and bsSingle, also use the bs
  // prefix; no name is in both lists.
  Script->AddEnumeration("TBrushStyle",
                         "bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross");
}

void TscGraphicsFunctions::AddCanvasClasses() {
  AddConstructor(AddClass(TFont::StaticClass(), "TPersistent"), "constructor Create", &Create);
  AddConstructor(AddClass(TPen::StaticClass(), "TPersistent"), "constructor Create", &Create);
  AddConstructor(AddClass(TBrush::StaticClass(), "TPersistent"), "constructor Create", &Create);

  TscClassVariable* canvas = AddClass(TCanvas::StaticClass(), "TPersistent");
  auto cv = [](TObject* o) { return As<TCanvas>(o); };
  // Shortens the argument reads. The lambdas below copy cv and i through [=], since both locals
  // are gone by the time a script calls a method.
  auto i = [](TscMethodHelper* c, int n) { return IntParam(c, n); };
  AddConstructor(canvas, "constructor Create", &Create);
  // The graphic follows two coordinates and so has index 2; in StretchDraw it follows four and has
  // index 4.
  AddMethod(canvas, "procedure Draw(X, Y: Integer; Graphic: TGraphic)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->Draw(i(c, 0), i(c, 1), ObjectParam<TGraphic>(c, 2)); });
  });
  AddMethod(canvas, "procedure Ellipse(X1, Y1, X2, Y2: Integer)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->Ellipse(i(c, 0), i(c, 1), i(c, 2), i(c, 3)); });
  });
  AddMethod(canvas, "procedure LineTo(X, Y: Integer)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->LineTo(i(c, 0), i(c, 1)); });
  });
  AddMethod(canvas, "procedure MoveTo(X, Y: Integer)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->MoveTo(i(c, 0), i(c, 1)); });
  });
  AddMethod(canvas, "procedure Rectangle(X1, Y1, X2, Y2: Integer)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->Rectangle(i(c, 0), i(c, 1), i(c, 2), i(c, 3)); });
  });
  AddMethod(canvas, "procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->RoundRect(i(c, 0), i(c, 1), i(c, 2), i(c, 3), i(c, 4), i(c, 5)); });
  });
  // The four numbers become one rectangle in the order left, top, right, bottom. The second pair
  // is a corner and not a size: 10, 10, 60, 40 spans 50 by 30.
  AddMethod(canvas, "procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)",
            [=](TObject* o, TClass, TscMethodHelper* c) {
              return Done([&] { cv(o)->StretchDraw(Rect(i(c, 0), i(c, 1), i(c, 2), i(c, 3)), ObjectParam<TGraphic>(c, 4)); });
            });
  AddMethod(canvas, "function TextHeight(const Text: string): Integer",
            [=](TObject* o, TClass, TscMethodHelper* c) { return Variant(cv(o)->TextHeight(TextParam(c, 0))); });
  AddMethod(canvas, "procedure TextOut(X, Y: Integer; const Text: string)", [=](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { cv(o)->TextOut(i(c, 0), i(c, 1), TextParam(c, 2)); });
  });
  AddMethod(canvas, "function TextWidth(const Text: string): Integer",
            [=](TObject* o, TClass, TscMethodHelper* c) { return Variant(cv(o)->TextWidth(TextParam(c, 0))); });
  // Two indexes come before the assigned value: Pixels[3, 4] := 255 reaches the setter as
  // parameters 3, 4 and 255. Colours travel as Integer, like the colour constants, hence the casts
  // in both directions.
  AddIndexed(
      canvas, "Pixels", "Integer, Integer", "TColor",
      [=](TObject* o, TClass, TscMethodHelper* c) { return Variant(static_cast<Integer>(cv(o)->Pixels(i(c, 0), i(c, 1)))); },
      [=](TObject* o, TClass, TscMethodHelper* c) {
        return Done([&] { cv(o)->SetPixels(i(c, 0), i(c, 1), static_cast<TColor>(i(c, 2))); });
      });
}

// What bitmaps and metafiles have in common goes on TGraphic, their parent in the script's class
// tree: Create, the file methods and a size that can be written.
void TscGraphicsFunctions::AddGraphicClasses() {
  TscClassVariable* graphic = AddClass(TGraphic::StaticClass(), "TPersistent");
  auto g = [](TObject* o) { return As<TGraphic>(o); };
  AddConstructor(graphic, "constructor Create", &Create);
  AddMethod(graphic, "procedure LoadFromFile(const Filename: string)", [g](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { g(o)->LoadFromFile(TextParam(c, 0)); });
  });
  AddMethod(graphic, "procedure SaveToFile(const Filename: string)", [g](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { g(o)->SaveToFile(TextParam(c, 0)); });
  });
  AddProperty(
      graphic, "Height", "Integer", [g](TObject* o) { return Variant(g(o)->Height()); },
      [g](TObject* o, const Variant& v) { g(o)->SetHeight(v.AsInteger()); });
  AddProperty(
      graphic, "Width", "Integer", [g](TObject* o) { return Variant(g(o)->Width()); },
      [g](TObject* o, const Variant& v) { g(o)->SetWidth(v.AsInteger()); });

  // TPicture hangs under TPersistent and not TGraphic, so it needs file methods of its own. Its
  // Height and Width have no setter, unlike those of TGraphic.
  TscClassVariable* picture = AddClass(TPicture::StaticClass(), "TPersistent");
  auto p = [](TObject* o) { return As<TPicture>(o); };
  AddMethod(picture, "procedure LoadFromFile(const Filename: string)", [p](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { p(o)->LoadFromFile(TextParam(c, 0)); });
  });
  AddMethod(picture, "procedure SaveToFile(const Filename: string)", [p](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { p(o)->SaveToFile(TextParam(c, 0)); });
  });
  AddProperty(picture, "Height", "Integer", [p](TObject* o) { return Variant(p(o)->Height()); });
  AddProperty(picture, "Width", "Integer", [p](TObject* o) { return Variant(p(o)->Width()); });

  AddClass(TMetafile::StaticClass(), "TGraphic");
  TscClassVariable* metafileCanvas = AddClass(TMetafileCanvas::StaticClass(), "TCanvas");
  // The shared Create cannot serve here because this constructor needs two arguments; it builds a
  // TMetafileCanvas whatever class is passed in. The device context arrives as a 32-bit number and
  // is widened to pointer size before the cast to HDC, with its sign extended; 0 becomes a null
  // HDC.
  AddConstructor(metafileCanvas, "constructor Create(AMetafile: TMetafile; ReferenceDevice: Integer)",
                 [](TObject*, TClass, TscMethodHelper* c) {
                   return ObjectToValue(new TMetafileCanvas(ObjectParam<TMetafile>(c, 0),
                                                            reinterpret_cast<HDC>(static_cast<std::intptr_t>(IntParam(c, 1)))));
                 });
  TscClassVariable* bitmap = AddClass(TBitmap::StaticClass(), "TGraphic");
  // Hands out the bitmap's own canvas, not a new one, so drawing through it goes to that bitmap.
  AddProperty(bitmap, "Canvas", "TCanvas", [](TObject* o) { return ObjectToValue(As<TBitmap>(o)->Canvas()); });
}

}  // namespace qz
