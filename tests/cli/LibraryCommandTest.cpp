/*
 * Runs the library command in-process against a temporary picture folder and catalogue, checking
 * exit status, output and error messages. The first test adds one good JPEG twice plus an
 * unreadable file into an album, then lists albums and that album's assets. The second gives
 * several damaged or unsupported files and one good JPEG, and expects one refusal line per bad
 * file, in input order. Both then check that only accepted pictures reached the library folder.
 */
#include "cli/LibraryCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/Fixtures.h"

namespace vortana {
namespace {

TEST(LibraryCommand, AddsListsAndFilesIntoTheAlbumOnce) {
  test::TempDir dir;
  test::writeBytes(dir / "one.jpg", test::jpegBytes(test::gradient(20, 10)));
  test::writeBytes(dir / "bad.jpg", {'x'});
  LibraryOptions options;
  options.root = dir / "Pictures";
  options.catalogue = dir / "catalogue.sqlite";
  // Each call starts from a copy of options, so only the root and catalogue carry over between
  // actions; the catalogue on disk links the add to the later listings.
  const auto run = [&](const std::string& action, std::vector<std::string> items, const std::string& album,
                       std::string& out, std::string& err) {
    LibraryOptions o = options;
    o.action = action;
    o.items = std::move(items);
    o.album = album;
    o.json = true;
    std::ostringstream outStream, errStream;
    const int status = runLibrary(o, outStream, errStream);
    out = outStream.str();
    err = errStream.str();
    return status;
  };
  std::string out, err;
  // One refused input makes the whole add return 1 although the other two items were added;
  // one.jpg given twice becomes two files, the second named "one 2.jpg".
  EXPECT_EQ(run("add", {(dir / "one.jpg").string(), (dir / "bad.jpg").string(), (dir / "one.jpg").string()}, "Vortana",
                out, err),
            1);
  EXPECT_NE(err.find("bad.jpg"), std::string::npos);
  EXPECT_NE(out.find("\"file\":\"Vortana/one.jpg\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"file\":\"Vortana/one 2.jpg\""), std::string::npos) << out;
  EXPECT_EQ(test::listFolder(dir / "Pictures"), std::vector<std::string>{"Vortana"});  // nothing half-made

  ASSERT_EQ(run("albums", {}, "", out, err), 0);
  // Position 1 is just past the opening bracket of the JSON list, so Recents must be the first
  // entry; its count of 2 covers both copies of one.jpg.
  EXPECT_EQ(out.find("{\"title\":\"Recents\",\"kind\":\"smart\",\"subtype\":209,\"count\":2}"), 1u) << out;
  EXPECT_NE(out.find("{\"title\":\"Vortana\",\"kind\":\"album\",\"subtype\":2,\"count\":2}"), std::string::npos);
  // Smart albums in list order, then the user's.
  EXPECT_LT(out.find("\"subtype\":210"), out.find("\"subtype\":212"));
  EXPECT_LT(out.find("\"subtype\":212"), out.find("\"subtype\":211"));

  EXPECT_EQ(run("assets", {}, "vortana", out, err), 1);  // titles match exactly
  ASSERT_EQ(run("assets", {}, "Vortana", out, err), 0);
  EXPECT_NE(out.find("\"width\":20,\"height\":10"), std::string::npos);
}

}  // namespace
}  // namespace vortana

namespace vortana {
namespace {

// What the editor could not open is not added, with the reason; nothing of
// it reaches the library folder.
TEST(LibraryCommand, AddsOnlyPicturesThatDecode) {
  test::TempDir dir;
  const std::vector<std::uint8_t> good = test::jpegBytes(test::gradient(32, 24));
  std::vector<std::uint8_t> huge = good;  // the frame header declares 20000 × 20000
  // Looks for the first baseline (0xC0) or progressive (0xC2) start-of-frame marker, whose bytes
  // i+5..i+6 and i+7..i+8 hold height and width; the i + 8 bound keeps all four writes inside the
  // buffer.
  for (std::size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
      huge[i + 5] = huge[i + 7] = 0x4E;
      huge[i + 6] = huge[i + 8] = 0x20;
      break;
    }
  const std::vector<std::uint8_t> png = test::pngBytes(test::gradient(32, 24));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"three.jpg", {0xFF, 0xD8, 0xFF}, "damaged"},
      {"truncated.jpg", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
       "JPEG"},
      {"truncated.png", std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), "PNG"},
      {"huge.jpg", huge, "megapixels"},
      {"empty.heic", {}, "empty"},
      {"text.jpg", {'h', 'e', 'l', 'l', 'o'}, "format"},
      {"notes.txt", {'h', 'i'}, "kind of file"},
      {"still.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "GIF"},
  };
  LibraryOptions options;
  options.root = dir / "Pictures";
  options.catalogue = dir / "catalogue.sqlite";
  options.action = "add";
  for (const Case& c : cases) {
    test::writeBytes(dir / c.name, c.bytes);
    options.items.push_back((dir / c.name).string());
  }
  test::writeBytes(dir / "fine.jpg", good);
  options.items.push_back((dir / "fine.jpg").string());
  std::ostringstream out, err;
  // Returns 1 because some inputs were refused while fine.jpg was still added.
  EXPECT_EQ(runLibrary(options, out, err), 1);
  std::istringstream lines(err.str());
  std::size_t refused = 0;
  // refused both counts error lines and indexes cases, so the nth line must name the nth case: one
  // refusal per line, in the order the items were given.
  for (std::string line; std::getline(lines, line); ++refused) {
    ASSERT_LT(refused, cases.size()) << line;
    const Case& c = cases[refused];
    EXPECT_NE(line.find(c.name), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  }
  EXPECT_EQ(refused, cases.size()) << err.str();
  // No album was named, so fine.jpg sits directly under the root.
  EXPECT_EQ(test::listFolder(dir / "Pictures"), std::vector<std::string>{"fine.jpg"});
  EXPECT_NE(out.str().find("fine.jpg\t"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace vortana
