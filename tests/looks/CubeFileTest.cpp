#include "looks/CubeFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>

namespace vortana {
namespace {

// An identity table of size n over [lo, hi] as .cube text.
std::string identityCube(int n, double lo = 0, double hi = 1, const char* eol = "\n") {
  std::ostringstream text;
  text << "# made by a test" << eol << "TITLE \"identity\"" << eol << "LUT_3D_SIZE " << n << eol;
  if (lo != 0 || hi != 1)
    text << "DOMAIN_MIN " << lo << ' ' << lo << ' ' << lo << eol << "DOMAIN_MAX " << hi << ' ' << hi << ' ' << hi
         << eol;
  text << eol;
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
  EXPECT_NEAR(pixel.data()[0], 100, 1);
  EXPECT_NEAR(pixel.data()[1], 50, 1);
  EXPECT_NEAR(pixel.data()[2], 200, 1);
}

TEST(CubeFile, RefusesBadFilesNamingTheLine) {
  std::string shortFile = identityCube(2);
  shortFile.erase(shortFile.rfind("1 1 1"));  // the last entry goes missing
  const std::string kMark = "\xEF\xBB\xBF";   // the UTF-8 byte-order mark
  std::string inverted = identityCube(2);
  inverted.insert(inverted.find("\n\n") + 1, "LUT_3D_INPUT_RANGE 1 0\n");
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"LUT_3D_SIZE 2\n0 0 0\n1 0 x\n", "line 3: expected three numbers"},
      {"LUT_3D_SIZE 2\n0 0\n", "line 2: expected three numbers"},
      {shortFile, "expected 8 entries, found 7"},
      {"0 0 0\n", "line 1: data before LUT_3D_SIZE"},
      {"LUT_1D_SIZE 256\n", "line 1: 1-D tables and 1-D shapers (LUT_1D_SIZE) are not supported"},
      {"TITLE \"shaper\"\nLUT_1D_SIZE 4\nLUT_3D_SIZE 2\n", "line 2: 1-D tables and 1-D shapers"},
      {"LUT_3D_SIZE 1\n", "line 1: LUT_3D_SIZE must be"},
      {"LUT_3D_SIZE 9999\n", "line 1: LUT_3D_SIZE must be"},
      {"# nothing\n", "no LUT_3D_SIZE line"},
      {"", "the file is empty"},
      {"\xEF\xBB\xBF\r\n \n", "the file is empty"},
      {"LUT_3D_SIZE 2\n0 0 0\n1 0 1e39\n", "line 3: \"1e39\" is beyond the range of a float"},
      {"LUT_3D_SIZE 2\n0 0 0\n1 -3.5e38 0\n", "line 3: \"-3.5e38\" is beyond the range of a float"},
      {"LUT_3D_SIZE 2\n0 0 1e400\n", "line 2: \"1e400\" is beyond the range of a float"},
      {"LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 1e39\n", "line 2: \"1e39\" is beyond the range of a float"},
      {"LUT_3D_SIZE 2\n0 0 inf\n", "line 2: expected three numbers"},
      {"LUT_3D_SIZE 2\n0 0 nan\n", "line 2: expected three numbers"},
      {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0\n", "line 2: expected two numbers"},
      {inverted, "line 4: the domain's maximum must exceed its minimum"},
      {"LUT_3D_SIZE 2\rFOO 1\r", "line 2: unknown keyword \"FOO\""},              // CR alone ends a line too
      {"LUT_3D_SIZE 2\n" + kMark + "0 0 0\n", "line 2: expected three numbers"},  // a mark only at the start
      {"LUT_3D_SIZE 2\nFOO 1\n", "line 2: unknown keyword \"FOO\""},
      {identityCube(2) + "0 0 0\n", "more than 8 entries"},
  };
  for (const Case& c : cases) {
    const auto cube = parseCubeFile(c.text);
    ASSERT_FALSE(cube) << c.message;
    EXPECT_NE(cube.error().message.find(c.message), std::string::npos)
        << "got: " << cube.error().message << " wanted: " << c.message;
  }
}

// The colour a one-pixel picture takes through the table.
std::array<int, 3> through(const ColorCube& cube, std::array<std::uint8_t, 3> rgb) {
  Image pixel(1, 1);
  const std::uint8_t px[4] = {rgb[0], rgb[1], rgb[2], 255};
  std::memcpy(pixel.data(), px, 4);
  cube.applyInPlace(pixel);
  return {pixel.data()[0], pixel.data()[1], pixel.data()[2]};
}

TEST(CubeFile, AcceptsAByteOrderMarkAnInputRangeAndPlusSigns) {
  // The mark, then an identity over [0, 2] given as one range for all
  // three channels: on [0, 1] the identity again.
  const std::string text = identityCube(5, 0, 2);
  std::string ranged = "\xEF\xBB\xBF" + text;
  const std::size_t domain = ranged.find("DOMAIN_MIN");
  ranged.replace(domain, ranged.find("\n\n") - domain, "LUT_3D_INPUT_RANGE 0 2");
  const auto cube = parseCubeFile(ranged);
  ASSERT_TRUE(cube) << cube.error().message;
  const auto out = through(*cube, {100, 50, 200});
  EXPECT_NEAR(out[0], 100, 1);
  EXPECT_NEAR(out[1], 50, 1);
  EXPECT_NEAR(out[2], 200, 1);
  const auto plus = parseCubeFile("LUT_3D_SIZE 2\n0 0 0\n+1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 +1.0\n");
  ASSERT_TRUE(plus) << plus.error().message;
  EXPECT_EQ(plus->cubeData()[4 * 7 + 2], 1.0f);
}

TEST(CubeFile, EntriesFarOutsideZeroToOneClampAfterInterpolation) {
  // An identity of size 2 whose white entry is −5, then 3.0e38: white takes
  // the entry itself, clamped; a grey on the way to white blends towards it.
  for (const char* white : {"-5 -5 -5", "3.0e38 3.0e38 3.0e38"}) {
    const auto cube = parseCubeFile(std::string("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n") +
                                    white + "\n");
    ASSERT_TRUE(cube) << cube.error().message;
    const int expected = white[0] == '-' ? 0 : 255;
    for (const std::uint8_t level : {255, 254, 200}) {
      const auto out = through(*cube, {level, level, level});
      for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], expected) << white << " at " << int(level);
    }
    // Black is far from the white entry and keeps its own value.
    EXPECT_EQ(through(*cube, {0, 0, 0})[0], 0);
  }
}

}  // namespace
}  // namespace vortana
