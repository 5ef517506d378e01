// The built football database attached for the tournament tests, and a Cup
// with a state block of its own.
#pragma once
#include "pc/source/data/kqdb.h"
#include "pc/source/data/tourn.h"
#include "tests/support/test_support.h"
#include "pc/source/data/kqcheck.h"
#include "tools/kqtool/kqtourn.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace tourntest {

inline void attachBuiltDatabase()
{
  static std::vector<uint8_t> main, names;
  static std::array<std::vector<uint8_t>, 7> languages;
  if (main.empty()) {
    ASSERT_EQ(KQCHECKloadFolder(tavotest::build_dir() + "/game/data/cmn/fe", main, names, languages), "");
  }
  KQDBfreeTables();
  KQDBfreeStats();
  KQDBdetachFiles();
  KQDBcreate();
  ASSERT_EQ(KQDBattachFiles({main, "kqdb.dbi"}, {languages[0], "kqdb_eng.dbi"}, {names, "kqdbpeng.dbi"}, 0), 1);
}

using CupPtr = std::unique_ptr<Cup, void (*)(Cup *)>;
inline CupPtr newCup() { return CupPtr(KQTOURNnewCup(), KQTOURNfreeCup); }

class BuiltDatabase : public testing::Test {
protected:
  void SetUp() override { attachBuiltDatabase(); }
};

} // namespace tourntest
