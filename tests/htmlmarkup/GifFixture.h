// GIF files built in the tests: a four-colour table and frames of one colour each.
#pragma once

#include "platform/rtl/Types.h"

#include <vector>

namespace qz {

struct GifFrame {
  int x, y, w, h;
  Byte colour;  // 0 white, 1 red, 2 green, 3 blue
};

inline void Put16(TBytes& out, int v) {
  out.push_back(static_cast<Byte>(v & 0xFF));
  out.push_back(static_cast<Byte>(v >> 8));
}

// Image data in 3-bit codes: a clear code before every second pixel keeps the code size.
inline void PutPixels(TBytes& out, int count, Byte colour) {
  std::vector<int> codes;
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(colour);
  }
  codes.push_back(5);
  TBytes packed;
  unsigned bits = 0, n = 0;
  for (int code : codes) {
    bits |= static_cast<unsigned>(code) << n;
    n += 3;
    while (n >= 8) packed.push_back(static_cast<Byte>(bits & 0xFF)), bits >>= 8, n -= 8;
  }
  if (n) packed.push_back(static_cast<Byte>(bits));
  out.push_back(2);
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t len = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<Byte>(len));
    out.insert(out.end(), packed.begin() + at, packed.begin() + at + len);
  }
  out.push_back(0);
}

inline TBytes Gif(int width, int height, const std::vector<GifFrame>& frames) {
  TBytes out{'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, width);
  Put16(out, height);
  out.insert(out.end(), {0x81, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  for (const GifFrame& f : frames) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00, 0, 0, 0, 0, 0x2C});
    Put16(out, f.x);
    Put16(out, f.y);
    Put16(out, f.w);
    Put16(out, f.h);
    out.push_back(0);
    PutPixels(out, f.w * f.h, f.colour);
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace qz
