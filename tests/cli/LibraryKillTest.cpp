// Killing the program at any moment of an add loses nothing: after a
// restart the catalogue and the files agree.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/photos/PhotoLibrary.h"
#include "support/Fixtures.h"

extern char** environ;

namespace vortana {
namespace {
namespace fs = std::filesystem;

TEST(LibraryKill, AddsKilledAtRandomMomentsLeaveACatalogueThatAgreesWithTheFiles) {
  test::TempDir dir;
  const fs::path root = dir / "Pictures";
  fs::create_directories(root);
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    const fs::path file = dir / ("shot" + std::to_string(i) + ".jpg");
    test::writeBytes(file, test::jpegBytes(test::gradient(64 + i, 48)));
    files.push_back(file.string());
  }
  std::mt19937 random(11);
  const std::string dataHome = "XDG_DATA_HOME=" + (dir / "data").string();
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> args = {VORTANA_BINARY, "library", "--library", root.string(), "add"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back("--album");
    args.push_back("Vortana");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {dataHome};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, VORTANA_BINARY, nullptr, nullptr, argv.data(), envp.data()), 0);
    // Every add but the last is killed at a random moment; the last runs
    // to its end over whatever the others left (on a slow machine the
    // killed ones may not have added anything).
    const bool last = round == 7;
    if (!last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (last) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last add failed";
    }
  }

  // After the restart: the catalogue opens, every asset's file exists, every
  // picture file is an asset, and nothing half-written is left.
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  auto library = photos::PhotoLibrary::open(root, photos::PhotoLibrary::defaultCatalogue(root));
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(library) << library.error().message;
  const auto all = (*library)->fetchAssets(
      *(*library)
           ->fetchAssetCollections(photos::CollectionType::SmartAlbum, photos::CollectionSubtype::SmartAlbumUserLibrary)
           .firstObject(),
      std::nullopt);
  std::size_t pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name[0], '.') << "left behind: " << entry.path();
    ++pictures;
  }
  EXPECT_GE(pictures, files.size());  // at least the last add, whole
  EXPECT_EQ(all.count(), pictures);
  for (const auto& asset : all) EXPECT_TRUE(fs::exists(root / asset.file)) << asset.file;
}

}  // namespace
}  // namespace vortana
