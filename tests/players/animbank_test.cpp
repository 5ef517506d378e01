// The bank builder and its checker: a bank built from content/anim loads
// through the game's loaders with every record resolved and no invariant
// broken; the checker notices a broken bank.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/bank_check.h"

namespace {

TEST(AnimBank, BuildsAndPassesTheChecker) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  std::string dir = tavotest::temp_root(), err;
  ASSERT_TRUE(animbuild::writeBank(b, dir, &err)) << err;
  std::vector<uint8_t> moai, aiseqs;
  ASSERT_TRUE(animbuild::readFile(dir + "/moai.viv", moai));
  ASSERT_TRUE(animbuild::readFile(dir + "/aiseqs.tbi", aiseqs));
  animbuild::CheckReport r = animbuild::checkBank(moai, aiseqs);
  EXPECT_EQ(r.resolved, 437);
  for (const std::string &p : r.problems) ADD_FAILURE() << p;
  // The build is deterministic.
  animbuild::BuiltBank again = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  EXPECT_EQ(again.moai, b.moai);
  EXPECT_EQ(again.aiseqs, b.aiseqs);
  EXPECT_FALSE(b.mirrorPairs.empty());
}

TEST(AnimBank, CheckerReportsABrokenBank) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  // Cut the bank short: clips at its end are missing, their ids substituted.
  std::vector<uint8_t> cut(b.moai.begin(), b.moai.begin() + (long)b.moai.size() / 2);
  animbuild::CheckReport r = animbuild::checkBank(cut, b.aiseqs);
  EXPECT_LT(r.resolved, 437);
  EXPECT_FALSE(r.problems.empty());
}

} // namespace
