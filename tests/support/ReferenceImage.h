// Compares a rendered image with a checked-in PNG within a tolerance: at most 1 pixel in 200 may differ
// by more than 48 in a channel. QZ_UPDATE_IMAGES=1 rewrites the reference instead (and skips the test).
#pragma once

#include "platform/gui/ImageCodecs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace qz {

// False when there was nothing to compare (the reference was written, or is missing or unreadable);
// `reference` receives the reference image for further probes.
inline bool MatchesReferenceImage(const PixelBuffer& img, const char* path, PixelBuffer& reference) {
  if (std::getenv("QZ_UPDATE_IMAGES")) {
    TBytes png = WritePng(img);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    [path] { GTEST_SKIP() << "written " << path; }();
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
    ADD_FAILURE() << path << " unreadable or of another size";
    return false;
  }
  int differing = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      std::uint32_t a = img.at(x, y), b = reference.at(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 48) {
          ++differing;
          break;
        }
    }
  EXPECT_LE(differing, img.width * img.height / 200) << "pixels differing from " << path;
  return true;
}

}  // namespace qz
