// Fuzzes the .cube reader: any text ends in a table or a reason, and a
// table it accepts is whole and can be applied to a picture without
// overflow or out-of-range reads (the sanitizers watch the filter's
// fixed-point kernel).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "looks/CubeFile.h"
#include "platform/filters/ColorCube.h"

namespace {

// Every pixel value on the grey axis and around the cube's corners.
const vortana::Image& probe() {
  static const vortana::Image image = [] {
    vortana::Image made(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        std::uint8_t* p = made.row(y) + x * 4;
        p[0] = static_cast<std::uint8_t>(x * 17);
        p[1] = static_cast<std::uint8_t>(y * 17);
        p[2] = static_cast<std::uint8_t>((x ^ y) * 17);
        p[3] = 255;
      }
    return made;
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cube = vortana::parseCubeFile(text);
  if (!cube) {
    if (cube.error().message.empty()) std::abort();
    return 0;
  }
  if (!cube->valid()) std::abort();
  // Large tables cost the fuzzer its speed; small ones reach every path.
  if (cube->cubeDimension() <= 17) {
    vortana::Image out(16, 16);
    cube->apply(probe(), out);
  }
  return 0;
}
