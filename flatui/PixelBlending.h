// Per-pixel arithmetic of the bitmap graphics library on 32-bit colours (alpha, red, green, blue), kept in
// a table of routine slots that start-up fills with the vector or the scalar forms by processor features.
#pragma once

#include "flatui/ThemeNexus.h"
#include "platform/controls/Graphics.h"

#include <array>
#include <cstdint>

namespace qz {

using TColor32 = std::uint32_t;

// One way of combining a foreground with a background: over (alpha blending) or merge (composition of
// two translucent colours).
struct TCombineRoutines {
  TColor32 (*Color)(TColor32 f, TColor32 b);
  void (*ColorInto)(TColor32 f, TColor32& b);
  TColor32 (*Weighted)(TColor32 x, TColor32 y, int w);
  void (*WeightedInto)(TColor32 x, TColor32& y, int w);
  TColor32 (*Master)(TColor32 f, TColor32 b, int m);
  void (*IntoMaster)(TColor32 f, TColor32& b, int m);
  void (*Row)(const TColor32* f, TColor32* b, int count);
  void (*RowMaster)(const TColor32* f, TColor32* b, int count, int m);
};

using TChannelRoutine = TColor32 (*)(TColor32 a, TColor32 b);

struct TBlendRoutines {
  TCombineRoutines Over;   // MixColors, OverColor ... OverRowMaster
  TCombineRoutines Merge;  // MergeColorsWeighted, MergeColors ... MergeRowMaster
  TChannelRoutine AddChannels, SubtractChannels, DivideChannels, ModulateChannels, MaxChannels, MinChannels,
      DifferenceChannels, ExclusionChannels;
  // The mean colour of a block of pixels; rows `stride` bytes apart. An empty block gives 0.
  TColor32 (*AverageBlock)(int width, int height, const TColor32* first, int stride);
  // Bilinear: upper pair by wx, lower pair by wx, then the two by wy. Packed weights hold the weight in
  // both 16-bit halves.
  TColor32 (*InterpolatePacked)(std::uint32_t wx, std::uint32_t wy, TColor32 p00, TColor32 p01, TColor32 p10,
                                TColor32 p11);
  TColor32 (*InterpolateWeights)(int wx, int wy, TColor32 p00, TColor32 p01, TColor32 p10, TColor32 p11);
};

// The two sets of forms; `vector` works on all four channels alike with the weight table's arithmetic.
const TBlendRoutines& ScalarBlendRoutines();
const TBlendRoutines& VectorBlendRoutines();

// The slots callers use, filled by GraphicsStartup.
extern TBlendRoutines BlendRoutines;

// 255 * (i / 255) ^ 0.7, rounded.
extern std::array<Byte, 256> GammaTable;

// Fills the slots (vector forms when the processor has MMX), the gamma table and the library's stock
// objects, and makes the theme nexus.
void GraphicsStartup(const TCpuidSource& cpuid = SystemCpuid);
void GraphicsShutdown();
TThemeNexus* GraphicsThemeNexus();
HGDIOBJ StockFont();
TBitmap* StockBitmap();

}  // namespace qz
