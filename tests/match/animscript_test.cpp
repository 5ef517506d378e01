// Animation scripts: entries played again up to their limits, the next entry
// after that, an end entry that finishes the script, the script that stops
// past its last entry; the wall's fidget loop against its waited time; the
// waited time counted by the team update.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/players/animctl.h"
#include "pc/source/players/stoppage.h"

namespace {

using behaviourtest::BehaviourTest;

class AnimScript : public BehaviourTest {
protected:
  PlayerObject *p = nullptr;
  void SetUp() override
  {
    BehaviourTest::SetUp();
    p = player(0, 5);
    Match_playState()->updatingPlayer = p;
  }
  // One frame callback: the next animation and whether the callback stays.
  int32_t next(bool *stays)
  {
    void *chooser = nullptr;
    const int32_t id = Action_scriptStep(900, 901, &chooser);
    *stays = chooser == reinterpret_cast<void *>(&Action_scriptStep);
    return id;
  }
};

TEST_F(AnimScript, EntriesPlayUpToTheirLimitsThenTheNextOrTheEnd)
{
  struct Case {
    const char *what;
    std::vector<uint32_t> script;
    std::vector<int32_t> ids;  // what each callback answers
    bool finished;
  } cases[] = {
      {"two plays, then one", {Action_scriptEntry(317, 2), Action_scriptEntry(318, 1)}, {317, 318, 900}, false},
      {"an end entry", {Action_scriptEntry(317, 1), Action_scriptEntry(319, 1) | SCRIPT_END_ENTRY}, {319}, true},
  };
  for (const Case &c : cases) {
    Action_startScript(p, 0, c.script.data(), int32_t(c.script.size()));
    ASSERT_TRUE(p->scriptFlags & SCRIPT_RUNNING) << c.what;
    for (size_t i = 0; i < c.ids.size(); i++) {
      bool stays = false;
      EXPECT_EQ(next(&stays), c.ids[i]) << c.what << " " << i;
      // The callback stays while entries remain to be played.
      EXPECT_EQ(stays, i + 1 < c.ids.size()) << c.what << " " << i;
    }
    EXPECT_FALSE(p->scriptFlags & SCRIPT_RUNNING) << c.what;
    EXPECT_EQ((p->scriptFlags & SCRIPT_FINISHED) != 0, c.finished) << c.what;
  }
  // A script that starts with an end entry is finished at once; an empty one
  // never runs.
  const uint32_t only[] = {Action_scriptEntry(321, 1) | SCRIPT_END_ENTRY};
  Action_startScript(p, 0, only, 1);
  EXPECT_TRUE(p->scriptFlags & SCRIPT_FINISHED);
  Action_startScript(p, 0, nullptr, 0);
  EXPECT_EQ(p->scriptFlags, SCRIPT_FINISHED);
}

TEST_F(AnimScript, TheWallFidgetLoopsUntilItsTimeIsUpAndTheTeamUpdateCountsIt)
{
  // Variant 1 (317, 318, 319), with a loop limit of 50 units.
  p->scriptFlags = 4u | SCRIPT_RUNNING;
  p->scriptPos = int32_t(50u << 16 | 30u);
  void *chooser = nullptr;
  EXPECT_EQ(Action_wallScriptStep(318, 318, &chooser), 318);
  EXPECT_EQ(chooser, reinterpret_cast<void *>(&Action_wallScriptStep));
  p->scriptPos += 20;
  chooser = nullptr;
  EXPECT_EQ(Action_wallScriptStep(318, 318, &chooser), 319);
  EXPECT_EQ(chooser, nullptr);
  EXPECT_FALSE(p->scriptFlags & SCRIPT_RUNNING);
  // The next wait: a random byte + 180, the waited time from 0.
  EXPECT_GE(uint32_t(p->scriptPos) >> 16, 180u);
  EXPECT_LE(uint32_t(p->scriptPos) >> 16, 435u);
  EXPECT_EQ(uint32_t(p->scriptPos) & 0xFFFFu, 0u);
  // The team update counts the waited time and leaves the limit alone.
  PlayerObject *q = player(1, 3);
  q->scriptPos = int32_t(7u << 16);
  const uint32_t before = uint32_t(q->scriptPos);
  Match_step(2 << 16, 2 << 16);
  EXPECT_EQ(uint32_t(q->scriptPos) >> 16, 7u);
  EXPECT_GT(uint32_t(q->scriptPos) & 0xFFFFu, before & 0xFFFFu);
}

} // namespace
