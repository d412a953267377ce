/*
 * Keeps commands from writing over their own inputs, or over existing files without --overwrite.
 * Inputs are recorded by device and inode number, so an output that reaches the same file under
 * another name or through a link is still caught. check can run before work starts, and write runs
 * it again before an atomic write that keeps or replaces an existing file according to the
 * overwrite setting. The file also finds outputs shared by several inputs of a plan, and refuses
 * inputs that are folders, pipes or devices.
 */
#include "cli/OutputGuard.h"

#include <sys/stat.h>

#include <map>

#include "platform/foundation/AtomicFile.h"

namespace vortana {
namespace fs = std::filesystem;

void OutputGuard::addInput(const fs::path& input) {
  struct stat info {};
  // An input that cannot be stat'ed is not recorded.
  if (::stat(input.c_str(), &info) == 0) inputs_.emplace(info.st_dev, info.st_ino);
}

Status OutputGuard::check(const fs::path& output) const {
  struct stat info {};
  // An output that does not exist yet is always allowed.
  if (::stat(output.c_str(), &info) != 0) return success();
  // This test comes before the overwrite test, so --overwrite never lets an input be replaced.
  if (inputs_.count({info.st_dev, info.st_ino}) != 0)
    return Error{output.string() + ": would replace an input of this command; choose another name or folder"};
  if (S_ISDIR(info.st_mode)) return Error{output.string() + ": is a folder"};
  if (!overwrite_) return Error{output.string() + ": already exists (use --overwrite to replace it)"};
  return success();
}

Status OutputGuard::write(const fs::path& output, std::span<const std::uint8_t> bytes) const {
  if (Status allowed = check(output); !allowed) return allowed;
  Status written = writeFileAtomically(output, bytes, overwrite_ ? ExistingFile::Replace : ExistingFile::Keep);
  // When a file appears at the path between the check and the write, the Keep write fails.
  // symlink_status counts even a dangling link as present, and the failure is then reported as
  // "already exists".
  if (!written && !overwrite_ && fs::exists(fs::symlink_status(output)))
    return Error{output.string() + ": already exists (use --overwrite to replace it)"};
  return written;
}

std::vector<std::string> findOutputCollisions(const std::vector<std::pair<fs::path, fs::path>>& plan) {
  // One key per file: the absolute path with links and ".." resolved as far
  // as the path exists, so "o/x.jpg" and "./o/../o/x.jpg" meet.
  std::map<fs::path, std::vector<const fs::path*>> byOutput;
  std::vector<fs::path> order;
  for (const auto& [input, output] : plan) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(fs::absolute(output, ec), ec);
    // When canonicalising fails, the key falls back to the path resolved only lexically.
    if (ec) key = fs::absolute(output).lexically_normal();
    auto [it, inserted] = byOutput.try_emplace(key);
    // Keys are remembered in the order they first appear, so collisions are reported in the plan's
    // order.
    if (inserted) order.push_back(key);
    it->second.push_back(&input);
  }
  std::vector<std::string> collisions;
  for (const fs::path& key : order) {
    const auto& inputs = byOutput[key];
    if (inputs.size() < 2) continue;
    std::string line = key.string() + ": would be written for";
    for (std::size_t i = 0; i < inputs.size(); ++i) line += (i == 0 ? " " : ", ") + inputs[i]->string();
    collisions.push_back(std::move(line));
  }
  return collisions;
}

Status checkInputKind(const fs::path& input) {
  struct stat info {};
  // A path that cannot be stat'ed passes this check, as does a regular file.
  if (::stat(input.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return success();
  if (S_ISDIR(info.st_mode)) return Error{input.string() + ": is a folder, not a picture"};
  return Error{input.string() + ": is not a regular file (a pipe or a device); give a picture file"};
}

}  // namespace vortana
