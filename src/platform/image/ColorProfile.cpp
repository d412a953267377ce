/*
 * Converts decoded RGBA pixels from an embedded ICC profile to sRGB in place with Little CMS. The
 * 8-bit path builds an SrgbConversion once and runs it over the rows; the 16-bit path does the
 * same steps inline. Both skip profiles that fail to parse, are not RGB, or whose description
 * contains "sRGB", and still return that description.
 */
#include "platform/image/ColorProfile.h"

#include <lcms2.h>

#include <memory>

namespace vortana {
namespace {

// Lets a std::unique_ptr close a Little CMS profile on every return path.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

// Buffer is zeroed and bounded by its size, so a profile without an English description gives an
// empty string and a long one is truncated.
std::string describe(cmsHPROFILE profile) {
  char text[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

}  // namespace

std::string convertToSRGB(Image& image, std::span<const std::uint8_t> iccProfile) {
  if (iccProfile.empty() || image.empty()) return {};
  const SrgbConversion conversion(iccProfile);
  conversion.convertRows(image.data(), image.width(), image.height());
  return conversion.profileName();
}

std::string convertToSRGB(WideImage& image, std::span<const std::uint8_t> iccProfile) {
  if (iccProfile.empty() || image.empty()) return {};
  // Skip rules match the SrgbConversion constructor, but transform at 16 bits per sample.
  ProfilePtr source(cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size())));
  if (!source) return {};
  const std::string name = describe(source.get());
  if (cmsGetColorSpace(source.get()) != cmsSigRgbData || name.find("sRGB") != std::string::npos) return name;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGBA_16, srgb.get(), TYPE_RGBA_16,
                                               INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  // A transform that cannot be built leaves the pixels unchanged but still reports the name.
  if (transform == nullptr) return name;
  const auto pixels = static_cast<cmsUInt32Number>(image.width());
  // Stride is in bytes, two per sample, so padded rows are stepped correctly.
  const auto stride = static_cast<cmsUInt32Number>(image.samplesPerRow() * 2);
#pragma omp parallel for schedule(static)
  for (int y = 0; y < image.height(); ++y)
    cmsDoTransformLineStride(transform, image.row(y), image.row(y), pixels, 1, stride, stride, 0, 0);
  cmsDeleteTransform(transform);
  return name;
}

// Every early return leaves transform_ null, so convertRows does nothing; name_ is set once the
// profile parses.
SrgbConversion::SrgbConversion(std::span<const std::uint8_t> iccProfile) {
  if (iccProfile.empty()) return;
  ProfilePtr source(cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size())));
  if (!source) return;
  name_ = describe(source.get());
  if (cmsGetColorSpace(source.get()) != cmsSigRgbData) return;
  if (name_.find("sRGB") != std::string::npos) return;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  transform_ = cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                  cmsFLAGS_COPY_ALPHA);
}

SrgbConversion::~SrgbConversion() {
  if (transform_ != nullptr) cmsDeleteTransform(transform_);
}

void SrgbConversion::convertRows(std::uint8_t* rows, int width, int count) const {
  if (transform_ == nullptr || width <= 0) return;
  const auto pixels = static_cast<cmsUInt32Number>(width);
  // Rows are taken as packed, 4 × width bytes apart.
  const auto stride = static_cast<cmsUInt32Number>(4 * static_cast<std::size_t>(width));
#pragma omp parallel for schedule(static)
  // Each row is one in-place call on its own bytes, so rows are split statically over the threads.
  for (int y = 0; y < count; ++y) {
    std::uint8_t* row = rows + static_cast<std::size_t>(stride) * y;
    cmsDoTransformLineStride(transform_, row, row, pixels, 1, stride, stride, 0, 0);
  }
}

}  // namespace vortana
