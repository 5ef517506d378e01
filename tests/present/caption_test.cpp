// Captions: name fitting, possession shares and the time scale; the builder's
// kind choices; the queue with the timeline's shows and hides and their
// fades; substitutions, injuries and full time in order.
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/tournqual.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/choreo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One event as heard by the subscriber, stored with the kind and first name of the caption that
// was current at that moment. The tests compare these records in order, so they check both when
// the box changed and what it held.
struct Seen {
  int code;
  int32_t fade;
  int kind;
  std::string name;
};
std::vector<Seen> seen;
// The caption is read while the event is being raised, because the current one will have been
// replaced by the time a test looks. The payload must hold at least four bytes; an event without
// one is recorded with -1.
void note(int code, const void *payload)
{
  int32_t v = -1;
  if (payload)
    std::memcpy(&v, payload, 4);
  const Caption &c = *Caption_getCurrent();
  seen.push_back({code, v, c.kind, c.rows[0].playerName});
}

// Builds a two-team match whose settings point into the fixture's own arrays, then brings the
// choreographer to an idle state, so that each test starts with an empty queue and an empty event
// list.
class Captions : public testing::Test {
protected:
  TeamInfo info[2]{};
  PlayerInfo players[2][14]{};
  PlayerStatus status[2][14]{};
  std::unique_ptr<TeamRecord> teams[2];
  PlayerObject objects[2][14]{};

  void SetUp() override
  {
    Event_clearAll();
    for (int code : {EV_INFO_BOX_SHOW, EV_INFO_BOX_HIDE, EV_MENU_REQUEST_PAUSE})
      Event_subscribe(code, 4, note);
    seen.clear();
    Ball_clear();
    Match_resetStandinState();
    MatchSettings &s = *Match_settings();
    // With 45 the time scale is 45/45, so caption times equal the logged seconds unless a test
    // sets another half length.
    s.halfLength = 45;
    std::strcpy(info[0].fullName, "Rovers Football Club");
    std::strcpy(info[0].middleName, "Rovers");
    std::strcpy(info[1].fullName, "Athletic Union");
    std::strcpy(info[1].middleName, "Athletic");
    for (int t = 0; t < 2; t++) {
      s.teams[t].teamInfo = &info[t];
      s.teams[t].squadSize = 14;
      teams[t] = std::make_unique<TeamRecord>();
      teams[t]->index = t;
      for (int i = 0; i < 14; i++) {
        PlayerInfo &p = players[t][i];
        // The name carries the team letter and squad index, so an expected "PlayerB11" shows
        // exactly which object was captioned. The "J. " in the expected names goes with the 'J'
        // set below.
        std::snprintf(p.name, sizeof p.name, "Player%c%d", 'A' + t, i);
        p.p53 = uint8_t('J');
        p.shirt = uint8_t(i + 1);
        s.teams[t].players[i] = &p;
        s.teams[t].status[i] = &status[t][i];
        objects[t][i].team = teams[t].get();
        objects[t][i].squadIndex = i;
        // Squad places 11 to 13 have no place among the eleven and share index 0 with the first
        // player; only squadIndex tells them apart.
        objects[t][i].indexInTeam = i < 11 ? i : 0;
      }
    }
    MatchRecord_reset();
    Match_clock()->periodIndex = 1;
    Match_clock()->periodKind = 1;
    Match_clock()->periodLength = 2700;
    Match_playState()->phase = 9;
    Choreo_free();
    Choreo_init(nullptr, 1);
    Choreo_periodStart();
    // Those two flags would hold the period start's fade at black. Clearing them lets the 40 ticks
    // run it out; only then are the remaining flags and the events it raised wiped.
    state().flags &= ~(CHF_HOLD_DARK | CHF_SCENE_PENDING);
    ticks(40);
    state().flags = 0;
    state().captionFlags = 0;
    seen.clear();
  }
  void TearDown() override
  {
    Choreo_free();
    Event_clearAll();
    Match_resetStandinState();
  }
  static ChoreoState &state() { return *Choreo_state(); }
  static void ticks(int n)
  {
    for (int i = 0; i < n; i++)
      Choreo_tick();
  }
  // The shows (event 109) in order, by caption kind, after ticking until the
  // queue is empty.
  static std::vector<int> shownKinds(int maxTicks = 20000)
  {
    // Ticks only while a caption is loaded or pending, so a queue that was never started returns
    // at once. Reaching maxTicks is not reported: the result is then just shorter. Shows recorded
    // before the call count too, since the list is not cleared here.
    for (int i = 0; i < maxTicks && (state().captionFlags & (CAPF_LOADED | CAPF_PENDING)); i++)
      Choreo_tick();
    std::vector<int> out;
    for (const Seen &s : seen)
      if (s.code == EV_INFO_BOX_SHOW)
        out.push_back(s.kind);
    return out;
  }
};

// A letter is taken while the width so far is below 140, so the sum may pass the limit: eight W
// make 128, the ninth brings 144, and the tenth gives way to the dot.
TEST(CaptionFit, NamesAreFittedTo140UnitsAndToTheirField)
{
  const struct {
    const char *in, *out;
  } cases[] = {
      {"Smith", "Smith"},
      {"aaaaaaaaaaaaaaa", "aaaaaaaaaaaaaa."},   // 15 x 10: cut after the 14th
      {"aaaaaaaaaaaaaa", "aaaaaaaaaaaaaa"},     // 14 x 10 = 140 fits whole
      {"WWWWWWWWWW", "WWWWWWWWW."},             // W counts 16
      {"mmmmmmmmm", "mmmmmmmmm"},               // 9 x 16 taken while below 140
      {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiii", "iiiiiiiiiiiiiiiiii."},  // 30 narrow: the 20-byte field
      {"", ""},
  };
  for (const auto &c : cases) {
    const char *got = Caption_fitName(c.in);
    EXPECT_STREQ(got, c.out) << c.in;
    EXPECT_LT(std::strlen(got), size_t(CAPTION_NAME));
  }
}

TEST_F(Captions, SharesSplitTheRestAndZeroCountersGiveZero)
{
  // The second share is rounded down and the first takes what is left of 100: for 1 and 2, 2 x 100
  // / 3 gives 66, leaving 34. With both counters at zero neither side gets the rest.
  const struct {
    int32_t a, b, shareA, shareB;
  } cases[] = {{1, 2, 34, 66}, {0, 0, 0, 0}, {1, 1, 50, 50}, {5, 0, 100, 0}, {2, 1, 67, 33}};
  for (const auto &c : cases) {
    // Each side is fed through a different counter, so the cases show that middle and attacking
    // ticks both enter the shares.
    MatchRecord_team(0)->middleTicks = c.a;
    MatchRecord_team(1)->attackingTicks = c.b;
    // Starting from -1 proves that a result of zero was really written.
    int32_t a = -1, b = -1;
    Caption_twoTeamShares(&a, &b);
    EXPECT_EQ(a, c.shareA) << c.a << "/" << c.b;
    EXPECT_EQ(b, c.shareB) << c.a << "/" << c.b;
  }
}

TEST_F(Captions, TheTimeScalesByTheHalfLengthAndAHalfOfZeroLeavesItUnscaled)
{
  MatchSettings &s = *Match_settings();
  s.halfLength = 5;
  // 60 x 45 / 5 = 540: seconds played in a five-minute half are stretched to a 45-minute one.
  EXPECT_EQ(Caption_scaleMatchTime(60), 540u);
  s.halfLength = 0;
  EXPECT_EQ(Caption_scaleMatchTime(60), 60u);
  s.halfLength = 5;
  // Match kind 6 keeps the time as it is, even with a half length that would otherwise scale it.
  s.matchKind = 6;
  EXPECT_EQ(Caption_scaleMatchTime(60), 60u);
}

TEST_F(Captions, TheGoalAndCardBuildersChooseTheKind)
{
  MatchRecord &rec = *MatchRecord_get();
  PlayerObject *scorer = &objects[0][9];
  // "goals" is the scorer's count in this match and "competition" the count he brought to it, so 1
  // + 4 makes the fifth. The hat-trick also reaches the goal limit of 3, but in mode 0 that does
  // not choose kind 4. The equaliser falls at 2400 of the period's 2700 seconds.
  struct Case {
    const char *what;
    int mode, periodKind, goals, competition, score0, score1, periodSeconds;
    bool own;
    int kind;
  } cases[] = {
      {"own goal", 0, 1, 1, 0, 1, 0, 100, true, 5},
      {"golden goal limit", 6, 4, 1, 0, 3, 0, 100, false, 4},
      {"fifth in the competition", 4, 1, 1, 4, 1, 0, 100, false, 8},
      {"hat-trick", 0, 1, 3, 0, 3, 0, 100, false, 6},
      {"late equaliser", 0, 1, 1, 0, 1, 1, 2400, false, 7},
      {"plain", 0, 1, 1, 0, 1, 0, 100, false, 3},
  };
  for (const Case &c : cases) {
    // Clears the previous case's goal counts and log, which would otherwise affect the choice of
    // kind.
    MatchRecord_reset();
    Match_settings()->matchKind = c.mode;
    Match_settings()->goalLimit = 3;
    Match_clock()->periodKind = c.periodKind;
    Match_clock()->periodSeconds = c.periodSeconds;
    rec.score[0] = c.score0;
    rec.score[1] = c.score1;
    rec.goalCount = 1;
    rec.goalLog[0] = {uint8_t(c.own ? GOAL_OWN : 0), 9, 1234};
    MatchRecord_team(0)->squad[9].goals = uint16_t(c.goals);
    status[0][9].goals = uint16_t(c.competition);
    // Every case asks for kind 3; the builder replaces it from the record and the match state.
    Caption_build({3, -1, scorer});
    const Caption &cap = *Caption_getCurrent();
    EXPECT_EQ(cap.kind, c.kind) << c.what;
    EXPECT_EQ(cap.time, 1234u) << c.what;
    EXPECT_STREQ(cap.rows[0].playerName, "J. PlayerA9") << c.what;
    EXPECT_STREQ(cap.rows[0].teamName, "Rovers Football Club") << c.what;
    EXPECT_EQ(cap.rows[0].totalGoals, c.goals + c.competition) << c.what;
  }
  // The request is kind 9 both times. The flag in the card log alone turns the second caption into
  // kind 10.
  for (int red = 0; red < 2; red++) {
    rec.cardCount = 1;
    rec.cardLog[0] = {uint8_t(red ? CARD_RED : 0), 9, 600};
    Caption_build({9, -1, scorer});
    EXPECT_EQ(Caption_getCurrent()->kind, 9 + red);
    EXPECT_EQ(Caption_getCurrent()->time, 600u);
  }
}

TEST_F(Captions, ANinthRequestIsDroppedAndSubstitutionsOnlyCount)
{
  state().flags |= CHF_REPLAY;  // the timeline waits
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(Caption_request(18, nullptr), i + 1);
  EXPECT_EQ(Caption_request(19, nullptr), 8);
  // Kind 12 takes no place in the queue, so it is accepted even when all eight are in use: the
  // count stays at 8 while the substitution counter and its flag change.
  EXPECT_EQ(Caption_request(12, nullptr), 8);
  EXPECT_EQ(state().substitutionCount, 1u);
  EXPECT_TRUE(state().captionFlags & CAPF_SUBS_WAITING);
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(state().requests[i].kind, 18u);
}

TEST_F(Captions, AShowFadesIn16TheLastHidesWith8AndAFlushHidesAtOnce)
{
  // The score, then the corners: the second replaces the first in the box
  // (no hide between), the last hides with a fade of 8.
  Caption_request(18, nullptr);
  Caption_request(19, nullptr);
  Caption_update();
  shownKinds();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].code, EV_INFO_BOX_SHOW);
  EXPECT_EQ(seen[0].fade, 16);
  EXPECT_EQ(seen[0].kind, 18);
  EXPECT_EQ(seen[1].code, EV_INFO_BOX_SHOW);
  EXPECT_EQ(seen[1].kind, 19);
  EXPECT_EQ(seen[2].code, EV_INFO_BOX_HIDE);
  EXPECT_EQ(seen[2].fade, 8);
  // A flush while a caption is up hides it at once and drops the rest.
  seen.clear();
  Caption_request(18, nullptr);
  Caption_request(20, nullptr);
  Caption_update();
  // Stops at the first event, the show of 18, so that the flush comes while that caption is up and
  // 20 is still waiting.
  for (int i = 0; i < 400 && seen.empty(); i++)
    Choreo_tick();
  ASSERT_EQ(seen.size(), 1u);
  Caption_flush();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].code, EV_INFO_BOX_HIDE);
  EXPECT_EQ(seen[1].fade, 0);
  EXPECT_FALSE(state().captionFlags & (CAPF_VISIBLE | CAPF_LOADED | CAPF_PENDING));
  EXPECT_EQ(state().requestCount, 0);
}

TEST_F(Captions, ThreeSubstitutionsGiveOffAndOnThreeTimes)
{
  for (int k = 0; k < 3; k++) {
    // Both note calls read the player from the play state, so it must be set before each: first
    // the one leaving (2 to 4), then the one coming on (11 to 13).
    Match_playState()->substitutionPlayer = &objects[1][2 + k];
    Caption_noteLeaving(nullptr);
    Match_playState()->substitutionPlayer = &objects[1][11 + k];
    Caption_noteSubstitution(nullptr);
  }
  ASSERT_EQ(state().substitutionCount, 3u);
  Caption_update();
  const std::vector<int> kinds = shownKinds();
  EXPECT_EQ(kinds, (std::vector<int>{12, 13, 12, 13, 12, 13}));
  std::vector<std::string> names;
  for (const Seen &s : seen)
    if (s.code == EV_INFO_BOX_SHOW)
      names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"J. PlayerB2", "J. PlayerB11", "J. PlayerB3", "J. PlayerB12",
                                             "J. PlayerB4", "J. PlayerB13"}));
  // Showing the pairs uses up the count; a remainder would caption the same substitutions again.
  EXPECT_EQ(state().substitutionCount, 0u);
}

TEST_F(Captions, InjuredPlayersAreCaptionedLastNotedFirst)
{
  TeamRecord *t = Team_get(0);
  ASSERT_NE(t, nullptr);
  PlayerObject *kept[11];
  // Team_get returns the game's shared record, not the fixture's. Its player pointers are put back
  // before the test ends, as the fixture's objects do not outlive it.
  std::memcpy(kept, t->players, sizeof kept);
  t->players[3] = &objects[0][3];
  t->players[5] = &objects[0][5];
  state().injured[0] = {3, 0};
  state().injured[1] = {5, 0};
  state().injuryCount = 2;
  state().captionFlags |= CAPF_INJURY_DUE;
  // One request for each noted injury. The requests name no player; the builder takes him from the
  // injured list, starting at its end.
  Caption_request(11, nullptr);
  Caption_request(11, nullptr);
  Caption_update();
  shownKinds();
  std::vector<std::string> names;
  for (const Seen &s : seen)
    if (s.code == EV_INFO_BOX_SHOW)
      names.push_back(s.name);
  std::memcpy(t->players, kept, sizeof kept);
  EXPECT_EQ(names, (std::vector<std::string>{"J. PlayerA5", "J. PlayerA3"}));
}

TEST_F(Captions, FullTimeAtNilNilShowsBothKeepersThenThePlayerOfTheMatch)
{
  Match_playState()->phase = 9;
  Caption_requestFullTime();
  ASSERT_EQ(state().requestCount, 3);
  EXPECT_EQ(state().requests[0].kind, 34u);
  EXPECT_EQ(state().requests[1].kind, 35u);
  EXPECT_EQ(state().requests[2].kind, 23u);
  // The queued kinds 34 and 35 are both built as kind 22, so the shown kinds differ from the
  // requested ones.
  EXPECT_EQ(shownKinds(), (std::vector<int>{22, 22, 23}));
}

TEST_F(Captions, EachOtherMatchGoalAtFullTimeCarriesItsOwnEvent)
{
  MatchSettings &s = *Match_settings();
  s.otherGoals.count = 3;
  s.otherGoals.minutes[0] = 28;
  // Two goals share a minute on purpose: only the event index, 1 or 2, can tell their requests
  // apart.
  s.otherGoals.minutes[1] = 90;
  s.otherGoals.minutes[2] = 90;
  // A score of 1-1 avoids the nil-nil case, which queues the keepers' captions.
  MatchRecord_get()->score[0] = MatchRecord_get()->score[1] = 1;
  Caption_requestFullTime();
  ASSERT_EQ(state().requestCount, 3);
  EXPECT_EQ(state().requests[1].kind, 28u);
  EXPECT_EQ(state().requests[1].eventIndex, 1);
  EXPECT_EQ(state().requests[2].eventIndex, 2);
}

// The other match's goal takes that match's teams, running score, minute and
// venue from its goal event, not the user's match's.
TEST_F(Captions, AnOtherMatchGoalNamesThatMatch)
{
  GoalEventBlock &b = *TOURNgoalEvents();
  const GoalEventBlock saved = b;
  b = {};
  b.count = 2;
  // Only event 1 is filled in. A builder that ignored the request's index would take the blank
  // event 0 and fail on the names.
  b.events[1] = GoalEvent{"Norway", "Wales", 1, 2, 2, 1, 37, 41, 3};
  Caption_build(CaptionRequest{28, 1, nullptr});
  const Caption &c = *Caption_getCurrent();
  EXPECT_STREQ(c.rows[0].teamName, "Norway");
  EXPECT_STREQ(c.rows[1].teamName, "Wales");
  EXPECT_EQ(c.rows[0].score, 2);
  EXPECT_EQ(c.rows[1].score, 1);
  // The event holds a minute but the caption holds seconds: 37 x 60 = 2220.
  EXPECT_EQ(c.time, 37u * 60);
  EXPECT_EQ(c.extra, 3);
  b = saved;
}

TEST_F(Captions, ThePeriodEndCaptionFreezesAndAsksForTheMenuAtItsEnd)
{
  Caption_request(25, nullptr);
  Caption_update();
  // The loop ends as soon as the choreographer freezes, so the menu request must be the last event
  // recorded, and the queue must already be empty.
  for (int i = 0; i < 2000 && !(state().flags & CHF_FROZEN); i++)
    Choreo_tick();
  EXPECT_TRUE(state().flags & CHF_FROZEN);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().code, EV_MENU_REQUEST_PAUSE);
  EXPECT_EQ(state().requestCount, 0);
  EXPECT_FALSE(state().captionFlags & CAPF_DONE);
}

} // namespace
