/*
 * Works out when a picture was taken from the EXIF original time: with an offset it is read as
 * that zone's time, otherwise as local time. When there is no usable EXIF date it falls back to
 * the file's modification time, then to the present moment.
 */
#include "cli/CaptureDate.h"

#include <cstdio>
#include <ctime>

namespace vortana {

std::optional<Date> captureDateFromMetadata(const PropertyDictionary& properties) {
  const auto* original = findProperty(properties, property::kExif, "DateTimeOriginal");
  if (original == nullptr || !original->isString()) return std::nullopt;
  std::tm fields{};
  if (std::sscanf(original->string().c_str(), "%d:%d:%d %d:%d:%d", &fields.tm_year, &fields.tm_mon,
                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6) {
    return std::nullopt;
  }
  // tm counts years from 1900 and months from 0, so "2021:07:04 13:05:09" becomes tm_year 121 and
  // tm_mon 6.
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  const auto* offset = findProperty(properties, property::kExif, "OffsetTimeOriginal");
  int sign = 0, hours = 0, minutes = 0;
  if (offset != nullptr && offset->isString()) {
    char s = 0;
    if (std::sscanf(offset->string().c_str(), "%c%d:%d", &s, &hours, &minutes) == 3 && (s == '+' || s == '-'))
      sign = s == '+' ? 1 : -1;
  }
  std::time_t seconds;
  if (sign != 0) {
    // timegm reads the fields as UTC and the offset is then taken away. With "+02:00", 13:05
    // becomes 11:05 UTC; with "-05:30", sign is -1 and 19800 seconds are added.
    seconds = ::timegm(&fields) - sign * (hours * 3600 + minutes * 60);
  } else {
    // A value of -1 lets mktime decide whether daylight saving applied on that date.
    fields.tm_isdst = -1;
    seconds = std::mktime(&fields);
  }
  // Both calls return -1 on failure, so that value is taken as no date.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

Date captureDate(const PropertyDictionary& properties, const std::filesystem::path& file) {
  if (auto date = captureDateFromMetadata(properties)) return *date;
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return std::chrono::system_clock::now();
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(modified));
}

}  // namespace vortana
