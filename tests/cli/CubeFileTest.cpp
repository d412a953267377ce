/*
 * Tests `parseCubeFile` on .cube text that `identityCube` generates, sometimes altered by hand.
 * One test reads back a single table entry. One applies a table to a pixel. One checks that
 * malformed text is refused with a message naming the offending line or the entry count. A
 * successful result is read through `cubeDimension`, `cubeData` and `applyInPlace`, and a failure
 * through `error().message`.
 */
#include "cli/CubeFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace vortana {
namespace {

// An identity table of size n over [lo, hi] as .cube text.
std::string identityCube(int n, double lo = 0, double hi = 1, const char* eol = "\n") {
  // Each channel value is lo + (hi - lo) * i / (n - 1), so n must be at least 2; for n = 3 on [0,
  // 1] the values are printed as 0, 0.5 and 1, which also puts integer tokens in the data.
  std::ostringstream text;
  text << "# made by a test" << eol << "TITLE \"identity\"" << eol << "LUT_3D_SIZE " << n << eol;
  // DOMAIN lines appear only for a non-unit range, so the default case covers files that leave
  // them out.
  if (lo != 0 || hi != 1) text << "DOMAIN_MIN " << lo << ' ' << lo << ' ' << lo << eol
                               << "DOMAIN_MAX " << hi << ' ' << hi << ' ' << hi << eol;
  text << eol;
  // Blue is the outer loop and red the inner one, so red changes fastest from line to line.
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        text << lo + (hi - lo) * r / (n - 1) << ' ' << lo + (hi - lo) * g / (n - 1) << ' '
             << lo + (hi - lo) * b / (n - 1) << "  # entry" << eol;
  return text.str();
}

TEST(CubeFile, ReadsRedFastestWithCommentsCrlfAndIntegers) {
  for (const char* eol : {"\n", "\r\n"}) {
    const auto cube = parseCubeFile(identityCube(3, 0, 1, eol));
    ASSERT_TRUE(cube) << cube.error().message;
    EXPECT_EQ(cube->cubeDimension(), 3);
    // Entries hold four floats and are indexed r + 3 * (g + 3 * b); here that is 2 + 3 * 1 = 5, so
    // the entry starts at float 20 and should read 2/2, 1/2 and 0.
    const float* entry = cube->cubeData().data() + 4 * (2 + 3 * (1 + 3 * 0));  // r=2, g=1, b=0
    EXPECT_FLOAT_EQ(entry[0], 1.0f);
    EXPECT_FLOAT_EQ(entry[1], 0.5f);
    EXPECT_FLOAT_EQ(entry[2], 0.0f);
  }
}

TEST(CubeFile, ResamplesAnotherDomainOntoTheUnitLattice) {
  // The identity over [0, 2]: on [0, 1] it is still the identity.
  const auto cube = parseCubeFile(identityCube(5, 0, 2));
  ASSERT_TRUE(cube) << cube.error().message;
  Image pixel(1, 1);
  const std::uint8_t px[4] = {100, 50, 200, 255};
  std::memcpy(pixel.data(), px, 4);
  cube->applyInPlace(pixel);
  // A tolerance of 1 allows for rounding back to 8-bit values.
  EXPECT_NEAR(pixel.data()[0], 100, 1);
  EXPECT_NEAR(pixel.data()[1], 50, 1);
  EXPECT_NEAR(pixel.data()[2], 200, 1);
}

TEST(CubeFile, RefusesBadFilesNamingTheLine) {
  std::string shortFile = identityCube(2);
  // The last "1 1 1" begins the final entry (r = g = b = 1), so erasing to the end leaves 7 of the
  // 8 entries.
  shortFile.erase(shortFile.rfind("1 1 1"));  // the last entry goes missing
  struct Case { std::string text; std::string message; };
  const Case cases[] = {
      {"LUT_3D_SIZE 2\n0 0 0\n1 0 x\n", "line 3: expected three numbers"},
      {"LUT_3D_SIZE 2\n0 0\n", "line 2: expected three numbers"},
      {shortFile, "expected 8 entries, found 7"},
      {"0 0 0\n", "line 1: data before LUT_3D_SIZE"},
      {"LUT_1D_SIZE 256\n", "line 1: 1-D tables are not supported"},
      {"LUT_3D_SIZE 1\n", "line 1: LUT_3D_SIZE must be"},
      {"LUT_3D_SIZE 9999\n", "line 1: LUT_3D_SIZE must be"},
      {"# nothing\n", "no LUT_3D_SIZE"},
      {"LUT_3D_SIZE 2\nFOO 1\n", "line 2: unknown keyword \"FOO\""},
      {identityCube(2) + "0 0 0\n", "more than 8 entries"},
  };
  for (const Case& c : cases) {
    const auto cube = parseCubeFile(c.text);
    ASSERT_FALSE(cube) << c.message;
    // Matching uses find, so the expected text only has to appear somewhere in the message.
    EXPECT_NE(cube.error().message.find(c.message), std::string::npos)
        << "got: " << cube.error().message << " wanted: " << c.message;
  }
}

}  // namespace
}  // namespace vortana
