// What a batch may write, decided before any work starts: an output never
// takes the place of an input (whatever name reaches it: "./p.jpg", a
// symbolic link, a hard link), an existing file is replaced only when asked,
// and two inputs never share one output name.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace vortana {

class OutputGuard {
 public:
  explicit OutputGuard(bool overwrite) : overwrite_(overwrite) {}

  // Remembers a file the command reads (a picture, a colour table), by
  // device and inode. A missing file is left to its reader to report.
  void addInput(const std::filesystem::path& input);

  // Whether `output` may be written now: not one of the inputs, and not an
  // existing file unless overwriting was asked for. Checked again at the
  // write (see writeOutput), this lets a batch refuse early.
  Status check(const std::filesystem::path& output) const;

  // Writes the output atomically under the same rules; without overwriting,
  // a file that appeared since the check is kept too.
  Status write(const std::filesystem::path& output, std::span<const std::uint8_t> bytes) const;

 private:
  bool overwrite_;
  std::set<std::pair<dev_t, ino_t>> inputs_;
};

// Inputs (first) and their outputs (second) that name one file between
// them: one line per shared output, listing its inputs. Empty when none.
std::vector<std::string> findOutputCollisions(
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& plan);

// Refuses an input that is not a regular file (a folder, a FIFO, a device)
// before anything waits on it; a missing input is left to its reader.
Status checkInputKind(const std::filesystem::path& input);

}  // namespace vortana
