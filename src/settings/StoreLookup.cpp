/*
 * Builds the lookup service's address parts and reads a lookup answer's JSON into a StoreRecord
 * taken from the last element of "results". readStoreProduct builds on readLookupAnswer and turns
 * "no record" into the not-found text. Text that is not JSON is the only error readLookupAnswer
 * gives. A JSON answer without a usable record succeeds with no record.
 */
#include "settings/StoreLookup.h"

#include <nlohmann/json.hpp>

namespace vortana {

std::string appStoreCountryFor(const std::string& code) {
  // "150" is checked first because the letter test below would otherwise turn it into "us". Letter
  // codes keep their case as given.
  if (code == "150") return "eu";
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (code.size() != 2 || !letter(code[0]) || !letter(code[1])) return "us";
  return code;
}

std::string lookupServiceBase(const std::string& host) {
  return host.find("://") != std::string::npos ? host : "https://" + host;
}

namespace {

// A whole number from a JSON value the store may send as a number or a
// string of digits.
std::optional<std::uint64_t> unsignedValue(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Negative integers are refused rather than wrapped into huge unsigned values.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // At most 19 digits keeps stoull from overflowing: the largest, 9999999999999999999, is below
    // 18446744073709551615.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
      return std::nullopt;
    return std::stoull(text);
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<StoreRecord>> readLookupAnswer(const std::string& answer) {
  // With exceptions off, a parse failure yields a discarded value instead of throwing.
  const nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
  if (json.is_discarded()) return Error{kMalformedAnswerText};
  const auto results = json.is_object() ? json.find("results") : json.end();
  // A missing, non-array or empty "results", or a last element that is not an object, gives
  // success with no record. Of two results, only the second is read.
  if (results == json.end() || !results->is_array() || results->empty() || !results->back().is_object())
    return std::optional<StoreRecord>();
  const nlohmann::json& record = results->back();
  const auto text = [&record](const char* key) {
    const auto it = record.find(key);
    // Missing or non-string fields read as empty strings.
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto number = [&record](const char* key) {
    const auto it = record.find(key);
    return it != record.end() ? unsignedValue(*it) : std::nullopt;
  };
  StoreRecord read;
  // bundleId stays absent, not empty, when the field is missing or not a string, so the caller can
  // tell "no identifier" from a different one.
  if (const auto it = record.find("bundleId"); it != record.end() && it->is_string())
    read.bundleId = it->get<std::string>();
  read.version = text("version");
  read.trackId = number("trackId");
  read.primaryGenreId = number("primaryGenreId");
  StoreProduct& product = read.product;
  product.name = text("trackName");
  product.seller = text("sellerName");
  product.artworkUrl = !text("artworkUrl512").empty() ? text("artworkUrl512") : text("artworkUrl100");
  product.description = text("description");
  product.price = text("formattedPrice");
  product.pageUrl = text("trackViewUrl");
  if (const auto it = record.find("averageUserRating"); it != record.end() && it->is_number())
    product.rating = it->get<double>();
  // Only an integer count is taken; a fractional number leaves 0.
  if (const auto it = record.find("userRatingCount"); it != record.end() && it->is_number_integer())
    product.ratingCount = it->get<long>();
  return std::optional<StoreRecord>(std::move(read));
}

Result<StoreProduct> readStoreProduct(const std::string& answer) {
  auto record = readLookupAnswer(answer);
  if (!record) return record.error();
  if (!*record) return Error{kApplicationNotFoundText};
  return std::move((*record)->product);
}

}  // namespace vortana
