// The moment a picture was taken, from its metadata or its file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/DateFormat.h"
#include "platform/image/Properties.h"

namespace vortana {

// The metadata's capture date, else the file's modification time.
Date captureDate(const PropertyDictionary& properties, const std::filesystem::path& file);

// Reads an EXIF date and time, "YYYY:MM:DD HH:MM:SS" (dashes between the
// date's fields and a 'T' before the time are taken too), with its offset
// from UTC, "+HH:MM" or "−HH:MM". Without a usable offset the date is the
// machine's local time, as a camera's clock shows it.
//
// Every field is checked: year 1900 to 2261 (a photograph cannot be older,
// and 2261 is the last whole year a Date holds), month 1 to 12, a day that
// exists in that month, hour below 24, minute and second below 60. A date
// that fails, such as a camera's unset clock "0000:00:00 00:00:00", gives
// nothing, so that the caller uses the file's time instead. An offset
// beyond ±14:00 or with minutes of 60 or more is ignored.
std::optional<Date> parseExifDateTime(std::string_view dateTime, std::string_view offset = {});

// The file's modification time when a Date can hold it.
std::optional<Date> fileModificationDate(const std::filesystem::path& file);

}  // namespace vortana
