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
  EXPECT_EQ(run("add", {(dir / "one.jpg").string(), (dir / "bad.jpg").string(), (dir / "one.jpg").string()}, "Vortana",
                out, err), 1);
  EXPECT_NE(err.find("bad.jpg"), std::string::npos);
  EXPECT_NE(out.find("\"file\":\"Vortana/one.jpg\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"file\":\"Vortana/one 2.jpg\""), std::string::npos) << out;
  EXPECT_EQ(test::listFolder(dir / "Pictures"), std::vector<std::string>{"Vortana"});  // nothing half-made

  ASSERT_EQ(run("albums", {}, "", out, err), 0);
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
