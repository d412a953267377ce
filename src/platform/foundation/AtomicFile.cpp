#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace vortana {
namespace fs = std::filesystem;

namespace {

std::string describeErrno(const fs::path& path, const char* what) {
  return path.string() + ": " + what + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Status writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A fresh hidden name beside the target; created with the usual 0666 less
  // the umask, so the finished file has the permissions of any other.
  std::string pattern;
  int fd = -1;
  std::random_device random;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    std::string name = path.filename().string();
    name.insert(name.begin(), '.');
    name.append(suffix);
    pattern = (folder / name).string();
    fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error{describeErrno(path, "cannot create a temporary file")};

  bool ok = writeAll(fd, bytes);
  std::string failure = ok ? "" : describeErrno(path, "cannot write");
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    failure = describeErrno(path, "cannot flush");
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = describeErrno(path, "cannot close");
  }
  if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = describeErrno(path, "cannot rename into place");
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    return Error{failure};
  }
  return success();
}

Result<std::vector<std::uint8_t>> readFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return Error{path.string() + ": is a folder, not a file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{path.string() + ": cannot open: " + std::strerror(errno)};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return Error{path.string() + ": cannot read"};
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    return Error{path.string() + ": cannot read"};
  }
  return bytes;
}

}  // namespace vortana
