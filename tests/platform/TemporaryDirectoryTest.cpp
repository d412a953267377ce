// The app's temporary folder is private: made fresh, never a planted link,
// never another instance's, and emptied without following links.
#include "platform/foundation/TemporaryDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

// Builds the name stem the folders are expected to carry: "vortana-" plus the current user's login
// name, or the numeric uid when getpwuid finds no entry, so uid 1000 without an entry gives
// "vortana-1000".
std::string prefix() {
  const passwd* pw = ::getpwuid(::getuid());
  return std::string("vortana-") + (pw != nullptr ? pw->pw_name : std::to_string(::getuid()));
}

// Another user's folder the attacker wants emptied.
fs::path makeVictim(const test::TempDir& dir) {
  // Files at two depths, so a removal that recursed through a link would show at either level.
  test::writeFile(dir / "victim" / "precious.txt", "mine");
  test::writeFile(dir / "victim" / "inner" / "more.txt", "mine too");
  return dir / "victim";
}

// True only while both files made by makeVictim still exist; checked after each emptying or sweep.
bool victimIntact(const fs::path& victim) {
  return fs::exists(victim / "precious.txt") && fs::exists(victim / "inner" / "more.txt");
}

TEST(TemporaryDirectory, EachFolderIsFreshPrivateAndTheUsers) {
  test::TempDir dir;
  fs::create_directory(dir / "base");
  // Two creates under one base must give two distinct folders, so two instances never share one.
  auto first = PrivateFolder::create(dir / "base");
  auto second = PrivateFolder::create(dir / "base");
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(first->path(), second->path());
  // lstat rather than stat: a link standing in for the folder reports as a link and fails the
  // S_ISDIR check.
  struct stat info {};
  ASSERT_EQ(::lstat(first->path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Only the permission bits are compared: owner read, write and search, nothing for group or
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
  // rfind at position 0 tests that the file name starts with the prefix and a dash.
  EXPECT_EQ(first->path().filename().string().rfind(prefix() + "-", 0), 0u);
}

// A link planted in place of the folder, or inside it, leads nowhere: the
// folder it points to keeps everything.
TEST(TemporaryDirectory, EmptyingNeverFollowsALink) {
  test::TempDir dir;
  const fs::path victim = makeVictim(dir);
  // A directory link in place of the folder itself; emptying through it must leave its target as
  // it was.
  fs::create_directory_symlink(victim, dir / "planted");
  emptyTemporaryDirectory(dir / "planted");
  EXPECT_TRUE(victimIntact(victim));

  auto folder = PrivateFolder::create(dir.path());
  ASSERT_TRUE(folder);
  const fs::path own = folder->path();
  test::writeFile(own / "vortanaWithFilter1.jpg", "render");
  test::writeFile(own / "cache" / "deep.jpg", "render");
  // The .LINKS entry and what it holds survive the emptying, as the listing below shows.
  test::writeFile(own / ".LINKS" / "kept", "kept");
  fs::create_directory_symlink(victim, own / "link-to-victim");
  // A link to a single file besides the one to a folder: both go from the listing while their
  // targets stay.
  fs::create_symlink(victim / "precious.txt", own / "file-link");
  emptyTemporaryDirectory(own);
  EXPECT_TRUE(victimIntact(victim));
  EXPECT_EQ(test::listFolder(own), std::vector<std::string>{".LINKS"});
  EXPECT_TRUE(fs::exists(own / ".LINKS" / "kept"));
}

// At launch, folders of earlier runs go; links planted under the names,
// other instances' folders and folders just made stay.
TEST(TemporaryDirectory, LaunchRemovesOnlyStaleFoldersOfThisUser) {
  test::TempDir dir;
  const fs::path victim = makeVictim(dir);
  const fs::path base = dir / "base";
  fs::create_directory(base);
  fs::create_directory_symlink(victim, base / prefix());                // the old single name
  fs::create_directory_symlink(victim, base / (prefix() + "-AAAAAA"));  // today's pattern
  // A real folder under the current pattern, with a file and a .LINKS inside, as a run that ended
  // without cleaning up leaves it.
  test::writeFile(base / (prefix() + "-BBBBBB") / "left.jpg", "a crashed run's render");
  test::writeFile(base / (prefix() + "-BBBBBB") / ".LINKS" / "x", "");
  test::writeFile(base / "unrelated" / "file", "not ours");
  auto running = PrivateFolder::create(base);  // another instance, still running
  ASSERT_TRUE(running);
  test::writeFile(running->path() / "vortanaWithFilter1.jpg", "in use");

  // An hour's age limit makes every entry here too young, so nothing may go; with zero, the old
  // folder goes while the links, the unrelated folder and the running instance's folder stay.
  removeStaleTemporaryDirectories(base, std::chrono::seconds(3600));  // all too young
  EXPECT_TRUE(fs::exists(base / (prefix() + "-BBBBBB")));

  removeStaleTemporaryDirectories(base, std::chrono::seconds(0));
  EXPECT_FALSE(fs::exists(base / (prefix() + "-BBBBBB")));
  EXPECT_TRUE(fs::exists(running->path() / "vortanaWithFilter1.jpg"));
  // Links under both name forms are still links: the sweep neither removed nor followed them.
  EXPECT_TRUE(fs::is_symlink(base / prefix()));
  EXPECT_TRUE(fs::is_symlink(base / (prefix() + "-AAAAAA")));
  EXPECT_TRUE(fs::exists(base / "unrelated" / "file"));
  EXPECT_TRUE(victimIntact(victim));
}

TEST(TemporaryDirectory, TheBaseFollowsTheEnvironment) {
  test::TempDir dir;
  fs::create_directory(dir / "runtime");
  fs::create_directory(dir / "tmp");
  // The saved values are copied into strings before setenv runs, since setenv may invalidate the
  // pointers getenv returned.
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string runtime = savedRuntime ? savedRuntime : "", tmp = savedTmp ? savedTmp : "";
  ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  // Order shown: XDG_RUNTIME_DIR when it names an existing folder, otherwise TMPDIR, and /tmp when
  // TMPDIR is relative.
  EXPECT_EQ(temporaryBase(), dir / "runtime");
  ::setenv("XDG_RUNTIME_DIR", (dir / "missing").c_str(), 1);
  EXPECT_EQ(temporaryBase(), dir / "tmp");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", "relative/path", 1);
  EXPECT_EQ(temporaryBase(), fs::path("/tmp"));
  // Restores the environment for later tests; a variable that was unset at the start is left
  // unset.
  if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (savedTmp) ::setenv("TMPDIR", tmp.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace vortana
