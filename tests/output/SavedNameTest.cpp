#include "output/SavedName.h"

#include <gtest/gtest.h>

#include <string>

namespace vortana {
namespace {

// True when every multi-byte sequence of `text` is whole.
bool wholeUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST(SavedName, TheOriginalsNameAndTheLooksCaptionAsAPlainVisibleFileName) {
  struct Case {
    const char* original;
    const char* caption;
    const char* name;
  };
  const Case cases[] = {
      {"IMG_1234", "warm", "IMG_1234 warm"},
      {"Trip to the Alps (2)", "slide", "Trip to the Alps (2) slide"},
      {"", "mono", "Vortana mono"},  // nothing known of the original
      {"IMG_1234", "", "IMG_1234"},
      {".hidden", "warm", "hidden warm"},  // a leading dot would hide it from the library
      {"...", "warm", "Vortana warm"},
      {" IMG ", " warm ", "IMG warm"},
      {"IMG", "n/a", "IMG n_a"},           // no folder from a caption
      {"IMG\n1\t", "c\\d", "IMG_1_ c_d"},  // nor control characters or backslashes
      {"Été à Ôlan", "CHAUD", "Été à Ôlan CHAUD"},
  };
  for (const Case& c : cases) EXPECT_EQ(savedPictureName(c.original, c.caption), c.name) << c.original;
}

TEST(SavedName, ALongNameIsCutBetweenCharactersAndKeepsTheLook) {
  std::string original;
  for (int i = 0; i < 300; ++i) original += "\xC3\xA9";  // é, two bytes each
  const std::string name = savedPictureName(original, "pastel");
  EXPECT_LE(name.size(), 200u);
  EXPECT_GE(name.size(), 190u);
  EXPECT_TRUE(wholeUtf8(name));
  EXPECT_EQ(name.substr(name.size() - 7), " pastel");
  // A caption cannot push the original out entirely.
  const std::string longCaption(400, 'x');
  const std::string named = savedPictureName("IMG_1", longCaption);
  EXPECT_EQ(named.rfind("IMG_1 x", 0), 0u);
  EXPECT_LE(named.size(), 200u);
}

TEST(SavedName, ACameraShotIsNamedByItsLocalTimeWithoutColons) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(cameraShotName(t), "Photo 2026-01-03 09.05.07");
  EXPECT_EQ(savedPictureName(cameraShotName(t), "cross"), "Photo 2026-01-03 09.05.07 cross");
}

}  // namespace
}  // namespace vortana
