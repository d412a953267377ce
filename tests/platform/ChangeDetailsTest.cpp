/*
 * Checks that ChangeDetails between two fetch results of single-letter assets reports removals,
 * insertions, changes and moves with the index rules each case shows. It also checks that
 * replaying those details on the old identifiers with applyChangeDetails rebuilds the new list.
 * Fixed cases pin exact indexes, and a seeded random run checks only the rebuild.
 */
#include "platform/photos/ChangeDetails.h"

#include <gtest/gtest.h>

#include <random>

namespace vortana::photos {
namespace {

// Each character becomes one Asset whose localIdentifier is that character. Every string used here
// has distinct letters, so each letter names one asset.
FetchResult<Asset> result(const std::string& ids) {
  std::vector<Asset> assets;
  for (const char c : ids) {
    Asset asset;
    asset.localIdentifier = std::string(1, c);
    assets.push_back(asset);
  }
  return FetchResult<Asset>(std::move(assets));
}

std::vector<std::string> idsOf(const std::string& ids) {
  std::vector<std::string> out;
  for (const char c : ids) out.emplace_back(1, c);
  return out;
}

TEST(ChangeDetails, IndexesFollowThePlatformRules) {
  struct Case {
    std::string before, after, changed;
    std::vector<std::size_t> removed, inserted, changedIndexes;
    std::vector<std::pair<std::size_t, std::size_t>> moves;
  };
  // In "abcd" → "xacd" with c marked changed, b goes at old index 1, x arrives at new index 0 and
  // c is reported at its new index 2.
  const Case cases[] = {
      {"abc", "abc", "", {}, {}, {}, {}},
      {"abc", "abcd", "", {}, {3}, {}, {}},                          // appended: new index
      {"abcd", "acd", "", {1}, {}, {}, {}},                          // removed: old index
      {"abcd", "xacd", "c", {1}, {0}, {2}, {}},                      // changed: new index
      {"abcd", "dabc", "", {}, {}, {}, {{3, 0}}},                    // one move, old → new
      {"abcde", "ebdca", "", {}, {}, {}, {{4, 0}, {2, 3}, {0, 4}}},  // b and d keep their order
  };
  for (const Case& c : cases) {
    std::set<std::string> changed;
    for (const char ch : c.changed) changed.insert(std::string(1, ch));
    const auto d = ChangeDetails<Asset>::changeDetailsFromFetchResult(result(c.before), result(c.after), changed);
    EXPECT_EQ(d.removedIndexes, c.removed) << c.before << "→" << c.after;
    EXPECT_EQ(d.insertedIndexes, c.inserted) << c.before << "→" << c.after;
    EXPECT_EQ(d.changedIndexes, c.changedIndexes) << c.before << "→" << c.after;
    EXPECT_EQ(d.moves, c.moves) << c.before << "→" << c.after;
    EXPECT_EQ(applyChangeDetails(idsOf(c.before), d), idsOf(c.after)) << c.before << "→" << c.after;
  }
}

// Seed 7 fixes all 300 rounds. Each round keeps about three quarters of the first 3 to 14 letters,
// shuffles them and may insert A, B or C. Those never occur in before, so they can only be
// insertions.
TEST(ChangeDetails, BatchUpdatesRebuildTheNewListForRandomEdits) {
  std::mt19937 random(7);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  for (int round = 0; round < 300; ++round) {
    std::string before = alphabet.substr(0, 3 + random() % 12), after;
    for (const char c : before)
      if (random() % 4 != 0) after += c;  // drop some
    std::shuffle(after.begin(), after.end(), random);
    for (int k = 0; k < 3; ++k)
      if (random() % 2)
        after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), static_cast<char>('A' + k));
    const auto d = ChangeDetails<Asset>::changeDetailsFromFetchResult(result(before), result(after), {});
    ASSERT_EQ(applyChangeDetails(idsOf(before), d), idsOf(after)) << before << "→" << after;
  }
}

}  // namespace
}  // namespace vortana::photos
