// Conversion of decoded pixels from an embedded colour profile to sRGB.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image/Image.h"
#include "platform/image/WideImage.h"

namespace vortana {

// Converts straight (not premultiplied) RGBA pixels from the profile to
// sRGB in place. Profiles that are sRGB already, that are not RGB, or that
// cannot be parsed leave the pixels untouched. Returns the profile's
// description ("Display P3", …), empty when there is none.
std::string convertToSRGB(Image& straightRgba, std::span<const std::uint8_t> iccProfile);
// The same for 16-bit samples, converted at 16 bits.
std::string convertToSRGB(WideImage& straightRgba, std::span<const std::uint8_t> iccProfile);

// The same conversion made once and applied to runs of rows (a picture
// decoded in bands).
class SrgbConversion {
 public:
  explicit SrgbConversion(std::span<const std::uint8_t> iccProfile);
  ~SrgbConversion();
  SrgbConversion(const SrgbConversion&) = delete;
  SrgbConversion& operator=(const SrgbConversion&) = delete;

  // The profile's description; empty when there is none.
  const std::string& profileName() const { return name_; }
  // `count` rows of `width` straight RGBA pixels, one after another, in place.
  void convertRows(std::uint8_t* rows, int width, int count) const;

 private:
  std::string name_;
  void* transform_ = nullptr;  // null: the pixels stay as they are
};

}  // namespace vortana
