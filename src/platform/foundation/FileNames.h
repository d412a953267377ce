// Small facts about file names.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace vortana {

// The extension with its dot, in lower case: ".jpg" for "IMG_1.JPG".
inline std::string lowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace vortana
