/*
 * Computes blends, compositions and channel arithmetic on 32-bit colours in plain integer code,
 * for both the scalar and the vector set. The two sets share the channel routines and the block
 * average, and differ in rounding and in how they treat weights. GraphicsStartup copies one set
 * into BlendRoutines and then picks the two interpolation slots by a separate test, so it has to
 * run before a slot is called. Under a lock it also creates the theme nexus and the stock bitmap,
 * which GraphicsShutdown frees.
 */
#include "flatui/PixelBlending.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace qz {

// The slots are null until GraphicsStartup and stay filled after GraphicsShutdown.
TBlendRoutines BlendRoutines{};
std::array<Byte, 256> GammaTable{};

namespace {

int Channel(TColor32 c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
int Alpha(TColor32 c) { return static_cast<int>(c >> 24); }
TColor32 WithAlpha(TColor32 c, int a) { return (c & 0xFFFFFF) | (static_cast<TColor32>(a & 0xFF) << 24); }

// Calls f with the shifts 0, 8, 16 and 24, so alpha goes through the same arithmetic as the
// colours. Each result is cut to its low 8 bits, so f has to clamp by itself where it could leave
// 0..255.
template <class F>
TColor32 PerChannel(F f) {
  TColor32 r = 0;
  for (int shift = 0; shift < 32; shift += 8) r |= static_cast<TColor32>(f(shift) & 0xFF) << shift;
  return r;
}

// Divides by 256 with a half added for rounding, so 255 at weight 255 gives (65025 + 128) >> 8 =
// 254. MixColors therefore answers weights 0 and 255 without calculating.
int Scale(int c, int w) { return (c * w + 128) >> 8; }

// ---- scalar forms ----

TColor32 ScalarBlend(TColor32 x, TColor32 y, int w) {
  return PerChannel([&](int s) { return Scale(Channel(x, s), w) + Scale(Channel(y, s), 255 - w); });
}

TColor32 MixColors(TColor32 x, TColor32 y, int w) {
  if (w == 0) return y;
  if (w == 255) return x;
  return ScalarBlend(x, y, w);
}
void MixColorInto(TColor32 x, TColor32& y, int w) { y = MixColors(x, y, w); }

// The foreground's alpha is the weight, and the result's alpha is blended like a colour channel.
TColor32 OverColor(TColor32 f, TColor32 b) { return MixColors(f, b, Alpha(f)); }
void OverColorInto(TColor32 f, TColor32& b) { b = OverColor(f, b); }

TColor32 OverColorMaster(TColor32 f, TColor32 b, int m) {
  const int a = Alpha(f);
  if (a == 0) return b;
  // The added 1 makes master 255 neutral, as 256 * a >> 8 is a again; master 0 gives weight 0 and
  // leaves b.
  const int w = ((m + 1) * a) >> 8;
  return w == 0 ? b : ScalarBlend(f, b, w);
}
void OverColorIntoMaster(TColor32 f, TColor32& b, int m) { b = OverColorMaster(f, b, m); }

template <void (*Into)(TColor32, TColor32&)>
void Row(const TColor32* f, TColor32* b, int count) {
  for (int i = 0; i < count; ++i) Into(f[i], b[i]);
}
template <void (*Into)(TColor32, TColor32&, int)>
void RowMaster(const TColor32* f, TColor32* b, int count, int m) {
  for (int i = 0; i < count; ++i) Into(f[i], b[i], m);
}

// bp is the background channel times its alpha; the foreground is blended over it, and g divides
// by the combined alpha ra. ra must not be 0, which MergeColorsWith ensures by handling alpha 0
// first. With both alphas 128 and channels 200 over 100: ra = 192, g = 341, bp = 50, the blend is
// 50 + 75 = 125, and 341 * 125 >> 8 = 166.
TColor32 ScalarMerge(TColor32 f, TColor32 b) {
  const int fa = Alpha(f), ba = Alpha(b);
  const int ra = fa + ba - (ba * fa) / 255;
  const int g = 65536 / ra;
  TColor32 r = PerChannel([&](int s) {
    const int bp = (ba * Channel(b, s)) >> 8;
    return (g * (bp + ((fa * (Channel(f, s) - bp)) >> 8))) >> 8;
  });
  // PerChannel has filled the alpha byte by the colour formula too, so ra replaces it.
  return WithAlpha(r, ra);
}

template <TColor32 (*Merge)(TColor32, TColor32)>
TColor32 MergeColorsWith(TColor32 f, TColor32 b) {
  const int fa = Alpha(f);
  if (fa == 255) return f;
  if (fa == 0) return b;
  if (Alpha(b) == 0) return f;
  return Merge(f, b);
}

template <TColor32 (*Merge)(TColor32, TColor32)>
TColor32 MergeColorsMasterWith(TColor32 f, TColor32 b, int m) {
  const int fa = Alpha(f);
  if (fa == 255 && m == 255) return f;
  if ((fa == 255 && m == 0) || fa == 0) return b;
  // The foreground's alpha is scaled by the master: 128 with 128 gives 16384 / 255 = 64. If this
  // comes to 0 over a background that is not fully transparent, MergeColorsWith returns b.
  const int e = (m * fa) / 255;
  if (e == 255 || Alpha(b) == 0) return WithAlpha(f, e);
  return MergeColorsWith<Merge>(WithAlpha(f, e), b);
}

// ---- vector forms: every channel as (Y * 256 + 128 + (X - Y) * W) >> 8 ----

TColor32 VectorBlend(TColor32 x, TColor32 y, int w) {
  // The whole sum is rounded once, so equal channels keep their value at any weight, and weight
  // 256 gives x exactly.
  return PerChannel([&](int s) { return (Channel(y, s) * 256 + 128 + (Channel(x, s) - Channel(y, s)) * w) >> 8; });
}
TColor32 VectorMixColors(TColor32 x, TColor32 y, int w) { return VectorBlend(x, y, w); }
// Weight 255 copies x, because the formula would fall short: 255 over 0 gives 254.
void VectorMixColorInto(TColor32 x, TColor32& y, int w) {
  if (w == 0) return;
  y = w == 255 ? x : VectorBlend(x, y, w);
}
TColor32 VectorOverColor(TColor32 f, TColor32 b) { return VectorBlend(f, b, Alpha(f)); }
void VectorOverColorInto(TColor32 f, TColor32& b) { VectorMixColorInto(f, b, Alpha(f)); }
TColor32 VectorOverColorMaster(TColor32 f, TColor32 b, int m) {
  const int a = Alpha(f);
  if (a == 0) return b;
  const int w = ((m + 1) * a) >> 8;
  return w == 0 ? b : VectorBlend(f, b, w);
}
void VectorOverColorIntoMaster(TColor32 f, TColor32& b, int m) { b = VectorOverColorMaster(f, b, m); }

// The same composition as ScalarMerge, as the sum of both alpha-scaled channels less their overlap
// t. With both alphas 128 and channels 200 over 100: sum = 150, t = 25, and 125 * 341 >> 8 = 166.
// Here too ra must not be 0.
TColor32 VectorMerge(TColor32 f, TColor32 b) {
  const int fa = Alpha(f), ba = Alpha(b);
  const int ra = fa + ba - (ba * fa) / 255;
  TColor32 r = PerChannel([&](int s) {
    const int bp = (Channel(b, s) * ba) >> 8;
    const int sum = std::min(bp + ((Channel(f, s) * fa) >> 8), 65535);
    const int t = (fa * bp) >> 8;
    return std::min((std::max(sum - t, 0) * (65535 / ra)) >> 8, 255);
  });
  return WithAlpha(r, ra);
}

// ---- channel routines ----

TColor32 AddChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) { return std::min(Channel(a, s) + Channel(b, s), 255); });
}
TColor32 SubtractChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) { return std::max(Channel(a, s) - Channel(b, s), 0); });
}
// b is divided by a: a = 128 and b = 64 give 128. A zero divisor gives 255, even when b is 0.
TColor32 DivideChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) {
    const int ca = Channel(a, s);
    return ca == 0 ? 255 : std::min(Channel(b, s) * 256 / ca, 255);
  });
}
// The shift divides by 256, so 255 times 255 gives 254.
TColor32 ModulateChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) { return (Channel(a, s) * Channel(b, s)) >> 8; });
}
TColor32 MaxChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) { return std::max(Channel(a, s), Channel(b, s)); });
}
TColor32 MinChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) { return std::min(Channel(a, s), Channel(b, s)); });
}
TColor32 DifferenceChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) { return std::abs(Channel(a, s) - Channel(b, s)); });
}
// A 128 on one side gives 128 whatever the other holds; 255 with 255 gives 510 - 508 = 2.
TColor32 ExclusionChannels(TColor32 a, TColor32 b) {
  return PerChannel([&](int s) {
    const int ca = Channel(a, s), cb = Channel(b, s);
    return std::clamp(ca + cb - (ca * cb) / 128, 0, 255);
  });
}

TColor32 AverageBlock(int width, int height, const TColor32* first, int stride) {
  if (width <= 0 || height <= 0) return 0;
  std::uint64_t sum[4] = {};
  const auto* row = reinterpret_cast<const std::uint8_t*>(first);
  // row is a byte pointer because stride counts bytes; a negative stride walks upwards.
  for (int y = 0; y < height; ++y, row += stride) {
    const auto* p = reinterpret_cast<const TColor32*>(row);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) sum[c] += Channel(p[x], c * 8);
  }
  // A reciprocal with 24 fraction bits spares a division per channel. It is rounded down, so a
  // mean can come out one low: four channels of 255 give 255, nine give 254.
  const std::uint64_t factor = 16777216u / (static_cast<std::uint64_t>(width) * height);
  return PerChannel([&](int s) { return static_cast<int>((sum[s / 8] * factor) >> 24); });
}

template <TColor32 (*Mix)(TColor32, TColor32, int)>
TColor32 Interpolate(int wx, int wy, TColor32 p00, TColor32 p01, TColor32 p10, TColor32 p11) {
  return Mix(Mix(p00, p01, wx), Mix(p10, p11, wx), wy);
}
// Reads the upper half of the packed weight: 0x00800080 gives 128. The full weight 256 becomes
// 255, which MixColors takes as all of x.
int PackedWeight(std::uint32_t w) { return w >= 16777216u ? 255 : static_cast<int>(w >> 16); }
TColor32 ScalarInterpolatePacked(std::uint32_t wx, std::uint32_t wy, TColor32 p00, TColor32 p01, TColor32 p10,
                                 TColor32 p11) {
  return Interpolate<MixColors>(PackedWeight(wx), PackedWeight(wy), p00, p01, p10, p11);
}
// Reads the lower half and leaves 256 as it is, since VectorBlend then yields the first colour
// exactly.
TColor32 VectorInterpolatePacked(std::uint32_t wx, std::uint32_t wy, TColor32 p00, TColor32 p01, TColor32 p10,
                                 TColor32 p11) {
  return Interpolate<VectorBlend>(static_cast<int>(wx & 0xFFFF), static_cast<int>(wy & 0xFFFF), p00, p01, p10, p11);
}
TColor32 ScalarInterpolateWeights(int wx, int wy, TColor32 p00, TColor32 p01, TColor32 p10, TColor32 p11) {
  return Interpolate<MixColors>(std::min(wx, 255), std::min(wy, 255), p00, p01, p10, p11);
}

constexpr TChannelRoutine kAdd = AddChannels, kSub = SubtractChannels, kDiv = DivideChannels,
                          kMod = ModulateChannels, kMax = MaxChannels, kMin = MinChannels,
                          kDiff = DifferenceChannels, kExcl = ExclusionChannels;

// Owns the nexus and the stock bitmap; start-up and shutdown change both pointers under the lock.
struct Globals {
  std::mutex lock;
  TThemeNexus* nexus = nullptr;
  TBitmap* stockBitmap = nullptr;
};

Globals& G() {
  static Globals g;
  return g;
}

}  // namespace

const TBlendRoutines& ScalarBlendRoutines() {
  // Filled by position, so the order must follow TBlendRoutines; many slots share a type, and the
  // compiler would accept two that are swapped. The weighted merge forms put w in place of x's own
  // alpha.
  static const TBlendRoutines r{
      {OverColor, OverColorInto, MixColors, MixColorInto, OverColorMaster, OverColorIntoMaster, Row<OverColorInto>,
       RowMaster<OverColorIntoMaster>},
      {MergeColorsWith<ScalarMerge>,
       [](TColor32 f, TColor32& b) { b = MergeColorsWith<ScalarMerge>(f, b); },
       [](TColor32 x, TColor32 y, int w) { return MergeColorsWith<ScalarMerge>(WithAlpha(x, w), y); },
       [](TColor32 x, TColor32& y, int w) { y = MergeColorsWith<ScalarMerge>(WithAlpha(x, w), y); },
       MergeColorsMasterWith<ScalarMerge>,
       [](TColor32 f, TColor32& b, int m) { b = MergeColorsMasterWith<ScalarMerge>(f, b, m); },
       [](const TColor32* f, TColor32* b, int n) {
         for (int i = 0; i < n; ++i) b[i] = MergeColorsWith<ScalarMerge>(f[i], b[i]);
       },
       [](const TColor32* f, TColor32* b, int n, int m) {
         for (int i = 0; i < n; ++i) b[i] = MergeColorsMasterWith<ScalarMerge>(f[i], b[i], m);
       }},
      kAdd, kSub, kDiv, kMod, kMax, kMin, kDiff, kExcl,
      AverageBlock, ScalarInterpolatePacked, ScalarInterpolateWeights};
  return r;
}

const TBlendRoutines& VectorBlendRoutines() {
  static const TBlendRoutines r{
      {VectorOverColor, VectorOverColorInto, VectorMixColors, VectorMixColorInto, VectorOverColorMaster,
       VectorOverColorIntoMaster, Row<VectorOverColorInto>, RowMaster<VectorOverColorIntoMaster>},
      {MergeColorsWith<VectorMerge>,
       [](TColor32 f, TColor32& b) { b = MergeColorsWith<VectorMerge>(f, b); },
       [](TColor32 x, TColor32 y, int w) { return MergeColorsWith<VectorMerge>(WithAlpha(x, w), y); },
       [](TColor32 x, TColor32& y, int w) { y = MergeColorsWith<VectorMerge>(WithAlpha(x, w), y); },
       MergeColorsMasterWith<VectorMerge>,
       [](TColor32 f, TColor32& b, int m) { b = MergeColorsMasterWith<VectorMerge>(f, b, m); },
       [](const TColor32* f, TColor32* b, int n) {
         for (int i = 0; i < n; ++i) b[i] = MergeColorsWith<VectorMerge>(f[i], b[i]);
       },
       [](const TColor32* f, TColor32* b, int n, int m) {
         for (int i = 0; i < n; ++i) b[i] = MergeColorsMasterWith<VectorMerge>(f[i], b[i], m);
       }},
      kAdd, kSub, kDiv, kMod, kMax, kMin, kDiff, kExcl,
      AverageBlock, VectorInterpolatePacked, Interpolate<VectorBlend>};
  return r;
}

void GraphicsStartup(const TCpuidSource& cpuid) {
  Globals& g = G();
  std::lock_guard guard(g.lock);
  // A repeated call keeps the existing nexus and bitmap but fills the slots and the gamma table
  // again.
  if (!g.nexus) g.nexus = new TThemeNexus;
  const bool vector = ProcessorHasFeature(pfMMX, cpuid) || ProcessorHasFeature(pf3DNow, cpuid);
  BlendRoutines = ProcessorHasFeature(pfMMX, cpuid) ? VectorBlendRoutines() : ScalarBlendRoutines();
  const TBlendRoutines& interpolation = vector ? VectorBlendRoutines() : ScalarBlendRoutines();
  // A processor with 3DNow but no MMX gets the scalar set with vector interpolation. BlendRoutines
  // is a copy, so the shared tables stay unchanged.
  BlendRoutines.InterpolatePacked = interpolation.InterpolatePacked;
  BlendRoutines.InterpolateWeights = interpolation.InterpolateWeights;
  // The exponent below 1 brightens the middle and keeps the ends: 0 stays 0, 128 becomes 157, 255
  // stays 255.
  for (int i = 0; i < 256; ++i) GammaTable[i] = static_cast<Byte>(std::lround(255 * std::pow(i / 255.0, 0.7)));
  if (!g.stockBitmap) {
    g.stockBitmap = new TBitmap;
    g.stockBitmap->SetSize(8, 8);
  }
}

void GraphicsShutdown() {
  Globals& g = G();
  std::lock_guard guard(g.lock);
  if (g.stockBitmap) g.stockBitmap->Free();
  // Cleared so that a later GraphicsStartup creates new objects.
  g.stockBitmap = nullptr;
  if (g.nexus) g.nexus->Free();
  g.nexus = nullptr;
}

TThemeNexus* GraphicsThemeNexus() { return G().nexus; }

HGDIOBJ StockFont() { return GetStockObject(SYSTEM_FONT); }

TBitmap* StockBitmap() { return G().stockBitmap; }

}  // namespace qz
