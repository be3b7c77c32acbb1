/*
 * Makes a live control behave as an item of a document: measuring, placing, printing, export and
 * storage in RFF. AttachToDocument gives the control its parent but keeps it hidden;
 * PlaceEmbeddedControls later positions it and applies Visible. The control's Tag carries its
 * intended top, from which the real top is derived. SaveRFF and ReadRFFLine must agree on the line
 * order: item text, class name, extra properties, then the control's body; without a body, the
 * properties follow the text directly.
 */
#include "richtext/model/RFControlItems.h"

#include "richtext/model/DLines.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"

#include <algorithm>

namespace qz {

TRFControlItemInfo::TRFControlItemInfo() { StyleNo = rfsComponent; }

// The item takes ownership of control.
TRFControlItemInfo* TRFControlItemInfo::CreateWithControl(TControl* control, Byte vAlign) {
  auto* item = new TRFControlItemInfo;
  item->Control.reset(control);
  item->VAlign = vAlign;
  return item;
}

bool TRFControlItemInfo::QueryBool(int n) const {
  switch (n) {
    case 1: return Control != nullptr;
    case 6: case 8: return true;
    case 7: return Resizable && PercentWidth == 0;
    default: return TRFRectItemInfo::QueryBool(n);
  }
}

Integer TRFControlItemInfo::GetMinWidth(const TRFScreenDeviceRes* res, TCanvas*, TCustomRFData*) const {
  // A control sized by percentage can shrink with the document, so a fixed 20 pixels stands in for
  // its present width.
  const Integer w = PercentWidth != 0 ? 20 : GetWidth();
  return res ? RFScreenToDeviceX(w, *res) : w;
}

void TRFControlItemInfo::Paint(Integer x, Integer y, const TRFDrawLineInfo*, TRFStyle* style,
                               TRFItemDrawStates state, TCanvas* canvas) const {
  if (!Visible) return;
  // Just the frames are drawn here; the control is a live object with its own place on the parent.
  PaintCurrentFrame(canvas, x, y, 1, style, state);
  PaintSelectionFrame(canvas, x, y, 0, style, state);
}

bool TRFControlItemInfo::CreatePrintImage(TBitmap* bitmap, bool, TControl* printing, const TRFDrawLineInfo*, int,
                                          TRFColorMode, TCustomRFData*) const {
  auto* source = dynamic_cast<TRFControlImageSource*>(printing);
  if (!Visible || !Control || !source) return false;
  TOwned<TBitmap> image(source->GetPrintedControlImage(Control.get()));
  if (!image) return false;
  // A control that may be sliced is drawn at the origin with the bitmap's size untouched.
  // Otherwise the bitmap grows to hold the image, which is then centred: a 60 x 50 image in a 100
  // x 40 bitmap makes it 100 x 50 and lands at (20, 0).
  if (MinHeightOnPage > 0) {
    bitmap->Canvas()->Draw(0, 0, image.get());
    return true;
  }
  bitmap->SetSize(std::max(bitmap->Width(), image->Width()), std::max(bitmap->Height(), image->Height()));
  bitmap->Canvas()->Draw((bitmap->Width() - image->Width()) / 2, (bitmap->Height() - image->Height()) / 2,
                         image.get());
  return true;
}

// The left edge is set at once, but the top goes into Tag and reaches the control here just after
// a reformat. In other cases PlaceControlByTag has to be called for the control to move
// vertically.
void TRFControlItemInfo::PlaceEmbeddedControls(Integer x, Integer y, bool reformatted) {
  if (!Control) return;
  Control->SetLeft(x + Spacing);
  Control->SetTag(y + Spacing);
  if (reformatted) PlaceControlByTag(Control.get());
  Control->SetVisible(Visible);
}

void TRFControlItemInfo::Focus() {
  if (auto* win = dynamic_cast<TWinControl*>(Control.get())) win->SetFocus();
}

Integer GetControlTagTop(TControl* control) {
  // Keeps the top within a range of 10000 pixels either way, so a control far down a long
  // document, say at 50000, is parked at 10000.
  return static_cast<Integer>(std::clamp<std::intptr_t>(control->Tag(), -10000, 10000));
}

void PlaceControlByTag(TControl* control) { control->SetTop(GetControlTagTop(control)); }

bool TRFControlItemInfo::QueryBoolInContext(int n, TRFStyle* style) const {
  switch (n) {
    case 0: return true;
    case 3: {
      auto* win = dynamic_cast<TWinControl*>(Control.get());
      // CanFocus and TabStop belong to windowed controls, so any other control, or none, answers
      // false.
      return win && win->TabStop() && win->CanFocus();
    }
    case 5: return false;
    case 6: return PercentWidth >= 1 && PercentWidth <= 100;
    default: return TRFRectItemInfo::QueryBoolInContext(n, style);
  }
}

void TRFControlItemInfo::MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int, int,
                                            Integer& descent, Integer& xShift, const TRFScreenDeviceRes* res,
                                            TCustomRFData*, TCanvas*, bool printing) {
  xShift = 0;
  descent = Spacing;
  // Outside 1 to 100 percent the piece keeps the size it already has.
  if (PercentWidth < 1 || PercentWidth > 100) return;
  const auto deviceY = [res](Integer value) { return res ? RFScreenToDeviceY(value, *res) : value; };
  const Integer share = availableWidth * PercentWidth / 100;
  // The spacing on both sides comes out of the share: half of 600 is 300, and with spacing 5 the
  // control becomes 290 wide. When printing, the live control must not be resized to the page.
  if (Control && !printing) Control->SetWidth(std::max<Integer>(share - 2 * Spacing, 0));
  // The height is read after the width is set, since a control may change its height in response.
  drawItem->SetSize(share, deviceY((Control ? Control->Height() : 0) + 2 * Spacing));
  descent = deviceY(Spacing);
}

void TRFControlItemInfo::AttachToDocument(TCustomRFData* document, AnsiString& text) {
  if (Control) {
    // Hidden before it gets a parent, so it does not flash up at a stale position;
    // PlaceEmbeddedControls shows it.
    Control->SetVisible(false);
    Control->SetParent(document ? document->GetParentControl() : nullptr);
  }
  TRFRectItemInfo::AttachToDocument(document, text);
}

void TRFControlItemInfo::DetachFromDocument(TCustomRFData* document) {
  if (Control) Control->SetParent(nullptr);
  // The document is notified while it still holds the item, because the item number is looked up
  // there.
  if (document) document->ControlAction(2, this, document->GetItemNo(this));
  TRFRectItemInfo::DetachFromDocument(document);
}

void TRFControlItemInfo::ReattachToDocument(int index, TCustomRFData* document) {
  document->ControlAction(3, this, index);
  if (Control) Control->SetParent(document->GetParentControl());
}

// Copies settings but not the control itself, so the receiving item keeps whatever control it has.
void TRFControlItemInfo::AssignItem(const TCustomRFItemInfo& source) {
  if (auto* s = dynamic_cast<const TRFControlItemInfo*>(&source)) {
    PercentWidth = s->PercentWidth;
    Resizable = s->Resizable;
    Visible = s->Visible;
  }
  TRFRectItemInfo::AssignItem(source);
}

AnsiString TRFControlItemInfo::AsText(int, TCustomRFData* document, bool) const {
  return document->SaveComponentToFile("", Control.get(), 0);
}

void TRFControlItemInfo::SaveToHTML(TStream* stream, TCustomRFData* document, bool, TRFHTMLSaveOptions options,
                                    const TRFHTMLSaveContext& context) const {
  const AnsiString text = document->SaveComponentToFile(context.Path, Control.get(), 1);
  // The component's text is converted with the document's HTML options before writing; an empty
  // answer writes nothing.
  if (!text.empty()) RFWriteString(stream, RFTextForHTML(text, options, document->GetRFStyle()));
}

void TRFControlItemInfo::SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList*, int, double) const {
  const AnsiString text = document->SaveComponentToFile("", Control.get(), 2);
  if (!text.empty()) RFWriteString(stream, text);
}

// ---- RFF ----

int TRFControlItemInfo::GetRFFExtraPropertyCount() const {
  // Must match the number of lines SaveRFFExtraProperties writes, because the count goes into the
  // header and the reader locates the body by it. A resizable, hidden control with a minimum
  // height adds 3.
  return TRFRectItemInfo::GetRFFExtraPropertyCount() + (MinHeightOnPage > 0) + Resizable + !Visible;
}

void TRFControlItemInfo::SaveRFFExtraProperties(TStream* stream) const {
  TRFRectItemInfo::SaveRFFExtraProperties(stream);
  if (MinHeightOnPage > 0) RFFWriteExtraIntProperty(stream, rfepMinHeightOnPage, MinHeightOnPage);
  if (Resizable) RFFWriteExtraIntProperty(stream, rfepResizable, 1);
  if (!Visible) RFFWriteExtraIntProperty(stream, rfepVisible, 0);
}

void TRFControlItemInfo::SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo,
                                 bool forceSameAsPrev) const {
  const TRFFOptions options = document->GetRFFOptions();
  const bool body = (options & rffoSaveControlsBody) && Control;
  const bool binary = options & rffoSaveBinary;
  // Besides the properties there are 3 lines with a body (text, class name, body) and 1 without.
  // The mode tells the reader which layout follows: 0 for a hex body, 1 for no body, 2 for a
  // binary one.
  WriteRFFHeader(stream, document, GetRFFExtraPropertyCount() + (body ? 3 : 1), paraNo,
                 RFFItemFlagsForSave(ItemFlags, forceSameAsPrev), body ? (binary ? 2 : 0) : 1);
  RFWriteLine(stream, ItemText);
  if (!body) {
    SaveRFFExtraProperties(stream);
    return;
  }
  RFWriteLine(stream, Control->ClassName());
  SaveRFFExtraProperties(stream);
  auto* self = const_cast<TRFControlItemInfo*>(this);
  // Actions 5 and 6 bracket the writing of the control, so both must be sent, in this order. They
  // take a non-const item, hence the cast.
  document->ControlAction(5, self, itemNo);
  if (binary) {
    RFWriteComponentToStream(stream, Control.get());
  } else {
    AnsiString hex;
    RFSaveComponentToHex(Control.get(), hex);
    RFWriteLine(stream, hex);
  }
  document->ControlAction(6, self, itemNo);
}

bool TRFControlItemInfo::LoadControl(const AnsiString& line, TCustomRFData* document, bool binary) {
  TClass cls = GetClass(className_);
  // For an unknown class a hex body must still decode, or loading fails. The document then records
  // a warning, and rffoIgnoreUnknownCtrls decides whether reading goes on with an item that
  // received no control.
  if (!cls || !cls->InheritsFrom(TControl::StaticClass())) {  // no class, or one that is no control
    TMemoryStream decoded;
    if (!binary && !RFHexToStream(line, &decoded)) return false;
    document->SetRFFReadWarnings(document->GetRFFReadWarnings() | rffwUnknownCtrls);
    return document->GetRFFOptions() & rffoIgnoreUnknownCtrls;
  }
  TComponent* component = nullptr;
  TWinControl* parent = document->GetParentControl();
  const bool ok = binary ? RFLoadComponentFromBinary(line, component, className_, parent)
                         : RFLoadComponentFromHex(line, component, className_, parent);
  // The class was checked above to descend from TControl, which the cast relies on.
  Control.reset(static_cast<TControl*>(component));
  return ok;
}

bool TRFControlItemInfo::ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount,
                                     int dataMode, bool utf8) {
  if (lineNo == 0) {
    ItemText = line;
    // Without a stored body, the document is asked to supply the control by its item text and tag.
    if (dataMode == 1) Control.reset(document->RFFControlNeeded(line, Tag));
  } else if (dataMode == 1 || (lineNo > 1 && lineNo < lineCount - 1)) {
    ReadRFFExtraProperty(line, utf8);
  } else if (lineNo == 1) {
    className_ = line;
  } else {
    return LoadControl(line, document, dataMode == 2);
  }
  return true;
}

bool TRFControlItemInfo::SetExtraIntProperty(TRFExtraItemProperty key, Integer value) {
  switch (key) {
    case rfepMinHeightOnPage: MinHeightOnPage = value; return true;
    case rfepResizable: Resizable = value != 0; return true;
    case rfepVisible:
      Visible = value != 0;
      // While an RFF body is being loaded, properties arrive before the control exists, so the
      // flag is just stored and PlaceEmbeddedControls applies it later.
      if (Control && Control->Parent()) Control->SetVisible(Visible);
      return true;
    default: return TRFRectItemInfo::SetExtraIntProperty(key, value);
  }
}

bool TRFControlItemInfo::GetExtraIntProperty(TRFExtraItemProperty key, Integer& value) const {
  switch (key) {
    case rfepMinHeightOnPage: value = MinHeightOnPage; return true;
    case rfepResizable: value = Resizable ? 1 : 0; return true;
    case rfepVisible: value = Visible ? 1 : 0; return true;
    default: return TRFRectItemInfo::GetExtraIntProperty(key, value);
  }
}

}  // namespace qz
