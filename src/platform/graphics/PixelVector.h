// One RGBA pixel as four floats, for the per-pixel kernels of the drawing
// and filter code. On x86, loading and storing go through SSE2 unpacks: left
// to itself the compiler widens the four bytes one at a time on the x86-64
// baseline, which cost the blur and the blends about a third of their time.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/foundation/VectorKernels.h"

#if VORTANA_X86_KERNELS
#include <emmintrin.h>
#endif

namespace vortana {

using Float4 = float __attribute__((vector_size(16)));

#if VORTANA_X86_KERNELS

inline Float4 loadPixel(const std::uint8_t* p) {
  std::int32_t bits;
  std::memcpy(&bits, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
  return reinterpret_cast<Float4>(_mm_cvtepi32_ps(wide));
}

// Rounds to the nearest byte, clamped to 0 … 255.
inline void storePixel(std::uint8_t* p, Float4 v) {
  const __m128i ints = _mm_cvtps_epi32(reinterpret_cast<__m128>(v));  // round to nearest
  const __m128i words = _mm_packs_epi32(ints, ints);
  const __m128i bytes = _mm_packus_epi16(words, words);
  const std::int32_t bits = _mm_cvtsi128_si32(bytes);
  std::memcpy(p, &bits, 4);
}

#else

inline Float4 loadPixel(const std::uint8_t* p) {
  return Float4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
}

// Rounds to the nearest byte (halves to even, as the vector conversion
// does), clamped to 0 … 255.
inline void storePixel(std::uint8_t* p, Float4 v) {
  for (int c = 0; c < 4; ++c) {
    const float rounded = std::nearbyint(v[c]);
    p[c] = !(rounded > 0.0f) ? 0 : rounded > 255.0f ? 255 : static_cast<std::uint8_t>(rounded);
  }
}

#endif

}  // namespace vortana
