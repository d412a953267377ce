#include "looks/UserLooks.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <system_error>

#include "engine/ColorTable.h"
#include "looks/LookNames.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Decode.h"
#include "platform/image/Encode.h"

namespace vortana {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kLongestName = 100;  // bytes; with ".png" and a temporary suffix well inside 255
constexpr const char* kExtension = ".png";

std::string inQuotes(std::string_view name) {
  std::string text(1, '"');
  text.append(name);
  text.push_back('"');
  return text;
}

fs::path fileFor(const fs::path& folder, std::string_view name) { return folder / (std::string(name) + kExtension); }

// The folder of looks held locked while a look is added: two processes
// adding names that differ only in case (which the file system keeps
// apart) could otherwise both find the name free. The lock is the
// folder's own, so no file is left beside the looks.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The look whose name folds as `name`'s, if there is one.
Result<std::optional<UserLook>> lookNamedLike(const UserLookStore& store, std::string_view name) {
  auto looks = store.list();
  if (!looks) return looks.error();
  const std::string folded = foldedLookName(name);
  std::optional<UserLook> found;
  for (const UserLook& look : *looks)
    if (foldedLookName(look.name) == folded) found = look;
  return found;
}

}  // namespace

std::optional<std::string> lookNameProblem(std::string_view name) {
  if (name.empty()) return "a look needs a name";
  if (name.size() > kLongestName) return "a look's name is at most " + std::to_string(kLongestName) + " bytes";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return "a look's name must be UTF-8 text";
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "a look's name cannot hold control characters";
    if (c == '/') return "a look's name cannot hold a slash: it is a name, not a path";
  }
  if (name.front() == '.') return "a look's name cannot start with a dot: it is a name, not a path";
  if (name.front() == '-') return "a look's name cannot start with '-', which reads as an option";
  if (name.front() == ' ' || name.back() == ' ') return "a look's name cannot start or end with a space";
  if (const auto builtIn = lookIndex(name)) {
    return inQuotes(name) + " is the built-in look " + std::to_string(*builtIn) + " (" +
           std::string(kLookNames[static_cast<std::size_t>(*builtIn)]) + "); choose another name";
  }
  return std::nullopt;
}

std::string foldedLookName(std::string_view name) {
  // Compatibility normalisation with case folding (Unicode's caseless
  // matching of identifiers): "É" typed as one character or as "E" and an
  // accent, in any case, is one name.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  icu::UnicodeString folded;
  if (U_SUCCESS(status)) folded = fold->normalize(text, status);
  if (U_FAILURE(status)) folded = icu::UnicodeString(text).foldCase();
  std::string bytes;
  folded.toUTF8String(bytes);
  return bytes;
}

fs::path UserLookStore::defaultFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // XDG's rules for data folders ignore a relative XDG_DATA_HOME.
  if (data != nullptr && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* user = ::getpwuid(::getuid());
      home = user != nullptr ? user->pw_dir : "/";
    }
    base = fs::path(home) / ".local" / "share";
  }
  return base / "vortana" / "looks";
}

UserLookStore::UserLookStore(fs::path folder) : folder_(std::move(folder)) {}

Result<std::vector<UserLook>> UserLookStore::list() const {
  std::vector<UserLook> looks;
  std::error_code ec;
  if (!fs::exists(folder_, ec)) return looks;
  fs::directory_iterator entries(folder_, ec);
  if (ec) return Error{folder_.string() + ": cannot read the folder of your looks: " + ec.message()};
  for (const fs::directory_entry& entry : entries) {
    const fs::path& file = entry.path();
    if (file.extension() != kExtension || !entry.is_regular_file(ec)) continue;
    std::string name = file.stem().string();
    // Temporary names start with a dot; files put there by hand under
    // names a look cannot have are not looks either.
    if (lookNameProblem(name)) continue;
    looks.push_back({std::move(name), file});
  }
  std::sort(looks.begin(), looks.end(), [](const UserLook& a, const UserLook& b) {
    const std::string fa = foldedLookName(a.name), fb = foldedLookName(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return looks;
}

Result<UserLook> UserLookStore::find(std::string_view name) const {
  auto looks = list();
  if (!looks) return looks.error();
  const std::string wanted = foldedLookName(name);
  for (UserLook& look : *looks)
    if (foldedLookName(look.name) == wanted) return std::move(look);
  std::string names;
  for (const UserLook& look : *looks) {
    if (!names.empty()) names.append(", ");
    names.append(look.name);
  }
  return Error{"no look is named " + inQuotes(name) +
               (names.empty() ? std::string(" (you have added none)") : " (yours: " + names + ")")};
}

Result<UserLook> UserLookStore::add(const fs::path& file, std::string_view name, const AddOptions& options) const {
  if (const auto problem = lookNameProblem(name)) return Error{*problem};
  const auto taken = [](const std::optional<UserLook>& look) {
    return Error{"a look named " + inQuotes(look->name) + " exists already; --overwrite replaces it"};
  };
  // Said before the table is read, and again once the folder is ours.
  auto former = lookNamedLike(*this, name);
  if (!former) return former.error();
  if (*former && !options.overwrite) return taken(*former);

  auto table = readTableFile(file, options.reading);
  if (!table) return table.error();
  const auto png = encodePng(chainLutImage(table->cube));
  if (!png) return Error{"cannot encode the table: " + png.error().message};

  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (!fs::is_directory(folder_, ec))
    return Error{folder_.string() + ": cannot create the folder of your looks" + (ec ? ": " + ec.message() : "")};
  const FolderLock lock(folder_);
  if (!lock.held()) return Error{folder_.string() + ": cannot lock the folder of your looks: " + std::strerror(errno)};
  former = lookNamedLike(*this, name);
  if (!former) return former.error();
  if (*former && !options.overwrite) return taken(*former);
  UserLook added{std::string(name), fileFor(folder_, name)};
  // Without --overwrite the rename itself refuses a name taken meanwhile
  // by a writer that does not lock.
  if (Status written = writeFileAtomically(added.file, *png,
                                           options.overwrite ? ExistingFile::Replace : ExistingFile::Keep);
      !written) {
    return written.error();
  }
  // A look replaced under a name of another case: the former file goes.
  if (*former && (*former)->file != added.file) fs::remove((*former)->file, ec);
  return added;
}

Status UserLookStore::remove(std::string_view name) const {
  auto look = find(name);
  if (!look) return look.error();
  std::error_code ec;
  if (!fs::remove(look->file, ec) || ec)
    return Error{look->file.string() + ": cannot remove the look" + (ec ? ": " + ec.message() : "")};
  return success();
}

Result<ColorCube> UserLookStore::table(const UserLook& look) const {
  const std::string damaged = "the look " + inQuotes(look.name) + " (" + look.file.string() + ") ";
  auto decoded = decodeImageFile(look.file);
  if (!decoded) return Error{damaged + "cannot be read: " + decoded.error().message};
  auto cube = filterWithLUT(decoded->image, kChainTableSteps);
  if (!cube) {
    return Error{damaged + "is not a " + std::to_string(kChainTableSteps) +
                 "-step table; remove it and add its table again"};
  }
  return std::move(*cube);
}

std::string UserLookStore::freeName(std::string_view wish) const {
  std::vector<std::string> taken;
  if (auto looks = list())
    for (const UserLook& look : *looks) taken.push_back(foldedLookName(look.name));
  const std::string base = wish.empty() ? std::string("look") : std::string(wish);
  std::string candidate = base;
  for (int n = 2; n < 10000; ++n) {
    const bool used = std::find(taken.begin(), taken.end(), foldedLookName(candidate)) != taken.end();
    if (!used && !lookIndex(candidate)) break;
    candidate = base + " " + std::to_string(n);
  }
  return candidate;
}

}  // namespace vortana
