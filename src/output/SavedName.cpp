#include "output/SavedName.h"

#include <cstdio>

namespace vortana {
namespace {

// The longest name part, in bytes: the library's temporary of an add adds
// about 40 bytes and a counter to it, within a file name's 255.
constexpr std::size_t kMaxNameBytes = 200;

// Separators and control characters become "_"; what a name cannot start
// or end with (dots that hide it, spaces) is trimmed.
std::string cleaned(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f ? '_' : c);
  }
  const std::size_t first = out.find_first_not_of(". ");
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of(". ");
  return out.substr(first, last - first + 1);
}

// At most `bytes` bytes of UTF-8 text, never cutting a character.
std::string truncated(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string savedPictureName(std::string_view original, std::string_view caption) {
  std::string look = truncated(cleaned(caption), kMaxNameBytes / 4);
  std::string name = cleaned(original);
  if (name.empty()) name = "Vortana";
  const std::size_t room = kMaxNameBytes - (look.empty() ? 0 : look.size() + 1);
  name = cleaned(truncated(std::move(name), room));
  if (name.empty()) name = "Vortana";
  return look.empty() ? name : name + " " + look;
}

std::string cameraShotName(const std::tm& t) {
  char text[64];
  std::snprintf(text, sizeof text, "Photo %04d-%02d-%02d %02d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace vortana
