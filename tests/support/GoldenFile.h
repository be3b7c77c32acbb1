// Bytes compared with a kept golden file; QZ_UPDATE_GOLDEN=1 writes the file anew first.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qz {

inline void CompareWithGoldenFile(const AnsiString& path, const std::string& bytes) {
  if (const char* update = std::getenv("QZ_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    TStringStream out(bytes);
    TFileStream file(path, fmCreate);
    file.CopyFrom(&out, 0);
  }
  ASSERT_TRUE(FileExists(path)) << path;
  TFileStream file(path, fmOpenRead);
  TStringStream golden;
  golden.CopyFrom(&file, 0);
  EXPECT_EQ(bytes, golden.DataString()) << path;
}

}  // namespace qz
