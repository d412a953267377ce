// The store's lookup service: where it is asked and what its answers say
// of a product. Shared by the rating prompt and the store sheets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace vortana {

// What the lookup's failures say.
inline constexpr const char* kMalformedAnswerText =
    "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
inline constexpr const char* kApplicationNotFoundText = "The application could not be found on the App Store.";

// "150" (Europe) becomes "eu"; a code that is not two ASCII letters, or
// none, becomes "us".
std::string appStoreCountryFor(const std::string& localeCountryCode);

// The service's address for a host ("itunes.apple.com" → HTTPS); a value
// with its own scheme ("http://127.0.0.1:8080") is used as it is.
std::string lookupServiceBase(const std::string& host);

// A product as a store sheet shows it.
struct StoreProduct {
  std::string name;        // "trackName"
  std::string seller;      // "sellerName"
  std::string artworkUrl;  // "artworkUrl512", else "artworkUrl100"
  std::string description;
  std::string price;             // "formattedPrice"
  std::string pageUrl;           // "trackViewUrl"
  std::optional<double> rating;  // "averageUserRating"
  long ratingCount = 0;          // "userRatingCount"
};

// The record of a lookup answer: the last element of "results".
struct StoreRecord {
  std::optional<std::string> bundleId;  // absent when the record has none
  std::string version;
  std::optional<std::uint64_t> trackId;
  std::optional<std::uint64_t> primaryGenreId;
  StoreProduct product;
};

// The answer's record, or none when it has none; the malformed-answer
// text when it is not JSON.
Result<std::optional<StoreRecord>> readLookupAnswer(const std::string& answer);

// The product in a lookup answer; the reason when the answer is not JSON
// or names no product.
Result<StoreProduct> readStoreProduct(const std::string& answer);

}  // namespace vortana
