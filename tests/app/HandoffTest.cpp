/*
 * Checks what handoffForFile gives for a turned JPEG, a PNG and a missing path. The JPEG keeps its
 * metadata with Orientation reset to 1, at the top level and in {TIFF} when that group is there,
 * while its image keeps the turn it was stored with. The PNG gets no metadata at all. Both take a
 * date text from the file's modification time and a name from the file's stem. The missing path
 * yields an error, not an exception.
 */
#include "ui/app/Handoff.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/DateStamp.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

namespace fs = std::filesystem;

TEST(Handoff, JpegMetadataGoesWithOrientationOneOtherPicturesGoWithout) {
  test::TempDir dir;
  const Image picture = test::gradient(40, 30);
  test::writeBytes(dir / "turned.jpg", test::jpegWithOrientation(picture, 6));
  test::writeBytes(dir / "plain.png", test::pngBytes(picture));
  // No capture date in either: the file's modification time gives the text.
  const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::sys_days{std::chrono::year{2021} / 7 / 4} + std::chrono::hours{12});
  // Both files get the same time, so one getDateString value can be checked against either file's
  // date text.
  for (const char* name : {"turned.jpg", "plain.png"})
    fs::last_write_time(dir / name, std::chrono::file_clock::from_sys(when));

  auto jpeg = handoffForFile(dir / "turned.jpg");
  ASSERT_TRUE(jpeg.ok());
  ASSERT_TRUE(jpeg->exifDict.has_value());
  EXPECT_EQ(jpeg->exifDict->at("Orientation").toInteger(), 1);
  // The {TIFF} group may be absent; only when it is present must its own Orientation be reset as
  // well.
  if (auto tiff = jpeg->exifDict->find("{TIFF}"); tiff != jpeg->exifDict->end()) {
    EXPECT_EQ(tiff->second.dictionary().at("Orientation").toInteger(), 1);
  }
  EXPECT_EQ(jpeg->editOriImage.orientation(), Orientation::Right);  // turned upright by the edit screen
  EXPECT_EQ(jpeg->imageDate, getDateString(std::chrono::time_point_cast<std::chrono::system_clock::duration>(when)));

  auto png = handoffForFile(dir / "plain.png");
  ASSERT_TRUE(png.ok());
  EXPECT_FALSE(png->exifDict.has_value());
  EXPECT_EQ(png->editOriImage.width(), 40);
  // The start of a saved look's name.
  EXPECT_EQ(jpeg->name, "turned");
  EXPECT_EQ(png->name, "plain");

  // The error's message must carry the file's name.
  auto missing = handoffForFile(dir / "gone.jpg");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("gone.jpg"), std::string::npos);
}

}  // namespace
}  // namespace vortana
