/*
 * Checks how a capture date is worked out. parseExifDateTime reads an Exif date-time string with
 * an optional offset, and captureDateFromProperties reads the same values from the Exif
 * sub-dictionary of a metadata dictionary. captureDate falls back to the file's modification time
 * when neither gives a valid date, and to the present moment when that time does not fit. The last
 * test runs the whole path through a library scan and then through a reopened catalogue. File
 * times are forced with utimensat, so the fallback has a known value.
 */
#include "platform/image/CaptureDate.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>

#include "output/ImageEncoder.h"
#include "platform/image/Metadata.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

using namespace std::chrono;

Date utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  // sys_days counts days from the epoch in UTC, so the instant built here never depends on the
  // local time zone.
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

void setModificationTime(const std::filesystem::path& file, std::int64_t secondsSince1970) {
  // Access and modification get the same time with zero nanoseconds, so the file time equals a
  // whole-second Date.
  const timespec times[2] = {{secondsSince1970, 0}, {secondsSince1970, 0}};
  // An ASSERT inside a void helper ends only this helper, not the calling test.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(CaptureDate, ReadsTheOriginalDateWithItsOffset) {
  const PropertyDictionary tokyo = {
      {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2026:12:13 08:00:00"}, {"OffsetTimeOriginal", "+09:00"}}}};
  const auto date = captureDateFromProperties(tokyo);
  ASSERT_TRUE(date);
  // Local 08:00 at +09:00 is 23:00 UTC on the previous day, because the offset is subtracted.
  EXPECT_EQ(*date, sys_days(year(2026) / December / 12) + hours(23));
  // An empty dictionary has no Exif entry, so there is no date.
  EXPECT_FALSE(captureDateFromProperties({}));
  const PropertyDictionary broken = {{"{Exif}", PropertyDictionary{{"DateTimeOriginal", "yesterday"}}}};
  EXPECT_FALSE(captureDateFromProperties(broken));
}

TEST(CaptureDate, EveryFieldIsCheckedAndAnInvalidDateIsAbsent) {
  struct Case {
    const char* date;
    const char* offset;
    std::optional<Date> expected;
  };
  // −05:45 adds 5 h 45 min, giving 13:45 UTC on the same day, and ±14:00 are the widest offsets
  // accepted. The last-year row moves beyond that year once its −14:00 is applied and is still
  // accepted, so the year limits apply to the written fields.
  const Case cases[] = {
      {"2026:12:13 08:00:00", "+09:00", utc(2026, 12, 12, 23, 0, 0)},
      {"2026:12:13 08:00:00", "-05:45", utc(2026, 12, 13, 13, 45, 0)},
      {"2026:12:13 08:00:00", "+14:00", utc(2026, 12, 12, 18, 0, 0)},
      {"2026:12:13 08:00:00", "-14:00", utc(2026, 12, 13, 22, 0, 0)},
      {"2019-05-01 12:34:56", "+00:00", utc(2019, 5, 1, 12, 34, 56)},  // dashes, as some editors write
      {"2019:05:01T12:34:56", "+00:00", utc(2019, 5, 1, 12, 34, 56)},
      {"2019:05:01 12:34:56.780", "+00:00", utc(2019, 5, 1, 12, 34, 56)},  // sub-seconds do not count
      {"2024:02:29 23:59:59", "+00:00", utc(2024, 2, 29, 23, 59, 59)},     // leap year
      {"2000:02:29 00:00:00", "+00:00", utc(2000, 2, 29, 0, 0, 0)},        // divisible by 400
      {"1900:01:01 00:00:00", "+00:00", utc(1900, 1, 1, 0, 0, 0)},         // first year taken
      {"2261:12:31 23:59:59", "-14:00", utc(2262, 1, 1, 13, 59, 59)},      // last year taken
      {"0000:00:00 00:00:00", "+00:00", std::nullopt},                     // a camera's unset clock
      {"2019:13:45 25:61:61", "+00:00", std::nullopt},
      {"2019:00:10 10:00:00", "+00:00", std::nullopt},
      {"2019:04:31 10:00:00", "+00:00", std::nullopt},
      {"2023:02:29 10:00:00", "+00:00", std::nullopt},  // not a leap year
      {"1900:02:29 10:00:00", "+00:00", std::nullopt},  // divisible by 100, not by 400
      {"2019:05:00 10:00:00", "+00:00", std::nullopt},
      {"2019:05:01 24:00:00", "+00:00", std::nullopt},
      {"2019:05:01 23:60:00", "+00:00", std::nullopt},
      {"2019:05:01 23:59:60", "+00:00", std::nullopt},
      {"1899:12:31 23:59:59", "+00:00", std::nullopt},
      {"2262:01:01 00:00:00", "+00:00", std::nullopt},
      {"9999:12:31 23:59:59", "+00:00", std::nullopt},
      {"99999999999:05:01 10:00:00", "+00:00", std::nullopt},
      {"-2019:05:01 10:00:00", "+00:00", std::nullopt},
      {"2019:5:1 10:00:00", "+00:00", std::nullopt},
      {"2019:05-01 10:00:00", "+00:00", std::nullopt},
      {"2019:05:01 10:00:001", "+00:00", std::nullopt},
      {"2019:05:01 10:00", "+00:00", std::nullopt},
      {"    :  :     :  :  ", "+00:00", std::nullopt},  // the blank "unknown" date
      {"", "", std::nullopt},
      {"yesterday", "", std::nullopt},
  };
  // Each row is checked directly and again through a dictionary, so both entry points keep the
  // same rules, including an empty offset.
  for (const Case& c : cases) {
    EXPECT_EQ(parseExifDateTime(c.date, c.offset), c.expected) << c.date << ' ' << c.offset;
    // The same through the metadata dictionary the decoders fill.
    const PropertyDictionary properties = {
        {"{Exif}", PropertyDictionary{{"DateTimeOriginal", c.date}, {"OffsetTimeOriginal", c.offset}}}};
    EXPECT_EQ(captureDateFromProperties(properties), c.expected) << c.date << ' ' << c.offset;
  }
}

TEST(CaptureDate, WithoutAUsableOffsetTheDateIsLocalTime) {
  // With no offset, the fields are read as local time, so converting back with localtime_r must
  // return them in whatever zone the test runs.
  const auto local = parseExifDateTime("2021:07:04 15:16:17");
  ASSERT_TRUE(local);
  const std::time_t seconds = system_clock::to_time_t(*local);
  std::tm fields{};
  ASSERT_NE(::localtime_r(&seconds, &fields), nullptr);
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 6 are the year and month written above.
  EXPECT_EQ(fields.tm_year, 121);
  EXPECT_EQ(fields.tm_mon, 6);
  EXPECT_EQ(fields.tm_mday, 4);
  EXPECT_EQ(fields.tm_hour, 15);
  EXPECT_EQ(fields.tm_min, 16);
  EXPECT_EQ(fields.tm_sec, 17);
  // An offset out of range, or not an offset at all, is no offset.
  for (const char* offset : {"+99:99", "+14:01", "-15:00", "+05:60", "+5:30", "05:30", "   :  ", "Z"})
    EXPECT_EQ(parseExifDateTime("2021:07:04 15:16:17", offset), local) << offset;
}

TEST(CaptureDate, AnInvalidOrMissingDateFallsBackToTheFilesTime) {
  test::TempDir dir;
  const auto file = dir / "picture.jpg";
  test::writeBytes(file, test::jpegBytes(test::gradient(8, 8)));
  setModificationTime(file, 1614834367);  // 2021-03-04 05:06:07 UTC
  const Date fileTime = utc(2021, 3, 4, 5, 6, 7);
  // An unset date, impossible fields and a year above the range all fall back to the file time
  // rather than failing.
  for (const char* date : {"0000:00:00 00:00:00", "2019:13:45 25:61:61", "9999:12:31 23:59:59"}) {
    const PropertyDictionary properties = {{"{Exif}", PropertyDictionary{{"DateTimeOriginal", date}}}};
    EXPECT_EQ(captureDate(properties, file), fileTime) << date;
  }
  // No Exif at all takes the same fallback.
  EXPECT_EQ(captureDate({}, file), fileTime);
  const PropertyDictionary valid = {
      {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "2020:05:01 12:00:00"}, {"OffsetTimeOriginal", "+02:00"}}}};
  // A valid date wins over the file time: noon at +02:00 is 10:00 UTC.
  EXPECT_EQ(captureDate(valid, file), utc(2020, 5, 1, 10, 0, 0));

  // A file dated beyond what a Date holds (the year 2400) gives the present
  // moment instead of an overflow.
  setModificationTime(file, 13569465600);
  EXPECT_FALSE(fileModificationDate(file));
  const Date before = system_clock::now();
  // captureDate uses the clock here, so the result must lie between two readings of now.
  const Date fallback = captureDate({}, file);
  EXPECT_GE(fallback, before);
  EXPECT_LE(fallback, system_clock::now());
}

TEST(CaptureDate, TheCatalogueDatesAPictureWithAnInvalidDateByItsFile) {
  test::TempDir dir;
  const auto root = dir / "Pictures";
  std::filesystem::create_directories(root);
  const PropertyDictionary unset = {
      {"{Exif}", PropertyDictionary{{"DateTimeOriginal", "0000:00:00 00:00:00"}, {"OffsetTimeOriginal", "+99:99"}}}};
  // dataFromImage writes the bad date into a real JPEG, so the library meets it as it would in any
  // scanned file.
  test::writeBytes(root / "unset.jpg", dataFromImage(test::gradient(16, 12), &unset, "public.jpeg")->bytes);
  setModificationTime(root / "unset.jpg", 1614834367);  // 2021-03-04 05:06:07 UTC
  test::writeBytes(root / "future.jpg", test::jpegBytes(test::gradient(16, 12)));
  setModificationTime(root / "future.jpg", 13569465600);  // the year 2400
  for (int visit = 0; visit < 2; ++visit) {               // the first scan and a reopened catalogue
    // The catalogue lives under dir/data, outside the scanned root. On the second visit it already
    // exists, so the dates must survive being stored and read back.
    auto library = photos::PhotoLibrary::open(root, dir / "data" / "catalogue.sqlite");
    ASSERT_TRUE(library) << library.error().message;
    const auto all = (*library)->fetchAssets(
        *(*library)
             ->fetchAssetCollections(photos::CollectionType::SmartAlbum,
                                     photos::CollectionSubtype::SmartAlbumUserLibrary)
             .firstObject(),
        std::nullopt);
    ASSERT_EQ(all.count(), 2u);
    EXPECT_EQ(all.objectAtIndex(0).file, "unset.jpg");
    // Cast to whole seconds, so any fractional part in the stored date does not affect the
    // comparison.
    EXPECT_EQ(time_point_cast<seconds>(all.objectAtIndex(0).creationDate), utc(2021, 3, 4, 5, 6, 7));
    EXPECT_EQ(all.objectAtIndex(1).file, "future.jpg");
    // Only a lower bound is checked. The library is expected to store a late date here, not the
    // present moment that captureDate alone gives for this file.
    EXPECT_GT(all.objectAtIndex(1).creationDate, utc(2261, 1, 1, 0, 0, 0));
  }
}

}  // namespace
}  // namespace vortana
