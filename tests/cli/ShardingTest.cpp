// Work spread over several processes with --from and --shard, as a
// scheduler would start them: run at once, every picture done exactly
// once, no output written twice, and records that add up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {
namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ShareRun {
  int status;
  std::vector<nlohmann::json> records;
  std::string errors;
};

// Starts `shares` processes of the same command at once, share k of them
// with --shard k/shares, and collects what each said.
std::vector<ShareRun> runShares(const fs::path& dir, const std::vector<std::string>& command, int shares) {
  std::vector<pid_t> children;
  for (int k = 1; k <= shares; ++k) {
    std::vector<std::string> arguments = command;
    std::string shard = std::to_string(k);
    shard.append("/").append(std::to_string(shares));
    arguments.insert(arguments.end(), {"--shard", shard, "--json"});
    test::ChildOptions options;
    options.output = dir / ("share" + std::to_string(k) + ".out");
    options.errors = dir / ("share" + std::to_string(k) + ".err");
    children.push_back(test::startChild(VORTANA_BINARY, arguments, options));
  }
  std::vector<ShareRun> runs;
  for (int k = 1; k <= shares; ++k) {
    ShareRun run{test::waitChild(children[static_cast<std::size_t>(k - 1)]), {}, {}};
    std::istringstream lines(slurp(dir / ("share" + std::to_string(k) + ".out")));
    for (std::string line; std::getline(lines, line);) run.records.push_back(nlohmann::json::parse(line));
    run.errors = slurp(dir / ("share" + std::to_string(k) + ".err"));
    runs.push_back(std::move(run));
  }
  return runs;
}

TEST(Sharding, EverySharedPictureIsDoneExactlyOnce) {
  test::TempDir dir;
  constexpr int kPictures = 11;
  fs::create_directories(dir / "archive" / "2023");
  std::string list;
  for (int i = 0; i < kPictures; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%d.jpg", i);
    const fs::path file = dir / "archive" / (i % 2 ? "2023" : "") / name;
    test::writeBytes(file, test::jpegBytes(test::gradient(24 + i, 16)));
    list.append(file.string()).append(i == 3 ? "\r\n\n" : "\n");  // a CRLF line and an empty line are taken too
  }
  test::writeFile(dir / "list.txt", list);
  test::writeFile(dir / "identity.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");

  struct Case {
    const char* name;
    std::vector<std::string> command;
    fs::path out;
    int shares;
  };
  const Case cases[] = {
      {"apply-lut from a list, 4 shares",
       {"apply-lut", (dir / "identity.cube").string(), "--from", (dir / "list.txt").string(), "--out-dir",
        (dir / "flat").string(), "-j", "1"},
       dir / "flat",
       4},
      // More shares than pictures: the extra shares have nothing to do and say so by exit 0.
      {"render a folder tree, 13 shares",
       {"render", (dir / "archive").string(), "-r", "--out-dir", (dir / "tree").string(), "--no-date-stamp", "-j", "1"},
       dir / "tree",
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = runShares(dir.path(), c.command, c.shares);
    std::multiset<std::size_t> indices;
    std::set<std::string> outputs;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].status, 0) << "share " << k + 1 << ": " << runs[k].errors;
      for (const auto& record : runs[k].records) {
        EXPECT_FALSE(record.contains("error")) << record;
        const auto index = record.at("index").get<std::size_t>();
        // Share k takes the indices that leave k − 1 over.
        EXPECT_EQ(index % static_cast<std::size_t>(c.shares), k) << record;
        indices.insert(index);
        outputs.insert(record.at("output").get<std::string>());
      }
    }
    std::multiset<std::size_t> expected;
    for (std::size_t i = 0; i < kPictures; ++i) expected.insert(i);
    EXPECT_EQ(indices, expected);
    EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kPictures));
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(c.out)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, static_cast<std::size_t>(kPictures));
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "tree" / "2023" / "p1.jpg"));
}

// A collision is found by every share, whichever share its pictures fall
// in: the whole batch is refused everywhere, and nothing is written.
TEST(Sharding, CollisionsAndBadSharesAreRefusedByEveryShare) {
  test::TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const auto photo = test::jpegBytes(test::gradient(16, 16));
  test::writeBytes(dir / "a" / "x.jpg", photo);
  test::writeBytes(dir / "b" / "x.jpg", photo);
  test::writeBytes(dir / "y.jpg", photo);
  std::string list;
  for (const fs::path& file : {dir / "a" / "x.jpg", dir / "y.jpg", dir / "b" / "x.jpg"})
    list.append(file.string()).append("\n");
  test::writeFile(dir / "list.txt", list);
  const auto runs = runShares(dir.path(),
                              {"render", "--from", (dir / "list.txt").string(), "--out-dir", (dir / "o").string()}, 3);
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("x.jpg"), std::string::npos) << run.errors;
  }
  EXPECT_TRUE(test::listFolder(dir / "o").empty());

  for (const char* shard : {"0/3", "4/3", "1/0", "1", "a/b", "1/3/4", "-1/3"}) {
    test::ChildOptions options;
    const auto result = test::runChild(
        VORTANA_BINARY, {"render", (dir / "y.jpg").string(), "--out-dir", (dir / "p").string(), "--shard", shard},
        options, dir.path());
    EXPECT_EQ(result.status, 2) << shard;
    EXPECT_NE(result.errors.find("--shard"), std::string::npos) << result.errors;
  }
  const auto missingList = test::runChild(
      VORTANA_BINARY, {"render", "--from", (dir / "nope.txt").string(), "--out-dir", (dir / "p").string()}, {},
      dir.path());
  EXPECT_EQ(missingList.status, 2);
  EXPECT_NE(missingList.errors.find("nope.txt"), std::string::npos) << missingList.errors;
}

}  // namespace
}  // namespace vortana
