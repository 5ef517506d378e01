// Marking assignment: the best-first search on hand-made matrices and a
// randomized property over matrices up to 6 x 10, the threat weights,
// marking points and marker ratings against hand-computed values, and the
// links made and released through the real teams.
#include "tests/match/behaviour_fixture.h"

#include "pc/source/match/formation.h"
#include "pc/source/match/pitch.h"
#include "pc/source/players/marking.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cmath>
#include <random>
#include <set>

namespace {

using behaviourtest::BehaviourTest;

constexpr int32_t kOne = 0x10000;

// A matrix, its search state and the result of one search.
struct Search {
  int32_t markers[MARK_MAX_ROWS][MARK_MAX_COLUMNS]{};
  int32_t ratings[MARK_MAX_ROWS][MARK_MAX_COLUMNS]{};
  int8_t solutions[MARK_MAX_SOLUTIONS][MARK_MAX_ROWS]{};
  int32_t heapArray[MARK_MAX_SOLUTIONS + 1]{}, totals[MARK_MAX_SOLUTIONS]{};
  MarkingHeap heap{};
  int32_t chosen[MARK_MAX_ROWS]{}, chosenRatings[MARK_MAX_ROWS]{};
  int rows = 0, columns = 0;

  void row(int r, std::initializer_list<std::pair<int32_t, int32_t>> cells)
  {
    int k = 0;
    for (auto [m, v] : cells) {
      markers[r][k] = m;
      ratings[r][k++] = v;
    }
    columns = k;
    rows = std::max(rows, r + 1);
  }
  int32_t run(int capacity = MARK_MAX_SOLUTIONS)
  {
    Marking_initHeap(&heap, capacity, heapArray, totals);
    return Marking_kBest(markers, ratings, solutions, &heap, rows, columns, chosen, chosenRatings);
  }
};

TEST(MarkingSearch, DistinctBestMarkersEndInTheFirstPass)
{
  Search s;
  s.row(0, {{3, 50000}, {1, 40000}, {2, 100}});
  s.row(1, {{1, 60000}, {3, 20000}, {2, 100}});
  s.row(2, {{2, 30000}, {1, 20000}, {3, 100}});
  EXPECT_EQ(s.run(), 140000);
  EXPECT_EQ(s.heap.used, 1);  // only the first solution was ever made
  EXPECT_EQ(s.chosen[0], 3);
  EXPECT_EQ(s.chosen[1], 1);
  EXPECT_EQ(s.chosen[2], 2);
}

TEST(MarkingSearch, ASharedBestMarkerGoesToTheHigherTotal)
{
  const struct {
    int32_t second0, second1;  // the ratings of the second choices
    int32_t keeper0;           // who row 0 ends up with
    int32_t total;
  } cases[] = {
      // Row 0 keeping marker 7 loses 30000 on row 1; row 1 keeping him loses 10000.
      {40000, 20000, 4, 90000},
      {20000, 40000, 7, 90000},
      // Equal totals: the pop moves the last child pushed (row 0 keeps
      // marker 7) to the top and stops there on the tie.
      {30000, 30000, 7, 80000},
  };
  for (const auto &c : cases) {
    Search s;
    s.row(0, {{7, 50000}, {4, c.second0}});
    s.row(1, {{7, 50000}, {5, c.second1}});
    EXPECT_EQ(s.run(), c.total) << c.second0 << " " << c.second1;
    EXPECT_EQ(s.chosen[0], c.keeper0);
    EXPECT_NE(s.chosen[0], s.chosen[1]);
    EXPECT_EQ(s.chosenRatings[0] + s.chosenRatings[1], c.total);
  }
}

TEST(MarkingSearch, ExhaustedRowsAndAFullBufferEndCleanly)
{
  // One candidate for two rows: every child would pass the last candidate.
  Search one;
  one.row(0, {{2, 30000}});
  one.row(1, {{2, 20000}});
  EXPECT_EQ(one.run(), -1);
  EXPECT_EQ(one.heap.used, 1);

  // Six rows with one order of markers and equal ratings: the children
  // fill the 24 slots long before a distinct assignment is reached.
  Search full;
  for (int r = 0; r < 6; r++)
    full.row(r, {{0, 9000}, {1, 9000}, {2, 9000}, {3, 9000}, {4, 9000}, {5, 9000}, {6, 9000}, {7, 9000},
                 {8, 9000}, {9, 9000}});
  const int32_t result = full.run();
  EXPECT_LE(full.heap.used, MARK_MAX_SOLUTIONS);
  if (result >= 0) {
    std::set<int32_t> distinct(full.chosen, full.chosen + 6);
    EXPECT_EQ(distinct.size(), 6u);
  }
  // A buffer of one: the root, and no child fits.
  Search tiny;
  tiny.row(0, {{1, 500}, {2, 400}});
  tiny.row(1, {{1, 500}, {2, 400}});
  EXPECT_EQ(tiny.run(1), -1);
}

TEST(MarkingSearch, RandomMatricesGiveDistinctMarkersAndConsistentTotals)
{
  std::mt19937 rng(25);
  int found = 0;
  for (int iteration = 0; iteration < 4000; iteration++) {
    Search s;
    s.rows = 1 + int(rng() % 6);
    s.columns = 1 + int(rng() % 10);
    int32_t allFirst = 0;
    for (int r = 0; r < s.rows; r++) {
      // Each row a random order of the markers, its ratings descending.
      int32_t order[MARK_MAX_COLUMNS];
      for (int k = 0; k < s.columns; k++)
        order[k] = k;
      std::shuffle(order, order + s.columns, rng);
      int32_t v = kOne;
      for (int k = 0; k < s.columns; k++) {
        v -= int32_t(rng() % 20000);
        v = std::max(v, 0);
        s.markers[r][k] = order[k];
        s.ratings[r][k] = v;
      }
      allFirst += s.ratings[r][0];
    }
    const int32_t total = s.run();
    ASSERT_LE(s.heap.used, MARK_MAX_SOLUTIONS);
    if (s.rows > s.columns) {
      EXPECT_EQ(total, -1);  // no distinct assignment exists
      continue;
    }
    if (total < 0)
      continue;
    found++;
    std::set<int32_t> distinct(s.chosen, s.chosen + s.rows);
    EXPECT_EQ(int(distinct.size()), s.rows);
    int32_t sum = 0;
    for (int r = 0; r < s.rows; r++) {
      sum += s.chosenRatings[r];
      // The chosen rating is the chosen marker's in that row.
      bool present = false;
      for (int k = 0; k < s.columns; k++)
        present |= s.markers[r][k] == s.chosen[r] && s.ratings[r][k] == s.chosenRatings[r];
      EXPECT_TRUE(present);
    }
    EXPECT_EQ(total, sum);
    EXPECT_LE(total, allFirst);
  }
  EXPECT_GT(found, 2000);
}

TEST(MarkingSearch, SameRowsNumbersTheGroup)
{
  const int32_t chosen[] = {4, 2, 4, 5, 4, 2};
  int32_t numbers[6];
  EXPECT_EQ(Marking_sameRows(6, chosen, numbers), 0);
  const int32_t expect[] = {3, 0, 1, 0, 2, 0};
  for (int r = 0; r < 6; r++)
    EXPECT_EQ(numbers[r], expect[r]) << r;
  const int32_t distinct[] = {1, 2, 3};
  EXPECT_EQ(Marking_sameRows(3, distinct, numbers), -1);
}

class Marking : public BehaviourTest {
protected:
  void SetUp() override
  {
    BehaviourTest::SetUp();
    setPhase(PHASE_OPEN_PLAY);
    // Everybody far away in a row, out of each other's way.
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < 11; i++) {
        place(player(t, i), -1500 + 300 * i, t == 0 ? -1800 : 1800);
        player(t, i)->linePoint = nullptr;
        player(t, i)->flags &= ~PF_IN_WALL;
      }
  }
  void TearDown() override
  {
    Team_get(1)->playerCount = 11;
    BehaviourTest::TearDown();
  }
  static const PitchGeometry &g() { return *Pitch_geometry(); }
  // The raw focus of play where the ball lies.
  static void focusAt(int32_t x, int32_t z)
  {
    placeBall(x, 0, z);
    TeamAi_focusPoint(PHASE_OPEN_PLAY);
  }
  static void refresh(PlayerObject *p)
  {
    const Point3 at = Player_position(p);
    Player_resetAt(p, &at, 0);
  }
};

TEST_F(Marking, ThreatWeightsAgainstHandComputedValues)
{
  // Team 1 marks; it defends end 1, so refZ is the +z goal line.
  ASSERT_EQ(Team_get(1)->end, 1);
  const int32_t refZ = g().goalLineZ[1];
  focusAt(0, refZ - 100);
  const struct {
    int32_t x, dz;
    int32_t line, zone;
  } cases[] = {
      {0, 0, 0xE666, 58947},   // zone: 100 from the focus, 0.9 - 0.9 x 10000 / 2^24
      {2048, 0, 44236, 44201}, // 0.9 x 3/4 (line); zone at sqrt(2048^2 + 100^2)
      {4096, 0, 0, 0},
      {0, 1024, 55296, 55980}, // 0.9 x 15/16; zone 924 from the focus
  };
  for (const auto &c : cases) {
    const Point3 p{c.x, 0, refZ - c.dz};
    EXPECT_EQ(TeamAi_threatByLine(refZ, 1, p), c.line) << c.x << "," << c.dz;
    EXPECT_NEAR(TeamAi_threatByZone(refZ, 1, p), c.zone, 2) << c.x << "," << c.dz;
    EXPECT_EQ(TeamAi_threatMixed(refZ, 1, p), (TeamAi_threatByLine(refZ, 1, p) + TeamAi_threatByZone(refZ, 1, p)) >> 1);
  }
  // Beyond half of (focus depth + half length) the line weight is 0.
  const int32_t reach = (100 + g().halfLength) / 2;
  EXPECT_GT(TeamAi_threatByLine(refZ, 1, Point3{0, 0, refZ - reach}), 0);
  EXPECT_EQ(TeamAi_threatByLine(refZ, 1, Point3{0, 0, refZ - reach - 1}), 0);
  // Modes: 0 zone, 1 mixed, 2 and 3 line, others nothing.
  const Point3 p{500, 0, refZ - 700};
  EXPECT_EQ(TeamAi_threatForMode(refZ, 1, p, 0), TeamAi_threatByZone(refZ, 1, p));
  EXPECT_EQ(TeamAi_threatForMode(refZ, 1, p, 1), TeamAi_threatMixed(refZ, 1, p));
  EXPECT_EQ(TeamAi_threatForMode(refZ, 1, p, 3), TeamAi_threatByLine(refZ, 1, p));
  EXPECT_EQ(TeamAi_threatForMode(refZ, 1, p, 4), 0);
}

TEST_F(Marking, MarkingPointsAgainstHandComputedValues)
{
  // Team 0 attacks the +z goal line.
  PlayerObject *o = player(0, 9);
  const int32_t H = g().halfLength;
  const struct {
    int32_t ballX, ballZ;
    int style;
    int32_t x, z;
  } cases[] = {
      // Ball 2000 behind him: the angle is reflected, he is marked from
      // goal side at the smaller of 0.3 x 2000 and 0.3 x 1000.
      {0, H - 3000, 2, 0, H - 700},
      {0, H - 3000, 0, 0, H - 700},  // 0.15 x 2000 = 300 too
      // Ball 200 away: 0.25 x 200 is raised to 256.
      {0, H - 1200, 1, 0, H - 744},
      // Ball level to his side: 0.35 of the quarter turn (90 of 1024),
      // 0.2 x 1000 away.
      {2000, H - 1000, 3, 105, H - 830},
  };
  for (const auto &c : cases) {
    placeBall(c.ballX, 0, c.ballZ);
    place(o, 0, H - 1000);
    Point3 out{};
    EXPECT_EQ(TeamAi_markingPoint(o, c.style, &out), 1);
    EXPECT_NEAR(out.x, c.x, 2) << c.style << " " << c.ballX;
    EXPECT_NEAR(out.z, c.z, 2) << c.style << " " << c.ballX;
    EXPECT_EQ(out.y, 0);
  }
}

TEST_F(Marking, MarkerRatingsAgainstHandComputedValues)
{
  PlayerObject *o = player(0, 9);
  PlayerObject *m = player(1, 4);
  const int32_t H = g().halfLength;
  placeBall(0, 0, H - 1200);
  place(o, 0, H - 1000);
  Point3 p3, pStyle;
  TeamAi_markingPoint(o, 3, &p3);
  TeamAi_markingPoint(o, TeamAi_markingStyle(1), &pStyle);

  // Distance: 1.0 on the style-3 point, a half at 2048, 0 beyond 4096, 0 in a wall.
  place(m, p3.x, p3.z);
  EXPECT_EQ(TeamAi_markCostDistance(m, o), kOne);
  place(m, p3.x + 2048, p3.z);
  EXPECT_EQ(TeamAi_markCostDistance(m, o), kOne / 2);
  place(m, p3.x + 4097, p3.z);
  EXPECT_EQ(TeamAi_markCostDistance(m, o), 0);
  place(m, p3.x, p3.z);
  m->flags |= PF_IN_WALL;
  EXPECT_EQ(TeamAi_markCostDistance(m, o), 0);
  m->flags &= ~PF_IN_WALL;

  // Shape: on the point, 8 x (|shape x| + 3 half widths), at most 1.0; 0
  // from 1024 away.
  place(m, pStyle.x, pStyle.z);
  Zone_target(1, m->zoneIndex)->x = 0;
  EXPECT_EQ(TeamAi_markCostShape(m, o), std::min(kOne, 24 * g().halfWidth));
  Zone_target(1, m->zoneIndex)->x = -g().halfWidth;
  EXPECT_EQ(TeamAi_markCostShape(m, o), std::min(kOne, 32 * g().halfWidth));
  place(m, pStyle.x + 1024, pStyle.z);
  EXPECT_EQ(TeamAi_markCostShape(m, o), 0);

  // Facing: by the angle between the team's goal-to-ball direction and his
  // own, and his distance to the ball.
  TeamRecord &t = *Team_get(1);
  const struct {
    int32_t db, a, rating;
  } cases[] = {
      {50, 0, kOne},        // 0.2 + 0.8
      {50, 341, 13107},     // 0.2
      {768, 0, 39321},      // (0.8 x 768 / 1536 + 0.2) x 1.0
      {200, 300, 6554},     // wide of the line and near: 0.5 x 0.2
      {1600, 100, 9415},    // 0.2 x (0.2 + 0.8 x 184 / 284)
  };
  for (const auto &c : cases) {
    m->loco.toBall.length = c.db;
    m->loco.toBall.heading = 100;
    t.ballFromGoal.heading = 100 + c.a;
    EXPECT_NEAR(TeamAi_markCostFacing(m, o), c.rating, 1) << c.db << " " << c.a;
  }
}

TEST_F(Marking, ReleaseRemovesBothLinksAndCountsPerLink)
{
  PlayerObject *a = player(1, 3), *b = player(0, 7), *c = player(0, 8), *d = player(1, 4);
  TeamAi_clearMarking(0);
  TeamAi_clearMarking(1);
  TeamAi_linkMark(a, b);  // a marks b
  TeamAi_linkMark(c, d);  // and c marks d
  TeamAi_linkMark(d, c);  // d marks c
  EXPECT_EQ(a->markTimer, 120);
  EXPECT_EQ(Team_get(1)->markerCount, 2u);
  EXPECT_EQ(Team_get(0)->markerCount, 1u);
  // The line's caller: the opponent b, marked by a: a's link goes, a's team counts it.
  TeamAi_releaseMark(b);
  EXPECT_EQ(a->markedOpponent, nullptr);
  EXPECT_EQ(b->markedBy, nullptr);
  EXPECT_EQ(a->markTimer, 0);
  EXPECT_EQ(Team_get(1)->markerCount, 1u);
  EXPECT_EQ(Team_get(0)->markerCount, 1u);
  // The jockey's caller: d both marks and is marked.
  TeamAi_releaseMark(d);
  EXPECT_EQ(d->markedOpponent, nullptr);
  EXPECT_EQ(d->markedBy, nullptr);
  EXPECT_EQ(c->markedOpponent, nullptr);
  EXPECT_EQ(c->markedBy, nullptr);
  EXPECT_EQ(Team_get(1)->markerCount, 0u);
  EXPECT_EQ(Team_get(0)->markerCount, 0u);
  // Nothing to release lowers nothing.
  TeamAi_linkMark(a, b);
  TeamAi_releaseMark(c);
  EXPECT_EQ(Team_get(1)->markerCount, 1u);
  TeamAi_releaseMark(nullptr);
  TeamAi_clearMarking(1);
  EXPECT_EQ(b->markedBy, nullptr);
  EXPECT_EQ(Team_get(1)->markerCount, 0u);
}

TEST_F(Marking, OpenPlayLinksDistinctMarkersAndChoosesThePresser)
{
  // Team 0 attacks towards +z with the ball; team 1 defends there.
  // Five attackers spread across the pitch with a defender goal-side of
  // each; the holder behind them.
  const int32_t H = g().halfLength;
  PlayerObject *holder = player(0, 10);
  for (int k = 0; k < 5; k++) {
    place(player(0, 5 + k), -1600 + 800 * k, H - 1500);
    place(player(1, 5 + k), -1600 + 800 * k, H - 1250);
  }
  place(holder, 0, H - 2200);
  placeBall(0, 0, H - 2200, holder);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++)
      refresh(player(t, i));
  TeamAi_focusPoint(PHASE_OPEN_PLAY);
  PlayerObject *post = player(1, 6);
  static Point3 postPoint{0, 0, H - 400};
  post->linePoint = &postPoint;

  TeamAi_setPresser(nullptr);
  TeamAi_applyMarking(1);
  const TeamRecord &t = *Team_get(1);
  std::set<const PlayerObject *> marked;
  uint32_t links = 0;
  for (int i = 0; i < 11; i++) {
    const PlayerObject *p = t.players[i];
    if (!p->markedOpponent)
      continue;
    links++;
    EXPECT_EQ(p->markedOpponent->markedBy, p);
    EXPECT_EQ(p->markedOpponent->team, Team_get(0));
    EXPECT_TRUE(marked.insert(p->markedOpponent).second);
  }
  EXPECT_GT(links, 0u);
  EXPECT_LE(links, 5u);
  EXPECT_EQ(t.markerCount, links);
  EXPECT_EQ(holder->markedBy, nullptr);  // pressed, never marked
  EXPECT_EQ(post->markedOpponent, nullptr);
  const PlayerObject *presser = TeamAi_shape()->presser;
  ASSERT_NE(presser, nullptr);
  EXPECT_EQ(presser->team, Team_get(1));
  EXPECT_NE(presser->formationSlot, 0);

  // The team update takes the presser as the key player, and his default
  // action is to jockey the holder.
  for (int i = 0; i < 11; i++)
    player(1, i)->reactionDelay = 0;
  Player_setAction(const_cast<PlayerObject *>(presser), ACTION_PLAY, 0, 0, 0, 0);
  Match_playState()->teamOrder = 1;
  Team_stepTactics(1);
  EXPECT_EQ(t.ballSidePlayer, presser);
  EXPECT_EQ(presser->action, ACTION_JOCKEY);
}

TEST_F(Marking, TheShapeRefreshMarksWhileTheFocusHolds)
{
  // Five attackers spread across the pitch, each with a defender goal-side
  // of him, so the search ends at once.
  const int32_t H = g().halfLength;
  PlayerObject *holder = player(0, 10);
  for (int k = 0; k < 5; k++) {
    place(player(0, 5 + k), -1600 + 800 * k, H - 1500);
    place(player(1, 5 + k), -1600 + 800 * k, H - 1250);
  }
  place(holder, 0, H - 2200);
  placeBall(0, 0, H - 1500, holder);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++)
      refresh(player(t, i));
  TeamAi_resetShape();
  // Two retargets: the second with the possession the first found.
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  EXPECT_EQ(Team_get(1)->markerCount, 0u);
  TeamAi_updateShape(PHASE_OPEN_PLAY, 0);  // holds: the marking refresh runs
  EXPECT_GT(Team_get(1)->markerCount, 0u);
  EXPECT_EQ(Team_get(0)->markerCount, 0u);
  ASSERT_NE(TeamAi_shape()->presser, nullptr);
  EXPECT_EQ(TeamAi_shape()->presser->team, Team_get(1));
  // A shape reset clears the links and the presser.
  TeamAi_resetShape();
  EXPECT_EQ(Team_get(1)->markerCount, 0u);
  EXPECT_EQ(TeamAi_shape()->presser, nullptr);
}

TEST_F(Marking, OneCandidateWithAnOwnerLeavesOnlyThePressRow)
{
  const int32_t H = g().halfLength;
  PlayerObject *holder = player(0, 9);
  place(holder, 0, H - 1500);
  placeBall(0, 0, H - 1500, holder);
  place(player(0, 8), 300, H - 1000);
  TeamAi_focusPoint(PHASE_OPEN_PLAY);
  Team_get(1)->playerCount = 2;
  int32_t slots[6], ratings[6], weights[6], kinds[6];
  PlayerObject *threats[6];
  ASSERT_EQ(TeamAi_assignMarkers(1, slots, threats, weights, ratings, kinds), 1);
  EXPECT_EQ(kinds[0], MARK_ROW_PRESS);
  EXPECT_EQ(threats[0], holder);
  EXPECT_EQ(slots[0], 1);
  // Without an owner the threat rows are capped at the one candidate.
  placeBall(0, 0, H - 1500);
  ASSERT_EQ(TeamAi_assignMarkers(1, slots, threats, weights, ratings, kinds), 1);
  EXPECT_EQ(kinds[0], MARK_ROW_MARK);
}

TEST_F(Marking, AtAFreeKickWallPlayersNeitherMarkNorCount)
{
  const int32_t H = g().halfLength;
  // Threats 5..10 in front of the goal, each with a marker goal-side of
  // him; the wall (1..4) stands at the ball.
  for (int i = 5; i < 11; i++) {
    place(player(0, i), -1500 + 300 * i, H - 1200);
    place(player(1, i), -1500 + 300 * i, H - 1100);
  }
  for (int i = 1; i <= 4; i++) {
    place(player(1, i), -200 + 100 * i, H - 1900);
    player(1, i)->flags |= PF_IN_WALL;
  }
  place(player(0, 1), 0, H - 2000);
  placeBall(0, 0, H - 2000, player(0, 1));
  setPhase(PHASE_FREE_KICK);
  TeamAi_focusPoint(PHASE_FREE_KICK);
  int32_t slots[6], ratings[6], weights[6], kinds[6];
  PlayerObject *threats[6];
  const int rows = TeamAi_assignMarkers(1, slots, threats, weights, ratings, kinds);
  EXPECT_GT(rows, 0);
  for (int r = 0; r < rows; r++) {
    EXPECT_EQ(kinds[r], MARK_ROW_MARK);  // no press row outside open play
    EXPECT_GT(slots[r], 4);
  }
  TeamAi_applyMarking(1);
  for (int i = 1; i <= 4; i++)
    EXPECT_EQ(player(1, i)->markedOpponent, nullptr);
  for (int r = 0; r < rows; r++)
    EXPECT_NE(threats[r], player(0, 1));  // the ball owner has weight 0
}

} // namespace
