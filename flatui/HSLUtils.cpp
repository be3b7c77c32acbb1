/*
 * Converts colours packed with red in the low byte to hue, saturation and lightness and back. The
 * fraction pair does the arithmetic; the range pair only scales its arguments or results, so
 * rounding can shift a colour slightly on a round trip.
 */
#include "flatui/HSLUtils.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Nearest integer, halves to the even neighbour; out-of-range values keep their low 8 bits.
int ToByte(double v) { return static_cast<int>(std::nearbyint(v * 255)) & 0xFF; }

// Ramp of one channel over the hue turn: up to m2 in the first sixth, level until a half, down to
// m1 at two thirds. h may be up to one turn outside 0..1.
double HueValue(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (6 * h < 1) return m1 + (m2 - m1) * h * 6;
  if (2 * h < 1) return m2;
  if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

TColor PackRGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }

}  // namespace

TColor HSLtoRGB(double h, double s, double l) {
  if (s == 0) {
    int v = ToByte(l);
    return PackRGB(v, v, v);
  }
  double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  double m1 = 2 * l - m2;
  return PackRGB(ToByte(HueValue(m1, m2, h + 1.0 / 3)), ToByte(HueValue(m1, m2, h)),
                 ToByte(HueValue(m1, m2, h - 1.0 / 3)));
}

void RGBtoHSL(TColor rgb, double& h, double& s, double& l) {
  double r = (rgb & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = ((rgb >> 16) & 0xFF) / 255.0;
  double cmax = std::max({r, g, b}), cmin = std::min({r, g, b});
  l = (cmax + cmin) / 2;
  // Greys leave early, since d would be 0 and the hue divides by it.
  if (cmax == cmin) {
    h = 0;
    s = 0;
    return;
  }
  double d = cmax - cmin;
  s = l < 0.5 ? d / (cmax + cmin) : d / (2 - cmax - cmin);
  if (r == cmax)
    h = (g - b) / d;
  else if (g == cmax)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h /= 6;
  // Red with more blue than green starts negative: (255, 0, 255) gives -1 / 6, which wraps to 5/6.
  if (h < 0) h += 1;
}

TColor HSLRangeToRGB(int h, int s, int l) {
  // Hue divides by 239, so 0 and 239 are both red.
  return HSLtoRGB(static_cast<double>(h) / (HSLRange - 1), static_cast<double>(s) / HSLRange,
                  static_cast<double>(l) / HSLRange);
}

void RGBtoHSLRange(TColor rgb, int& h, int& s, int& l) {
  double hf, sf, lf;
  RGBtoHSL(rgb, hf, sf, lf);
  h = static_cast<int>(std::nearbyint(hf * (HSLRange - 1)));
  s = static_cast<int>(std::nearbyint(sf * HSLRange));
  l = static_cast<int>(std::nearbyint(lf * HSLRange));
}

}  // namespace qz
