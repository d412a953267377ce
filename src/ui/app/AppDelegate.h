// The application delegate: the rating prompt's configuration (set once,
// before the prompt's launch handling runs) and the launch clean-up of the
// temporary directory. The life-cycle notifications do nothing.
#pragma once

#include <filesystem>

namespace vortana {

class RatePrompt;

class AppDelegate {
 public:
  explicit AppDelegate(std::filesystem::path temporaryDirectory) : temporaryDirectory_(std::move(temporaryDirectory)) {}

  // The delegate class's own set-up: how the rating prompt counts and asks.
  static void initialize(RatePrompt& prompt);

  // Removes what earlier runs left (the folders of runs that crashed or were
  // killed, with their render caches, save and share files), and empties
  // this run's folder, keeping ".LINKS". Always true.
  bool didFinishLaunching();

 private:
  std::filesystem::path temporaryDirectory_;
};

}  // namespace vortana
