// A video frame's pixels as a camera or a decoder hands them over, turned
// into an Image (opaque RGBA): packed 32-bit RGB in any byte order, and the
// 4:2:0 YCbCr layouts cameras and video decoders give (three planes, or
// luma and interleaved chroma) and the packed 4:2:2 ones of webcams, with the BT.601 or BT.709 matrix over video
// or full range.
#pragma once

#include <array>
#include <cstdint>

#include "platform/image/Image.h"

namespace vortana {

enum class FrameLayout {
  Packed32,  // 4 bytes a pixel; FramePixels::order says where R, G and B lie
  I420,      // Y plane, then U (Cb) and V (Cr) planes at half size each way
  YV12,      // the same with V before U
  NV12,      // Y plane, then one plane of U, V pairs at half size each way
  NV21,      // the same with V, U pairs
  YUYV,      // one plane, two pixels in 4 bytes: Y0 U Y1 V (4:2:2, as webcams give)
  UYVY,      // the same as U Y0 V Y1
};

enum class YuvMatrix { BT601, BT709 };

struct FramePixels {
  int width = 0;
  int height = 0;
  FrameLayout layout = FrameLayout::Packed32;
  // The planes in the layout's order (Packed32: one) and their row lengths in bytes.
  std::array<const std::uint8_t*, 3> planes{};
  std::array<int, 3> strides{};
  // Packed32: the byte offsets of R, G and B within a pixel (RGBA: 0, 1, 2;
  // BGRA: 2, 1, 0; ARGB: 1, 2, 3). The fourth byte is ignored: frames are opaque.
  std::array<int, 3> order{0, 1, 2};
  YuvMatrix matrix = YuvMatrix::BT601;
  bool fullRange = false;  // YCbCr over 0 … 255 instead of 16 … 235 (luma) and 16 … 240
  bool bottomUp = false;   // rows stored bottom first
};

// The frame as an opaque, upright Image; empty when the description does not
// hold together (no size, a missing plane, rows shorter than the width).
Image imageFromFrame(const FramePixels& frame);

}  // namespace vortana
