// The colour-cube filter of the image-processing service.
//
// Cube data: n³ entries of four floats (R, G, B, A), red index fastest, then
// green, then blue: entry = r + n·(g + n·b). Lattice points sit on 0 and 1,
// so an input value v (0..1) falls at cube coordinate v·(n − 1); between
// lattice points the filter interpolates trilinearly (our model: the
// platform documents none). Inputs are the stored 8-bit values, no
// linearisation. The cube's alpha is not used; the picture keeps its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/WideImage.h"

namespace vortana {

class ColorCube {
 public:
  ColorCube() = default;
  // Takes the cube data over without copying it. `data` must hold n³ × 4
  // floats. Any value is accepted: NaN is taken as 0 and magnitudes beyond
  // 10³⁰ as 10³⁰; the result of a look-up is clamped to 0…1 only after
  // interpolation, so entries outside 0…1 shape the colours between them.
  ColorCube(std::vector<float>&& data, int dimension);

  int cubeDimension() const { return dimension_; }
  const std::vector<float>& cubeData() const { return data_; }
  bool valid() const { return dimension_ >= 1 && data_.size() == expectedSize(dimension_); }

  static std::size_t expectedSize(int dimension) {
    const auto n = static_cast<std::size_t>(dimension);
    return n * n * n * 4;
  }

  // The cube followed by the per-channel map c → c·scale + offset, as one
  // cube: interpolation commutes with an affine map, so this equals
  // applying the map to the cube's output, without clamping or rounding in
  // between (the result is clamped once, at the end).
  ColorCube withAffineChannelMap(double scale, double offset) const&;
  // The same, mapping this cube's own table rather than a copy of it.
  ColorCube withAffineChannelMap(double scale, double offset) &&;

  // Maps every pixel of the image through the cube, in place. An invalid
  // cube leaves the picture as it is.
  void applyInPlace(Image& image) const;
  // The same from `in` into `out` (same size; may be the same image), in
  // one pass instead of a copy and a pass.
  void apply(const Image& in, Image& out) const;
  // The same over `rows` rows of `width` pixels held one after another
  // (`out` may be `in`).
  void applyRows(const std::uint8_t* in, std::uint8_t* out, int width, int rows) const;
  // The same for a 16-bit picture, at 16-bit precision: the lattice
  // coordinate of a sample v is v·(n − 1)/65535, the interpolation the same
  // trilinear one in floats, the result rounded to 16 bits. Alpha is kept;
  // a fully transparent pixel becomes (0, 0, 0, 0) as in the 8-bit path.
  void applyInPlace(WideImage& image) const;
  // The filtered copy of `input` (the platform's output image).
  Image outputImage(const Image& input) const;

 private:
  // Makes the table safe for the kernels and, where it fits, the
  // fixed-point copy the fast kernel reads.
  void prepare();

  std::vector<float> data_;
  int dimension_ = 0;
  // The cube prepared once for the fast kernel: RGBA as 16-bit fixed point
  // (1.0 = 255 × 64), with a spare entry at the end so that a two-entry
  // load at the last lattice point stays inside the buffer. Empty when the
  // colour values do not fit the kernel's range (the float kernel runs).
  std::vector<std::int16_t> fixed_;
};

}  // namespace vortana
