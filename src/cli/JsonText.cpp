/*
 * Checks text strictly as UTF-8 and stores text fields in JSON records so that any bytes survive.
 * Valid UTF-8 is stored as it is; other text is re-encoded byte by byte and marked with a "_bytes"
 * flag. Records are printed one per line.
 */
#include "cli/JsonText.h"

namespace vortana {

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // Leads C0 and C1 could only start overlong two-byte forms, so the range begins at C2.
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07u;
    } else {
      return false;  // a continuation byte first, an overlong lead (C0, C1) or beyond F4
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

void putText(nlohmann::ordered_json& record, const std::string& key, const std::string& text) {
  if (isValidUtf8(text)) {
    record[key] = text;
    return;
  }
  std::string characters;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      characters += c;
    } else {
      // A byte of 0x80 or above becomes the two-byte UTF-8 form of the code point with the same
      // number: 0xE9 gives C3 A9, U+00E9.
      characters += static_cast<char>(0xC0 | (byte >> 6));
      characters += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  record[key] = characters;
  record[key + "_bytes"] = true;
}

nlohmann::ordered_json pictureRecord(std::size_t index, const std::filesystem::path& input) {
  nlohmann::ordered_json record;
  record["index"] = index;
  putText(record, "input", input.string());
  return record;
}

std::string jsonLine(const nlohmann::ordered_json& record) { return record.dump() + "\n"; }

}  // namespace vortana
