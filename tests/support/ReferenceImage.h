// Compares a rendered image with a checked-in PNG: a pixel differs when a channel is off by more than 48.
// QZ_UPDATE_IMAGES=1 rewrites the reference instead and fails the test, so that it is looked at first.
#pragma once

#include "platform/gui/ImageCodecs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace qz {

// Pixels of the box [left, right) x [top, bottom) whose low channel is below 0x60: ink on a light ground.
inline int DarkPixels(const PixelBuffer& image, int left, int top, int right, int bottom) {
  int dark = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) dark += (image.at(x, y) & 0xFF) < 0x60;
  return dark;
}

inline int DifferingPixels(const PixelBuffer& a, const PixelBuffer& b) {
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      std::uint32_t p = a.at(x, y), q = b.at(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 48) {
          ++differing;
          break;
        }
    }
  return differing;
}

// False when there was nothing to compare (the reference was written, or is missing or unreadable);
// `reference` receives the reference image for further probes.
inline bool MatchesReferenceImage(const PixelBuffer& img, const char* path, PixelBuffer& reference,
                                  int maxDiffering) {
  if (std::getenv("QZ_UPDATE_IMAGES")) {
    TBytes png = WritePng(img);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ADD_FAILURE() << "written " << path << ": look at it, then run the tests without QZ_UPDATE_IMAGES";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << path << " missing (QZ_UPDATE_IMAGES=1 writes it)";
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ReadPng(reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), reference) ||
      reference.width != img.width || reference.height != img.height) {
    ADD_FAILURE() << path << " unreadable or of another size: " << reference.width << "x" << reference.height
                  << " kept, " << img.width << "x" << img.height << " taken";
    return false;
  }
  EXPECT_LE(DifferingPixels(img, reference), maxDiffering) << "pixels differing from " << path;
  return true;
}

}  // namespace qz
