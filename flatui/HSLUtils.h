// Colours between RGB and hue, saturation and lightness: as fractions and on a whole-number scale.
#pragma once

#include "platform/controls/Graphics.h"

namespace qz {

// The whole-number scale: hue 0..HSLRange - 1, saturation and lightness 0..HSLRange.
constexpr int HSLRange = 240;

TColor HSLtoRGB(double h, double s, double l);
void RGBtoHSL(TColor rgb, double& h, double& s, double& l);
TColor HSLRangeToRGB(int h, int s, int l);
void RGBtoHSLRange(TColor rgb, int& h, int& s, int& l);

}  // namespace qz
