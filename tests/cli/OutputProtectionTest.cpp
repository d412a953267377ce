// The command line never writes over what it should not: its own inputs
// (under any name), existing files unless asked, or one result over another.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "cli/ApplyLut.h"
#include "cli/RenderCommand.h"
#include "engine/ColorTable.h"
#include "platform/foundation/AtomicFile.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

// Reads a file's bytes so a test can check that an input survived unchanged.
std::vector<std::uint8_t> bytesOf(const fs::path& file) { return readFile(file).value(); }

// Each test gets a fresh folder with a JPEG, a PNG and an identity .cube table. applyLut and
// render fill in the options both commands share and call them in-process, clearing err first
// (render also clears out), so messages come from the latest run only.
class OutputProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    photo = test::jpegBytes(test::gradient(24, 16));
    test::writeBytes(dir / "p.jpg", photo);
    test::writeBytes(dir / "q.png", test::pngBytes(test::gradient(16, 24)));
    // A size-2 .cube lists the eight corners of the unit cube with red changing fastest, each
    // mapped to itself, so the table leaves colours as they are.
    test::writeFile(dir / "identity.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  }
  int applyLut(std::vector<fs::path> inputs, fs::path output, fs::path outDir, bool overwrite = false) {
    ApplyLutOptions options;
    options.lut = dir / "identity.cube";
    options.inputs = std::move(inputs);
    options.output = std::move(output);
    options.outputDirectory = std::move(outDir);
    options.overwrite = overwrite;
    err.str("");
    return runApplyLut(options, out, err);
  }
  int render(std::vector<fs::path> inputs, fs::path output, fs::path outDir, bool overwrite = false) {
    RenderOptions options;
    options.inputs = std::move(inputs);
    options.output = std::move(output);
    options.outputDirectory = std::move(outDir);
    options.overwrite = overwrite;
    options.dust = 0;
    options.noDateStamp = true;
    out.str("");
    err.str("");
    return runRender(options, out, err);
  }
  test::TempDir dir;
  std::vector<std::uint8_t> photo;
  std::ostringstream out, err;
};

// Every way of naming the input as the output is refused, with or without
// --overwrite, and the photo stays as it was.
TEST_F(OutputProtection, AnOutputNeverReplacesAnInput) {
  fs::create_symlink(dir / "p.jpg", dir / "link.jpg");
  // A hard link is a second name for the same file, so comparing names cannot tell that it is the
  // input; the check has to look at the file itself.
  ASSERT_EQ(::link((dir / "p.jpg").c_str(), (dir / "hard.jpg").c_str()), 0);
  fs::create_directory(dir / "sub");
  struct Case {
    const char* name;
    fs::path output;
  };
  const Case cases[] = {
      {"the same name", dir / "p.jpg"},
      {"a dotted name", dir / "sub" / ".." / "." / "p.jpg"},
      {"a symbolic link to it", dir / "link.jpg"},
      {"a hard link to it", dir / "hard.jpg"},
  };
  for (const Case& c : cases) {
    // --overwrite allows replacing an existing file but never an input, so both settings must be
    // refused.
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (overwrite ? ", --overwrite" : ""));
      EXPECT_EQ(applyLut({dir / "p.jpg"}, c.output, {}, overwrite), 1);
      EXPECT_NE(err.str().find("would replace an input"), std::string::npos) << err.str();
      EXPECT_EQ(render({dir / "p.jpg"}, c.output, {}, overwrite), 1);
      EXPECT_NE(err.str().find("would replace an input"), std::string::npos) << err.str();
      // Checked after every attempt, so a write by either command is caught in the case that made
      // it.
      EXPECT_EQ(bytesOf(dir / "p.jpg"), photo);
    }
  }
}

TEST_F(OutputProtection, TheColourTableIsAnInputToo) {
  // A 2-step identity table in the tile layout: two tiles of 2 × 2.
  const auto bytes = test::pngBytes(lutImageFromTable(2, 2, [](int r, int g, int b) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(255 * r), static_cast<std::uint8_t>(255 * g),
                                       static_cast<std::uint8_t>(255 * b)};
  }));
  test::writeBytes(dir / "table.png", bytes);
  ApplyLutOptions options;
  options.lut = dir / "table.png";
  options.dimension = 2;
  options.inputs = {dir / "q.png"};
  // The output names the table file itself; the table counts as an input, so it is protected like
  // the picture.
  options.output = dir / "table.png";
  options.overwrite = true;
  EXPECT_EQ(runApplyLut(options, out, err), 1);
  EXPECT_NE(err.str().find("would replace an input"), std::string::npos) << err.str();
  EXPECT_EQ(bytesOf(dir / "table.png"), bytes);
}

// Writing a batch into the inputs' own folder refuses those pictures, goes
// on with the others and says so in the exit status.
TEST_F(OutputProtection, ABatchIntoItsOwnFolderKeepsTheOriginalsAndGoesOn) {
  fs::create_directory(dir / "other");
  test::writeBytes(dir / "other" / "r.jpg", test::jpegBytes(test::gradient(8, 8)));
  // Writing into dir puts p.jpg and q.png back on themselves (apply-lut keeps each input's
  // format), so both are refused; r.jpg, from another folder, lands in dir, and the batch still
  // ends with 1.
  EXPECT_EQ(applyLut({dir / "p.jpg", dir / "q.png", dir / "other" / "r.jpg"}, {}, dir.path()), 1);
  EXPECT_EQ(bytesOf(dir / "p.jpg"), photo);
  EXPECT_TRUE(fs::exists(dir / "r.jpg"));

  // With render into other, r.jpg is refused even with --overwrite, while p.jpg is written there.
  EXPECT_EQ(render({dir / "p.jpg", dir / "other" / "r.jpg"}, {}, dir / "other", true), 1);
  EXPECT_TRUE(fs::exists(dir / "other" / "p.jpg"));
  // render clears out before running, and this batch prints nothing to it.
  EXPECT_EQ(out.str(), "");
}

TEST_F(OutputProtection, AnExistingFileIsReplacedOnlyWhenAsked) {
  for (const bool viaRender : {false, true}) {
    SCOPED_TRACE(viaRender ? "render" : "apply-lut");
    // Rewritten on each pass because the previous pass replaced it.
    test::writeFile(dir / "out.jpg", "keep me");
    const auto run = [&](bool overwrite) {
      return viaRender ? render({dir / "p.jpg"}, dir / "out.jpg", {}, overwrite)
                       : applyLut({dir / "p.jpg"}, dir / "out.jpg", {}, overwrite);
    };
    EXPECT_EQ(run(false), 1);
    EXPECT_NE(err.str().find("already exists (use --overwrite to replace it)"), std::string::npos) << err.str();
    EXPECT_EQ(bytesOf(dir / "out.jpg"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(run(true), 0) << err.str();
    // Any size other than the seven bytes of "keep me" shows the picture replaced it.
    EXPECT_NE(bytesOf(dir / "out.jpg").size(), 7u);
  }
}

// Two inputs that would land on one name refuse the whole batch before any
// work, naming both; nothing is written.
TEST_F(OutputProtection, CollidingOutputsRefuseTheBatch) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  test::writeBytes(dir / "a" / "x.jpg", photo);
  test::writeBytes(dir / "b" / "x.jpg", photo);
  test::writeBytes(dir / "q.heic", photo);  // named as HEIC: it never gets read
  struct Case {
    const char* name;
    std::function<int()> run;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"apply-lut, same names in two folders",
       [&] {
         return applyLut({dir / "a" / "x.jpg", dir / "b" / "x.jpg"}, {}, dir / "o");
       },
       {"a/x.jpg", "b/x.jpg"}},
      {"render, same names in two folders",
       [&] {
         return render({dir / "a" / "x.jpg", dir / "b" / "x.jpg"}, {}, dir / "o");
       },
       {"a/x.jpg", "b/x.jpg"}},
      {"render, one name in two formats",
       [&] {
         // render writes every output as .jpg, so q.png and q.heic both map to q.jpg.
         return render({dir / "q.png", dir / "q.heic"}, {}, dir / "o");
       },
       {"q.png", "q.heic"}},
      {"render, one input given twice",
       [&] {
         // dir/./p.jpg is the same file as p.jpg, so both map to one output and the message can
         // only name p.jpg.
         return render({dir / "p.jpg", dir / "." / "p.jpg"}, {}, dir / "o");
       },
       {"p.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Status 2 marks a refusal before any picture is read, unlike the per-picture failures above
    // that return 1.
    EXPECT_EQ(c.run(), 2);
    for (const std::string& name : c.named) EXPECT_NE(err.str().find(name), std::string::npos) << err.str();
    EXPECT_TRUE(test::listFolder(dir / "o").empty());
  }
  // Different extensions stay apart for apply-lut (PNG in, PNG out).
  EXPECT_EQ(applyLut({dir / "q.png", dir / "p.jpg"}, {}, dir / "o"), 0) << err.str();
}

// A pipe or a device as input is refused at once instead of blocking.
TEST_F(OutputProtection, InputsThatAreNotFilesAreRefusedWithoutWaiting) {
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so a
  // command that simply read its inputs would hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  for (const fs::path& input : {dir / "pipe.jpg", fs::path("/dev/zero")}) {
    SCOPED_TRACE(input.string());
    EXPECT_EQ(applyLut({input, dir / "p.jpg"}, {}, dir / "o1", true), 1);
    EXPECT_NE(err.str().find("not a regular file"), std::string::npos) << err.str();
    EXPECT_EQ(render({input, dir / "p.jpg"}, {}, dir / "o2", true), 1);
    EXPECT_NE(err.str().find("not a regular file"), std::string::npos) << err.str();
    // Refusing the special input does not stop the batch: p.jpg is still rendered.
    EXPECT_TRUE(fs::exists(dir / "o2" / "p.jpg"));
  }
  // readFile itself also refuses the FIFO instead of waiting on it.
  EXPECT_FALSE(readFile(dir / "pipe.jpg"));
}

TEST(AtomicWrite, KeepingAnExistingFileLeavesItAndNoTemporary) {
  test::TempDir dir;
  test::writeFile(dir / "a.txt", "old");
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  // Keep makes the write fail when the target already exists.
  const Status kept = writeFileAtomically(dir / "a.txt", bytes, ExistingFile::Keep);
  ASSERT_FALSE(kept);
  EXPECT_NE(kept.error().message.find("already exists"), std::string::npos);
  // Only a.txt is listed, so the refused write left no temporary file beside it.
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"a.txt"});
  // Keep does not stop a write to a new name.
  EXPECT_TRUE(writeFileAtomically(dir / "b.txt", bytes, ExistingFile::Keep));
  EXPECT_EQ(readFile(dir / "b.txt").value(), bytes);
}

}  // namespace
}  // namespace vortana
