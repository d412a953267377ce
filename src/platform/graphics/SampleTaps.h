// Where one axis of a stretched drawing samples its source image: for each
// destination pixel, the two source indices either side of its centre and
// the weight of the second (lower < 0 marks a pixel outside the drawing).
#pragma once

#include <utility>
#include <vector>

namespace vortana {

struct SampleTap {
  int lower, upper;
  float weight;
};

// A destination row (index in memory, top row first) with its source rows.
using RowTap = std::pair<int, SampleTap>;

}  // namespace vortana
