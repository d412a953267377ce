// Locale-aware date formatting. A template is a skeleton: only its field
// letters count, and the locale derives the real pattern from it, as the
// phone platform's date formatter does (ICU underneath on both).
#pragma once

#include <chrono>
#include <string>

namespace vortana {

using Date = std::chrono::system_clock::time_point;

// The pattern the locale derives for a skeleton ("EEE, MMM d, ''yy" gives
// "EEE, MMM d, yy" for en_US). Empty when ICU cannot derive one.
std::string datePatternFromTemplate(const std::string& skeleton, const std::string& locale);

// Formats a date with a pattern in the given locale and time zone; an empty
// time zone means the machine's default zone.
std::string formatDate(Date date, const std::string& pattern, const std::string& locale,
                       const std::string& timeZone = {});

}  // namespace vortana
