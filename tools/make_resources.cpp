// Makes the application's look resources, deterministically: the same bytes
// on every run and every machine.
//
//   make_resources OUT_DIR
//
// - envor1.vor … envor5.vor: the five colour tables as 512 × 512 LUT images
//   (64 tiles of 64 × 64, tile = blue, column = red, row = green), PNG,
//   sealed in the container format under the application's password with
//   salts and IV derived from the file name;
// - filmDust0.jpg … filmDust4.jpg: dust, specks, hairs and scratches on
//   black (the looks add them in screen mode), subtle to heavy;
// - vi.png: the multiply texture, warm light fall-off with a slight burn
//   at the edges.
#include <openssl/sha.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "crypto/Encryptor.h"
#include "engine/ColorTable.h"
#include "engine/EditSetup.h"
#include "engine/LookRecipes.h"
#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Encode.h"

namespace {

using vortana::Image;

// A resource picture as PNG, in the encoding the committed resources were
// made with (libpng's simplified writer at its default level, straight
// colour, no alpha channel for an opaque picture): the files must stay this
// tool's output byte for byte whatever the application's own PNG writer
// does.
std::vector<std::uint8_t> resourcePng(const Image& image) {
  bool opaque = true;
  std::vector<std::uint8_t> straight;
  straight.reserve(image.byteCount());
  for (std::size_t i = 0; i < image.byteCount(); i += 4) {
    const std::uint8_t* p = image.data() + i;
    const unsigned a = p[3];
    opaque = opaque && a == 255;
    for (int c = 0; c < 3; ++c) straight.push_back(a == 255 ? p[c] : vortana::straightLevel(p[c], a));
    straight.push_back(static_cast<std::uint8_t>(a));
  }
  if (opaque) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < straight.size(); i += 4, j += 3) std::copy_n(&straight[i], 3, &straight[j]);
    straight.resize(j);
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> out;
  if (png_image_write_get_memory_size(png, size, 0, straight.data(), 0, nullptr) == 0) return out;
  out.resize(size);
  if (png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), 0, nullptr) == 0) return {};
  out.resize(size);
  return out;
}
using Rgb = std::array<double, 3>;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double luma(const Rgb& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }
double mix(double a, double b, double t) { return a + (b - a) * t; }
// A contrast S-curve through (0.5, 0.5); k > 1 steepens it, k < 1 flattens.
double sCurve(double x, double k) {
  const double a = 1.0 / (1.0 + std::exp(-k * (x - 0.5) * 4));
  const double lo = 1.0 / (1.0 + std::exp(k * 2)), hi = 1.0 / (1.0 + std::exp(-k * 2));
  return (a - lo) / (hi - lo);
}
Rgb saturate(const Rgb& c, double s) {
  const double y = luma(c);
  return {y + s * (c[0] - y), y + s * (c[1] - y), y + s * (c[2] - y)};
}

// Look 0: a warm colour negative print. Soft contrast, lifted blacks,
// warm skin-friendly mids, greens leaning to olive; the look's own tone
// stage adds contrast and light afterwards.
Rgb warmNegative(Rgb c) {
  c = saturate(c, 0.88);
  c[1] = mix(c[1], 0.5 * (c[0] + c[1]), 0.12);  // olive greens
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = sCurve(c[i], 0.85);
  out[0] = 0.045 + 0.93 * std::pow(out[0], 0.93);
  out[1] = 0.035 + 0.92 * out[1];
  out[2] = 0.05 + 0.82 * std::pow(out[2], 1.08);
  return out;
}

// Look 1: a cool, faded slide. Blue-cyan shadows, milky blacks, muted
// colour, highlights that roll off with a hint of magenta.
Rgb coolFadedSlide(Rgb c) {
  c = saturate(c, 0.72);
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = sCurve(c[i], 1.05);
  const double y = luma(out);
  const double shadow = 1.0 - std::clamp(y * 2.2, 0.0, 1.0);
  out[0] = 0.10 + 0.84 * out[0] - 0.03 * shadow;
  out[1] = 0.11 + 0.83 * out[1] + 0.01 * shadow;
  out[2] = 0.15 + 0.80 * out[2] + 0.05 * shadow;
  const double high = std::clamp((y - 0.7) / 0.3, 0.0, 1.0);
  out[0] += 0.02 * high;
  out[2] += 0.015 * high;
  return out;
}

// Look 2: high-contrast black and white, panchromatic with a touch of a
// red filter (darker skies), deep blacks and a bright shoulder.
Rgb monochrome(Rgb c) {
  const double y = clamp01(0.42 * c[0] + 0.48 * c[1] + 0.10 * c[2]);
  const double v = 0.015 + 0.975 * sCurve(std::pow(y, 1.05), 1.35);
  return {v, v, v * 0.995};
}

// Look 3: cross-processed slide film. Hard contrast, yellow-green
// highlights, blue-crushed shadows, punchy colour.
Rgb crossProcessed(Rgb c) {
  c = saturate(c, 1.25);
  Rgb out;
  out[0] = sCurve(clamp01(c[0]), 1.45);
  out[1] = 0.02 + 0.97 * sCurve(clamp01(c[1] * 1.04), 1.25);
  out[2] = 0.10 + 0.72 * std::pow(clamp01(c[2]), 1.35);
  const double y = luma(out);
  out[1] += 0.04 * std::clamp((y - 0.5) * 2, 0.0, 1.0);
  return out;
}

// Look 4: a soft pastel. Low contrast, lifted peachy blacks, creamy
// highlights, gently washed colour.
Rgb softPastel(Rgb c) {
  c = saturate(c, 0.78);
  Rgb out;
  for (int i = 0; i < 3; ++i) out[i] = sCurve(c[i], 0.7);
  out[0] = 0.16 + 0.82 * out[0];
  out[1] = 0.12 + 0.80 * out[1];
  out[2] = 0.13 + 0.76 * out[2];
  return out;
}

Image lutImage(const std::function<Rgb(Rgb)>& look) {
  return vortana::lutImageFromTable(64, 8, [&](int r, int g, int b) {
    const Rgb out = look({r / 63.0, g / 63.0, b / 63.0});
    std::array<std::uint8_t, 3> entry{};
    for (int i = 0; i < 3; ++i) entry[i] = static_cast<std::uint8_t>(std::lround(clamp01(out[i]) * 255));
    return entry;
  });
}

// Adds grey light into a black raster: a soft round speck.
void speck(Image& img, double cx, double cy, double radius, double level) {
  const int x0 = std::max(0, static_cast<int>(cx - radius - 2)),
            x1 = std::min(img.width() - 1, static_cast<int>(cx + radius + 2));
  const int y0 = std::max(0, static_cast<int>(cy - radius - 2)),
            y1 = std::min(img.height() - 1, static_cast<int>(cy + radius + 2));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      std::uint8_t* p = img.row(y) + 4 * x;
      const auto v = static_cast<std::uint8_t>(std::lround(level * cover * 255));
      for (int i = 0; i < 3; ++i) p[i] = std::max(p[i], v);
    }
}

// A hair or a scratch: a chain of specks along a gently bending path.
void strand(Image& img, std::mt19937& random, double x, double y, double angle, double length, double width,
            double level, double bend) {
  std::uniform_real_distribution<double> wobble(-bend, bend);
  for (double t = 0; t < length; t += 0.5) {
    speck(img, x, y, width, level * (0.75 + 0.25 * std::sin(t * 0.05)));
    angle += wobble(random) * 0.02;
    x += std::cos(angle) * 0.5;
    y += std::sin(angle) * 0.5;
  }
}

struct DustRecipe {
  int specks, hairs, scratches;
  double haze;   // faint overall fog, 0..1 of grey level 24
  double level;  // brightness of the marks
};

Image dustTexture(unsigned seed, const DustRecipe& recipe) {
  const int w = 1024, h = 1365;
  Image img(w, h);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.row(y) + 4 * x;
      const auto fog = static_cast<std::uint8_t>(recipe.haze * 24 * unit(random));
      p[0] = p[1] = p[2] = fog;
      p[3] = 255;
    }
  for (int i = 0; i < recipe.specks; ++i) {
    const double r = 0.4 + 2.2 * std::pow(unit(random), 3.0);
    speck(img, unit(random) * w, unit(random) * h, r, recipe.level * (0.45 + 0.55 * unit(random)));
  }
  for (int i = 0; i < recipe.hairs; ++i)
    strand(img, random, unit(random) * w, unit(random) * h, unit(random) * 6.283, 40 + 160 * unit(random), 0.45,
           recipe.level * (0.5 + 0.5 * unit(random)), 3.0);
  for (int i = 0; i < recipe.scratches; ++i)
    strand(img, random, unit(random) * w, 0, 1.5708 + (unit(random) - 0.5) * 0.02, h * (0.4 + 0.6 * unit(random)), 0.35,
           recipe.level * (0.35 + 0.4 * unit(random)), 0.3);
  return img;
}

// Warm light fall-off for multiply: near white in the middle, warm and a
// little burnt towards the edges and corners, with a faint mottle.
Image viTexture() {
  const int w = 768, h = 1024;
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.5;
      const double d = std::sqrt(u * u + v * v) / std::sqrt(0.5);  // 0 centre, 1 corner
      const double falloff = std::pow(std::clamp((d - 0.25) / 0.75, 0.0, 1.0), 1.8);
      const double edge = std::pow(std::max({std::fabs(u), std::fabs(v)}) * 2, 12.0);  // burn near the frame
      const double mottle = 0.012 * (std::sin(x * 0.031 + y * 0.017) + std::sin(x * 0.013 - y * 0.027));
      const Rgb base = {1.0, 0.975, 0.93};
      const Rgb warm = {0.80, 0.63, 0.47};
      const Rgb burn = {0.62, 0.36, 0.20};
      std::uint8_t* p = img.row(y) + 4 * x;
      for (int i = 0; i < 3; ++i) {
        double c = mix(base[i], warm[i], falloff);
        c = mix(c, burn[i], std::clamp(edge * 0.55, 0.0, 1.0));
        p[i] = static_cast<std::uint8_t>(std::lround(clamp01(c + mottle) * 255));
      }
      p[3] = 255;
    }
  return img;
}

bool save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const auto written = vortana::writeFileAtomically(path, bytes);
  if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  return written.ok();
}

// Salts and IV from the file name, so that the sealed files never change.
std::vector<std::uint8_t> sealed(const std::vector<std::uint8_t>& plain, const std::string& name) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest);
  const std::span<const std::uint8_t> d(digest, sizeof digest);
  return *vortana::crypto::Encryptor::encryptData(plain, vortana::crypto::CryptorSettings{}, vortana::kLutPassword,
                                                  d.subspan(0, 16), d.subspan(16, 8), d.subspan(24, 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_resources OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::array<std::function<Rgb(Rgb)>, vortana::kLookCount> looks = {warmNegative, coolFadedSlide, monochrome,
                                                                          crossProcessed, softPastel};
  bool ok = true;
  for (int k = 0; k < vortana::kLookCount; ++k) {
    const std::string name = vortana::lookTableName(k);
    ok = ok && save(dir / name, sealed(resourcePng(lutImage(looks[k])), name));
  }
  // Subtle to heavy, in step with the alphas the looks draw them at
  // (0.17, 0.16, 0.2, 0.4, 0.7): the heavy ones are the rare draws.
  const DustRecipe recipes[5] = {{160, 2, 1, 0.0, 0.85},
                                 {260, 3, 1, 0.0, 0.9},
                                 {320, 5, 2, 0.2, 0.9},
                                 {520, 8, 4, 0.5, 0.8},
                                 {700, 12, 6, 0.6, 0.7}};
  for (int i = 0; i < 5; ++i) {
    const auto jpeg = vortana::encodeJpeg(dustTexture(1000u + static_cast<unsigned>(i), recipes[i]), 90);
    ok = ok && save(dir / ("filmDust" + std::to_string(i) + ".jpg"), *jpeg);
  }
  ok = ok && save(dir / "vi.png", resourcePng(viTexture()));
  return ok ? 0 : 1;
}
