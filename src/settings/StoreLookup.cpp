#include "settings/StoreLookup.h"

#include <nlohmann/json.hpp>

namespace vortana {

std::string appStoreCountryFor(const std::string& code) {
  if (code == "150") return "eu";
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (code.size() != 2 || !letter(code[0]) || !letter(code[1])) return "us";
  return code;
}

std::string lookupServiceBase(const std::string& host) {
  return host.find("://") != std::string::npos ? host : "https://" + host;
}

Result<StoreProduct> readStoreProduct(const std::string& answer) {
  const nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return Error{kMalformedAnswerText};
  const auto results = json.find("results");
  if (results == json.end() || !results->is_array() || results->empty() || !results->back().is_object())
    return Error{kApplicationNotFoundText};
  const nlohmann::json& record = results->back();
  const auto text = [&record](const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  StoreProduct product;
  product.name = text("trackName");
  product.seller = text("sellerName");
  product.artworkUrl = !text("artworkUrl512").empty() ? text("artworkUrl512") : text("artworkUrl100");
  product.description = text("description");
  product.price = text("formattedPrice");
  product.pageUrl = text("trackViewUrl");
  if (const auto it = record.find("averageUserRating"); it != record.end() && it->is_number())
    product.rating = it->get<double>();
  if (const auto it = record.find("userRatingCount"); it != record.end() && it->is_number_integer())
    product.ratingCount = it->get<long>();
  return product;
}

}  // namespace vortana
