/*
 * Parses a 3-D colour table in .cube text into a ColorCube. The text is split into lines at '\n',
 * each line is stripped of '#' comments and surrounding blanks, and the first word decides what
 * the line is. Keyword lines set the size and domain; every other line fills the next entry in
 * order, red fastest. Entries are held as four floats, the fourth left at 1. A table whose domain
 * is not 0..1 on every axis is then resampled onto a 0..1 lattice by trilinear look-ups, and every
 * error names a line.
 */
#include "cli/CubeFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/AtomicFile.h"

namespace vortana {
namespace {

std::string_view trim(std::string_view s) {
  // Only these four characters count as blanks, so a CRLF line loses its '\r' here.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on spaces and tabs only. A run of them yields no empty words.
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

bool parseNumber(std::string_view word, double& out) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  // The whole word must parse, so "1.5x" is refused. The isfinite test refuses "inf" and "nan",
  // which from_chars accepts.
  return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

bool parseTriple(const std::vector<std::string_view>& w, std::size_t first,
                 std::array<double, 3>& out) {
  // Exactly three numbers must follow `first`; a fourth word fails the line.
  if (w.size() != first + 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (!parseNumber(w[first + i], out[i])) return false;
  return true;
}

Error lineError(std::size_t line, const std::string& what) {
  return Error{"line " + std::to_string(line) + ": " + what};
}

// Trilinear look-up in a raw table at cube coordinates (0..n−1 per axis).
std::array<double, 3> sample(const std::vector<float>& cube, int n, std::array<double, 3> c) {
  int lo[3], hi[3];
  double w[3];
  for (int a = 0; a < 3; ++a) {
    // Coordinates outside the table clamp to its edge. With n = 33, 40.2 clamps to 32, so lo and
    // hi are both 32 and the weight is 0. A value of 3.25 gives lo 3, hi 4 and weight 0.25 towards
    // hi.
    const double v = std::clamp(c[a], 0.0, static_cast<double>(n - 1));
    lo[a] = static_cast<int>(std::floor(v));
    hi[a] = std::min(lo[a] + 1, n - 1);
    w[a] = v - lo[a];
  }
  std::array<double, 3> out{};
  for (int corner = 0; corner < 8; ++corner) {
    const int r = corner & 1 ? hi[0] : lo[0];
    const int g = corner & 2 ? hi[1] : lo[1];
    const int b = corner & 4 ? hi[2] : lo[2];
    const double weight = (corner & 1 ? w[0] : 1 - w[0]) * (corner & 2 ? w[1] : 1 - w[1]) *
                          (corner & 4 ? w[2] : 1 - w[2]);
    // Entry (r, g, b) starts at ((b·n + g)·n + r)·4, with red fastest. Only the first three of its
    // four floats are read.
    const std::size_t e = (static_cast<std::size_t>(b) * n * n + static_cast<std::size_t>(g) * n + r) * 4;
    for (int k = 0; k < 3; ++k) out[k] += weight * cube[e + k];
  }
  return out;
}

}  // namespace

Result<ColorCube> parseCubeFile(std::string_view text) {
  int n = 0;
  std::array<double, 3> domainMin{0, 0, 0}, domainMax{1, 1, 1};
  std::vector<float> cube;
  std::size_t entries = 0;
  std::size_t lineNumber = 0;
  std::size_t lastDataLine = 0;

  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line with no '\n' is still handled. Line numbers count from 1.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    ++lineNumber;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto w = words(line);
    // After trimming the line has at least one word, so w[0] exists.
    const std::string_view keyword = w[0];

    if (keyword == "TITLE") continue;
    if (keyword == "LUT_1D_SIZE") return lineError(lineNumber, "1-D tables are not supported");
    if (keyword == "LUT_3D_SIZE") {
      double size = 0;
      if (n != 0) return lineError(lineNumber, "LUT_3D_SIZE given twice");
      // "17.0" is taken as 17, but "17.5" and "1" are refused.
      if (w.size() != 2 || !parseNumber(w[1], size) || size != std::floor(size) || size < 2 ||
          size > 256) {
        return lineError(lineNumber, "LUT_3D_SIZE must be a whole number from 2 to 256");
      }
      n = static_cast<int>(size);
      // Each entry is filled with 1.0 here. The three colour floats are overwritten by data lines,
      // while the fourth stays at 1.
      cube.assign(ColorCube::expectedSize(n), 1.0f);
      continue;
    }
    if (keyword == "DOMAIN_MIN" || keyword == "DOMAIN_MAX") {
      auto& target = keyword == "DOMAIN_MIN" ? domainMin : domainMax;
      if (!parseTriple(w, 1, target)) return lineError(lineNumber, "expected three numbers");
      continue;
    }
    // A line that begins with a letter and is not one of the keywords above is refused. Data lines
    // begin with a digit, sign or point.
    if (std::isalpha(static_cast<unsigned char>(keyword[0])) != 0)
      return lineError(lineNumber, "unknown keyword \"" + std::string(keyword) + "\"");

    std::array<double, 3> rgb{};
    if (n == 0) return lineError(lineNumber, "data before LUT_3D_SIZE");
    if (!parseTriple(w, 0, rgb)) return lineError(lineNumber, "expected three numbers");
    if (entries == cube.size() / 4)
      return lineError(lineNumber, "more than " + std::to_string(cube.size() / 4) + " entries");
    for (int k = 0; k < 3; ++k) cube[entries * 4 + k] = static_cast<float>(rgb[k]);
    ++entries;
    lastDataLine = lineNumber;
  }
  if (n == 0) return lineError(lineNumber, "no LUT_3D_SIZE");
  if (entries != cube.size() / 4) {
    // When entries are missing, the error points at the last data line, or at the final line of
    // the text when there were none.
    return lineError(lastDataLine == 0 ? lineNumber : lastDataLine,
                     "expected " + std::to_string(cube.size() / 4) + " entries, found " +
                         std::to_string(entries));
  }
  for (int k = 0; k < 3; ++k)
    if (!(domainMax[k] > domainMin[k])) return Error{"DOMAIN_MAX must exceed DOMAIN_MIN"};

  // Our cube's lattice spans 0..1. A table over another domain is resampled
  // onto that lattice; inputs outside its domain clamp to its edge.
  const bool unitDomain = domainMin == std::array<double, 3>{0, 0, 0} &&
                          domainMax == std::array<double, 3>{1, 1, 1};
  if (!unitDomain) {
    std::vector<float> resampled(cube.size(), 1.0f);
    for (int b = 0; b < n; ++b)
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r) {
          const int idx[3] = {r, g, b};
          std::array<double, 3> c{};
          for (int k = 0; k < 3; ++k) {
            const double v = static_cast<double>(idx[k]) / (n - 1);
            // This maps a 0..1 lattice point into the source table's coordinates. For n = 3 over a
            // domain of 0..2, lattice point 2 (v = 1) gives c = 1, the source's middle entry, and
            // v = 0.5 gives c = 0.5, halfway between entries 0 and 1.
            c[k] = (v - domainMin[k]) / (domainMax[k] - domainMin[k]) * (n - 1);
          }
          const auto value = sample(cube, n, c);
          const std::size_t e = (static_cast<std::size_t>(b) * n * n + static_cast<std::size_t>(g) * n + r) * 4;
          for (int k = 0; k < 3; ++k) resampled[e + k] = static_cast<float>(value[k]);
        }
    cube = std::move(resampled);
  }
  return ColorCube(std::move(cube), n);
}

Result<ColorCube> readCubeFile(const std::filesystem::path& path) {
  auto bytes = readFile(path);
  if (!bytes) return bytes.error();
  auto cube = parseCubeFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!cube) return Error{path.string() + ": " + cube.error().message};
  return cube;
}

}  // namespace vortana
