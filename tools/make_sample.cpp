// Makes the sample material that `./run` shows: a synthetic landscape photo
// (JPEG with camera-style metadata) and a warm colour-negative look as a
// 512 × 512 LUT image. Deterministic: the same files on every machine.
//
//   make_sample OUT_DIR   → OUT_DIR/sample.jpg, OUT_DIR/warm-negative.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Image.h"

namespace {

using vortana::Image;

// Smoothstep: 0 at or below e0, 1 at or above e1, and 3t² − 2t³ between them, so a point halfway
// along gives 0.5.
double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A small hash for repeatable texture.
double noise(int x, int y) {
  // Multiplying by large odd constants and xor-shifting scatters neighbouring coordinates, and the
  // low 16 bits are scaled into [0, 1]; the same (x, y) always gives the same value.
  unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

// Each layer overwrites the one before, in order: sky, sun, far hills, near grass, barn, door.
// Reordering these steps changes which one shows.
Image landscape(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = x / double(w), v = y / double(h);
      // Sky: deep blue at the top to a pale haze at the horizon.
      double r = 0.25 + 0.55 * v, g = 0.45 + 0.40 * v, b = 0.85 - 0.05 * v;
      // Sun with a soft halo.
      const double d = std::hypot(u - 0.72, (v - 0.30) * h / w);
      // The sun is fully on where d < 0.035 and fades out by 0.045; the sky plus sun can pass 1,
      // which the clamp when writing absorbs.
      const double sun = 1 - smooth(0.035, 0.045, d);
      const double halo = std::exp(-d * 9) * 0.35;
      r += sun + halo;
      g += sun * 0.95 + halo * 0.8;
      b += sun * 0.8 + halo * 0.4;
      // Two ranges of hills.
      const double far = 0.58 + 0.05 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
      const double near = 0.72 + 0.07 * std::sin(u * 5.0 + 2.0) + 0.02 * std::sin(u * 31.0);
      // v grows downward, so v > far means below the ridge line.
      if (v > far) {
        r = 0.36;
        g = 0.45;
        b = 0.52;
      }
      if (v > near) {
        const double grass = noise(x, y) * 0.12;
        r = 0.30 + grass;
        // The grass gets greener toward the bottom of the frame, by up to about 0.2 × (1 − near).
        g = 0.48 + grass + 0.2 * (v - near);
        b = 0.18 + grass * 0.5;
      }
      // A red barn with a white door for strong colour.
      if (u > 0.18 && u < 0.32 && v > 0.70 && v < 0.85) {
        r = 0.70;
        g = 0.14;
        b = 0.10;
      }
      if (u > 0.23 && u < 0.27 && v > 0.77 && v < 0.85) {
        r = 0.93;
        g = 0.92;
        b = 0.88;
      }
      // This grain of ±0.015 is laid over everything, sky included, before the clamp.
      const double grain = (noise(x + 7, y + 11) - 0.5) * 0.03;
      std::uint8_t* px = img.row(y) + 4 * x;
      // Adding 0.5 before truncating rounds to the nearest level.
      px[0] = static_cast<std::uint8_t>(std::clamp(r + grain, 0.0, 1.0) * 255 + 0.5);
      px[1] = static_cast<std::uint8_t>(std::clamp(g + grain, 0.0, 1.0) * 255 + 0.5);
      px[2] = static_cast<std::uint8_t>(std::clamp(b + grain, 0.0, 1.0) * 255 + 0.5);
      px[3] = 255;
    }
  }
  return img;
}

// A warm colour-negative print: lifted blacks, soft shoulder, warm mids,
// slightly muted saturation.
void warmNegative(double r, double g, double b, double out[3]) {
  // Saturation is pulled to 85 % around luma, the tone is blended 60/40 from smoothstep and
  // linear, and the result is lifted into 0.06…0.96 and then warmed. For example, v = 1 gives
  // 0.96, so red becomes 1.0176, clamped to 1, and blue becomes 0.96 × 0.88 + 0.04 ≈ 0.885.
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double in[3] = {r, g, b};
  const double warmth[3] = {1.06, 1.0, 0.88};
  for (int c = 0; c < 3; ++c) {
    double v = luma + 0.85 * (in[c] - luma);
    v = 0.06 + 0.9 * (v * v * (3 - 2 * v) * 0.6 + v * 0.4);
    out[c] = std::clamp(v * warmth[c] + (c == 2 ? 0.04 : 0.0), 0.0, 1.0);
  }
}

Image lutImage() {
  const int n = 64;
  Image img(512, 512);
  for (int blue = 0; blue < n; ++blue)
    for (int green = 0; green < n; ++green)
      for (int red = 0; red < n; ++red) {
        double out[3];
        warmNegative(red / 63.0, green / 63.0, blue / 63.0, out);
        // Each blue level picks one 64 × 64 tile in an 8 × 8 grid, with red as the column and
        // green as the row inside it; e.g. blue 9 puts the entry at x = 64 + red, y = 64 + green.
        const int x = (blue % 8) * n + red, y = (blue / 8) * n + green;
        std::uint8_t* px = img.row(y) + 4 * x;
        // out is already clamped to [0, 1], so the cast cannot overflow.
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(out[c] * 255 + 0.5);
        px[3] = 255;
      }
  return img;
}

bool save(const std::filesystem::path& path, const Image& image, const std::string& type,
          const vortana::PropertyDictionary* metadata) {
  const auto encoded = vortana::dataFromImage(image, metadata, type);
  if (!encoded) {
    std::fprintf(stderr, "%s: cannot encode the picture: %s\n", path.c_str(), encoded.error().message.c_str());
    return false;
  }
  // Metadata the encoder could not keep only produces a warning; the file is still written.
  if (!encoded->metadataLeftOut.empty())
    std::fprintf(stderr, "%s: %s\n", path.c_str(), encoded->metadataLeftOut.c_str());
  const auto written = vortana::writeFileAtomically(path, encoded->bytes);
  if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  return written.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  vortana::PropertyDictionary metadata = {
      {"Orientation", 1},
      {"{TIFF}", vortana::PropertyDictionary{{"Make", "Vortana"}, {"Model", "Sample Camera"}, {"Orientation", 1}}},
      {"{Exif}", vortana::PropertyDictionary{{"DateTimeOriginal", "2026:12:12 10:30:00"},
                                             {"OffsetTimeOriginal", "+01:00"},
                                             {"ExposureTime", 1.0 / 250},
                                             {"FNumber", 8.0}}},
  };
  // && stops at the first failure, so if sample.jpg cannot be saved, the LUT is not written.
  const bool ok = save(dir / "sample.jpg", landscape(1600, 1200), "public.jpeg", &metadata) &&
                  save(dir / "warm-negative.png", lutImage(), "public.png", nullptr);
  return ok ? 0 : 1;
}
