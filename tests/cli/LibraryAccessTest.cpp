// The library as another user finds it: a folder that cannot be read, a
// root that cannot be read, a library or a catalogue that cannot be
// written. The command-line tool runs as an unprivileged account (the
// tests may run as root, who can read everything).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "platform/photos/PhotoLibrary.h"
#include "support/ChildProcess.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

// Builds a library root holding a.jpg and a Locked album with two pictures, with new.jpg kept
// outside the root. The tool is run as a child process with its data folder inside the temporary
// directory.
class LibraryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Root ignores permission bits, so the chmod cases would not take effect unless the child
    // drops to another account.
    if (::geteuid() == 0) {
      account = test::unprivilegedAccount();
      if (!account) GTEST_SKIP() << "running as root without an account named \"nobody\" to drop to";
    }
    ::chmod(dir.path().c_str(), 0755);
    fs::create_directories(root / "Locked");
    fs::create_directories(data);
    test::writeBytes(root / "a.jpg", test::jpegBytes(test::gradient(20, 10)));
    test::writeBytes(root / "Locked" / "l1.jpg", test::jpegBytes(test::gradient(21, 10)));
    test::writeBytes(root / "Locked" / "l2.jpg", test::jpegBytes(test::gradient(22, 10)));
    test::writeBytes(dir / "new.jpg", test::jpegBytes(test::gradient(23, 10)));
    // Hands the whole tree to the account so that it, not root, owns the library and data folders.
    if (account) test::giveTree(dir.path(), *account);
    // This first run creates the catalogue and records the baseline that every case is later
    // compared with.
    const test::ChildRun first = run({"--json", "albums"});
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_NE(first.output.find(kLockedHoldsTwo), std::string::npos) << first.output;
  }
  test::ChildRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"library", "--library", root.string()});
    test::ChildOptions options;
    // Pointing XDG_DATA_HOME into the temporary directory places the catalogue under data/vortana,
    // the folder that the catalogue cases lock.
    options.environment = {"XDG_DATA_HOME=" + data.string()};
    options.as = account;
    return test::runChild(VORTANA_BINARY, args, options, dir.path());
  }
  static constexpr const char* kLockedHoldsTwo = "{\"title\":\"Locked\",\"kind\":\"album\",\"subtype\":2,\"count\":2}";

  test::TempDir dir;
  fs::path root = dir / "Pictures";
  fs::path data = dir / "data";
  std::optional<test::Account> account;
};

TEST_F(LibraryAccess, WhatCannotBeReadOrWrittenIsKeptAndSaidSo) {
  const fs::path catalogueFolder = data / "vortana";
  struct Case {
    const char* name;
    std::vector<std::pair<fs::path, mode_t>> modes;  // set for the case, then put back
    std::vector<std::string> args;
    int status;
    std::string output;  // expected in standard output
    std::string errors;  // expected in standard error
  };
  // Mode 0 removes all access, while 0555 keeps read and search but removes write.
  const std::vector<Case> cases = {
      {"an unreadable album keeps its pictures", {{root / "Locked", 0}}, {"--json", "albums"}, 0, kLockedHoldsTwo, ""},
      {"an unreadable root is unavailable", {{root, 0}}, {"--json", "albums"}, 2, "", "unavailable"},
      {"nothing is added to an unreadable root", {{root, 0}}, {"add", (dir / "new.jpg").string()}, 2, "", "unavailable"},
      {"a read-only library can be browsed", {{root, 0555}}, {"--json", "albums"}, 0, kLockedHoldsTwo, ""},
      {"nothing is added to a read-only library",
       {{root, 0555}},
       {"add", (dir / "new.jpg").string()},
       2,
       "",
       "read-only"},
      {"a read-only catalogue can be browsed, and says so",
       {{catalogueFolder, 0555}},
       {"--json", "albums"},
       0,
       kLockedHoldsTwo,
       "catalogue is read-only"},
      {"nothing is added with a read-only catalogue",
       {{catalogueFolder, 0555}},
       {"add", (dir / "new.jpg").string()},
       2,
       "",
       "catalogue is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<fs::path, mode_t>> previous;
    for (const auto& [path, mode] : c.modes) {
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      // Masking with 07777 keeps only the permission bits, dropping the file-type bits that stat
      // also returns.
      previous.emplace_back(path, info.st_mode & 07777);
      ::chmod(path.c_str(), mode);
    }
    const test::ChildRun result = run(c.args);
    // Permissions are restored before any expectation runs, so a failing case cannot leave the
    // tree locked for the follow-up run or for later cases.
    for (const auto& [path, mode] : previous) ::chmod(path.c_str(), mode);
    EXPECT_EQ(result.status, c.status) << result.errors;
    // An empty expected string always matches, because find returns 0.
    EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find(c.errors), std::string::npos) << result.errors;
    // Whatever happened, the library is whole afterwards: same pictures,
    // nothing added, no catalogue set aside.
    const test::ChildRun after = run({"--json", "albums"});
    EXPECT_EQ(after.status, 0) << after.errors;
    EXPECT_NE(after.output.find(kLockedHoldsTwo), std::string::npos) << after.output;
    EXPECT_NE(after.output.find("{\"title\":\"Recents\",\"kind\":\"smart\",\"subtype\":209,\"count\":3}"),
              std::string::npos)
        << after.output;
    // The listing proves that new.jpg was never copied into the root, even by the cases that
    // succeed.
    EXPECT_EQ(test::listFolder(root), (std::vector<std::string>{"Locked", "a.jpg"}));
    // Checks that no catalogue file was set aside under a ".damaged-" name.
    for (const std::string& name : test::listFolder(catalogueFolder))
      EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace vortana
