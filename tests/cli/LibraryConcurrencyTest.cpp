// Several command-line processes adding to one library at once: each
// picture is added exactly once, into one album, and the catalogue keeps
// every identifier a process printed.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/photos/PhotoLibrary.h"
#include "support/ChildProcess.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

std::string numbered(const char* prefix, int n, const char* suffix = "") {
  std::string text = prefix;
  text += std::to_string(n);
  text += suffix;
  return text;
}

TEST(LibraryConcurrency, TenProcessesAddingIntoOneNewAlbumMakeOneFolderAndLoseNothing) {
  constexpr int kProcesses = 10, kPictures = 5, kRounds = 10;
  test::TempDir dir;
  std::vector<std::vector<std::string>> pictures(kProcesses);
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kPictures; ++i) {
      const fs::path file = dir / (numbered("p", p, "-") + numbered("", i, ".jpg"));
      test::writeBytes(file, test::jpegBytes(test::gradient(16 + p, 8 + i)));
      pictures[static_cast<std::size_t>(p)].push_back(file.string());
    }

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(numbered("round ", round));
    const fs::path base = dir / numbered("round", round);
    const fs::path root = base / "Pictures";
    fs::create_directories(base);
    // A new library and a new catalogue each round: the processes also
    // race to make the catalogue's schema and the album.
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      std::vector<std::string> args = {"library", "--library", root.string(), "add"};
      const auto& mine = pictures[static_cast<std::size_t>(p)];
      args.insert(args.end(), mine.begin(), mine.end());
      args.insert(args.end(), {"--album", "Trip"});
      test::ChildOptions options;
      options.environment = {"XDG_DATA_HOME=" + (base / "data").string()};
      options.output = base / numbered("out", p);
      options.errors = base / numbered("err", p);
      children.push_back(test::startChild(VORTANA_BINARY, args, options));
    }
    std::set<std::string> printed;
    for (int p = 0; p < kProcesses; ++p) {
      const int status = test::waitChild(children[static_cast<std::size_t>(p)]);
      std::ifstream errors(base / numbered("err", p));
      std::stringstream errorText;
      errorText << errors.rdbuf();
      EXPECT_EQ(status, 0) << "process " << p << ": " << errorText.str();
      std::ifstream out(base / numbered("out", p));
      int lines = 0;
      for (std::string line; std::getline(out, line); ++lines) printed.insert(line.substr(0, line.find('\t')));
      EXPECT_EQ(lines, kPictures) << "process " << p;
    }
    EXPECT_EQ(printed.size(), static_cast<std::size_t>(kProcesses * kPictures));

    // One folder, with every picture and nothing half-made.
    EXPECT_EQ(test::listFolder(root), std::vector<std::string>{"Trip"});
    const auto inTrip = test::listFolder(root / "Trip");
    EXPECT_EQ(inTrip.size(), static_cast<std::size_t>(kProcesses * kPictures));
    for (const std::string& name : inTrip) EXPECT_NE(name[0], '.') << name;

    // Every printed identifier is in the catalogue, in the album.
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    auto library = photos::PhotoLibrary::open(root, photos::PhotoLibrary::defaultCatalogue(root));
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(library) << library.error().message;
    const auto found = (*library)->fetchAssets(std::vector<std::string>(printed.begin(), printed.end()));
    EXPECT_EQ(found.count(), printed.size());
    const auto albums = (*library)->fetchAlbumsWithTitle("Trip");
    ASSERT_EQ(albums.count(), 1u);
    EXPECT_EQ((*library)->fetchAssets(*albums.firstObject(), std::nullopt).count(), printed.size());
    if (HasFailure()) break;  // one round's account is enough
  }
}

}  // namespace
}  // namespace vortana
