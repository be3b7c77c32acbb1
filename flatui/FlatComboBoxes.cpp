#include "flatui/FlatComboBoxes.h"

#include "platform/controls/Resources.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <utility>

QZ_BINARY_RESOURCE(FCFONTTRUETYPE1)
QZ_BINARY_RESOURCE(FCFONTPRINTER1)

namespace qz {

namespace {

struct NamedColor {
  const char* name;  // UTF-8
  TColor color;
};
constexpr NamedColor kColors[16] = {
    {"schwarz", 0x000000}, {"weinrot", 0x000080},    {"grün", 0x008000}, {"olive", 0x008080},
    {"dunkelblau", 0x800000}, {"purpur", 0x800080},  {"graugrün", 0x808000}, {"grau", 0x808080},
    {"hellgrau", 0xC0C0C0}, {"rot", 0x0000FF},       {"hellgrün", 0x00FF00}, {"gelb", 0x00FFFF},
    {"blau", 0xFF0000},     {"pink", 0xFF00FF},      {"himmelblau", 0xFFFF00}, {"weiss", 0xFFFFFF}};
const char* const kCustomEntry = "Anpassen";

// The two 12 x 12 font icons of the program's resources, olive where transparent.
TOwned<TBitmap> FontIcon(const char* resourceName) {
  TOwned<TBitmap> b(new TBitmap);
  b->LoadFromResourceName(HInstance, resourceName);
  return b;
}

}  // namespace

// ---- the shared flat frame ---------------------------------------------------------------------------------

TFlatComboFrame::TFlatComboFrame(TComponent* owner) : TCustomComboBox(owner) {
  controlStyle_.Exclude(csFixedHeight);
  controlStyle_.Include(csOpaque);
  SetColor(clWindow);
  SetParentColor(false);
  SetItemHeight(13);
}

void TFlatComboFrame::SetColorField(TColor& field, TColor v) {
  field = v;
  Invalidate();
}

void TFlatComboFrame::SetExtField(Integer& field, Integer v) {
  field = std::clamp<Integer>(v, 0, 100);
  CalcAdvancedColors();
  Invalidate();
}

void TFlatComboFrame::SetUseExtColors(bool v) {
  if (v == useExtColors_) return;
  useExtColors_ = v;
  CalcAdvancedColors();
  Invalidate();
}

void TFlatComboFrame::CalcAdvancedColors() {
  if (!useExtColors_ || !Parent()) return;
  const TColor parent = Parent()->Color();
  colorBorder_ = CalcAdvancedColor(parent, colorBorder_, static_cast<TExtColors>(extColorBorder_), cdDarken);
  colorArrowBackground_ =
      CalcAdvancedColor(parent, colorArrowBackground_, static_cast<TExtColors>(extColorArrowBackground_), cdDarken);
}

void TFlatComboFrame::SetDropDownWidth(Integer v) {
  if (v == dropDownWidth_) return;
  dropDownWidth_ = v;
  if (HandleAllocated()) SendMessage(Handle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(v), 0);
}

void TFlatComboFrame::CreateParams(TCreateParams& params) {
  TCustomComboBox::CreateParams(params);
  params.Style &= ~static_cast<DWORD>(WS_VSCROLL);
}

void TFlatComboFrame::CreateWnd() {
  TCustomComboBox::CreateWnd();
  if (dropDownWidth_ != 0) SendMessage(handle_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(dropDownWidth_), 0);
  SizeEditChild();
}

void TFlatComboFrame::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_SYSCOLORCHANGE:
      CalcAdvancedColors();
      Invalidate();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TCustomComboBox::Dispatch(m);
      Invalidate();
      return;
    case WM_CTLCOLORLISTBOX:
      TCustomComboBox::Dispatch(m);
      SetBkColor(reinterpret_cast<HDC>(m.WParam), ColorToRGB(Color()));
      listBrush_->SetColor(Color());
      m.Result = reinterpret_cast<LRESULT>(listBrush_->Handle());
      return;
    case WM_SIZE:
      TCustomComboBox::Dispatch(m);
      SizeEditChild();
      return;
    case CN_COMMAND:
      TCustomComboBox::Dispatch(m);
      if (HIWORD(m.WParam) == CBN_CLOSEUP || HIWORD(m.WParam) == CBN_DROPDOWN || HIWORD(m.WParam) == CBN_SELCHANGE)
        Invalidate();
      return;
  }
  TCustomComboBox::Dispatch(m);
}

void TFlatComboFrame::CMEnabledChanged(TMessage& m) {
  TCustomComboBox::CMEnabledChanged(m);
  Invalidate();
}

void TFlatComboFrame::CMFontChanged(TMessage& m) {
  TCustomComboBox::CMFontChanged(m);
  SetItemHeight(13);
  if (HandleAllocated()) RecreateWnd();
}

void TFlatComboFrame::CMParentColorChanged(TMessage& m) {
  CalcAdvancedColors();
  Invalidate();
}

// The field and the flat button first, then the platform's painting with its own button area left out,
// so none of that button shows beside the flat one.
void TFlatComboFrame::WMPaint(TMessage& m) {
  if (!HandleAllocated()) return;
  PAINTSTRUCT ps{};
  const bool own = !m.WParam;
  HDC dc = own ? BeginPaint(handle_, &ps) : reinterpret_cast<HDC>(m.WParam);
  const TRect update = own ? ps.rcPaint : ClientRect();
  const int saved = SaveDC(dc);
  TOwned<TCanvas> c(new TCanvas);
  c->SetHandle(dc);
  c->Brush()->SetColor(Color());
  c->FillRect(Rect(update.left, update.top, std::min<int>(update.right, Width() - kButtonWidth - 4), update.bottom));
  if (RectsIntersect(ButtonRect(), update)) PaintButton(c.get());
  ExcludeSystemButton(dc);
  TMessage platformPaint = m;
  platformPaint.WParam = reinterpret_cast<WPARAM>(dc);
  DefaultHandler(platformPaint);
  if (Style() == csDropDown && DroppedDown()) {
    const TRect client = ClientRect();
    c->Brush()->SetColor(clWindow);
    c->FrameRect(Rect(client.left + 2, client.top + 2, Width() - kButtonWidth - 3, client.bottom - 2));
  } else if (Style() != csDropDown) {
    PaintStrip(c.get());
  }
  c->SetHandle(nullptr);
  RestoreDC(dc, saved);
  if (own) EndPaint(handle_, &ps);
  PaintFrame();
}

void TFlatComboFrame::ExcludeSystemButton(HDC dc) {
  const int right = ClientWidth();
  ExcludeClipRect(dc, right - GetSystemMetrics(SM_CXVSCROLL) - 2, 0, right, ClientHeight());
}

// The platform lays its edit out on every size change; the flat edit leaves room for the narrow button.
void TFlatComboFrame::SizeEditChild() {
  HWND edit = EditHandle();
  if (!edit || (Style() != csDropDown && Style() != csSimple)) return;
  SetWindowPos(edit, nullptr, 0, 0, std::max(0, ClientWidth() - kButtonWidth - 8), std::max(0, Height() - 6),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

TRect TFlatComboFrame::ButtonRect() {
  const int left = ClientWidth() - kButtonWidth - 1;
  return Rect(left, 0, Width() - 1, Height());
}

void TFlatComboFrame::PaintButton(TCanvas* c) {
  TRect r = ButtonRect();
  r = Rect(r.left - 1, r.top, r.right + 1, r.bottom);
  c->Brush()->SetColor(colorArrowBackground_);
  c->FillRect(r);
  c->Brush()->SetColor(colorBorder_);
  c->FrameRect(r);
  const int x0 = (r.left + r.right) / 2 - 6, y0 = (r.top + r.bottom) / 2 - 1;
  const bool dropped = DroppedDown();
  const TPoint arrow[3] = {{x0 + 4, dropped ? y0 + 2 : y0}, {x0 + 8, dropped ? y0 + 2 : y0},
                           {x0 + 6, dropped ? y0 : y0 + 2}};
  auto triangle = [&](int dx, TColor color) {
    const TPoint moved[3] = {{arrow[0].x + dx, arrow[0].y + dx}, {arrow[1].x + dx, arrow[1].y + dx},
                             {arrow[2].x + dx, arrow[2].y + dx}};
    c->Pen()->SetColor(color);
    c->Brush()->SetColor(color);
    c->Polygon(moved);
  };
  if (Enabled()) {
    triangle(0, colorArrow_);
  } else {
    triangle(1, clWhite);
    triangle(0, 0x808080);
  }
}

void TFlatComboFrame::PaintStrip(TCanvas* c) {
  const TRect client = ClientRect();
  const TRect inner = Rect(client.left + 2, client.top + 3, client.right - 2, client.bottom - 3);
  const TRect strip = Rect(inner.right - kButtonWidth - 8, inner.top, inner.right - kButtonWidth - 3, inner.bottom);
  const bool focusedClosed = Focused() && !DroppedDown();
  c->Brush()->SetColor(focusedClosed ? HighlightColor() : Color());
  c->FillRect(strip);
  if (focusedClosed) {
    c->Brush()->SetColor(HighlightColor());
    c->FrameRect(Rect(client.left + 3, client.top + 3, client.right - 3 - kButtonWidth - 2, client.bottom - 3));
    c->Brush()->SetColor(clWindow);
  }
}

void TFlatComboFrame::PaintFrame() {
  if (!HandleAllocated()) return;
  HDC dc = GetWindowDC(handle_);
  TOwned<TCanvas> c(new TCanvas);
  c->SetHandle(dc);
  if (Style() > csSimple) PaintStrip(c.get());
  TRect r = Rect(0, 0, Width() - kButtonWidth - 1, Height());
  for (TColor color : {colorBorder_, Color(), Color()}) {
    c->Brush()->SetColor(color);
    c->FrameRect(r);
    r = Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  }
  if (Style() != csSimple) PaintButton(c.get());
  c->SetHandle(nullptr);
  ReleaseDC(handle_, dc);
}

void TFlatComboFrame::Publish(TPublisher<TFlatComboFrame>& p) {
  p.Integer("ColorArrow", &TFlatComboFrame::ColorArrow, &TFlatComboFrame::SetColorArrow).Default(clBlack);
  p.Integer("ColorArrowBackground", &TFlatComboFrame::ColorArrowBackground, &TFlatComboFrame::SetColorArrowBackground)
      .Default(0xC5D6D9);
  p.Integer("ColorBorder", &TFlatComboFrame::ColorBorder, &TFlatComboFrame::SetColorBorder).Default(0x8396A0);
  p.Integer("ExtColorBorder", &TFlatComboFrame::ExtColorBorder, &TFlatComboFrame::SetExtColorBorder).Default(50);
  p.Integer("ExtColorArrowBackground", &TFlatComboFrame::ExtColorArrowBackground,
            &TFlatComboFrame::SetExtColorArrowBackground)
      .Default(10);
  p.Bool("UseExtColors", &TFlatComboFrame::UseExtColors, &TFlatComboFrame::SetUseExtColors).Default(false);
  p.Integer("DropDownWidth", &TFlatComboFrame::DropDownWidth, &TFlatComboFrame::SetDropDownWidth).Default(0);
}

// ---- font list -------------------------------------------------------------------------------------------

bool AcceptsFontFace(const AnsiString& face, Byte pitchAndFamily, TFontType type) {
  switch (type) {
    case ftAll: return face != "MS Serif" && face != "MS Sans Serif";
    case ftTrueType: return (pitchAndFamily & 0x04) != 0;
    case ftFixedPitch: return (pitchAndFamily & 0x01) == 0;
    case ftPrinter: return false;
  }
  return false;
}

TFlatFontComboBox::TFlatFontComboBox(TComponent* owner)
    : TFlatComboBox(owner), sample_(new TFont), trueTypeIcon_(FontIcon("FCFONTTRUETYPE1")), printerIcon_(FontIcon("FCFONTPRINTER1")) {
  SetStyle(csOwnerDrawVariable);
  SetSorted(true);
  sample_->SetSize(8);
}

void TFlatFontComboBox::SetFontDevice(TFontDevice v) {
  if (v == fontDevice_) return;
  fontDevice_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TFlatFontComboBox::SetFontType(TFontType v) {
  if (v == fontType_) return;
  fontType_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TFlatFontComboBox::SetShowStyle(TShowStyle v) {
  if (v == showStyle_) return;
  showStyle_ = v;
  Invalidate();
}

AnsiString TFlatFontComboBox::FontName() {
  const int index = ItemIndex();
  return index >= 0 ? Items()->Strings(index) : AnsiString();
}

void TFlatFontComboBox::SetFontName(const AnsiString& name) {
  int found = -1;
  for (int i = 0; i < Items()->Count() && found < 0; ++i)
    if (Items()->Strings(i) == name) found = i;
  SetItemIndex(found);
}

TFont* TFlatFontComboBox::SelectedFont() {
  if (ItemIndex() < 0) return nullptr;
  sample_->SetName(FontName());
  sample_->SetSize(fontSize_);
  sample_->SetStyle(fontStyle_);
  return sample_.get();
}

void TFlatFontComboBox::BuildList() {
  struct Context {
    TStrings* items;
    TFontType type;
  } context{Items(), fontType_};
  // There is no printer here: the printer's fonts are the screen's.
  EnumFontFamilies(
      nullptr, nullptr,
      [](const LOGFONT* font, const TEXTMETRIC* metrics, DWORD, LPARAM data) {
        auto* ctx = reinterpret_cast<Context*>(data);
        const AnsiString face(font->lfFaceName, strnlen(font->lfFaceName, 32));
        if (AcceptsFontFace(face, metrics->tmPitchAndFamily, ctx->type))
          ctx->items->AddObject(face, reinterpret_cast<TObject*>(static_cast<INT_PTR>(metrics->tmPitchAndFamily)));
        return 1;
      },
      reinterpret_cast<LPARAM>(&context));
}

void TFlatFontComboBox::SelectListedFace(const AnsiString& face) {
  if (listPending_) {
    std::erase(notedFaces_, face);
    notedFaces_.push_back(face);
    return;
  }
  const int index = Items()->IndexOf(face);
  if (index >= 0 && Items()->Strings(index) == face) SetItemIndex(index);
}

void TFlatFontComboBox::CreateWnd() {
  TFlatComboBox::CreateWnd();
  Items()->Clear();
  SetText(AnsiString());
  listPending_ = true;
}

void TFlatFontComboBox::FillList() {
  listPending_ = false;
  BuildList();
  if (!savedName_.empty()) SetFontName(savedName_);
  for (const AnsiString& face : std::exchange(notedFaces_, {})) SelectListedFace(face);
}

void TFlatFontComboBox::DestroyWnd() {
  // A list never built keeps the name saved before and the faces noted; the window goes without it.
  if (!listPending_) savedName_ = FontName();
  listPending_ = false;
  TFlatComboBox::DestroyWnd();
}

void TFlatFontComboBox::Dispatch(TMessage& m) {
  if (listPending_) {
    switch (m.Msg) {
      case CB_RESETCONTENT:
        listPending_ = false;  // emptied before it was built: it stays empty
        notedFaces_.clear();
        break;
      case WM_PAINT: case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR: case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      case WM_SETTEXT: case WM_GETTEXT: case WM_GETTEXTLENGTH: case CB_ADDSTRING: case CB_INSERTSTRING:
      case CB_DELETESTRING: case CB_GETCOUNT: case CB_GETCURSEL: case CB_SETCURSEL: case CB_GETLBTEXT:
      case CB_GETLBTEXTLEN: case CB_FINDSTRING: case CB_FINDSTRINGEXACT: case CB_SELECTSTRING: case CB_GETITEMDATA:
      case CB_SETITEMDATA: case CB_SHOWDROPDOWN:
        FillList();
        break;
    }
  }
  TFlatComboBox::Dispatch(m);
}

void TFlatFontComboBox::MeasureItem(int index, int& height) {
  TEXTMETRIC metrics{};
  GetFontMetrics(Font(), metrics);
  const int h = metrics.tmHeight + 2;
  height = index < 0 ? h : h + 2;
  TFlatComboBox::MeasureItem(index, height);
}

void TFlatFontComboBox::DrawItem(int index, TRect r, TOwnerDrawState state) {
  r.left += 24;
  TCanvas* c = Canvas();
  c->FillRect(r);
  if (index < 0 || index >= Items()->Count()) return;
  const AnsiString face = Items()->Strings(index);
  const Byte pitch = static_cast<Byte>(reinterpret_cast<INT_PTR>(Items()->Objects(index)));
  // Images 1 and 3 show the TrueType picture, images 2, 4 and 5 the printer picture.
  TBitmap* icon = (pitch & 0x04) ? trueTypeIcon_.get() : printerIcon_.get();
  TOwned<TBitmap> onColor(new TBitmap);
  onColor->SetSize(12, 12);
  onColor->Canvas()->Brush()->SetColor(Color());
  onColor->Canvas()->FillRect(Rect(0, 0, 12, 12));
  onColor->Canvas()->BrushCopy(Rect(0, 0, 12, 12), icon, Rect(0, 0, 12, 12), clOlive);
  c->Draw(r.left - 20, r.top + (RectHeight(r) - 12) / 2, onColor.get());
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  const TShowStyle style = r.left == 27 && showStyle_ == ssFontNameAndSample ? ssFontName : showStyle_;
  const int top = r.top + (RectHeight(r) - c->TextHeight("Yy")) / 2;
  c->Brush()->SetStyle(bsClear);
  auto inFace = [&](auto draw) {
    TOwned<TFont> saved(new TFont);
    saved->Assign(c->Font());
    c->Font()->SetName(face);
    draw();
    c->SetFont(saved.get());
  };
  if (style == ssFontName) {
    c->TextOut(r.left + 2, top, face);
  } else if (style == ssFontSample) {
    inFace([&] { c->TextOut(r.left + 2, top, face); });
  } else {
    const TRect left = Rect(r.left, r.top, r.left + RectWidth(r) / 2 - 4, r.bottom);
    c->TextRect(left, left.left + 2, top, face);
    c->Pen()->SetColor(Enabled() ? clWindowText : clGrayText);
    c->MoveTo(left.right + 2, r.top);
    c->LineTo(left.right + 2, r.bottom);
    const TRect right = Rect(left.right + 4, r.top, r.right, r.bottom);
    inFace([&] { c->TextRect(right, right.left + 2, top, face); });
  }
}

void TFlatFontComboBox::Publish(TPublisher<TFlatFontComboBox>& p) {
  p.Enum("FontDevice", &TFlatFontComboBox::FontDevice, &TFlatFontComboBox::SetFontDevice).Default(fdScreen);
  p.Enum("FontType", &TFlatFontComboBox::FontType, &TFlatFontComboBox::SetFontType).Default(ftAll);
  p.Enum("ShowStyle", &TFlatFontComboBox::ShowStyle, &TFlatFontComboBox::SetShowStyle).Default(ssFontName);
  p.Integer("FontSize", &TFlatFontComboBox::FontSize, &TFlatFontComboBox::SetFontSize).Default(8);
}

// ---- colour list -------------------------------------------------------------------------------------------

TFlatColorComboBox::TFlatColorComboBox(TComponent* owner)
    : TFlatComboFrame(owner), dialog_(new TColorDialog(this)) {
  SetStyle(csOwnerDrawFixed);
}

TColor TFlatColorComboBox::ItemColor(int index) const { return index < 16 ? kColors[index].color : customColor_; }

void TFlatColorComboBox::CalcAdvancedColors() {
  TFlatComboFrame::CalcAdvancedColors();
  if (UseExtColors() && Parent())
    colorHighlight_ = CalcAdvancedColor(Parent()->Color(), colorHighlight_, static_cast<TExtColors>(extColorHighlight_),
                                        cdDarken);
}

void TFlatColorComboBox::SetBoxWidth(Integer v) {
  boxWidth_ = v;
  Invalidate();
}

void TFlatColorComboBox::SetShowNames(bool v) {
  if (v == showNames_) return;
  showNames_ = v;
  Invalidate();
}

void TFlatColorComboBox::SetValue(TColor v) {
  if (ItemIndex() >= 0 && v == value_) return;
  const int count = Items()->Count();
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i)
    if (ItemColor(i) == v) found = i;
  if (found < 0) {
    customColor_ = v;
    found = count - 1;
  }
  value_ = v;
  if (found >= 0 && ItemIndex() != found) SetItemIndex(found);
  Change();
}

void TFlatColorComboBox::CreateWnd() {
  TFlatComboFrame::CreateWnd();
  Items()->Clear();
  for (const NamedColor& c : kColors) Items()->Add(Utf8ToAnsi(c.name));
  customColor_ = clBlack;
  Items()->Add(kCustomEntry);
  SetItemIndex(0);
  Change();
}

void TFlatColorComboBox::Click() {
  const int index = ItemIndex();
  if (index >= 0) {
    if (Items()->Strings(index) == kCustomEntry) {
      dialog_->SetColor(customColor_);
      if (!dialog_->Execute()) return;
      customColor_ = dialog_->Color();
    }
    SetValue(ItemColor(index));
  }
  TFlatComboFrame::Click();
}

void TFlatColorComboBox::DrawItem(int index, TRect r, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  TRect box = Rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  box.right = showNames_ ? box.left + boxWidth_ : r.right - 5;
  c->Brush()->SetColor(state.Contains(odSelected) ? colorHighlight_ : Color());
  c->FillRect(r);
  if (index < 0 || index >= Items()->Count()) return;
  const TColor brush = c->Brush()->Color();
  c->Pen()->SetColor(clBlack);
  c->Rectangle(box);
  c->Brush()->SetColor(ItemColor(index));
  c->FillRect(Rect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1));
  c->Brush()->SetColor(brush);
  if (!showNames_) return;
  c->Brush()->SetStyle(bsClear);
  TRect text = Rect(box.right + 4, r.top, r.right, r.bottom);
  const AnsiString name = Items()->Strings(index).substr(0, 255);
  DrawText(c->Handle(), name.data(), static_cast<int>(name.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TFlatColorComboBox::Publish(TPublisher<TFlatColorComboBox>& p) {
  p.Integer("ColorHighlight", &TFlatColorComboBox::ColorHighlight, &TFlatColorComboBox::SetColorHighlight)
      .Default(clHighlight);
  p.Integer("ExtColorHighlight", &TFlatColorComboBox::ExtColorHighlight, &TFlatColorComboBox::SetExtColorHighlight)
      .Default(30);
  p.Integer("BoxWidth", &TFlatColorComboBox::BoxWidth, &TFlatColorComboBox::SetBoxWidth).Default(12);
  p.Bool("ShowNames", &TFlatColorComboBox::ShowNames, &TFlatColorComboBox::SetShowNames).Default(true);
  p.Integer("Value", &TFlatColorComboBox::Value, &TFlatColorComboBox::SetValue).Default(clBlack);
}

}  // namespace qz
