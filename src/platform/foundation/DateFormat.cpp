/*
 * Both functions wrap ICU. One asks a pattern generator for the locale's best pattern for a
 * skeleton; the other builds a formatter from a pattern and locale and prints a time point.
 */
#include "platform/foundation/DateFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace vortana {

std::string datePatternFromTemplate(const std::string& skeleton, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.c_str()), status));
  // A failed generator or lookup yields an empty string rather than an error.
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
  if (U_FAILURE(status)) return {};
  std::string out;
  pattern.toUTF8String(out);
  return out;
}

std::string formatDate(Date date, const std::string& pattern, const std::string& locale, const std::string& timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale.c_str()), status);
  if (U_FAILURE(status)) return {};
  if (!timeZone.empty()) {
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
  }
  // ICU takes dates as milliseconds since the Unix epoch, so the cast drops any sub-millisecond
  // part.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  formatter.format(static_cast<UDate>(millis), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace vortana
