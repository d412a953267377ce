#include "platform/image/ColorProfile.h"

#include <lcms2.h>

#include <memory>

namespace vortana {
namespace {

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

std::string describe(cmsHPROFILE profile) {
  char text[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

}  // namespace

std::string convertToSRGB(Image& image, std::span<const std::uint8_t> iccProfile) {
  if (iccProfile.empty() || image.empty()) return {};
  ProfilePtr source(cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size())));
  if (!source) return {};
  const std::string name = describe(source.get());
  if (cmsGetColorSpace(source.get()) != cmsSigRgbData) return name;
  if (name.find("sRGB") != std::string::npos) return name;

  ProfilePtr srgb(cmsCreate_sRGBProfile());
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                               cmsFLAGS_COPY_ALPHA);
  if (transform == nullptr) return name;
  const auto width = static_cast<cmsUInt32Number>(image.width());
  const auto stride = static_cast<cmsUInt32Number>(image.stride());
#pragma omp parallel for schedule(static)
  for (int y = 0; y < image.height(); ++y) {
    cmsDoTransformLineStride(transform, image.row(y), image.row(y), width, 1, stride, stride, 0, 0);
  }
  cmsDeleteTransform(transform);
  return name;
}

}  // namespace vortana
