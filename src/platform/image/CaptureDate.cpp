#include "platform/image/CaptureDate.h"

#include "platform/image/Metadata.h"

namespace vortana {

Date captureDate(const PropertyDictionary& properties, const std::filesystem::path& file) {
  if (auto date = captureDateFromProperties(properties)) return *date;
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return std::chrono::system_clock::now();
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(modified));
}

}  // namespace vortana
