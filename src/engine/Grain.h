// The film grain: a layer of fixed noise laid over every picture once, in
// overlay mode, before any look.
#pragma once

#include <array>
#include <cstdint>

#include "platform/image/Image.h"

namespace vortana {

// The noise layer for a requested size W × H: ⌊W⌋ × ⌊H⌋ pixels whose bytes
// (alpha included; rows ⌊4W⌋ bytes long in the platform's A, R, G, B memory
// order) are each ⌊u × strength⌋ for a uniform u in 0 … 255. The layer is a
// pure function of the size: u comes from a counter-based generator (a
// 64-bit mix of the byte's index and the seed 124), so every machine, thread
// count and call gives the same bytes, and the 48 million bytes of a
// 12-megapixel layer are made in parallel rather than by 48 million
// sequential random calls. At strength 0.3 every byte lies in 0 … 76; colour
// bytes may exceed alpha, which the blend takes as it comes.
Image createNoiseImage(double width, double height, double strength);

// Row `row` of createNoiseImage(width, …, strength) into `out` (⌊width⌋
// pixels); a row does not depend on the layer's height.
void noiseLayerRow(std::uint8_t* out, double width, int row, double strength);

// The grain of a picture narrower than a phone photo: the phone photo's
// 3024 × 4032 layer stretched over the whole picture in overlay mode, as
// drawing createNoiseImage(3024, 4032, strength) over it does, on `band`
// (memory rows [firstRow, …) of an opaque picture fullHeight rows tall).
// Only the layer rows the band reads are made.
Image overlayStretchedNoise(Image band, int fullHeight, int firstRow, double strength);
// The same over `count` rows held one after another, `width` pixels each,
// the first being the picture's row `firstRow`, a few hundred at a time.
void overlayStretchedNoiseRows(std::uint8_t* rows, int width, int fullHeight, int firstRow, int count, double strength);

// The grain drawn over an opaque picture of the layer's own size in overlay
// mode at full opacity: the same result as drawing createNoiseImage(w, h,
// strength) over it, computed in one pass without making the layer (it
// saves a 48 MB layer and a pass over it for a 12-megapixel photo).
// `strength` lies in 0 … 1.
void overlayNoiseInPlace(Image& picture, double strength);
// The same over `count` rows of such a picture, `width` pixels each, held
// one after another; the first is the picture's row `firstRow` (the noise
// depends on where a pixel sits in the whole picture).
void overlayNoiseRows(std::uint8_t* rows, int width, int firstRow, int count, double strength);

// What the grain does to a colour level on average: out[v] is the expected
// result of overlayNoiseInPlace on level v, rounded. A picture shown much
// smaller than its grain (a viewfinder's frame standing for a camera shot)
// sees the grain averaged out to this tone and no longer its speckle: it
// lifts the shadows by about 15 % and the middle levels by some 19 levels.
std::array<std::uint8_t, 256> grainMeanTone(double strength);

}  // namespace vortana
