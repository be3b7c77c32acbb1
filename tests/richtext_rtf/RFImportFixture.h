// A document with a fresh style sheet to read RTF into: hyperlink targets kept as string tags, added styles
// counted, items dumped as short strings.
#pragma once

#include "richtext/tables/rtf/RFRTFProps.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFListStyles.h"

#include "platform/controls/Metafile.h"
#include "platform/rtl/MathUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {

// Refuses every item.
class TRefusingDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  bool InsertItemObject(int&, const AnsiString&, TCustomRFItemInfo*) override { return false; }
};

class RFImportFixture : public ::testing::Test {
 protected:
  RFImportFixture() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    doc_.Options |= rfoTagsArePChars;
    doc_.OnReadHyperlink = [](const AnsiString& target, const AnsiString&, const AnsiString&, TRFTag& tag, Integer&) {
      tag.Text = target;
    };
    doc_.OnWriteHyperlink = [](TCustomRFData* rfData, int itemNo, int, AnsiString& target, AnsiString&) {
      if (rfData->GetItem(itemNo)->Tag.Text) target = *rfData->GetItem(itemNo)->Tag.Text;
    };
    doc_.OnAddStyle = [this](TCustomRFInfo*) { ++added_; };
  }

  // An empty document and the default options; a fresh style sheet unless kept.
  void Reset(bool freshStyles = true) {
    doc_.Clear();
    if (freshStyles) {
      style_.ResetTextStyles();
      style_.ResetParaStyles();
      style_.ListStyles()->Clear();
    }
    TRFRTFReaderProperties defaults;
    props_.Assign(&defaults);
    props_.BasePath.clear();
    props_.HeaderData = props_.FooterData = nullptr;
    props_.IgnoreBookmarks = false;
    added_ = 0;
  }

  TRFRTFErrorCode Read(const std::string& rtf, int& index) {
    TStringStream st(rtf);
    return props_.InsertFromStream(&st, &doc_, index);
  }

  // Text items as their text, "+" continuing the paragraph, "|" after a line break, "^" after a page break;
  // markers as <list.level>, other items in brackets.
  std::vector<std::string> Dump() { return DumpOf(doc_); }
  static std::vector<std::string> DumpOf(TCustomRFData& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
      TCustomRFItemInfo* item = doc.GetItem(i);
      std::string s = item->GetNewPageBefore() ? "^" : item->GetContinuesPara() ? "+" : item->GetLineBreakBefore() ? "|" : "";
      switch (item->StyleNo) {
        case rfsListMarker: {
          auto* m = static_cast<TRFMarkerItemInfo*>(item);
          s += "<" + std::to_string(m->ListNo) + "." + std::to_string(m->Level) + ">";
          break;
        }
        case rfsTab: s += "\t"; break;
        case rfsFootnote: s += "[footnote]"; break;
        case rfsEndnote: s += "[endnote]"; break;
        case rfsSequence: s += "[seq]"; break;
        case rfsNoteReference: s += "[ref]"; break;
        case rfsPicture:
        case rfsHotPicture: s += "[picture]"; break;
        default: s += item->StyleNo >= 0 ? doc.Items()->GetItemText(i) : "[" + std::to_string(item->StyleNo) + "]";
      }
      out.push_back(s);
    }
    return out;
  }

  AnsiString Target(int i) {
    const TRFTag& tag = doc_.GetItem(i)->Tag;
    return tag.Text ? *tag.Text : AnsiString();
  }

  static Integer RoundHalf(double x) { return static_cast<Integer>(Round(x)); }

  static AnsiString Hex(TMemoryStream& stream) {
    AnsiString hex;
    RFStreamToHex(&stream, hex);
    return hex;
  }
  // A 2 x 2 PNG as RTF picture data.
  static AnsiString PngHex() {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    TPngImage png;
    png.Assign(&bitmap);
    TMemoryStream stream;
    png.SaveToStream(&stream);
    return Hex(stream);
  }
  // The records of a Windows metafile (no placeable header) as \wmetafile data.
  static AnsiString WmfHex() {
    TMetafile metafile;
    metafile.SetWidth(100);
    metafile.SetHeight(100);
    {
      TMetafileCanvas canvas(&metafile, 0);
      canvas.Rectangle(10, 10, 90, 90);
    }
    metafile.SetEnhanced(false);
    TMemoryStream placeable, records;
    metafile.SaveToStream(&placeable);
    records.WriteBuffer(static_cast<const Byte*>(placeable.Memory()) + 22, static_cast<Integer>(placeable.Size() - 22));
    return Hex(records);
  }

  TRFStyle style_;
  TRFDocument doc_;
  TRFRTFReaderProperties props_;
  int added_ = 0;
};

}  // namespace qz
