/*
 * Checks writeFileAtomically and readFile on a temporary folder. A second write replaces the first
 * entirely and leaves no temporary file beside the target. A failed write names the file and
 * creates nothing. Reading a missing path or a directory gives no value.
 */
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace vortana {
namespace {

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNoTemporaryBehind) {
  test::TempDir dir;
  const std::vector<std::uint8_t> first = {1, 2, 3}, second = {9, 8, 7, 6};
  ASSERT_TRUE(writeFileAtomically(dir / "a.bin", first));
  ASSERT_TRUE(writeFileAtomically(dir / "a.bin", second));
  EXPECT_EQ(*readFile(dir / "a.bin"), second);
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"a.bin"});
}

TEST(AtomicFile, FailureNamesTheFileAndWritesNothing) {
  test::TempDir dir;
  // The parent folder does not exist, so the write has to fail.
  const Status status = writeFileAtomically(dir / "missing" / "a.bin", std::vector<std::uint8_t>{1});
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find("a.bin"), std::string::npos);
  EXPECT_TRUE(test::listFolder(dir.path()).empty());
  EXPECT_FALSE(readFile(dir / "nothing-here"));
  EXPECT_FALSE(readFile(dir.path()));
}

}  // namespace
}  // namespace vortana
