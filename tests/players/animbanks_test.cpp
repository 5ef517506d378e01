// The match's animation banks: an extra bank joins and leaves, waiting while
// a layer still plays one of its clips; a reload puts both teams back in
// their standing pose.
#include "tests/match/team_fixture.h"
#include "tests/players/anim_fixture.h"

namespace {

using teamtest::TeamTest;
// Serves both as an index into the record table and as the id to play; its clip is only in the
// extra archive.
constexpr int kExtraAnim = 30;

struct Banks {
  std::vector<uint8_t> base, extra, records;
};

// The record table covers both archives from the start, while the clip of record 30 sits in the
// extra one alone. Loading or unloading that archive therefore changes what id 30 resolves to
// without touching the records.
Banks makeBanks()
{
  Banks b;
  animbuild::ClipSpec ref = animtest::simpleClip(1, 0, 0xFFFF, 0xFFFF);
  ref.whole = true;
  b.base = animbuild::writeBig({{"AAAAAA", animbuild::encodeClip(ref)},
                                {"stand", animbuild::encodeClip(animtest::simpleClip(1, 0))}});
  b.extra = animbuild::writeBig({{"xtra", animbuild::encodeClip(animtest::simpleClip(40, 8))}});
  std::vector<animbuild::RecordSpec> recs = animtest::blankRecords();
  recs[321].clip = "stand";
  recs[321].flags = AR_CYCLE | AR_TURNING | AR_LOCO_POSITION | AR_CHAINED_LOOP;
  recs[kExtraAnim].clip = "xtra";
  // Chains to the standing pose, so the extra clip ends by itself and its layer can be freed.
  recs[kExtraAnim].nextId = 321;
  b.records = animbuild::encodeRecords(recs, {{"AAAAAA"}, {"stand"}, {"xtra"}});
  return b;
}

class AnimBanks : public TeamTest {
protected:
  // Runs before the fixture is destroyed, so the animation system is shut down while the buffers
  // in b, handed over as raw pointers, still exist.
  void TearDown() override { Animate_shutdown(); }
  void stepPlayers(int steps)
  {
    for (int i = 0; i < steps; i++) {
      Match_clock()->stepTicks = 2;
      Match_clock()->matchTicks += 2;
      // Takes the same two ticks in 16.16 fixed point: 2 << 16 is 2.0.
      Animate_tick(2 << 16);
      Team_stepPlayers(0);
      Team_stepPlayers(1);
    }
  }
  Banks b = makeBanks();
};

TEST_F(AnimBanks, ReloadRelinksBothTeams)
{
  Match_reloadAnimations(b.records.data(), uint32_t(b.records.size()), b.base.data(), uint32_t(b.base.size()),
                         nullptr, 0);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++) {
      const AnimController &c = player(t, i)->anim;
      ASSERT_NE(c.record, nullptr) << t << " " << i;
      EXPECT_EQ(c.record->id, 321);
      EXPECT_NE(c.motion, nullptr);
      EXPECT_EQ(c.mode, 0);
    }
  // The referee figure is re-linked with them.
  const AnimController &ref = Referee_state()->figureAnim;
  ASSERT_NE(ref.record, nullptr);
  EXPECT_EQ(ref.record->id, 321);
  // Controller and locomotion point at each other, so both directions are checked.
  EXPECT_EQ(ref.loco, &Referee_state()->figureLoco);
  EXPECT_EQ(Referee_state()->figureLoco.animCtl, &ref);
  stepPlayers(3);
  // 2 teams of 11 players plus the referee make 23 layers in use; any other count means a leaked
  // or missing layer.
  EXPECT_EQ(Motion_pool().freeCount, Motion_pool().totalStates - 23) << "one layer a player and the referee's";
}

TEST_F(AnimBanks, ExtraBankUnloadWaitsForItsLayers)
{
  Match_reloadAnimations(b.records.data(), uint32_t(b.records.size()), b.base.data(), uint32_t(b.base.size()),
                         nullptr, 0);
  // The record exists but its clip does not, so the standing pose is substituted.
  EXPECT_EQ(Animate_resolveId(kExtraAnim), 321) << "not resident yet";
  ASSERT_EQ(Match_loadAnimationBank(b.extra.data(), uint32_t(b.extra.size())), 1);
  ASSERT_EQ(Animate_resolveId(kExtraAnim), kExtraAnim);
  PlayerObject *p = player(0, 5);
  Animate_play(&p->anim, kExtraAnim, nullptr, 0);
  stepPlayers(2);
  EXPECT_EQ(Match_unloadAnimationBank(), 0) << "a layer still plays its clip";
  EXPECT_EQ(Match_loadAnimationBank(b.extra.data(), uint32_t(b.extra.size())), 0) << "no bank while it plays";
  // The clip plays on until its follow-up has faded in and freed it.
  stepPlayers(60);
  // 60 steps of 2 ticks are 120 ticks, enough for the 40-frame clip and the fade.
  EXPECT_EQ(p->anim.record->id, 321);
  EXPECT_EQ(Match_unloadAnimationBank(), 1);
  // With the bank gone, the id falls back to the substitute as before the load.
  EXPECT_EQ(Animate_resolveId(kExtraAnim), 321);
}

} // namespace
