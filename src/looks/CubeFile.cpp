/*
 * Turns .cube text into a ColorCube, one line at a time: comments and outer whitespace are cut,
 * the line is split into words, keyword lines set the size or the domain, and data lines are
 * appended as RGBA floats with alpha 1. At the end the entry count and domain are checked, and a
 * table whose domain is not the unit cube is resampled onto the 0…1 lattice through
 * sampleCubeData, which TableFile also uses. readCubeFile adds file reading and puts the path in
 * front of parse errors, and every line-level fault carries its line number through lineError.
 */
#include "looks/CubeFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/AtomicFile.h"

namespace vortana {
namespace {

// Only space, tab, CR and LF count as whitespace here, not every character std::isspace accepts.
std::string_view trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of spaces or tabs count as one separator and no empty word is produced, so "1  2\t3" gives
// three words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

enum class Number { Valid, NotANumber, OutOfRange };

// A decimal number (a leading '+' allowed) that a float can hold.
Number parseNumber(std::string_view word, double& out) {
  // std::from_chars takes no leading '+', so one is stripped first; "+-1" keeps its '+' and fails,
  // and a lone "+" is left as it is and fails.
  if (word.size() > 1 && word[0] == '+' && word[1] != '-') word.remove_prefix(1);
  // The whole word must be consumed, so "0.5x" is NotANumber. A value too large even for a double
  // ("1e400") comes back as OutOfRange.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  if (end != word.data() + word.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return Number::NotANumber;
  if (ec == std::errc::result_out_of_range) return Number::OutOfRange;
  if (!std::isfinite(out)) return Number::NotANumber;  // "inf", "nan"
  // "1e39" fits a double but not a float, so it is also OutOfRange.
  if (std::abs(out) > static_cast<double>(std::numeric_limits<float>::max())) return Number::OutOfRange;
  return Number::Valid;
}

// Exactly `count` numbers from word `first` on, into `out`; the fault when
// not.
std::optional<std::string> parseNumbers(const std::vector<std::string_view>& w, std::size_t first, std::size_t count,
                                        double* out) {
  // Too many or too few words get the same message as a word that is not a number. Only an
  // out-of-range value is named in its message.
  const std::string expectation = count == 3 ? "expected three numbers" : "expected two numbers";
  if (w.size() != first + count) return expectation;
  for (std::size_t i = 0; i < count; ++i) {
    switch (parseNumber(w[first + i], out[i])) {
      case Number::Valid:
        break;
      case Number::NotANumber:
        return expectation;
      case Number::OutOfRange: {
        std::string fault(1, '"');
        fault.append(w[first + i]).append("\" is beyond the range of a float");
        return fault;
      }
    }
  }
  return std::nullopt;
}

Error lineError(std::size_t line, const std::string& what) {
  return Error{"line " + std::to_string(line) + ": " + what};
}

}  // namespace

// Example with n = 33 and c = 31.25: lo = 31, hi = 32, w = 0.25. At c = 32, hi is capped to 32,
// equal to lo, and the weight on the upper corner is 0.
std::array<double, 3> sampleCubeData(const std::vector<float>& cube, int n, std::array<double, 3> c) {
  int lo[3], hi[3];
  double w[3];
  for (int a = 0; a < 3; ++a) {
    const double v = std::clamp(c[a], 0.0, static_cast<double>(n - 1));
    lo[a] = static_cast<int>(std::floor(v));
    hi[a] = std::min(lo[a] + 1, n - 1);
    w[a] = v - lo[a];
  }
  std::array<double, 3> out{};
  // Bit 0 of the corner picks red's high side, bit 1 green's and bit 2 blue's. The eight weights
  // are products of per-axis weights, so they sum to 1.
  for (int corner = 0; corner < 8; ++corner) {
    const int r = corner & 1 ? hi[0] : lo[0];
    const int g = corner & 2 ? hi[1] : lo[1];
    const int b = corner & 4 ? hi[2] : lo[2];
    const double weight = (corner & 1 ? w[0] : 1 - w[0]) * (corner & 2 ? w[1] : 1 - w[1]) *
                          (corner & 4 ? w[2] : 1 - w[2]);
    // Red varies fastest, then green, then blue, with four floats per entry; the fourth (alpha) is
    // never read. The data must hold at least n³ entries.
    const std::size_t e = (static_cast<std::size_t>(b) * n * n + static_cast<std::size_t>(g) * n + r) * 4;
    for (int k = 0; k < 3; ++k) out[k] += weight * cube[e + k];
  }
  return out;
}

Result<ColorCube> parseCubeFile(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  int n = 0;
  std::array<double, 3> domainMin{0, 0, 0}, domainMax{1, 1, 1};
  std::vector<float> cube;
  std::size_t expected = 0;  // entries, once the size is known
  std::size_t entries = 0;
  std::size_t lineNumber = 0;
  std::size_t lastDataLine = 0;
  std::size_t domainLine = 0;  // the last line that set the domain
  // A comment-only line also sets this, so a file of nothing but comments is refused for lacking
  // LUT_3D_SIZE rather than for being empty.
  bool anyContent = false;

  while (!text.empty()) {
    // A line ends at LF, CRLF or a lone CR.
    const std::size_t eol = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, eol);
    if (eol == std::string_view::npos) {
      text = {};
    } else {
      // CRLF is consumed as one line end, so "a\r\nb" counts as two lines, not three.
      const std::size_t next = text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? eol + 2 : eol + 1;
      text.remove_prefix(next);
    }
    ++lineNumber;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      anyContent = true;
      line = line.substr(0, hash);
    }
    line = trim(line);
    if (line.empty()) continue;
    anyContent = true;
    const auto w = words(line);
    const std::string_view keyword = w[0];

    // Anything after TITLE is ignored, including its quotes.
    if (keyword == "TITLE") continue;
    if (keyword == "LUT_1D_SIZE" || keyword == "LUT_1D_INPUT_RANGE")
      return lineError(lineNumber, "1-D tables and 1-D shapers (LUT_1D_SIZE) are not supported, only a 3-D table");
    if (keyword == "LUT_3D_SIZE") {
      double size = 0;
      if (n != 0) return lineError(lineNumber, "LUT_3D_SIZE given twice");
      // The size is read as a number, so "33.0" is accepted and "33.5" is refused.
      if (w.size() != 2 || parseNumber(w[1], size) != Number::Valid || size != std::floor(size) || size < 2 ||
          size > 256) {
        return lineError(lineNumber, "LUT_3D_SIZE must be a whole number from 2 to 256");
      }
      n = static_cast<int>(size);
      // expected is counted in entries; each entry takes four floats in the cube.
      expected = ColorCube::expectedSize(n) / 4;
      // Grown as the entries come, so that a short file claiming a large
      // table costs no more than its own length.
      cube.reserve(4 * std::min<std::size_t>(expected, 4096));
      continue;
    }
    // Domain lines may repeat and the last one wins; domainLine keeps that line for the check
    // after the loop.
    if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
      auto& target = keyword == "DOMAIN_MIN" ? domainMin : domainMax;
      if (auto fault = parseNumbers(w, 1, 3, target.data())) return lineError(lineNumber, *fault);
      domainLine = lineNumber;
      continue;
    }
    // This sets the same range for all three channels and overwrites any earlier DOMAIN line, and
    // a later one overwrites it in turn.
    if (keyword == "LUT_3D_INPUT_RANGE") {
      double range[2];
      if (auto fault = parseNumbers(w, 1, 2, range)) return lineError(lineNumber, *fault);
      domainMin.fill(range[0]);
      domainMax.fill(range[1]);
      domainLine = lineNumber;
      continue;
    }
    // A first word that starts with a digit, sign or '.' goes on to be parsed as data.
    if (std::isalpha(static_cast<unsigned char>(keyword[0])) != 0)
      return lineError(lineNumber, "unknown keyword \"" + std::string(keyword) + "\"");

    double rgb[3];
    if (n == 0) return lineError(lineNumber, "data before LUT_3D_SIZE");
    if (auto fault = parseNumbers(w, 0, 3, rgb)) return lineError(lineNumber, *fault);
    // The count is checked after the line has parsed, so a malformed surplus line reports its own
    // parse fault instead.
    if (entries == expected) return lineError(lineNumber, "more than " + std::to_string(expected) + " entries");
    cube.insert(cube.end(), {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1.0f});
    ++entries;
    lastDataLine = lineNumber;
  }
  if (!anyContent) return Error{"the file is empty"};
  if (n == 0) return Error{"no LUT_3D_SIZE line: not a 3-D table"};
  // The fault points at the last data line, or at the file's last line when there was no data at
  // all.
  if (entries != expected) {
    return lineError(lastDataLine == 0 ? lineNumber : lastDataLine,
                     "expected " + std::to_string(expected) + " entries, found " + std::to_string(entries));
  }
  // Equal or reversed bounds are refused. With no domain line the defaults 0 and 1 pass, so
  // domainLine 0 is never reported.
  for (int k = 0; k < 3; ++k)
    if (!(domainMax[k] > domainMin[k])) return lineError(domainLine, "the domain's maximum must exceed its minimum");

  // Our cube's lattice spans 0..1. A table over another domain is resampled
  // onto that lattice; inputs outside its domain clamp to its edge.
  const bool unitDomain = domainMin == std::array<double, 3>{0, 0, 0} && domainMax == std::array<double, 3>{1, 1, 1};
  // Each lattice point v = idx/(n−1) is placed in the source table's coordinates. Example: n = 3
  // and a red domain of 0…2; red index 1 gives v = 0.5, then (0.5 − 0)/2 × 2 = 0.5, halfway
  // between source points 0 and 1.
  if (!unitDomain) {
    // Filled with 1 so that the alpha of every entry stays 1; the loop writes only the three
    // colour channels.
    std::vector<float> resampled(cube.size(), 1.0f);
    for (int b = 0; b < n; ++b)
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r) {
          const int idx[3] = {r, g, b};
          std::array<double, 3> c{};
          for (int k = 0; k < 3; ++k) {
            const double v = static_cast<double>(idx[k]) / (n - 1);
            c[k] = (v - domainMin[k]) / (domainMax[k] - domainMin[k]) * (n - 1);
          }
          const auto value = sampleCubeData(cube, n, c);
          const std::size_t e = (static_cast<std::size_t>(b) * n * n + static_cast<std::size_t>(g) * n + r) * 4;
          // A blend of floats, but rounding may carry it a hair past the largest.
          constexpr double kLargest = std::numeric_limits<float>::max();
          for (int k = 0; k < 3; ++k) resampled[e + k] = static_cast<float>(std::clamp(value[k], -kLargest, kLargest));
        }
    cube = std::move(resampled);
  }
  return ColorCube(std::move(cube), n);
}

// An error from reading the file is passed on unchanged, and only parse errors get the path in
// front.
Result<ColorCube> readCubeFile(const std::filesystem::path& path) {
  auto bytes = readFile(path);
  if (!bytes) return bytes.error();
  auto cube = parseCubeFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!cube) return Error{path.string() + ": " + cube.error().message};
  return cube;
}

}  // namespace vortana
