// Page set-up of a document: paper, margins, header and footer distances, unit, zoom; its RFF lines and
// RTF page set-up words. It only stores and converts; changing Units reinterprets the numbers.
#pragma once

#include "platform/classes/Components.h"
#include "platform/controls/Printers.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFData.h"

#include <string_view>

namespace qz {

enum TRFUnits : unsigned char { rfuInches, rfuCentimeters, rfuMillimeters, rfuPicas, rfuPixels, rfuPoints };
QZ_ENUM_INFO(TRFUnits, "rfuInches", "rfuCentimeters", "rfuMillimeters", "rfuPicas", "rfuPixels", "rfuPoints")

enum TRFZoomMode : unsigned char { rfzmFullPage, rfzmPageWidth, rfzmCustom };
QZ_ENUM_INFO(TRFZoomMode, "rfzmFullPage", "rfzmPageWidth", "rfzmCustom")

// The names of the RFF lines; index 0 (empty) stands for a name not in the table.
extern const std::string_view DocParamNames[14];

class TRFDocParameters : public TCustomRFDocParameters {
  QZ_CLASS(TRFDocParameters, TCustomRFDocParameters)

 public:
  Extended PageWidth, PageHeight;
  TRFUnits Units;
  TPrinterOrientation Orientation;
  Extended LeftMargin, RightMargin, TopMargin, BottomMargin, HeaderY, FooterY;
  Integer ZoomPercent;
  TRFZoomMode ZoomMode;
  bool MirrorMargins;

  TRFDocParameters() { Reset(); }
  void Reset() override;
  void Assign(TPersistent* source) override;

  bool AreAllDefault() const;
  Integer GetRFFLineCount() const override;
  void SaveToRFF(TStream* stream) const override;
  // Sets the property the Name=Value line names; lines without "=" and unknown names change nothing.
  void ReadRFFLine(std::string_view line) override;
  void SaveToRTF(TStream* stream) const override;
  // The page in twips, and the page taken from twips into the current Units (the orientation by the words).
  TRFPageTwips GetPageTwips() const override;
  void SetPageTwips(const TRFPageTwips& page) override;

  static Extended UnitsPerInch(TRFUnits units);
  Int64 UnitsToTwips(Extended value) const;
  Extended TwipsToUnits(Extended twips) const;

  static void Publish(TPublisher<TRFDocParameters>& p);

 private:
  bool PageWidthStored() const;
  bool PageHeightStored() const;
  bool LeftMarginStored() const;
  bool RightMarginStored() const;
  bool TopMarginStored() const;
  bool BottomMarginStored() const;
  bool HeaderYStored() const;
  bool FooterYStored() const;
};

}  // namespace qz
