/*
 * Builds cut-scene scripts in memory and takes them through registration, choice, start,
 * preparation and end. script() lays out the bytes and add() registers them by address, so a
 * string has to outlive its place in the lists. The table tests for choices begin with
 * openFacts(), change a few fields per case and compare the kind, sub-kind, mask or team chosen.
 * The last two tests go through CutScene_request and CutScene_update, which read the global match
 * and team records instead. Scene state, random seed and event subscriptions are global too, so
 * tests that depend on them reset them first.
 */
#include <gtest/gtest.h>

#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/cutscene.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Stores the low byte first. Bits above the sixteenth are dropped, and the two bytes at `at` must
// already exist, because the string is not grown here.
void put16(std::string &b, size_t at, unsigned v)
{
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

// A script: header, `anims` records, one table word per camera stream, the
// actor stream and the camera streams of the given lengths.
std::string script(int kind, int sub, int frames, int anims = 0, int actorLen = 4,
                   std::vector<unsigned> cams = {6}, unsigned version = 0x71)
{
  // The 40 header bytes start as zeros, so a field not set below reads as 0. One of these is the
  // team code at byte 26, which the preparation test fills in afterwards.
  std::string b(40, '\0');
  put16(b, 0, unsigned(kind));
  put16(b, 2, unsigned(sub));
  b[12] = char(version);
  put16(b, 16, unsigned(frames));
  put16(b, 20, unsigned(anims));
  put16(b, 22, unsigned(cams.size()));
  put16(b, 24, unsigned(actorLen));
  // These parts are zeros of the right size. With one animation record, two cameras and a 4-byte
  // actor stream they take 20 + 8 + 4 = 32 bytes, so the first camera stream starts at byte 72.
  b.append(size_t(anims) * 20 + cams.size() * 4 + size_t(actorLen), '\0');
  for (unsigned len : cams) {
    std::string s(len, '\0');
    // A camera stream begins with its own length as a 16-bit word. A stream of 1 byte has no room
    // for it, so the word is left out and put16 does not write past the string; registration must
    // then refuse the script.
    if (len >= 2)
      put16(s, 0, len);
    b += s;
  }
  return b;
}

// Kind -1 lets registration take the kind from the script's header, while another value names the
// list directly. The bytes are passed by pointer and the registered script keeps pointing at them,
// so never pass a temporary string.
int add(const std::string &s, int kind = -1) { return CutScene_addScript(kind, s.data(), s.size()); }

} // namespace

TEST(CutScene, RegistrationRefusesScriptsThatCannotPlay)
{
  CutScene_init();
  struct Case {
    const char *what;
    std::string bytes;
    size_t cut;  // bytes dropped from the end
    int result;
  };
  // The cuts hit chosen boundaries. The one-camera script is 40 + 4 + 4 + 6 = 54 bytes: dropping 1
  // shortens its camera stream, and dropping 30 leaves 24, less than a header. Three animation
  // records without streams make 100 bytes, so dropping 1 breaks the last record. The results
  // differ by cause: -5 for the version, -4 for a bad layout or number.
  const Case cases[] = {
      {"good", script(8, 2, 10, 1, 4, {6, 10}), 0, 2},
      {"no frames never ends", script(8, 2, 0), 0, -4},
      {"kind 19 has no list", script(19, 0, 5), 0, -4},
      {"sub-kind 11 has no list", script(8, 11, 5), 0, -4},
      {"version 7.2", script(8, 0, 5, 0, 4, {6}, 0x72), 0, -5},
      {"version 6.1", script(8, 0, 5, 0, 4, {6}, 0x61), 0, -5},
      {"camera stream past the end", script(8, 0, 5, 0, 4, {6}), 1, -4},
      {"animation records past the end", script(8, 0, 5, 3, 0, {}), 1, -4},
      {"stream length below its word", script(8, 0, 5, 0, 4, {1}), 0, -4},
      {"header cut", script(8, 0, 5), 30, -4},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CutScene_addScript(-1, c.bytes.data(), c.bytes.size() - c.cut), c.result) << c.what;
  EXPECT_EQ(CutScene_addScript(-1, nullptr, 0), -3);
  // One entry shows that the good script was stored and that the refused ones for kind 8 left
  // nothing behind in this list.
  EXPECT_EQ(CutScene_get()->lists[8][2].count, 1);

  // The camera streams' addresses follow the actor stream, each after the
  // one before by its length.
  const SceneScript *s = CutScene_get()->lists[8][2].scripts[0];
  // The registered script refers to the bytes of the first case without copying them, so addresses
  // can be compared directly. The sums below are the header (40), one animation record (20), two
  // table words (8) and then the actor stream (4).
  const uint8_t *base = reinterpret_cast<const uint8_t *>(cases[0].bytes.data());
  EXPECT_EQ(s->cameraCount, 2);
  EXPECT_EQ(s->actorStream.data(), base + 40 + 20 + 8);
  EXPECT_EQ(s->cameraStreams[0], base + 40 + 20 + 8 + 4);
  EXPECT_EQ(s->cameraStreams[1], s->cameraStreams[0] + 6);
}

TEST(CutScene, ListsHoldFiftyAndRemoveInPlace)
{
  CutScene_init();
  std::vector<std::string> s;
  // The 51 scripts have equal contents and differ just in their address. The removals below can
  // therefore succeed only by comparing pointers, not bytes.
  for (int i = 0; i < 51; i++)
    s.push_back(script(11, 1, 5));
  for (int i = 0; i < 50; i++)
    ASSERT_EQ(add(s[size_t(i)]), 2);
  EXPECT_EQ(add(s[50]), -2);
  EXPECT_EQ(add(s[50], 12), 2);  // an explicit kind takes another list
  // Removing the second entry closes the gap and keeps the order: s[2] moves from index 1 + 1 to
  // index 1, and the count falls from 50 to 49. Removing the same address again finds nothing and
  // gives -1.
  EXPECT_EQ(CutScene_removeScript(-1, s[1].data()), 1);
  const ScriptList &l = CutScene_get()->lists[11][1];
  EXPECT_EQ(l.count, 49);
  EXPECT_EQ(l.scripts[1]->bytes, reinterpret_cast<const uint8_t *>(s[2].data()));
  EXPECT_EQ(CutScene_removeScript(-1, s[1].data()), -1);
  EXPECT_EQ(CutScene_removeScript(-1, nullptr), -3);
  // The header of this script says kind 11, but it was registered under 12, so the removal has to
  // name 12 as well.
  EXPECT_EQ(CutScene_removeScript(12, s[50].data()), 1);
}

TEST(CutScene, ScriptsPlayOnceBeforeAnyRepeat)
{
  CutScene_init();
  // The fixed seed makes the draws repeatable, which matters for the kick-off part below, where
  // the result depends on chance.
  Match_seedRandom(7);
  std::vector<std::string> goal, kick;
  for (int i = 0; i < 4; i++) {
    goal.push_back(script(8, 1, 5));
    kick.push_back(script(0, 0, 5));
  }
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(add(goal[size_t(i)]), 2);
    ASSERT_EQ(add(kick[size_t(i)]), 2);
  }
  CutSceneState &cs = *CutScene_get();
  cs.kind = 8;
  cs.subKind = 1;
  // Four scripts and four picks per round: a set of size 4 means that no script came twice before
  // the others had been shown. Three rounds also cover the point where the list is used up and
  // starts again.
  for (int round = 0; round < 3; round++) {
    std::set<const SceneScript *> seen;
    for (int i = 0; i < 4; i++)
      seen.insert(CutScene_pickScript());
    EXPECT_EQ(seen.size(), 4u) << "round " << round;
  }
  // Kick-off scripts are drawn freely: some run of four repeats one.
  cs.kind = 0;
  cs.subKind = 0;
  // Four free draws from four scripts are all different with a chance of 4!/4^4 = 24/256, about 9
  // percent. Twenty such rounds in a row are practically impossible, so the loop normally stops
  // early.
  bool repeated = false;
  for (int round = 0; round < 20 && !repeated; round++) {
    std::set<const SceneScript *> seen;
    for (int i = 0; i < 4; i++)
      seen.insert(CutScene_pickScript());
    repeated = seen.size() < 4;
  }
  EXPECT_TRUE(repeated);
  cs.subKind = 5;  // an empty list
  EXPECT_EQ(CutScene_pickScript(), nullptr);
}

TEST(CutScene, RemainingTicksOfALiveOrPreparedScene)
{
  CutScene_init();
  CutSceneState &cs = *CutScene_get();
  struct Case {
    uint16_t state, frames, frame;
    uint32_t ticks;
  };
  // The expected values fit four ticks a frame, with the last two frames left out: (20 - 5 - 2) *
  // 4 = 52 and (20 - 0 - 2) * 4 = 72. At frame 19 the difference would be negative and the answer
  // is held at 0. Idle and ending scenes have no time left whatever their frame says.
  const Case cases[] = {
      {CS_LIVE, 20, 5, 52}, {CS_PREPARED, 20, 0, 72}, {CS_LIVE, 20, 19, 0},
      {CS_LIVE, 20, 20, 0}, {CS_IDLE, 20, 5, 0},      {CS_ENDING, 20, 5, 0},
  };
  for (const Case &c : cases) {
    cs.state = c.state;
    cs.frameCount = c.frames;
    cs.frame = c.frame;
    EXPECT_EQ(CutScene_getRemainingTicks(), c.ticks) << c.state << " " << c.frame;
  }
  // The table left its own values in the state, so this second init shows that the starting values
  // are written again and do not just come from zeroed memory.
  CutScene_init();
  EXPECT_EQ(CutScene_state(), CS_IDLE);
  EXPECT_EQ(cs.mirrorX, 1);
  EXPECT_EQ(cs.cameraPc, 2);
  EXPECT_EQ(cs.faceAll, 0xFFFFFFFFu);
}

namespace {
// The subscriber is a plain function and cannot carry a list of its own, so the codes go into this
// shared vector in order of arrival. Tests clear it before the part they check.
std::vector<int> heard;
void hear(int code, const void *) { heard.push_back(code); }
} // namespace

// The ending state runs the end on the next match step: back to idle with
// event 45, and 46 when the scene table had offered the scene.
TEST(CutScene, AnEndingSceneEndsOnTheNextStep)
{
  Event_reset();
  Event_subscribe(EV_SCENE_ENDED, 4, hear);
  Event_subscribe(EV_SCENE_ENDED_CHOSEN, 4, hear);
  // The second pass sets found to 1, which adds the second event after the first; the comparison
  // of whole vectors checks that order too.
  for (uint32_t found : {0u, 1u}) {
    CutScene_init();
    heard.clear();
    CutSceneState &cs = *CutScene_get();
    cs.found = found;
    // Trophy and mirrorX get values other than their resting ones, so that the checks after the
    // end can tell a real reset from fields that were never touched.
    cs.trophy = 1;
    cs.mirrorX = -1;
    CutScene_update();
    EXPECT_TRUE(heard.empty());  // idle: nothing happens
    // Setting the state sends nothing by itself. The events, the reset fields and the return to
    // idle come from the update that follows.
    CutScene_setState(CS_ENDING);
    CutScene_update();
    EXPECT_EQ(CutScene_state(), CS_IDLE);
    const std::vector<int> want = found ? std::vector<int>{EV_SCENE_ENDED, EV_SCENE_ENDED_CHOSEN} : std::vector<int>{EV_SCENE_ENDED};
    EXPECT_EQ(heard, want);
    EXPECT_EQ(cs.trophy, 0u);
    EXPECT_EQ(cs.found, 0u);
    EXPECT_EQ(cs.mirrorX, 1);
  }
  Event_reset();
}

namespace {

// A match where every scene may be chosen: both teams full, first half.
SceneFacts openFacts()
{
  // Fields not named here are zero: first period, no card, no goals, team 0 for each side. The
  // last kick is -1 because the goal choice looks at particular kick kinds, and -1 matches none of
  // those tested.
  SceneFacts f{};
  f.allScenes = 1;
  f.teamPlayers[0] = f.teamPlayers[1] = 11;
  f.lastKickKind = f.lastKickerAnim = -1;
  f.periodDuration = 2700;
  return f;
}

} // namespace

TEST(CutScene, KindFollowsTheSituationAndTheSwitch)
{
  CutScene_init();
  Match_seedRandom(3);
  struct Case {
    const char *what;
    int situation, playMode;
    // The tweaks are lambdas without captures, so they convert to a plain function pointer and
    // each case stays one line of the table.
    void (*tweak)(SceneFacts &);
    int kind;
  };
  // Neighbouring cases differ in one fact to show what decides. The switch (allScenes) stops
  // kick-offs, draws and send-offs, but not a foul in the area or the featured team. A card
  // outranks the area: a yellow card there gives 11, not 9. Play mode 2 stops even a goal.
  const Case cases[] = {
      {"goal", 13, 1, [](SceneFacts &) {}, 8},
      {"goal, camera only", 13, 2, [](SceneFacts &) {}, -1},
      {"goal with five players", 13, 1, [](SceneFacts &f) { f.teamPlayers[1] = 5; }, -1},
      {"kick-off", 12, 1, [](SceneFacts &) {}, 0},
      {"kick-off, switch off", 12, 1, [](SceneFacts &f) { f.allScenes = 0; }, -1},
      {"kick-off of a shoot-out", 12, 1, [](SceneFacts &f) { f.periodKind = 3; }, 2},
      {"second half kick-off", 12, 1, [](SceneFacts &f) { f.periodIndex = 1, f.periodKind = 1; }, 1},
      {"extra time's second kick-off", 12, 1, [](SceneFacts &f) { f.periodIndex = 1, f.periodKind = 2; }, -1},
      {"third kick-off", 12, 1, [](SceneFacts &f) { f.periodIndex = 2; }, -1},
      {"foul in the area", 10, 1, [](SceneFacts &f) { f.inArea = 1; }, 9},
      {"foul in the area, switch off", 10, 1, [](SceneFacts &f) { f.inArea = 1, f.allScenes = 0; }, 9},
      {"foul outside, no card", 10, 1, [](SceneFacts &) {}, -1},
      {"yellow card in the area", 10, 1, [](SceneFacts &f) { f.inArea = 1, f.cardLevel = 1; }, 11},
      {"second yellow", 10, 1, [](SceneFacts &f) { f.cardLevel = 2, f.secondYellow = 1; }, 10},
      {"red card", 10, 1, [](SceneFacts &f) { f.cardLevel = 2; }, 12},
      {"another period", 14, 1, [](SceneFacts &) {}, 2},
      {"after extra time's fourth", 14, 1, [](SceneFacts &f) { f.periodKind = 2, f.periodIndex = 3; }, -1},
      {"draw", 15, 1, [](SceneFacts &) {}, 5},
      {"draw, switch off", 15, 1, [](SceneFacts &f) { f.allScenes = 0; }, -1},
      {"decided, computer winner", 16, 1, [](SceneFacts &) {}, 4},
      {"decided, human winner", 16, 1, [](SceneFacts &f) { f.winnerHuman = 1; }, 3},
      {"shoot-out, last kick missed", 16, 1, [](SceneFacts &f) { f.periodKind = 3; }, 6},
      {"shoot-out only, last kick scored", 16, 1, [](SceneFacts &f) { f.gameMode = 3, f.shootOutScored = 1; }, 7},
      {"featured team", 17, 1, [](SceneFacts &f) { f.allScenes = 0; }, 13},
      {"send-off", -7, 1, [](SceneFacts &) {}, 17},
      {"send-off, switch off", -7, 1, [](SceneFacts &f) { f.allScenes = 0; }, -1},
      {"situation 6", 6, 1, [](SceneFacts &) {}, -1},
  };
  for (const Case &c : cases) {
    SceneFacts f = openFacts();
    c.tweak(f);
    EXPECT_EQ(CutScene_chooseKind(c.situation, c.playMode, f), c.kind) << c.what;
    // The result is stored as well as returned, and that includes -1: a refused situation
    // overwrites the kind left by the case before it, since there is no init between cases.
    EXPECT_EQ(CutScene_get()->kind, c.kind) << c.what;
  }
  // Situation 17 is in the table but not at its end, so the mark must be 0 again after the cases
  // that follow it. The next call shows it being set.
  EXPECT_EQ(CutScene_get()->trophy, 0u);
  CutScene_chooseKind(17, 1, openFacts());
  EXPECT_EQ(CutScene_get()->trophy, 1u);
  // A substitution of one is shown as two one time in four.
  int twos = 0;
  // A quarter of 400 is 100, with a standard deviation of about 8.7. The limits 60 and 140 lie
  // more than four deviations away, so they catch a wrong share without depending on the exact
  // random sequence.
  for (int i = 0; i < 400; i++) {
    const int k = CutScene_chooseKind(-6, 1, openFacts());
    ASSERT_TRUE(k == 14 || k == 15);
    twos += k == 15;
  }
  EXPECT_GT(twos, 60);
  EXPECT_LT(twos, 140);
}

TEST(CutScene, SubKindAndMaskByKindAndMatch)
{
  struct Case {
    const char *what;
    int kind;
    void (*tweak)(SceneFacts &);
    int sub;
    uint32_t mask;
  };
  // The mask is usually bit `kind` plus bit 16 + `sub`: kind 2 with sub-kind 7 gives 0x4 +
  // 0x800000. The draw and the foul in the area carry no sub-kind bit, and kind 17 uses bit 29,
  // because bit 17 already means sub-kind 1. Foul counts matter only with a known offender: nine
  // fouls without one still give sub-kind 1.
  const Case cases[] = {
      {"kick-off", 0, [](SceneFacts &) {}, 0, 0x10001},
      {"tournament kick-off, sub-code 3", 0, [](SceneFacts &f) { f.gameMode = 4, f.competitionSubCode = 3; }, 1, 0x20001},
      {"second half", 1, [](SceneFacts &) {}, 1, 0x20002},
      {"break, shoot-out", 2, [](SceneFacts &f) { f.periodKind = 3; }, 10, 0x4000004},
      {"break after the second", 2, [](SceneFacts &f) { f.periodIndex = 1; }, 7, 0x800004},
      {"break after the third", 2, [](SceneFacts &f) { f.periodIndex = 2; }, 8, 0x1000004},
      {"break in extra time", 2, [](SceneFacts &f) { f.periodKind = 2, f.periodIndex = 3; }, 10, 0x4000004},
      {"break in free play", 2, [](SceneFacts &f) { f.periodKind = 4; }, 6, 0x400004},
      {"winner, mode bit 8", 3, [](SceneFacts &f) { f.gameMode = 5; }, 0, 0x10008},
      {"draw", 5, [](SceneFacts &) {}, 0, 0x20},
      {"shoot-out missed", 6, [](SceneFacts &) {}, 1, 0x20040},
      {"shoot-out scored", 7, [](SceneFacts &) {}, 1, 0x20080},
      {"shoot-out scored, mode bit 8", 7, [](SceneFacts &f) { f.gameMode = 5; }, 0, 0x10080},
      {"foul in the area", 9, [](SceneFacts &) {}, 0, 0x200},
      {"yellow, fouled player injured", 11, [](SceneFacts &f) { f.fouledInjured = 1; }, 0, 0x10800},
      {"yellow, few fouls", 11, [](SceneFacts &f) { f.hasOffender = 1, f.offenderFouls = 4; }, 1, 0x20800},
      {"yellow, no offender", 11, [](SceneFacts &f) { f.offenderFouls = 9; }, 1, 0x20800},
      {"red, five fouls", 12, [](SceneFacts &f) { f.hasOffender = 1, f.offenderFouls = 5; }, 2, 0x41000},
      {"trophy", 13, [](SceneFacts &) {}, 1, 0x22000},
      {"substitution of two", 14, [](SceneFacts &f) { f.twoSubstitutions = 1; }, 1, 0x24000},
      {"substitution as two, of one", 15, [](SceneFacts &) {}, 0, 0x18000},
      {"send-off", 17, [](SceneFacts &) {}, 0, 0x20010000},
  };
  for (const Case &c : cases) {
    CutScene_init();
    SceneFacts f = openFacts();
    c.tweak(f);
    CutScene_chooseSubKind(c.kind, 0, f);
    EXPECT_EQ(CutScene_get()->subKind, c.sub) << c.what;
    EXPECT_EQ(CutScene_get()->selectMask, c.mask) << c.what;
    EXPECT_EQ(CutScene_get()->found, 0u) << c.what;  // no scene table loaded
  }
  // The load query asks for everything.
  CutScene_init();
  // The second argument is 4 here and 0 in the table. It replaces the kind and sub-kind bits by a
  // full mask, whatever the facts say.
  CutScene_chooseSubKind(8, 4, openFacts());
  EXPECT_EQ(CutScene_get()->selectMask, 0xFFFFFFFFu);
}

TEST(CutScene, GoalSubKindFromTheScoreAndTheKick)
{
  Match_seedRandom(9);
  struct Case {
    const char *what;
    void (*tweak)(SceneFacts &);
    int sub;
  };
  // The order of the rules shows in the scores. At 1-0 the score alone gives sub-kind 2, so the
  // own goal (6), the extra-time goal (3) and kick kind 4 (9) must be decided before it. Kick kind
  // 5 outside animation 186 falls through to the score and gives 2.
  const Case cases[] = {
      {"own goal", [](SceneFacts &f) { f.ownGoal = 1, f.scored = 1; }, 6},
      {"golden goal", [](SceneFacts &f) { f.periodKind = 2, f.scored = 1; }, 3},
      {"free play's last goal", [](SceneFacts &f) { f.gameMode = 6, f.goalLimit = 3, f.scored = 3; }, 3},
      {"kick kind 4", [](SceneFacts &f) { f.lastKickKind = 4, f.scored = 1; }, 9},
      {"kick kind 5 in animation 186", [](SceneFacts &f) { f.lastKickKind = 5, f.lastKickerAnim = 186, f.scored = 1; }, 8},
      {"kick kind 5 otherwise", [](SceneFacts &f) { f.lastKickKind = 5, f.lastKickerAnim = 20, f.scored = 1; }, 2},
      {"still behind late on", [](SceneFacts &f) { f.periodKind = 1, f.periodElapsed = 2400, f.scored = 1, f.conceded = 2; }, 5},
      {"level", [](SceneFacts &f) { f.scored = f.conceded = 2; }, 1},
      {"one ahead", [](SceneFacts &f) { f.scored = 2, f.conceded = 1; }, 2},
      {"two ahead", [](SceneFacts &f) { f.scored = 3, f.conceded = 1; }, 1},
  };
  for (const Case &c : cases) {
    CutScene_init();
    SceneFacts f = openFacts();
    c.tweak(f);
    CutScene_chooseGoalSubKind(f);
    EXPECT_EQ(CutScene_get()->subKind, c.sub) << c.what;
    // Bit 0x100 is kind 8, so the goal choice fills in the mask for its own kind without a call to
    // CutScene_chooseKind.
    EXPECT_EQ(CutScene_get()->selectMask & 0x100, 0x100u) << c.what;
  }
  // Still behind early in a second half is not "late": a sub-kind of the
  // random branch (1 behind: 1 or 0).
  for (int i = 0; i < 20; i++) {
    CutScene_init();
    SceneFacts f = openFacts();
    // The score is the same as in the late case; only the time differs, 600 of 2700 instead of
    // 2400. The draw may give either value, so the choice is repeated and both are accepted.
    f.periodKind = 1, f.periodElapsed = 600, f.scored = 1, f.conceded = 2;
    CutScene_chooseGoalSubKind(f);
    EXPECT_TRUE(CutScene_get()->subKind == 1 || CutScene_get()->subKind == 0);
  }
  // A long-range goal is noted once.
  CutScene_init();
  CutScene_noteLongRangeGoal();
  SceneFacts f = openFacts();
  f.scored = 1;
  // The first choice uses up the note and gives 4. The second has the same facts but no note any
  // more, so the 1-0 score decides and gives 2.
  CutScene_chooseGoalSubKind(f);
  EXPECT_EQ(CutScene_get()->subKind, 4);
  CutScene_chooseGoalSubKind(f);
  EXPECT_EQ(CutScene_get()->subKind, 2);
}

TEST(CutScene, ModeBitsOfTheMatch)
{
  struct Case {
    int gameMode, countCode;
    uint32_t bits;
  };
  // Two independent parts are joined: game modes 0 and 3 give 0x01, 4 gives 0x02, 5 gives 0x08 and
  // 6 gives 0x10, while count codes 0, 1 and 7 give 0x80, 0x40 and 0x20. Mode 4 with code 7 is
  // thus 0x22.
  const Case cases[] = {{0, 0, 0x81}, {3, 1, 0x41}, {4, 7, 0x22}, {5, 0, 0x88}, {6, 1, 0x50}};
  for (const Case &c : cases) {
    SceneFacts f = openFacts();
    f.gameMode = c.gameMode, f.matchCountCode = c.countCode;
    EXPECT_EQ(CutScene_computeModeBits(f), c.bits) << c.gameMode << " " << c.countCode;
  }
}

TEST(CutScene, TeamCodesNameTheScenesTeams)
{
  struct Case {
    const char *what;
    int code, kind, sub;
    void (*tweak)(SceneFacts &);
    int team;
  };
  // Competing facts are set to opposite teams, so a case fails if the wrong field is read: in the
  // shoot-out the side ahead is 1 while the winner is 0. Codes come in pairs naming the two sides,
  // but without a winner the loser's code also gives team 0.
  const Case cases[] = {
      {"winner", 1, 3, 0, [](SceneFacts &f) { f.winner = 1; }, 1},
      {"loser", 2, 3, 0, [](SceneFacts &f) { f.winner = 1; }, 0},
      {"no winner: team 0 both ways", 2, 5, 0, [](SceneFacts &f) { f.winner = 2; }, 0},
      {"shoot-out: the side ahead", 1, 7, 0, [](SceneFacts &f) { f.periodKind = 3, f.shootOutSide = 1, f.winner = 0; }, 1},
      {"trophy, tournament sub-code 2", 1, 13, 0, [](SceneFacts &f) { f.gameMode = 4, f.competitionSubCode = 2, f.featuredTeam = 1; }, 1},
      {"trophy otherwise: the restart team", 1, 13, 0, [](SceneFacts &f) { f.featuredTeam = 1, f.restartTeam = 0; }, 0},
      {"attacking the ball's half", 3, 8, 1, [](SceneFacts &f) { f.attackingTeam = 1; }, 1},
      {"defending it", 4, 8, 1, [](SceneFacts &f) { f.attackingTeam = 1; }, 0},
      {"restart team at the first kick-off", 5, 0, 0, [](SceneFacts &f) { f.restartTeam = 1; }, 1},
      {"restart team later: 0", 5, 0, 0, [](SceneFacts &f) { f.restartTeam = 1, f.periodIndex = 1; }, 0},
      {"its other team later: 1", 6, 0, 0, [](SceneFacts &f) { f.restartTeam = 1, f.periodIndex = 1; }, 1},
      {"substitution side", 7, 14, 0, [](SceneFacts &f) { f.substitutionSide = 1; }, 1},
      {"the other side", 8, 14, 0, [](SceneFacts &f) { f.substitutionSide = 1; }, 0},
      {"not the restart team", 9, 9, 0, [](SceneFacts &f) { f.restartTeam = 1; }, 0},
      {"code 11", 11, 9, 0, [](SceneFacts &f) { f.restartTeam = 1; }, 0},
      {"unknown code", 12, 9, 0, [](SceneFacts &) {}, -1},
  };
  for (const Case &c : cases) {
    SceneFacts f = openFacts();
    c.tweak(f);
    EXPECT_EQ(CutScene_teamByCode(c.code, c.kind, c.sub, f), c.team) << c.what;
  }
}

// A request chooses, starts, or both; with no script to prepare (the match
// has none registered) the scene is not found and ends as a plain fade.
TEST(CutScene, ARequestWithoutAScriptEndsAsAPlainFade)
{
  Event_reset();
  for (int code : {EV_SCENE_STARTED, EV_SCENE_SKIPPED, EV_SCENE_ENDED})
    Event_subscribe(code, 4, hear);
  // A request gathers its facts from the live records, and a goal with too few players gets no
  // scene, so both teams must be full.
  for (int t = 0; t < 2; t++)
    Team_get(t)->playerCount = 11;
  // With this bit clear the kick-off is refused while the goal is still accepted, the same split
  // that allScenes = 0 gives in the table of kinds.
  Match_settings()->optionBits &= ~0x20u;
  struct Case {
    const char *what;
    int situation, how;
    int kind, state;
    std::vector<int> events;
  };
  // The last number of the request selects the work: 1 chooses, 2 chooses and starts, 0 starts
  // what was chosen before. A started scene sends nothing until the next update, but a refused one
  // sends its skip event at once.
  const std::vector<Case> cases = {
      {"a goal, chosen only", 13, 1, 8, CS_IDLE, {}},
      {"a goal, chosen and started", 13, 2, 8, CS_REQUESTED, {}},
      {"a kick-off with the switch off", 12, 2, -1, CS_ENDING, {EV_SCENE_SKIPPED}},
  };
  for (const Case &c : cases) {
    CutScene_init();
    heard.clear();
    EXPECT_EQ(CutScene_request(c.situation, 1, c.how), c.kind) << c.what;
    EXPECT_EQ(CutScene_state(), c.state) << c.what;
    EXPECT_EQ(heard, c.events) << c.what;
  }
  // The earlier choice started: prepared on the next step, not found.
  CutScene_init();
  CutScene_request(13, 1, 1);
  heard.clear();
  // The situation passed with 0 is not used for a new choice: the answer is still kind 8 from the
  // request before.
  EXPECT_EQ(CutScene_request(0, 1, 0), 8);
  EXPECT_EQ(CutScene_state(), CS_REQUESTED);
  CutScene_update();
  EXPECT_EQ(CutScene_state(), CS_ENDING);
  EXPECT_EQ(heard, (std::vector<int>{EV_SCENE_STARTED, EV_SCENE_SKIPPED}));
  CutScene_update();
  EXPECT_EQ(CutScene_state(), CS_IDLE);
  EXPECT_EQ(heard.back(), EV_SCENE_ENDED);
  for (int t = 0; t < 2; t++)
    Team_get(t)->playerCount = 0;
  Event_reset();
}

// The preparation: the scene's teams by the script's team code, and the
// scorer, or the offender and the fouled player, made actor 1 of their
// group (the actor there takes the place he leaves).
TEST(CutScene, APreparedSceneMakesItsSubjectActorOne)
{
  Event_reset();
  // The team records keep pointers to these players. The array is static, and the end of the test
  // clears the pointers so that later tests do not find them.
  static PlayerObject objs[2][11];
  TeamRecord *teams[2] = {Team_get(0), Team_get(1)};
  for (int t = 0; t < 2; t++) {
    teams[t]->playerCount = 11;
    teams[t]->index = t;
    for (int i = 0; i < 11; i++) {
      objs[t][i] = PlayerObject{};
      objs[t][i].indexInTeam = i;
      objs[t][i].formationSlot = i;
      objs[t][i].team = teams[t];
      teams[t]->players[i] = &objs[t][i];
    }
  }
  Match_settings()->optionBits &= ~0x20u;
  Match_playState()->restartTeam = 1;
  // One goal script for every sub-kind and a yellow-card script, all with
  // team code 10 (the restart team) and 9 (the other team).
  std::vector<std::string> scripts;
  // The sub-kind depends on the score and may be drawn at random, so each goal sub-kind gets a
  // script; otherwise the pick could meet an empty list and the scene would be skipped.
  for (int sub = 0; sub < SCENE_SUBKINDS; sub++)
    scripts.push_back(script(8, sub, 10));
  for (int sub = 0; sub < 3; sub++)
    scripts.push_back(script(11, sub, 10));
  const auto teamCode = [](std::string &s, int code) { s[26] = char(code); };
  for (size_t i = 0; i < scripts.size(); i++)
    teamCode(scripts[i], i < SCENE_SUBKINDS ? 10 : 9);

  struct Case {
    const char *what;
    int situation;
    PlayerObject *scorer, *offender, *victim;
    int teamA;
    std::vector<std::pair<int, PlayerObject *>> actors;  // slot, player
  };
  // Slots 0 to 10 hold team A and 11 to 21 team B, so actor 1 of team B is slot 12. In the
  // yellow-card case team 1's player 9 would stand in slot 11 + 9 = 20; he changes places with
  // player 1, who goes to 20.
  const Case cases[] = {
      {"a goal of team 1's player 5", 13, &objs[1][5], nullptr, nullptr, 1,
       {{1, &objs[1][5]}, {5, &objs[1][1]}, {11, &objs[0][0]}}},
      {"a goal of team 1's goalkeeper", 13, &objs[1][0], nullptr, nullptr, 1,
       {{0, &objs[1][1]}, {1, &objs[1][0]}}},
      {"a yellow for team 0's 7 fouling team 1's 9", 10, nullptr, &objs[0][7], &objs[1][9], 0,
       {{1, &objs[0][7]}, {7, &objs[0][1]}, {12, &objs[1][9]}, {20, &objs[1][1]}}},
  };
  for (const Case &c : cases) {
    CutScene_init();
    // The init empties the lists, so the scripts are registered again for each case. Their strings
    // live outside the loop and keep their addresses.
    for (const std::string &s : scripts)
      ASSERT_EQ(add(s), 2);
    Match_playState()->scorer = c.scorer;
    Match_playState()->ownGoalPlayer = nullptr;
    RefereeIncident &in = *Referee_incident();
    in = RefereeIncident{};
    in.offender = c.offender;
    in.victim = c.victim;
    in.cardLevel = c.offender ? 1 : 0;
    // A result of -1 would mean that no scene was chosen, and the update below would then have
    // nothing to prepare.
    ASSERT_GE(CutScene_request(c.situation, 1, 2), 0) << c.what;
    CutScene_update();
    const CutSceneState &s = *CutScene_get();
    ASSERT_EQ(s.state, CS_PREPARED) << c.what;
    EXPECT_EQ(s.teamA, c.teamA) << c.what;
    EXPECT_EQ(s.teamB, 1 - c.teamA) << c.what;
    EXPECT_EQ(s.frameCount, 10) << c.what;
    for (const auto &[slot, player] : c.actors)
      EXPECT_EQ(s.actors[slot], player) << c.what << " slot " << slot;
  }
  // Left without the end's release (no animation bank here).
  CutScene_init();
  *Referee_incident() = RefereeIncident{};
  Match_playState()->scorer = nullptr;
  for (int t = 0; t < 2; t++) {
    teams[t]->playerCount = 0;
    for (int i = 0; i < 11; i++)
      teams[t]->players[i] = nullptr;
  }
  Event_reset();
}
