/*
 * Keeps named values in a text file, one "name=value" line each. reload parses the file into an
 * in-memory map, and the getters answer from that map, converting between bool and integer where
 * they allow it. Each setter or removal changes the map and then rewrites the whole file, so the
 * file always mirrors the map after a successful write. formatValue and parseValue are the two
 * directions of the line encoding.
 */
#include "platform/foundation/UserDefaults.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/AtomicFile.h"

namespace vortana {

namespace {

// A value with none of these prefixes is read as a boolean.
constexpr std::string_view kInteger = "int:";
constexpr std::string_view kString = "string:";
constexpr std::string_view kDate = "date:";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Escaping line breaks keeps a string on its one line. The backslash itself is doubled so that
// unescape can tell a literal backslash from an escape: "a\nb" with a real newline is stored as
// the four characters a, \, n, b.
std::string escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// A backslash before any other character yields that character, so "\x" reads "x". A trailing lone
// backslash is kept as it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// One stored line's value; a typed value that does not parse is dropped.
std::optional<UserDefaults::Value> parseValue(std::string_view text) {
  if (startsWith(text, kInteger)) {
    text.remove_prefix(kInteger.size());
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars must consume the whole rest of the line, so "int:5x" or a bare "int:" drops the
    // key.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
  }
  if (startsWith(text, kString)) return unescape(text.substr(kString.size()));
  if (startsWith(text, kDate)) {
    text.remove_prefix(kDate.size());
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return DefaultsDate{seconds};
  }
  // Only exactly "YES" reads true. "yes", "1" or any other untyped text reads NO.
  return text == "YES";
}

std::string formatValue(const UserDefaults::Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "YES" : "NO";
  if (const auto* n = std::get_if<std::int64_t>(&value)) return std::string(kInteger) + std::to_string(*n);
  if (const auto* s = std::get_if<std::string>(&value)) return std::string(kString) + escape(*s);
  char digits[64];
  // With no format given, to_chars writes the shortest text that reads back as the same double, so
  // a date round-trips exactly through parseValue.
  const auto result = std::to_chars(digits, digits + sizeof digits, std::get<DefaultsDate>(value).secondsSince1970);
  return std::string(kDate) + std::string(digits, result.ptr);
}

}  // namespace

std::filesystem::path UserDefaults::standardPath() {
  // Only an absolute path is used; an empty or relative value falls back to HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    return std::filesystem::path(config) / "vortana" / "defaults";
  const char* home = std::getenv("HOME");
  // With no HOME set, the path is relative to the current directory.
  return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "vortana" / "defaults";
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { reload(); }

void UserDefaults::reload() {
  values_.clear();
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    // The line is split at the first '=', so a value may contain '=' but a key read back cannot.
    if (equals == std::string::npos || equals == 0) continue;  // not ours: skip, keep the rest
    if (auto value = parseValue(std::string_view(line).substr(equals + 1)))
      values_[line.substr(0, equals)] = std::move(*value);
  }
}

bool UserDefaults::boolForKey(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return false;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  if (const auto* n = std::get_if<std::int64_t>(&it->second)) return *n != 0;
  return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return 0;
  if (const auto* n = std::get_if<std::int64_t>(&it->second)) return *n;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
  return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<DefaultsDate> UserDefaults::dateForKey(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const auto* d = std::get_if<DefaultsDate>(&it->second)) return *d;
  return std::nullopt;
}

Status UserDefaults::set(const std::string& key, Value value) {
  // The map is changed before writing. If the write fails, the new value stays in memory and only
  // the returned status tells.
  values_[key] = std::move(value);
  return write();
}

Status UserDefaults::removeObjectForKey(const std::string& key) {
  values_.erase(key);
  return write();
}

Status UserDefaults::write() const {
  std::ostringstream text;
  // std::map iterates in key order, so the file's lines come out sorted by key whatever order they
  // were set in.
  for (const auto& [name, value] : values_) text << name << '=' << formatValue(value) << '\n';
  const std::string bytes = text.str();
  std::error_code ec;
  // An error here is not returned; only the atomic write's status is.
  std::filesystem::create_directories(file_.parent_path(), ec);
  return writeFileAtomically(file_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace vortana
