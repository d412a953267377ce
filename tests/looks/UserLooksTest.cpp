// The store of the person's own looks: names, tables normalised to the
// chain's 64 steps from every kind of table file, clashes, and a store
// that a crash in the middle of a write leaves whole.
#include "looks/UserLooks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/ColorTable.h"
#include "platform/foundation/AtomicFile.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

// A .cube table of n steps whose entry at (r, g, b) is f at those lattice
// coordinates (0 … 1).
template <typename F>
std::string cubeText(int n, F f) {
  std::ostringstream text;
  text << "LUT_3D_SIZE " << n << "\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const auto v = f(r / double(n - 1), g / double(n - 1), b / double(n - 1));
        text << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
      }
  return text.str();
}

// Entry (r, g, b) of a 64-step cube as 8-bit values.
std::array<int, 3> entryAt(const ColorCube& cube, int r, int g, int b) {
  const float* e = cube.cubeData().data() + 4 * (r + 64 * (g + 64 * b));
  return {int(std::lround(e[0] * 255)), int(std::lround(e[1] * 255)), int(std::lround(e[2] * 255))};
}

class UserLooks : public ::testing::Test {
 protected:
  fs::path folder() const { return dir / "looks"; }
  test::TempDir dir;
  UserLookStore store{dir / "looks"};
};

TEST(UserLookNames, RefusedNamesSayWhy) {
  struct Case {
    std::string name;
    const char* reason;  // a part of the reason; empty: the name is taken
  };
  const std::vector<Case> cases = {
      {"Kodak 2383", ""},
      {"Été à Paris", ""},
      {"warm-ish", ""},
      {"", "needs a name"},
      {"a/b", "slash"},
      {"/tmp/x", "slash"},
      {"..", "dot"},
      {".hidden", "dot"},
      {"-x", "option"},
      {" padded", "space"},
      {"padded ", "space"},
      {"tab\there", "control"},
      {"line\nbreak", "control"},
      {"\xff\xfe", "UTF-8"},
      {"caf\xc3", "UTF-8"},
      {std::string(101, 'a'), "100 bytes"},
      {"Warm", "built-in look 0"},
      {"PASTEL", "built-in look 4"},
      {"3", "built-in look 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = lookNameProblem(c.name);
    if (*c.reason == '\0') {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    }
  }
  // Case folding is Unicode's, not ASCII's alone, and a letter composed of
  // a base and an accent is the same letter.
  EXPECT_EQ(foldedLookName("ÉTÉ Kodak"), foldedLookName("été kodak"));
  EXPECT_EQ(foldedLookName("e\xcc\x81t\xc3\xa9"), foldedLookName("\xc3\xa9t\xc3\xa9"));  // e + U+0301
  EXPECT_EQ(foldedLookName("Straße"), foldedLookName("STRASSE"));
  EXPECT_NE(foldedLookName("ete"), foldedLookName("été"));
}

TEST(UserLookNames, TheFolderFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(UserLookStore::defaultFolder(), fs::path("/srv/data/vortana/looks"));
  // A relative value is ignored, as the base directory rules say.
  ::setenv("XDG_DATA_HOME", "data", 1);
  const fs::path fallback = UserLookStore::defaultFolder();
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserLookStore::defaultFolder(), fallback);
  EXPECT_EQ(fallback.parent_path().parent_path(), fs::path(std::getenv("HOME")) / ".local" / "share");
  if (saved != nullptr) ::setenv("XDG_DATA_HOME", before.c_str(), 1);
}

// Every kind of table file ends as the same 64-step table: a .cube of
// another size resampled at the lattice points, a Hald table of another
// level likewise, LUT images and Hald tables of 64 steps as they are.
TEST_F(UserLooks, EveryKindOfTableBecomesTheChainsTable) {
  // A table that is linear in each channel, so that trilinear resampling
  // from any size gives it exactly: red inverted, green halved, blue kept.
  const auto linear = [](double r, double g, double b) { return std::array<double, 3>{1 - r, g / 2, b}; };
  const auto entry = [&](int r, int g, int b) {
    const auto v = linear(r / 63.0, g / 63.0, b / 63.0);
    return std::array<int, 3>{int(std::lround(v[0] * 255)), int(std::lround(v[1] * 255)), int(std::lround(v[2] * 255))};
  };
  const auto bytes = [&](int n) {
    return [&, n](int r, int g, int b) {
      const auto v = linear(r / double(n - 1), g / double(n - 1), b / double(n - 1));
      return std::array<std::uint8_t, 3>{std::uint8_t(std::lround(v[0] * 255)), std::uint8_t(std::lround(v[1] * 255)),
                                         std::uint8_t(std::lround(v[2] * 255))};
    };
  };
  test::writeFile(dir / "small.cube", cubeText(2, linear));
  test::writeFile(dir / "odd.cube", cubeText(33, linear));
  test::writeBytes(dir / "tiles.png", test::pngBytes(lutImageFromTable(64, 8, bytes(64))));
  test::writeBytes(dir / "strip.png", test::pngBytes(lutImageFromTable(64, 64, bytes(64))));
  test::writeBytes(dir / "hald8.png", test::pngBytes(haldImageFromTable(8, bytes(64))));
  test::writeBytes(dir / "hald12.png", test::pngBytes(haldImageFromTable(12, bytes(144))));
  struct Case {
    const char* file;
    int tolerance;  // levels: tables stored in 8 bits and resampled between them may round once more
  };
  for (const Case c : {Case{"small.cube", 0}, Case{"odd.cube", 0}, Case{"tiles.png", 0}, Case{"strip.png", 0},
                       Case{"hald8.png", 0}, Case{"hald12.png", 1}}) {
    SCOPED_TRACE(c.file);
    const auto added = store.add(dir / c.file, fs::path(c.file).stem().string());
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->file, folder() / (fs::path(c.file).stem().string() + ".png"));
    const auto cube = store.table(*added);
    ASSERT_TRUE(cube) << cube.error().message;
    ASSERT_EQ(cube->cubeDimension(), 64);
    for (const auto& [r, g, b] : {std::array<int, 3>{0, 0, 0}, {63, 63, 63}, {10, 40, 63}, {31, 0, 17}, {62, 1, 33}}) {
      const auto got = entryAt(*cube, r, g, b), want = entry(r, g, b);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], c.tolerance) << r << ' ' << g << ' ' << b << " ch " << k;
    }
  }
  const auto looks = store.list();
  ASSERT_TRUE(looks);
  std::vector<std::string> names;
  for (const UserLook& look : *looks) names.push_back(look.name);
  EXPECT_EQ(names, (std::vector<std::string>{"hald12", "hald8", "odd", "small", "strip", "tiles"}));
}

TEST_F(UserLooks, BadTablesAndBadNamesAreRefusedWithNothingWritten) {
  test::writeFile(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 zero\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  test::writeBytes(dir / "odd.png", test::pngBytes(test::gradient(100, 60)));
  test::writeFile(dir / "good.cube", cubeText(2, [](double r, double g, double b) {
                    return std::array<double, 3>{r, g, b};
                  }));
  struct Case {
    fs::path file;
    std::string name;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "bad.cube", "Broken", "bad.cube: line 3"},
      {dir / "odd.png", "Odd", "odd.png: a 100 × 60 picture is neither"},
      {dir / "missing.cube", "Missing", "missing.cube"},
      {dir / "good.cube", "a/b", "slash"},
      {dir / "good.cube", "mono", "built-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto added = store.add(c.file, c.name);
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().message.find(c.reason), std::string::npos) << added.error().message;
  }
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(store.list()->empty());
}

// Names are one look in any case: a second "kodak" is refused unless it
// replaces the first, and then the look takes its case; a refused or
// failed replacement keeps the former table.
TEST_F(UserLooks, ClashingNamesAndReplacing) {
  const auto invert = [](double r, double g, double b) { return std::array<double, 3>{1 - r, 1 - g, 1 - b}; };
  const auto keep = [](double r, double g, double b) { return std::array<double, 3>{r, g, b}; };
  test::writeFile(dir / "invert.cube", cubeText(2, invert));
  test::writeFile(dir / "keep.cube", cubeText(2, keep));
  test::writeFile(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n");
  ASSERT_TRUE(store.add(dir / "invert.cube", "Kodak"));
  ASSERT_TRUE(store.add(dir / "invert.cube", "Été"));
  const auto firstBytes = readFile(folder() / "Kodak.png").value();

  for (const char* other : {"kodak", "KODAK", "ÉTÉ"}) {
    SCOPED_TRACE(other);
    const auto again = store.add(dir / "keep.cube", other);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("exists already"), std::string::npos) << again.error().message;
  }
  // A bad table does not take the place of a good one, even when asked to.
  EXPECT_FALSE(store.add(dir / "bad.cube", "kodak", {{}, true}));
  EXPECT_EQ(readFile(folder() / "Kodak.png").value(), firstBytes);

  const auto replaced = store.add(dir / "keep.cube", "KODAK", {{}, true});
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(replaced->name, "KODAK");
  EXPECT_EQ(test::listFolder(folder()), (std::vector<std::string>{"KODAK.png", "Été.png"}));
  const auto found = store.find("kodak");
  ASSERT_TRUE(found);
  EXPECT_EQ(entryAt(store.table(*found).value(), 0, 0, 0), (std::array<int, 3>{0, 0, 0}));

  // Removing takes any case; a name that is no look says which there are.
  ASSERT_TRUE(store.remove("été"));
  const auto missing = store.remove("Fuji");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("yours: KODAK"), std::string::npos) << missing.error().message;
  // A picked file's look gets a free name.
  EXPECT_EQ(store.freeName("Kodak"), "Kodak 2");
  EXPECT_EQ(store.freeName("warm"), "warm 2");
  EXPECT_EQ(store.freeName("Fuji"), "Fuji");
}

// Adding a look holds the folder of looks locked while it finds the name
// free and writes it, so that another process adding a name that differs
// only in case (which the file system keeps apart) waits and is then told
// the name is taken.
TEST_F(UserLooks, AddingWaitsForTheFolderAndThenSeesTheNameTaken) {
  test::writeFile(dir / "keep.cube", cubeText(2, [](double r, double g, double b) {
                    return std::array<double, 3>{r, g, b};
                  }));
  ASSERT_TRUE(store.add(dir / "keep.cube", "Fuji"));
  const int folderFd = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folderFd, 0);
  ASSERT_EQ(::flock(folderFd, LOCK_EX), 0);  // another adder, in the middle of its work
  std::atomic<bool> done{false};
  Result<UserLook> added = Error{""};
  std::thread adder([&] {
    added = store.add(dir / "keep.cube", "kodak");
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done);  // still waiting for the folder
  // The other adder writes its look under another case, and lets go.
  ASSERT_TRUE(writeFileAtomically(folder() / "Kodak.png", readFile(folder() / "Fuji.png").value()));
  ::close(folderFd);
  adder.join();
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().message.find("exists already"), std::string::npos) << added.error().message;
  EXPECT_EQ(test::listFolder(folder()), (std::vector<std::string>{"Fuji.png", "Kodak.png"}));
}

// A write cut short (a crash, a full disk) leaves its temporary file beside
// the looks; a table damaged outside the program is said when it is read.
// Neither stops the rest of the store.
TEST_F(UserLooks, TheStoreSurvivesAHalfWrittenFile) {
  test::writeFile(dir / "keep.cube", cubeText(2, [](double r, double g, double b) {
                    return std::array<double, 3>{r, g, b};
                  }));
  ASSERT_TRUE(store.add(dir / "keep.cube", "Kodak"));
  const auto whole = readFile(folder() / "Kodak.png").value();
  // What an interrupted write leaves: the first half of a table under a
  // temporary name, and the same under the look's own name put there by hand.
  const std::vector<std::uint8_t> half(whole.begin(), whole.begin() + whole.size() / 2);
  test::writeBytes(folder() / ".Fuji.png.1a2b3c4d", half);
  test::writeBytes(folder() / "Torn.png", half);
  test::writeFile(folder() / "notes.txt", "not a look");

  const auto looks = store.list();
  ASSERT_TRUE(looks);
  ASSERT_EQ(looks->size(), 2u);
  EXPECT_EQ((*looks)[0].name, "Kodak");
  EXPECT_EQ((*looks)[1].name, "Torn");
  EXPECT_TRUE(store.table((*looks)[0]));
  const auto torn = store.table((*looks)[1]);
  ASSERT_FALSE(torn);
  EXPECT_NE(torn.error().message.find("\"Torn\""), std::string::npos) << torn.error().message;
  // The interrupted name is free, and the torn one can be replaced.
  ASSERT_TRUE(store.add(dir / "keep.cube", "Fuji"));
  ASSERT_TRUE(store.add(dir / "keep.cube", "torn", {{}, true}));
  EXPECT_TRUE(store.table(store.find("Torn").value()));
  EXPECT_EQ(readFile(folder() / "Kodak.png").value(), whole);
}

}  // namespace
}  // namespace vortana
