#include "platform/image/CaptureDate.h"

#include <ctime>

#include "platform/image/Metadata.h"

namespace vortana {
namespace {

using Seconds = std::chrono::sys_seconds;

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2261;
// The last year must end, offset included, before a Date (nanoseconds
// since 1970 in 64 bits, to April 2262) runs out.
static_assert(std::chrono::sys_days(std::chrono::year(kLastYear + 1) / 1 / 2).time_since_epoch() <
              std::chrono::duration_cast<std::chrono::days>(Date::duration::max()));

// Reads exactly `digits` decimal digits at `pos`, moving past them.
bool readDigits(std::string_view text, std::size_t& pos, int digits, int& value) {
  if (text.size() - pos < static_cast<std::size_t>(digits)) return false;
  value = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool readSeparator(std::string_view text, std::size_t& pos, std::string_view allowed) {
  if (pos >= text.size() || allowed.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

// The offset east of UTC in seconds, when the text is a valid one.
std::optional<int> parseOffset(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos++] == '+' ? 1 : -1;
  int hours = 0, minutes = 0;
  if (!readDigits(text, pos, 2, hours) || !readSeparator(text, pos, ":") || !readDigits(text, pos, 2, minutes))
    return std::nullopt;
  if (minutes >= 60 || hours * 60 + minutes > 14 * 60) return std::nullopt;
  return sign * (hours * 3600 + minutes * 60);
}

// The local wall-clock time as a moment, through the machine's time zone.
std::optional<Seconds> fromLocalTime(const std::chrono::year_month_day& day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(day.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  fields.tm_wday = -1;  // set by a successful conversion: −1 may be a real result
  const std::time_t seconds = std::mktime(&fields);
  if (seconds == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return std::nullopt;
  return Seconds(std::chrono::seconds(seconds));
}

}  // namespace

std::optional<Date> parseExifDateTime(std::string_view text, std::string_view offsetText) {
  std::size_t pos = 0;
  int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
  // The date's two separators must match: "2019:05:01" or "2019-05-01".
  if (!readDigits(text, pos, 4, year) || pos >= text.size()) return std::nullopt;
  const std::string_view separator = text.substr(pos, 1);
  if (separator != ":" && separator != "-") return std::nullopt;
  if (!readSeparator(text, pos, separator) || !readDigits(text, pos, 2, month) ||
      !readSeparator(text, pos, separator) || !readDigits(text, pos, 2, dayOfMonth) ||
      !readSeparator(text, pos, " T") || !readDigits(text, pos, 2, hour) || !readSeparator(text, pos, ":") ||
      !readDigits(text, pos, 2, minute) || !readSeparator(text, pos, ":") || !readDigits(text, pos, 2, second))
    return std::nullopt;
  // What follows (sub-seconds, padding) does not change the second, but a
  // further digit means the field was longer than two.
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;

  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(dayOfMonth))};
  if (!day.ok() || hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;

  std::optional<Seconds> moment;
  if (const auto offset = parseOffset(offsetText)) {
    moment = std::chrono::sys_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
             std::chrono::seconds(second) - std::chrono::seconds(*offset);
  } else {
    moment = fromLocalTime(day, hour, minute, second);
  }
  if (!moment) return std::nullopt;
  return std::chrono::time_point_cast<Date::duration>(*moment);
}

std::optional<Date> fileModificationDate(const std::filesystem::path& file) {
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  // Through whole seconds: the file clock's own range reaches past a
  // Date's, and a conversion at full precision would overflow there.
  const auto whole = std::chrono::floor<std::chrono::seconds>(modified);
  const auto seconds = std::chrono::file_clock::to_sys(whole);
  constexpr auto limit = std::chrono::duration_cast<std::chrono::seconds>(Date::duration::max()) -
                         std::chrono::seconds(1);
  if (seconds.time_since_epoch() > limit || seconds.time_since_epoch() < -limit) return std::nullopt;
  return std::chrono::time_point_cast<Date::duration>(seconds) +
         std::chrono::duration_cast<Date::duration>(modified - whole);
}

Date captureDate(const PropertyDictionary& properties, const std::filesystem::path& file) {
  if (auto date = captureDateFromProperties(properties)) return *date;
  if (auto date = fileModificationDate(file)) return *date;
  return std::chrono::system_clock::now();
}

}  // namespace vortana
