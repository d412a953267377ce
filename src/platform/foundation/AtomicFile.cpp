#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Moves the finished temporary file to its name unless a file is there. The
// kernel's no-replace rename decides atomically; file systems without it
// get a hard link, which fails on an existing name just the same.
bool renameWithoutReplacing(const char* from, const char* to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (::link(from, to) != 0) return false;
  ::unlink(from);
  return true;
}

}  // namespace

Status writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, ExistingFile existing) {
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
  if (ok) {
    const bool renamed = existing == ExistingFile::Replace ? ::rename(pattern.c_str(), path.c_str()) == 0
                                                           : renameWithoutReplacing(pattern.c_str(), path.c_str());
    if (!renamed) {
      ok = false;
      failure = errno == EEXIST ? path.string() + ": already exists" : describeErrno(path, "cannot rename into place");
    }
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    return Error{failure};
  }
  return success();
}

Result<std::vector<std::uint8_t>> readFile(const fs::path& path) {
  // Opened without waiting, so that a FIFO with no writer cannot hold us;
  // then only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error{path.string() + ": cannot open: " + std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return Error{path.string() + ": cannot read: " + reason};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{path.string() + (S_ISDIR(info.st_mode) ? ": is a folder, not a file" : ": is not a regular file")};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return Error{path.string() + ": cannot read: " + reason};
    }
    if (n == 0) break;  // shrank while we read: keep what is there
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

}  // namespace vortana
