// The foundation stand-ins the screens and the rating prompt stand on: typed
// user defaults, the notification centre, the locale from the environment
// and the order of version strings.
#include <gtest/gtest.h>

#include "platform/foundation/LocaleInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/VersionCompare.h"
#include "support/Fixtures.h"

namespace vortana {
namespace {

// UserDefaults reads a file it did not write: a bare YES still counts as a boolean, while
// "broken=int:12x" is dropped entirely instead of being kept as a partial number.
TEST(UserDefaults, EveryKindOfValueSurvivesARereadAndOlderFilesStillRead) {
  test::TempDir dir;
  const auto file = dir / "defaults";
  // A file as the switches alone wrote it, plus lines that are not ours.
  test::writeFile(file, "dateStamp=YES\nsaveCapture=NO\nnonsense\n=YES\nbroken=int:12x\n");
  UserDefaults defaults(file);
  EXPECT_TRUE(defaults.boolForKey("dateStamp"));
  EXPECT_FALSE(defaults.hasKey("broken"));
  // The string holds an escaped-looking backslash-n, a real newline, a carriage return and a
  // trailing backslash, so it survives only if the file format escapes each of them rather than
  // breaking lines on them.
  const std::string tricky = "a=b\\n\nline two\r\\";
  ASSERT_TRUE(defaults.setString("version", tricky));
  // The value lies beyond 32 bits, so storage has to keep the full 64.
  ASSERT_TRUE(defaults.setInteger("count", -9000000000LL));
  ASSERT_TRUE(defaults.setDate("when", DefaultsDate{1765573092.123456}));
  // A zero date must still read back as a present value, not as absent.
  ASSERT_TRUE(defaults.setDate("epoch", DefaultsDate{0}));
  ASSERT_TRUE(defaults.setString("empty", ""));

  // A second instance on the same file sees every earlier set, so each setter writes through to
  // the file at once.
  const UserDefaults reread(file);
  EXPECT_EQ(reread.stringForKey("version"), tricky);
  EXPECT_EQ(reread.integerForKey("count"), -9000000000LL);
  EXPECT_EQ(reread.dateForKey("when"), DefaultsDate{1765573092.123456});
  EXPECT_EQ(reread.dateForKey("epoch"), DefaultsDate{0});
  EXPECT_EQ(reread.stringForKey("empty"), "");
  EXPECT_TRUE(reread.boolForKey("dateStamp"));
  EXPECT_TRUE(reread.hasKey("saveCapture"));
  // Asked for another kind, a value reads as absent (a boolean as 0/1).
  EXPECT_EQ(reread.stringForKey("count"), std::nullopt);
  EXPECT_EQ(reread.dateForKey("version"), std::nullopt);
  // A boolean reads as the integer 1, and a nonzero integer reads as true.
  EXPECT_EQ(reread.integerForKey("dateStamp"), 1);
  EXPECT_TRUE(reread.boolForKey("count"));

  // Removal is written through too, and it takes only its own key.
  ASSERT_TRUE(defaults.removeObjectForKey("when"));
  EXPECT_FALSE(UserDefaults(file).hasKey("when"));
  EXPECT_TRUE(UserDefaults(file).hasKey("epoch"));
}

// Observers of one name run in the order they were added; "second" removes itself while hearing
// "x", so it misses "y"; the "B" observer gets no object; once "first" is removed, "z" reaches
// nobody.
TEST(NotificationCenter, ObserversOfANameHearItInOrderUntilRemoved) {
  NotificationCenter centre;
  std::vector<std::string> heard;
  const auto first = centre.addObserver(
      "A", [&](const Notification& n) { heard.push_back("first:" + std::any_cast<std::string>(n.object)); });
  // Declared before the call, so the lambda captures the variable by reference and reads the token
  // once addObserver has assigned it.
  NotificationCenter::Token second = 0;
  second = centre.addObserver("A", [&](const Notification&) {
    heard.push_back("second");
    centre.removeObserver(second);  // an observer may leave while it hears
  });
  centre.addObserver("B", [&](const Notification& n) { heard.push_back(n.object.has_value() ? "B+" : "B"); });
  centre.post("A", std::string("x"));
  centre.post("A", std::string("y"));
  centre.post("B");
  centre.removeObserver(first);
  centre.post("A", std::string("z"));
  EXPECT_EQ(heard, (std::vector<std::string>{"first:x", "second", "first:y", "B"}));

  // A registration leaves with its owner.
  int count = 0;
  {
    // held unregisters when it goes out of scope, so the post after the block leaves count at 1.
    const ObserverRegistration held(centre, "C", [&](const Notification&) { ++count; });
    centre.post("C");
  }
  centre.post("C");
  EXPECT_EQ(count, 1);
}

TEST(LocaleInfo, NamesGiveTheirLanguageAndCountry) {
  struct Case {
    const char* name;
    const char* language;
    const char* country;
  };
  // The encoding after the dot and the modifier after @ are dropped, the country is joined to the
  // language with a hyphen, and C and POSIX give no language at all.
  for (const Case& c : {Case{"de_DE.UTF-8", "de-DE", "DE"}, Case{"es_150.UTF-8@euro", "es-150", "150"},
                        Case{"en", "en", ""}, Case{"C.UTF-8", "", ""}, Case{"POSIX", "", ""}, Case{"", "", ""}}) {
    const LocaleName parsed = parseLocaleName(c.name);
    EXPECT_EQ(parsed.language, c.language) << c.name;
    EXPECT_EQ(parsed.country, c.country) << c.name;
  }
}

// None of the nested folders exist yet: absent keys read as false, the first set creates the path,
// and the listing shows that no temporary file is left beside "defaults".
TEST(UserDefaults, AbsentKeysReadNoAndChangesArePersistedAtOnce) {
  test::TempDir dir;
  const auto file = dir / "config" / "vortana" / "defaults";
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.boolForKey("dateStamp"));
  EXPECT_FALSE(defaults.hasKey("dateStamp"));
  ASSERT_TRUE(defaults.setBool("dateStamp", true));
  ASSERT_TRUE(defaults.setBool("saveCapture", false));
  const UserDefaults reread(file);
  EXPECT_TRUE(reread.boolForKey("dateStamp"));
  EXPECT_TRUE(reread.hasKey("saveCapture"));
  EXPECT_FALSE(reread.boolForKey("saveCapture"));
  EXPECT_EQ(test::listFolder(file.parent_path()), std::vector<std::string>{"defaults"});
}

TEST(VersionCompare, OrdersVersionStringsNumerically) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  // Components compare as numbers, so "1.10" is above "1.9", "011" equals "11", and "11.0" ranks
  // above "11"; a trailing letter raises the rank, and the empty string is lowest.
  const Case cases[] = {{"11.0", "11", 1}, {"11.2.1", "11", 1}, {"11", "11", 0},  {"10.3.3", "11", -1}, {"9", "10", -1},
                        {"17.0", "11", 1}, {"1.10", "1.9", 1},  {"011", "11", 0}, {"11a", "11", 1},     {"", "1", -1}};
  for (const Case& c : cases) {
    const int got = compareNumeric(c.a, c.b);
    // Only the sign is checked, since compareNumeric may return any magnitude.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace vortana
