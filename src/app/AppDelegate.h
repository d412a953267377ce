// The application delegate: launch clean-up of the temporary directory.
// The life-cycle notifications do nothing.
#pragma once

#include <filesystem>

namespace vortana {

class AppDelegate {
 public:
  explicit AppDelegate(std::filesystem::path temporaryDirectory) : temporaryDirectory_(std::move(temporaryDirectory)) {}

  // Removes what earlier runs left (render caches, save and share files),
  // keeping ".LINKS". Always true.
  bool didFinishLaunching();

 private:
  std::filesystem::path temporaryDirectory_;
};

}  // namespace vortana
