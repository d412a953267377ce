// The command line's conventions, through the real program: exit statuses,
// options in any place, standard streams, how much it says, looks by name,
// folders as input.
#include <png.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <optional>

#include "cli/JsonText.h"
#include "engine/ColorTable.h"
#include "engine/EditSetup.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/image/Decode.h"
#include "platform/image/Metadata.h"
#include "platform/image/Properties.h"
#include "support/ChildProcess.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    photo = test::jpegBytes(test::gradient(48, 32));
    test::writeBytes(dir / "p.jpg", photo);
    test::writeBytes(dir / "q.png", test::pngBytes(test::gradient(20, 30)));
    test::writeFile(dir / "identity.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    fs::create_directories(dir / "scratch");
  }

  // Runs the program in the test's folder; with `standardInput`, that file
  // is its standard input.
  test::ChildRun run(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                     const std::optional<fs::path>& standardInput = std::nullopt) {
    test::ChildOptions options;
    options.environment = std::move(environment);
    options.environment.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    std::string script = "cd \"$WORK\" && exec \"$0\" \"$@\"";
    options.environment.push_back("WORK=" + dir.path().string());
    if (standardInput) {
      script += " < \"$STDIN_FILE\"";
      options.environment.push_back("STDIN_FILE=" + standardInput->string());
    } else {
      script += " < /dev/null";
    }
    arguments.insert(arguments.begin(), {"-c", script, VORTANA_BINARY});
    return test::runChild("/bin/sh", arguments, options, dir / "scratch");
  }

  std::vector<std::uint8_t> bytesOf(const fs::path& file) { return readFile(dir / file).value(); }

  test::TempDir dir;
  std::vector<std::uint8_t> photo;
};

TEST_F(CommandLine, VersionAndLooks) {
  for (const char* flag : {"--version", "-V"}) {
    const auto result = run({flag});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.output, "vortana 0.1.0\n") << flag;
  }
  // The names are the captions the app shows under the look buttons.
  std::ifstream strings(resourceFolder() / "strings" / "en.json");
  const auto captions = nlohmann::json::parse(strings);
  std::string expected;
  for (int k = 0; k < 5; ++k) {
    std::string caption = captions.at("LookName" + std::to_string(k + 1)).get<std::string>();
    for (char& c : caption) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    expected += std::to_string(k) + "\t" + caption + "\n";
  }
  const auto looks = run({"looks"});
  EXPECT_EQ(looks.status, 0);
  EXPECT_EQ(looks.output, expected);
}

// Whatever the parser finds wrong, and whatever our own checks refuse
// before any work, the status is 2 and nothing is written.
TEST_F(CommandLine, EveryUsageErrorExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--no-such-option"},
      {"no-such-command"},
      {"render"},
      {"render", "p.jpg", "--bogus", "-o", "o.jpg"},
      {"render", "p.jpg", "-o"},
      {"render", "p.jpg", "-o", "o.jpg", "--look", "sepia"},
      {"render", "p.jpg", "-o", "o.jpg", "--look", "5"},
      {"render", "p.jpg", "-o", "o.jpg", "--dust", "many"},
      {"render", "p.jpg", "-o", "o.jpg", "-j", "0"},
      {"render", "p.jpg", "-o", "o.jpg", "-q", "-v"},
      {"render", "p.jpg", "q.png", "-o", "o.jpg"},
      {"render", "p.jpg", "q.png", "-o", "-"},
      {"render", "p.jpg", "--all-looks", "-o", "-"},
      {"render", "p.jpg", "--json", "-o", "-"},
      {"render", "-", "-", "--out-dir", "o"},
      {"render", "p.jpg", "-o", "o.jpg", "--fast"},
      {"apply-lut", "identity.cube"},
      {"apply-lut", "identity.cube", "p.jpg", "q.png", "-o", "-"},
      {"apply-lut", "identity.cube", "p.jpg", "-o", "o.gif"},
      {"library"},
      {"library", "albums", "--no-such-option"},
      {"encrypt", "p.jpg"},
  };
  for (const auto& arguments : cases) {
    std::string line;
    for (const std::string& a : arguments) line += a + " ";
    SCOPED_TRACE(line);
    const auto result = run(arguments);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_FALSE(result.errors.empty());
    EXPECT_EQ(result.output, "");
  }
  EXPECT_FALSE(fs::exists(dir / "o.jpg"));
  EXPECT_FALSE(fs::exists(dir / "o"));
  // Help is not an error.
  EXPECT_EQ(run({"render", "--help"}).status, 0);
}

TEST_F(CommandLine, OptionsAreTakenBeforeAndAfterTheCommand) {
  fs::create_directories(dir / "Pictures" / "Trip");
  test::writeBytes(dir / "Pictures" / "Trip" / "t.jpg", photo);
  const auto before = run({"library", "--json", "--library", "Pictures", "albums"});
  ASSERT_EQ(before.status, 0) << before.errors;
  const auto after = run({"library", "albums", "--json", "--library", "Pictures"});
  EXPECT_EQ(after.status, 0) << after.errors;
  EXPECT_EQ(after.output, before.output);
  EXPECT_TRUE(nlohmann::json::accept(after.output)) << after.output;

  // The program's own options after the command's name, and its options
  // after the inputs.
  const auto quietAfter = run({"render", "p.jpg", "-o", "a.jpg", "--no-date-stamp", "--dust", "0", "-q", "-j", "1"});
  EXPECT_EQ(quietAfter.status, 0) << quietAfter.errors;
  const auto quietBefore = run({"-q", "-j", "1", "render", "--dust", "0", "--no-date-stamp", "-o", "b.jpg", "p.jpg"});
  EXPECT_EQ(quietBefore.status, 0) << quietBefore.errors;
  EXPECT_EQ(bytesOf("a.jpg"), bytesOf("b.jpg"));
}

// "-" reads the picture from standard input and "-o -" writes it to
// standard output: the same bytes as through files.
TEST_F(CommandLine, StandardInputAndOutput) {
  ASSERT_EQ(run({"render", "p.jpg", "-o", "file.jpg", "--look", "3", "--dust", "2", "--no-date-stamp"}).status, 0);
  const auto piped = run({"render", "-", "-o", "-", "--look", "3", "--dust", "2", "--no-date-stamp"}, {},
                         dir / "p.jpg");
  EXPECT_EQ(piped.status, 0) << piped.errors;
  const auto file = bytesOf("file.jpg");
  EXPECT_EQ(piped.output, std::string(file.begin(), file.end()));

  // apply-lut keeps a PNG a PNG on standard output, and an identity table
  // keeps its pixels.
  const auto png = run({"apply-lut", "identity.cube", "-", "-o", "-"}, {}, dir / "q.png");
  ASSERT_EQ(png.status, 0) << png.errors;
  const std::vector<std::uint8_t> written(png.output.begin(), png.output.end());
  const auto decoded = decodeImage(written);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->format, ImageFormat::Png);
  EXPECT_EQ(test::maxDifference(decoded->image, test::gradient(20, 30)), 0);

  // Standard input among files takes the name "stdin" in the output folder.
  const auto mixed = run({"apply-lut", "identity.cube", "q.png", "-", "--out-dir", "o"}, {}, dir / "p.jpg");
  EXPECT_EQ(mixed.status, 0) << mixed.errors;
  EXPECT_EQ(test::listFolder(dir / "o"), (std::vector<std::string>{"q.png", "stdin.jpg"}));

  // The list of inputs from standard input; it cannot also name "-".
  test::writeFile(dir / "list.txt", "p.jpg\nq.png\n");
  const auto listed = run({"apply-lut", "identity.cube", "--from", "-", "--out-dir", "listed"}, {}, dir / "list.txt");
  EXPECT_EQ(listed.status, 0) << listed.errors;
  EXPECT_EQ(test::listFolder(dir / "listed"), (std::vector<std::string>{"p.jpg", "q.png"}));
  test::writeFile(dir / "list.txt", "p.jpg\n-\n");
  EXPECT_EQ(run({"apply-lut", "identity.cube", "--from", "-", "--out-dir", "l2"}, {}, dir / "list.txt").status, 2);
  test::writeFile(dir / "list.txt", "\n\n");
  EXPECT_EQ(run({"apply-lut", "identity.cube", "--from", "-", "--out-dir", "l3"}, {}, dir / "list.txt").status, 2);

  // Nothing, or something that is not a picture, on standard input.
  for (const char* content : {"", "not a picture"}) {
    test::writeFile(dir / "junk", content);
    const auto junk = run({"render", "-", "-o", "-"}, {}, dir / "junk");
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.errors.find("standard input"), std::string::npos) << junk.errors;
    EXPECT_EQ(junk.output, "");
  }
}

TEST_F(CommandLine, QuietSaysOnlyErrorsAndVerboseSaysWhatHappenedToEachPicture) {
  const std::vector<std::string> batch = {"render", "p.jpg", "q.png", "--out-dir", "o", "--no-date-stamp", "-y"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = batch;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments);
  };
  const auto verbose = with({"-v", "--look", "mono", "--dust", "4"});
  EXPECT_EQ(verbose.status, 0) << verbose.errors;
  for (const char* input :
       {"p.jpg -> o/p.jpg: look 2 (mono), dust 4, 48 × 32;", "q.png -> o/q.jpg: look 2 (mono), dust 4, 20 × 30;"})
    EXPECT_NE(verbose.errors.find(input), std::string::npos) << verbose.errors;
  EXPECT_NE(verbose.errors.find(" ms; metadata: "), std::string::npos) << verbose.errors;
  EXPECT_NE(verbose.errors.find("2 outputs from 2 pictures, 2 side by side"), std::string::npos) << verbose.errors;

  const auto quiet = with({"-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.errors, "");
  const auto normal = with({});
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(normal.errors, "");

  // Quiet still says what failed.
  const auto failed = run({"-q", "apply-lut", "identity.cube", "missing.jpg", "p.jpg", "--out-dir", "o2"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.errors.find("missing.jpg"), std::string::npos) << failed.errors;
  EXPECT_TRUE(fs::exists(dir / "o2" / "p.jpg"));
}

// -j decides how many pictures run at once; a thread count the user set is
// never replaced, and the results are the same whatever the sharing.
TEST_F(CommandLine, JobsAndTheUsersThreadCount) {
  const std::vector<std::string> batch = {"render", "p.jpg", "q.png", "--no-date-stamp", "--dust", "1", "-v"};
  auto in = [&](const char* folder, std::vector<std::string> extra, std::vector<std::string> env = {}) {
    std::vector<std::string> arguments = batch;
    arguments.insert(arguments.end(), {"--out-dir", folder});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments, std::move(env));
  };
  const auto one = in("one", {"-j", "1"});
  EXPECT_EQ(one.status, 0) << one.errors;
  EXPECT_NE(one.errors.find("1 side by side"), std::string::npos) << one.errors;
  const auto user = in("user", {"--jobs", "2"}, {"OMP_NUM_THREADS=3"});
  EXPECT_EQ(user.status, 0) << user.errors;
  EXPECT_NE(user.errors.find("2 side by side, threads as OMP_NUM_THREADS=3 says"), std::string::npos) << user.errors;
  for (const char* name : {"p.jpg", "q.jpg"})
    EXPECT_EQ(bytesOf(fs::path("one") / name), bytesOf(fs::path("user") / name)) << name;
}

TEST_F(CommandLine, LooksByNameOrNumber) {
  const std::vector<std::string> common = {"render", "p.jpg", "--no-date-stamp", "--dust", "3"};
  const std::pair<const char*, const char*> pairs[] = {{"warm", "0"}, {"MONO", "2"}, {"pastel", "4"}};
  for (const auto& [name, number] : pairs) {
    SCOPED_TRACE(name);
    auto byName = common, byNumber = common;
    byName.insert(byName.end(), {"--look", name, "-o", std::string(name) + ".jpg"});
    byNumber.insert(byNumber.end(), {"--look", number, "-o", std::string(number) + ".jpg"});
    ASSERT_EQ(run(byName).status, 0);
    ASSERT_EQ(run(byNumber).status, 0);
    EXPECT_EQ(bytesOf(std::string(name) + ".jpg"), bytesOf(std::string(number) + ".jpg"));
  }
  EXPECT_NE(bytesOf("0.jpg"), bytesOf("2.jpg"));
}

// A look of one's own through the program: added from a table file, listed
// (by name, as JSON, after the built-in ones), rendered by name in any case
// through the chain the built-in looks run, removed.
TEST_F(CommandLine, OwnLooksAddListRenderRemove) {
  // Look 1's own table as a user look renders exactly as look 1: the same
  // chain (no tone, the overlay on), and a 64-step table kept as it is.
  test::writeBytes(dir / "slide.png", test::pngBytes(loadFilterArray(resourceFolder())[1]));
  test::writeFile(dir / "invert.cube", "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
  for (const auto& [file, name] : {std::pair{"slide.png", "My Slide"}, {"invert.cube", "Négatif"}}) {
    const auto added = run({"looks", "add", file, "--name", name});
    ASSERT_EQ(added.status, 0) << added.errors;
    EXPECT_EQ(added.output + added.errors, "");
  }
  const fs::path store = dir / "data" / "vortana" / "looks";
  EXPECT_EQ(run({"looks", "list"}).output, "My Slide\nNégatif\n");
  const auto json = nlohmann::json::parse(run({"looks", "list", "--json"}).output);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["name"], "My Slide");
  EXPECT_EQ(json[0]["file"], (store / "My Slide.png").string());
  EXPECT_EQ(json[1]["name"], "Négatif");
  const auto all = run({"looks"}).output;
  EXPECT_EQ(all.substr(all.find("4\tpastel\n")), "4\tpastel\nuser\tMy Slide\nuser\tNégatif\n");

  const std::vector<std::string> common = {"render", "p.jpg", "--no-date-stamp", "--dust", "3"};
  auto render = [&](std::vector<std::string> extra) {
    auto arguments = common;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments);
  };
  ASSERT_EQ(render({"--look", "1", "-o", "slide.jpg"}).status, 0);
  const auto own = render({"--look", "my slide", "-o", "own.jpg"});
  ASSERT_EQ(own.status, 0) << own.errors;
  EXPECT_EQ(bytesOf("own.jpg"), bytesOf("slide.jpg"));
  const auto negative = render({"--look", "NÉGATIF", "-o", "negative.jpg", "--json"});
  ASSERT_EQ(negative.status, 0) << negative.errors;
  const auto record = nlohmann::json::parse(negative.output);
  EXPECT_TRUE(record["look"].is_null());
  EXPECT_EQ(record["look_name"], "Négatif");
  EXPECT_EQ(record["user_look"], true);
  EXPECT_NE(bytesOf("negative.jpg"), bytesOf("slide.jpg"));

  const auto removed = run({"looks", "remove", "MY SLIDE"});
  EXPECT_EQ(removed.status, 0) << removed.errors;
  EXPECT_EQ(run({"looks", "list"}).output, "Négatif\n");
  const auto gone = render({"--look", "My Slide", "-o", "gone.jpg"});
  EXPECT_EQ(gone.status, 2);
  EXPECT_NE(gone.errors.find("no look is named \"My Slide\" (yours: Négatif)"), std::string::npos) << gone.errors;
  EXPECT_FALSE(fs::exists(dir / "gone.jpg"));
}

// What the store refuses, it refuses with its reason and status 2, and
// nothing in it changes: a table with a bad line (named), a name taken in
// another case, a built-in look's name, a path, no name, bytes that are no
// text, a missing file, a look that is not there.
TEST_F(CommandLine, OwnLooksRefusedWithNothingChanged) {
  test::writeFile(dir / "invert.cube", "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
  test::writeFile(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0,5\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  ASSERT_EQ(run({"looks", "add", "invert.cube", "--name", "Kodak"}).status, 0);
  const fs::path store = dir / "data" / "vortana" / "looks";
  const auto kept = readFile(store / "Kodak.png").value();
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"looks", "add", "bad.cube", "--name", "Broken"}, "bad.cube: line 3: "},
      {{"looks", "add", "bad.cube", "--name", "kodak", "--overwrite"}, "bad.cube: line 3: "},
      {{"looks", "add", "invert.cube", "--name", "KODAK"}, "a look named \"Kodak\" exists already"},
      {{"looks", "add", "invert.cube", "--name", "Warm"}, "built-in look 0"},
      {{"looks", "add", "invert.cube", "--name", "../../escape"}, "slash"},
      {{"looks", "add", "invert.cube", "--name", ""}, "needs a name"},
      {{"looks", "add", "invert.cube", "--name", "caf\xe9"}, "UTF-8"},
      {{"looks", "add", "missing.cube", "--name", "Missing"}, "missing.cube"},
      {{"looks", "add", "invert.cube"}, "--name"},
      {{"looks", "remove", "Fuji"}, "no look is named \"Fuji\" (yours: Kodak)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto result = run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
  }
  EXPECT_EQ(test::listFolder(store), std::vector<std::string>{"Kodak.png"});
  EXPECT_EQ(readFile(store / "Kodak.png").value(), kept);
  EXPECT_FALSE(fs::exists(dir / "escape.png"));
  // Asked to, a good table replaces it, and the look takes the new case.
  EXPECT_EQ(run({"looks", "add", "invert.cube", "--name", "KODAK", "-y"}).status, 0);
  EXPECT_EQ(test::listFolder(store), std::vector<std::string>{"KODAK.png"});
}

// A folder gives its pictures (with -r those below it too), and their
// folders are kept under --out-dir; an output folder inside the input
// folder is never read back as input.
TEST_F(CommandLine, FoldersAsInput) {
  const fs::path shots = dir / "shots";
  fs::create_directories(shots / "2024" / "june");
  fs::create_directories(shots / ".cache");
  fs::create_directories(shots / "empty");
  test::writeBytes(shots / "a.jpg", photo);
  test::writeBytes(shots / "2024" / "b.JPG", photo);
  test::writeBytes(shots / "2024" / "june" / "c.png", test::pngBytes(test::gradient(8, 8)));
  test::writeBytes(shots / ".cache" / "d.jpg", photo);
  test::writeFile(shots / "notes.txt", "not a picture");

  const auto flat = run({"apply-lut", "identity.cube", "shots", "--out-dir", "flat"});
  EXPECT_EQ(flat.status, 0) << flat.errors;
  EXPECT_EQ(test::listFolder(dir / "flat"), std::vector<std::string>{"a.jpg"});

  const auto deep = run({"apply-lut", "identity.cube", "shots", "-r", "--out-dir", "shots/out"});
  EXPECT_EQ(deep.status, 0) << deep.errors;
  EXPECT_TRUE(fs::is_regular_file(shots / "out" / "a.jpg"));
  EXPECT_TRUE(fs::is_regular_file(shots / "out" / "2024" / "b.jpg"));
  EXPECT_TRUE(fs::is_regular_file(shots / "out" / "2024" / "june" / "c.png"));
  EXPECT_FALSE(fs::exists(shots / "out" / ".cache"));
  // Again, into the same folder: the first run's results are not inputs.
  const auto again = run({"render", "shots", "-r", "--out-dir", "shots/out", "-y", "--all-looks", "-v"});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(test::listFolder(shots / "out" / "2024" / "june").size(), 1u + 5u);
  EXPECT_EQ(again.errors.find("shots/out/a.jpg ->"), std::string::npos) << again.errors;

  // A folder without pictures is said, and the others still done.
  const auto empty = run({"render", "shots/empty", "p.jpg", "--out-dir", "e"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.errors.find("shots/empty: holds no pictures"), std::string::npos) << empty.errors;
  EXPECT_TRUE(fs::exists(dir / "e" / "p.jpg"));
}

// LUT images in tiles or as Hald tables: recognised by size, a size both
// take told apart by its colours, --layout to say it outright.
TEST_F(CommandLine, HaldTablesAndTiles) {
  const auto identity = [](int n) {
    return [n](int r, int g, int b) {
      const auto level = [n](int i) { return static_cast<std::uint8_t>((i * 255 + (n - 1) / 2) / (n - 1)); };
      return std::array<std::uint8_t, 3>{level(r), level(g), level(b)};
    };
  };
  test::writeBytes(dir / "hald8.png", test::pngBytes(haldImageFromTable(8, identity(64))));
  test::writeBytes(dir / "hald12.png", test::pngBytes(haldImageFromTable(12, identity(144))));
  test::writeBytes(dir / "tiles.png", test::pngBytes(lutImageFromTable(64, 8, identity(64))));
  test::writeBytes(dir / "grey.png", test::pngBytes(test::solid(512, 512, 128, 128, 128)));
  test::writeBytes(dir / "odd.png", test::pngBytes(test::solid(600, 600, 128, 128, 128)));

  struct Case {
    std::vector<std::string> table;  // the table and its options
    int status;
    int maxDifference;  // from the input picture, when written; -1: at least 20
    const char* said;
  };
  const Case cases[] = {
      {{"hald8.png"}, 0, 1, "read as a level-8 Hald table (64 steps), its smoother reading"},
      {{"tiles.png"}, 0, 1, "read as 64-step tiles, its smoother reading"},
      {{"hald12.png"}, 0, 1, "read as a level-12 Hald table (144 steps), the only layout of its size"},
      {{"hald8.png", "--layout", "hald"}, 0, 1, "read as a level-8 Hald table (64 steps), as asked"},
      {{"hald8.png", "--layout", "tiles"}, 0, -1, "read as 64-step tiles, as asked"},
      {{"grey.png"}, 2, 0, "its colours do not tell which; give --layout tiles or --layout hald"},
      {{"odd.png"}, 2, 0, "is neither a 64-step table in tiles"},
      {{"hald12.png", "--layout", "tiles"}, 2, 0, "does not hold a 64-step table in tiles"},
      {{"tiles.png", "--layout", "hald", "--dimension", "8"}, 0, -1, "as asked"},
      {{"hald8.png", "--layout", "sepia"}, 2, 0, "--layout"},
  };
  const Image input = test::gradient(20, 30);
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"apply-lut", "-v", "-y"};
    arguments.insert(arguments.end(), c.table.begin(), c.table.end());
    arguments.insert(arguments.end(), {"q.png", "-o", "out.png"});
    SCOPED_TRACE(c.table.front() + " " + (c.table.size() > 2 ? c.table[2] : ""));
    fs::remove(dir / "out.png");
    const auto result = run(arguments);
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_NE(result.errors.find(c.said), std::string::npos) << result.errors;
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(dir / "out.png"));
      continue;
    }
    const auto written = decodeImageFile(dir / "out.png");
    ASSERT_TRUE(written);
    const int difference = test::maxDifference(written->image, input);
    if (c.maxDifference < 0) {
      EXPECT_GE(difference, 20);
    } else {
      EXPECT_LE(difference, c.maxDifference);
    }
  }
}

// --quality, --max-size and --strip, for both commands: the look runs at
// full size and only the finished picture is made smaller, with a filter
// that averages what it drops.
TEST_F(CommandLine, OutputControls) {
  test::writeBytes(dir / "tagged.jpg", test::withMetadata(test::jpegBytes(test::gradient(90, 60)),
                                                          {{{"Exif.Image.Make", "Acme"}}, {}, {}, {}}));
  // A pattern of one-pixel black and white columns: halved, a good filter
  // gives even grey where picking pixels would give black or white.
  Image stripes(64, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t v = x % 2 ? 255 : 0;
      std::uint8_t* p = stripes.row(y) + 4 * x;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  test::writeBytes(dir / "stripes.png", test::pngBytes(stripes));

  for (const bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "apply-lut");
    const std::vector<std::string> head = render ? std::vector<std::string>{"render", "--no-date-stamp", "--dust", "0"}
                                                 : std::vector<std::string>{"apply-lut", "identity.cube"};
    const auto make = [&](std::vector<std::string> extra, const std::string& input, const std::string& output) {
      std::vector<std::string> arguments = head;
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      arguments.insert(arguments.end(), {input, "-o", output, "-y"});
      return run(arguments);
    };
    ASSERT_EQ(make({"--quality", "30"}, "tagged.jpg", "low.jpg").status, 0);
    ASSERT_EQ(make({"--quality", "98"}, "tagged.jpg", "high.jpg").status, 0);
    ASSERT_EQ(make({}, "tagged.jpg", "default.jpg").status, 0);
    EXPECT_LT(bytesOf("low.jpg").size(), bytesOf("default.jpg").size());
    EXPECT_LT(bytesOf("default.jpg").size(), bytesOf("high.jpg").size());

    ASSERT_EQ(make({"--max-size", "45"}, "tagged.jpg", "small.jpg").status, 0);
    const auto small = decodeImageFile(dir / "small.jpg");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.width(), 45);
    EXPECT_EQ(small->image.height(), 30);
    EXPECT_EQ(findProperty(small->properties, "{TIFF}", "Make")->string(), "Acme");
    // A picture that fits is not enlarged.
    ASSERT_EQ(make({"--max-size", "500"}, "tagged.jpg", "same.jpg").status, 0);
    EXPECT_EQ(decodeImageFile(dir / "same.jpg")->image.width(), 90);

    ASSERT_EQ(make({"--strip"}, "tagged.jpg", "bare.jpg").status, 0);
    const auto bare = decodeImageFile(dir / "bare.jpg");
    ASSERT_TRUE(bare);
    EXPECT_EQ(findProperty(bare->properties, "{TIFF}", "Make"), nullptr);

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--quality", "0"}, {"--quality", "101"}, {"--max-size", "0"}, {"--max-size", "-5"}, {"--quality", "high"}})
      EXPECT_EQ(make(bad, "tagged.jpg", "bad.jpg").status, 2) << bad[0] << " " << bad[1];
    EXPECT_FALSE(fs::exists(dir / "bad.jpg"));
  }

  // --fast runs the look at the output size: the same picture but for
  // the grain and the blur drawn at the smaller size (on a photo, a 2× to
  // 4× reduction differed by 2.3 to 3.5 levels on average).
  test::writeBytes(dir / "big.jpg", test::jpegBytes(test::gradient(400, 300)));
  for (const char* look : {"warm", "cross"}) {
    SCOPED_TRACE(look);
    const std::vector<std::string> common = {"render", "big.jpg", "--max-size",      "160", "--look", look,
                                             "--dust", "0",       "--no-date-stamp", "-y",  "-o"};
    auto full = common, fast = common;
    full.push_back("full.jpg");
    fast.insert(fast.end(), {"fast.jpg", "--fast"});
    ASSERT_EQ(run(full).status, 0);
    ASSERT_EQ(run(fast).status, 0);
    const auto a = decodeImageFile(dir / "full.jpg");
    const auto b = decodeImageFile(dir / "fast.jpg");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->image.width(), 160);
    ASSERT_EQ(b->image.width(), 160);
    ASSERT_EQ(b->image.height(), 120);
    double sum = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160 * 4; ++x) sum += std::abs(a->image.row(y)[x] - b->image.row(y)[x]);
    EXPECT_GT(sum, 0.0);  // the look did run at the smaller size
    EXPECT_LT(sum / (160.0 * 120 * 4), 6.0);
  }

  ASSERT_EQ(run({"apply-lut", "identity.cube", "stripes.png", "-o", "half.png", "--max-size", "32"}).status, 0);
  const auto half = decodeImageFile(dir / "half.png");
  ASSERT_TRUE(half);
  ASSERT_EQ(half->image.width(), 32);
  ASSERT_EQ(half->image.height(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 2; x < 30; ++x)  // away from the edges, where the filter has one side only
      EXPECT_NEAR(half->image.row(y)[4 * x], 128, 3) << x << "," << y;
}

// A folder inside that cannot be read is said, and the walk goes on with the
// rest (run as an unprivileged user: root reads everything).
TEST(CommandLineFolders, AnUnreadableFolderIsSaidAndTheRestIsDone) {
  const auto account = test::unprivilegedAccount();
  if (!account) GTEST_SKIP() << "needs to run as root with a \"nobody\" account to make a folder unreadable";
  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path shots = dir / "shots";
  fs::create_directories(shots / "locked");
  fs::create_directories(shots / "open");
  const auto photo = test::jpegBytes(test::gradient(16, 12));
  test::writeBytes(shots / "a.jpg", photo);
  test::writeBytes(shots / "locked" / "b.jpg", photo);
  test::writeBytes(shots / "open" / "c.jpg", photo);
  test::writeFile(dir / "identity.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  test::giveTree(dir.path(), *account);
  ::chmod((shots / "locked").c_str(), 0);
  test::ChildOptions options;
  options.as = account;
  const auto result = test::runChild(VORTANA_BINARY,
                                     {"apply-lut", "--json", (dir / "identity.cube").string(), shots.string(), "-r",
                                      "--out-dir", (dir / "out").string()},
                                     options, dir.path());
  ::chmod((shots / "locked").c_str(), 0755);
  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(result.errors.find("shots/locked: cannot read the folder"), std::string::npos) << result.errors;
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "a.jpg"));
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "open" / "c.jpg"));
  EXPECT_FALSE(fs::exists(dir / "out" / "locked"));
  EXPECT_NE(result.output.find("\"error\":"), std::string::npos) << result.output;
}

std::vector<nlohmann::json> parseLines(const std::string& text) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    if (nlohmann::json::accept(line)) records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

// A name's bytes back from a record: as written, or, when flagged, one
// byte per character.
std::string bytesFromRecord(const nlohmann::json& record, const std::string& key) {
  const std::string text = record.at(key).get<std::string>();
  if (!record.contains(key + "_bytes")) return text;
  EXPECT_EQ(record.at(key + "_bytes"), true);
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    }
  }
  return bytes;
}

// One record per picture, failures and refusals included, each with the
// picture's index; valid JSON whatever the file names' bytes.
TEST_F(CommandLine, JsonRecordsForEveryPicture) {
  const std::string latin1 = "caf\xE9.jpg";          // not UTF-8
  const std::string utf8 = "caf\xC3\xA9 \"2\".jpg";  // UTF-8, with quotes
  fs::create_directories(dir / "in");
  test::writeBytes(dir / "in" / latin1, photo);
  test::writeBytes(dir / "in" / utf8, photo);
  test::writeFile(dir / "in" / "broken.jpg", "not a picture");
  fs::create_directories(dir / "out");
  test::writeFile(dir / "out" / "taken.jpg", "already here");
  test::writeBytes(dir / "in" / "taken.jpg", photo);

  for (const bool render : {true, false}) {
    SCOPED_TRACE(render ? "render" : "apply-lut");
    std::vector<std::string> arguments = render ? std::vector<std::string>{"render", "--no-date-stamp"}
                                                : std::vector<std::string>{"apply-lut", "identity.cube"};
    arguments.insert(arguments.end(), {"in", "missing.jpg", "--out-dir", "out", "--json", "-j", "2"});
    const auto result = run(arguments);
    EXPECT_EQ(result.status, 1) << result.errors;
    const auto records = parseLines(result.output);
    // in/: broken.jpg, café "2".jpg, café.jpg (Latin-1), taken.jpg; then missing.jpg.
    ASSERT_EQ(records.size(), 5u) << result.output;
    std::map<std::size_t, nlohmann::json> byIndex;
    for (const auto& record : records) byIndex[record.at("index").get<std::size_t>()] = record;
    ASSERT_EQ(byIndex.size(), 5u);
    EXPECT_NE(byIndex[0].value("error", ""), "");
    EXPECT_EQ(bytesFromRecord(byIndex[1], "input"), "in/" + utf8);
    EXPECT_FALSE(byIndex[1].contains("input_bytes"));
    EXPECT_FALSE(byIndex[1].contains("error"));
    EXPECT_EQ(bytesFromRecord(byIndex[2], "input"), "in/" + latin1);
    EXPECT_EQ(bytesFromRecord(byIndex[2], "output"), "out/" + latin1);
    EXPECT_FALSE(byIndex[2].contains("error"));
    EXPECT_TRUE(fs::exists(dir / "out" / latin1));
    EXPECT_NE(byIndex[3].value("error", "").find("already exists"), std::string::npos) << byIndex[3];
    EXPECT_EQ(byIndex[4].at("input"), "missing.jpg");
    EXPECT_NE(byIndex[4].value("error", ""), "");
    for (std::size_t i : {1u, 2u}) {
      EXPECT_EQ(byIndex[i].at("width"), 48);
      EXPECT_TRUE(byIndex[i].at("milliseconds").is_number());
      if (render) {
        EXPECT_EQ(byIndex[i].at("look"), 0);
        EXPECT_EQ(byIndex[i].at("look_name"), "warm");
      }
    }
    fs::remove(dir / "out" / latin1);
    fs::remove(dir / "out" / utf8);
  }
}

TEST(JsonText, Utf8IsCheckedAsTheStandardDefinesIt) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x8E\x9E", true},
      {"caf\xE9", false},
      {"\xC3", false},
      {"\x80", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
    nlohmann::ordered_json record;
    putText(record, "name", text);
    EXPECT_NO_THROW((void)record.dump()) << testing::PrintToString(text);
    EXPECT_EQ(record.contains("name_bytes"), !valid);
  }
}


// 16-bit PNGs written and read here with libpng's own calls, apart from the
// program's: samples in memory in the machine's order, RGB or RGBA (or grey).
struct Png16 {
  int width = 0, height = 0, channels = 3, depth = 16;
  std::vector<std::uint16_t> samples;  // channels a pixel; 8-bit files' samples as they are
  std::uint16_t at(int x, int y, int c) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

std::vector<std::uint8_t> writePng16(const Png16& picture) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  const int type = picture.channels == 1 ? PNG_COLOR_TYPE_GRAY
                   : picture.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA
                                           : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 16, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * picture.channels * 2);
  for (int y = 0; y < picture.height; ++y) {
    for (int i = 0; i < picture.width * picture.channels; ++i) {
      const std::uint16_t v = picture.samples[static_cast<std::size_t>(y) * picture.width * picture.channels + i];
      row[2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> 8);  // PNG is big-endian
      row[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(v & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Png16 readPng16(const std::vector<std::uint8_t>& bytes) {
  Png16 out;
  struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 8;
  } source{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    std::memcpy(data, s->bytes->data() + s->at, length);
    s->at += length;
  });
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.channels = png_get_channels(png, info);
  out.depth = png_get_bit_depth(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < out.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (std::size_t i = 0; i < rowBytes; i += out.depth / 8)
      out.samples.push_back(out.depth == 16 ? static_cast<std::uint16_t>(row[i] << 8 | row[i + 1]) : row[i]);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

// A smooth 16-bit picture whose samples step by less than one 8-bit level.
Png16 gradient16(int width, int height, int channels) {
  Png16 p{width, height, channels, 16, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const int v = c == 3 ? 65535 - 150 * x : (x * 211 + y * 97 + c * 5000) % 65536;
        p.samples.push_back(static_cast<std::uint16_t>(std::clamp(v, 0, 65535)));
      }
  return p;
}

// apply-lut keeps 16 bits when a 16-bit PNG goes out as PNG: through an
// identity table every sample comes back (grey as RGB), transparency too.
TEST_F(CommandLine, SixteenBitPngsStaySixteenBitThroughAnIdentityTable) {
  struct Case {
    const char* name;
    int channels;
  };
  for (const Case& c : {Case{"rgb", 3}, Case{"rgba", 4}, Case{"grey", 1}}) {
    SCOPED_TRACE(c.name);
    const Png16 in = gradient16(300, 3, c.channels);
    test::writeBytes(dir / "deep.png", writePng16(in));
    fs::remove(dir / "deep-out.png");
    const auto result = run({"apply-lut", "identity.cube", "deep.png", "-o", "deep-out.png", "--json"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(nlohmann::json::parse(result.output).at("bits"), 16);
    const Png16 out = readPng16(bytesOf("deep-out.png"));
    EXPECT_EQ(out.depth, 16);
    ASSERT_EQ(out.channels, c.channels == 4 ? 4 : 3);
    int worst = 0;
    for (int y = 0; y < in.height; ++y)
      for (int x = 0; x < in.width; ++x)
        for (int ch = 0; ch < out.channels; ++ch) {
          const int expected = in.at(x, y, c.channels == 1 ? 0 : ch);
          worst = std::max(worst, std::abs(out.at(x, y, ch) - expected));
        }
    EXPECT_LE(worst, 1);
  }
}

// A table that is not the identity gives at 16 bits what it gives at 8 (the
// same picture in 8 bits, within the 8-bit path's rounding), upright and with
// its metadata, at full size and made smaller; 8-bit inputs stay 8-bit.
TEST_F(CommandLine, SixteenBitOutputsAgreeWithTheEightBitPath) {
  // A curve on each channel and a mix of the channels, 17 steps.
  std::ostringstream cube;
  cube << "LUT_3D_SIZE 17\n";
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r) {
        const double R = r / 16.0, G = g / 16.0, B = b / 16.0;
        cube << std::sqrt(R) * 0.8 + B * 0.2 << ' ' << G * G << ' ' << (R + G + B) / 3 << '\n';
      }
  test::writeFile(dir / "curve.cube", cube.str());
  const Png16 deep = gradient16(120, 60, 3);
  Png16 narrow = deep;
  narrow.depth = 8;
  Image eight(deep.width, deep.height);
  for (int y = 0; y < deep.height; ++y)
    for (int x = 0; x < deep.width; ++x) {
      for (int c = 0; c < 3; ++c) eight.row(y)[4 * x + c] = static_cast<std::uint8_t>((deep.at(x, y, c) + 128) / 257);
      eight.row(y)[4 * x + 3] = 255;
    }
  const PropertyDictionary metadata = {{"Orientation", 6},
                                       {"{TIFF}", PropertyDictionary{{"Orientation", 6}, {"Model", "Deep Scanner"}}}};
  test::writeBytes(dir / "deep.png", embedMetadata(writePng16(deep), metadata).bytes);
  test::writeBytes(dir / "narrow.png", embedMetadata(test::pngBytes(eight), metadata).bytes);

  struct Case {
    const char* name;
    std::vector<std::string> options;
    int width, height;
  };
  for (const Case& c : {Case{"full size", {}, 60, 120}, Case{"smaller", {"--max-size", "50"}, 25, 50}}) {
    SCOPED_TRACE(c.name);
    for (const char* out : {"deep-out.png", "narrow-out.png"}) fs::remove(dir / out);
    std::vector<std::string> deepRun = {"apply-lut", "curve.cube", "deep.png", "-o", "deep-out.png"};
    std::vector<std::string> narrowRun = {"apply-lut", "curve.cube", "narrow.png", "-o", "narrow-out.png"};
    for (const auto& o : c.options) {
      deepRun.push_back(o);
      narrowRun.push_back(o);
    }
    ASSERT_EQ(run(deepRun).status, 0);
    ASSERT_EQ(run(narrowRun).status, 0);
    const Png16 wide = readPng16(bytesOf("deep-out.png"));
    const Png16 small = readPng16(bytesOf("narrow-out.png"));
    EXPECT_EQ(wide.depth, 16);
    EXPECT_EQ(small.depth, 8);  // an 8-bit input stays 8-bit
    ASSERT_EQ(wide.width, c.width);  // upright
    ASSERT_EQ(wide.height, c.height);
    ASSERT_EQ(small.width, c.width);
    ASSERT_EQ(small.height, c.height);
    double worst = 0, total = 0;
    for (int y = 0; y < wide.height; ++y)
      for (int x = 0; x < wide.width; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const double difference = std::abs(wide.at(x, y, ch) / 257.0 - small.at(x, y, ch));
          worst = std::max(worst, difference);
          total += difference;
        }
    // The 8-bit input is off by up to half a level, which the table's
    // steepest step (0.8 · √(1/16) over 1/16: 3.2) makes 1.6, and each
    // output rounds by half a level.
    EXPECT_LE(worst, 2.2);
    EXPECT_LE(total / (wide.width * wide.height * 3), 0.5) << total / (wide.width * wide.height * 3);
    const auto kept = readMetadata(bytesOf("deep-out.png")).properties;
    EXPECT_EQ(exifOrientation(kept), 1);
    ASSERT_NE(findProperty(kept, "{TIFF}", "Model"), nullptr);
    EXPECT_EQ(findProperty(kept, "{TIFF}", "Model")->string(), "Deep Scanner");
  }

  // As JPEG, or to standard output, the 16-bit picture goes out as before
  // (JPEG at 8 bits; standard output in its own kind, PNG, at 16).
  ASSERT_EQ(run({"apply-lut", "curve.cube", "deep.png", "-o", "deep-out.jpg"}).status, 0);
  EXPECT_EQ(sniffFormat(bytesOf("deep-out.jpg")), ImageFormat::Jpeg);
  const auto piped = run({"apply-lut", "curve.cube", "deep.png", "-o", "-"});
  ASSERT_EQ(piped.status, 0) << piped.errors;
  EXPECT_EQ(readPng16({piped.output.begin(), piped.output.end()}).depth, 16);
}

}  // namespace
}  // namespace vortana
