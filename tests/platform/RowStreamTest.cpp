// Reading ahead and writing behind on threads of their own: the same rows
// in the same order, and the first error where it belongs.
#include "platform/image/RowStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vortana {
namespace {

// Rows whose bytes say their row number; it fails at row `failAt`.
class Numbered final : public RowSource {
 public:
  Numbered(int height, int failAt) : height_(height), failAt_(failAt) {}
  int width() const override { return 3; }
  int height() const override { return height_; }
  Status read(std::uint8_t* rows, int count) override {
    if (next_ + count > failAt_) return Error{"damaged at row " + std::to_string(failAt_)};
    for (int i = 0; i < count; ++i) std::memset(rows + 12 * i, next_ + i, 12);
    next_ += count;
    return success();
  }

 private:
  int height_, failAt_, next_ = 0;
};

class Collect final : public RowSink {
 public:
  explicit Collect(int failAfter) : failAfter_(failAfter) {}
  Status write(const std::uint8_t* rows, int count) override {
    if (calls_++ >= failAfter_) return Error{"disk full"};
    bytes.insert(bytes.end(), rows, rows + 12 * count);
    return success();
  }
  std::vector<std::uint8_t> bytes;

 private:
  int failAfter_, calls_ = 0;
};

// Reads of any size across the read-ahead's runs give the rows in order;
// nothing past the last row; an error of the source comes back at the read
// that reaches it, and again after.
TEST(RowStream, ReadAheadGivesTheSourcesRowsAndItsError) {
  for (const int chunk : {1, 4, 7, 100}) {
    SCOPED_TRACE("runs of " + std::to_string(chunk));
    Numbered source(23, 1000);
    ReadAhead ahead(source, chunk, 2);
    std::vector<std::uint8_t> rows(12 * 23);
    int y = 0;
    for (const int n : {5, 1, 9, 8}) {
      ASSERT_TRUE(ahead.read(rows.data() + 12 * y, n));
      y += n;
    }
    for (int r = 0; r < 23; ++r) EXPECT_EQ(rows[12 * r + 11], r);
    EXPECT_FALSE(ahead.read(rows.data(), 1));
  }
  Numbered failing(40, 12);
  ReadAhead ahead(failing, 5, 3);
  std::vector<std::uint8_t> rows(12 * 40);
  EXPECT_TRUE(ahead.read(rows.data(), 10));
  const Status read = ahead.read(rows.data(), 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "damaged at row 12");
  EXPECT_FALSE(ahead.read(rows.data(), 1));
}

// Written behind, the sink gets every run in order by finish(); its first
// error ends the writes and finish() gives it. An unused read-ahead (also
// one started and never read, as a render that fails in its set-up leaves
// it) and a write-behind with nothing to write end cleanly.
TEST(RowStream, WriteBehindDeliversInOrderAndKeepsTheFirstError) {
  std::vector<std::uint8_t> rows(12 * 30);
  for (int r = 0; r < 30; ++r) std::memset(rows.data() + 12 * r, r, 12);
  Collect all(1000);
  {
    WriteBehind behind(all, 3, 2);
    for (int y = 0; y < 30; y += 3) ASSERT_TRUE(behind.write(rows.data() + 12 * y, 3));
    ASSERT_TRUE(behind.finish());
    EXPECT_EQ(all.bytes, rows);
  }
  Collect full(2);
  WriteBehind behind(full, 3, 1);
  Status written = success();
  for (int y = 0; y < 30 && written; y += 3) written = behind.write(rows.data() + 12 * y, 3);
  const Status finished = behind.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message, "disk full");
  EXPECT_EQ(full.bytes.size(), 12u * 6);
  EXPECT_FALSE(behind.write(rows.data(), 1));

  Numbered unused(5, 1000);
  { ReadAhead idle(unused, 2); }
  Numbered started(50, 1000);
  {
    ReadAhead unread(started, 2);
    unread.start();
  }
  Collect nothing(0);
  { WriteBehind idle(nothing, 3); }
}

}  // namespace
}  // namespace vortana
