// Marking assignment; see the header.
#include "pc/source/players/marking.h"

#include "mosk/cmn/math.h"
#include "mosk/cmn/sort.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Decides which outfield player marks which opponent and who goes to the ball holder, then stores
// the result as links between player objects. TeamAi_applyMarking drives the work: opponents are
// ranked by threat, each threat becomes a sorted row of rated candidates, and Marking_kBest
// searches the rows for a choice that uses no player twice. The search stores its partial
// solutions under small numbers that index both the solutions and the totals, and the heap orders
// only those numbers. Old links are cleared before new ones are made, because linking does not
// undo an earlier link.
constexpr int32_t kOne = 0x10000;
constexpr int32_t kPointNine = 0xE666;
constexpr int32_t kPointTwo = 0x3333;
constexpr int32_t kPointThree = 0x4CCC;
constexpr int32_t kPointEight = 52429;
constexpr int32_t kTurnShare = 0x5999;  // 0.35 of the angle off the goal line
constexpr int32_t kLinkTime = 120;

int32_t clampOne(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, kOne)); }

bool openPlay() { return Match_playState()->phase == PHASE_OPEN_PLAY; }
bool setPiecePhase()
{
  const int phase = Match_playState()->phase;
  return phase == PHASE_FREE_KICK || phase == PHASE_CORNER || phase == PHASE_THROW_IN;
}

// 0.9 at the reference falling to 0 at 4096 units from it.
int32_t weightFromSquare(int64_t square)
{
  // At 2048 units the square is 2^22, which shifts down to 0.25 in 16.16, so the weight is 0.9 -
  // 0.225 = 0.675. Without the cap, the narrowing to 32 bits could turn a huge square negative and
  // rate a distant position highly.
  const int64_t shifted = std::min<int64_t>(square >> 8, INT32_MAX);
  return clampOne(kPointNine - int64_t(Fix_mul(int32_t(shifted), kPointNine)));
}

const Point3 &rawFocus(int team) { return TeamAi_shape()->rawFocus[team & 1]; }

int32_t attackedGoalZ(const PlayerObject *p)
{
  const PitchGeometry &g = *Pitch_geometry();
  return g.goalLineZ[p->team && (p->team->end & 1) ? 0 : 1];
}

Point3 at(const PlayerObject *p) { return Player_position(p); }

void lowerCount(TeamRecord *t)
{
  if (t && t->markerCount > 0)
    t->markerCount--;
}

// Sorts one row of cells by rating, largest first.
void sortRow(int count, int32_t *slots, int32_t *ratings)
{
  // The sort moves pointer-sized items along with the ratings, so the slot numbers are carried as
  // pointer values and are never dereferenced.
  void *items[MARK_MAX_COLUMNS];
  for (int k = 0; k < count; k++)
    items[k] = reinterpret_cast<void *>(intptr_t(slots[k]));
  SORT_shell(count, ratings, items);
  for (int k = 0; k < count; k++)
    slots[k] = int32_t(reinterpret_cast<intptr_t>(items[k]));
}

// Moves the entry at i down until neither child has a larger total. The heap starts at index 1, so
// the children of i are 2i and 2i + 1; equal totals are left in place.
void siftDown(MarkingHeap *h, int32_t i)
{
  const int32_t last = h->end - 1;
  for (;;) {
    int32_t c = 2 * i;
    if (c > last)
      return;
    if (c + 1 <= last && h->totals[h->heap[c + 1]] > h->totals[h->heap[c]])
      c++;
    if (h->totals[h->heap[i]] >= h->totals[h->heap[c]])
      return;
    std::swap(h->heap[i], h->heap[c]);
    i = c;
  }
}

} // namespace

void Marking_initHeap(MarkingHeap *heap, int32_t capacity, int32_t *heapArray, int32_t *totals)
{
  heap->end = 1;
  heap->used = 0;
  heap->capacity = capacity;
  heap->heap = heapArray;
  heap->totals = totals;
}

int32_t Marking_heapPush(MarkingHeap *h, int32_t total)
{
  int32_t number;
  // Of the numbers handed out, end - 1 are live, so end <= used means that a popped number waits
  // at heap[end]. After three pushes and one pop, end and used are both 3, and the number in
  // heap[3] is taken again before a new one is drawn.
  if (h->end <= h->used) {
    number = h->heap[h->end];
  } else {
    number = h->used;
    if (number >= h->capacity)
      return -1;
    h->used++;
    h->heap[h->end] = number;
  }
  h->totals[number] = total;
  int32_t i = h->end++;
  while (i > 1 && h->totals[h->heap[i / 2]] < total) {
    std::swap(h->heap[i], h->heap[i / 2]);
    i /= 2;
  }
  return number;
}

void Marking_heapPop(MarkingHeap *h)
{
  if (h->end <= 1)
    return;
  h->end--;
  // The swap parks the popped number just beyond the end, where the next push finds it.
  // Overwriting the root instead would lose that number for good.
  std::swap(h->heap[1], h->heap[h->end]);
  siftDown(h, 1);
}

// Only the first conflicting group is numbered. For markers 4, 7, 4, 4 the numbers become 3, 0, 1,
// 2 and the result is row 0; a second group would keep its zeros until a later round of the
// search.
int Marking_sameRows(int rows, const int32_t *chosen, int32_t *numbers)
{
  for (int r = 0; r < rows; r++)
    numbers[r] = 0;
  for (int j = 0; j < rows; j++) {
    int32_t n = 0;
    for (int r = j + 1; r < rows; r++)
      if (chosen[r] == chosen[j])
        numbers[r] = ++n;
    if (n > 0) {
      numbers[j] = n + 1;
      return j;
    }
  }
  return -1;
}

// Starts from every row's favourite and splits the solution with the largest total until the one
// on top has no repeated marker. Since rows are sorted, moving to a later candidate cannot raise a
// total, so no solution left in the heap, nor any child of it, can beat the first one without a
// conflict.
int32_t Marking_kBest(const int32_t markers[][MARK_MAX_COLUMNS], const int32_t ratings[][MARK_MAX_COLUMNS],
                      int8_t solutions[][MARK_MAX_ROWS], MarkingHeap *heap, int rows, int columns,
                      int32_t *chosenMarkers, int32_t *chosenRatings)
{
  if (rows < 1 || rows > MARK_MAX_ROWS || columns < 1 || columns > MARK_MAX_COLUMNS || heap->capacity < 1)
    return -1;
  int32_t total = 0;
  for (int r = 0; r < rows; r++)
    total += ratings[r][0];
  int32_t s = Marking_heapPush(heap, total);
  if (s < 0)
    return -1;
  for (int r = 0; r < rows; r++)
    solutions[s][r] = 0;
  bool mayGrow = true;
  int32_t current[MARK_MAX_ROWS], numbers[MARK_MAX_ROWS];
  for (;;) {
    s = heap->heap[1];
    for (int r = 0; r < rows; r++)
      current[r] = markers[r][solutions[s][r]];
    const int j = Marking_sameRows(rows, current, numbers);
    if (j < 0)
      break;
    const int32_t group = numbers[j];
    // Child n lets the row numbered n keep the disputed marker and moves the others of the group
    // on by one candidate. If row 0 rates marker 5 at 0.8 and its next at 0.5, and row 1 rates
    // marker 5 at 0.7 and its next at 0.6, the children total 1.2 and 1.4, and the second is
    // looked at first.
    for (int32_t n = 1; n <= group && mayGrow; n++) {
      int8_t child[MARK_MAX_ROWS];
      bool exists = true;
      int32_t childTotal = 0;
      for (int r = 0; r < rows; r++) {
        child[r] = solutions[s][r];
        if (numbers[r] != 0 && numbers[r] != n) {
          // A row already at its last candidate has none left to move to:
          // no such child.
          if (child[r] + 1 >= columns) {
            exists = false;
            break;
          }
          child[r]++;
        }
        childTotal += ratings[r][child[r]];
      }
      if (!exists)
        continue;
      const int32_t c = Marking_heapPush(heap, childTotal);
      if (c < 0) {
        // Once the buffer is full no more children are made, even though later pops free numbers.
        // The solutions already stored are still examined in order of total.
        mayGrow = false;
        break;
      }
      for (int r = 0; r < rows; r++)
        solutions[c][r] = child[r];
    }
    // The parent is popped only after its children are stored, because they are built from
    // solutions[s] and a push could reuse its number. It is still the root here, as no child's
    // total exceeds its own.
    Marking_heapPop(heap);
    if (heap->end <= 1)
      return -1;
  }
  for (int r = 0; r < rows; r++) {
    chosenMarkers[r] = markers[r][solutions[s][r]];
    chosenRatings[r] = ratings[r][solutions[s][r]];
  }
  return heap->totals[s];
}

int32_t TeamAi_threatByLine(int32_t refZ, int markingTeam, const Point3 &p)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int64_t dz = int64_t(refZ) - p.z;
  // The cut-off is halfway between half the pitch length and the focus point's distance from the
  // goal line. With the focus 1000 units out and a half length of 3000, positions more than 2000
  // from the line weigh nothing.
  const int64_t reach = (std::abs(int64_t(refZ) - rawFocus(markingTeam).z) + g.halfLength) >> 1;
  if (std::abs(dz) > reach)
    return 0;
  return weightFromSquare(dz * dz + int64_t(p.x) * p.x);
}

int32_t TeamAi_threatByZone(int32_t, int markingTeam, const Point3 &p)
{
  const Point3 &f = rawFocus(markingTeam);
  const int64_t dx = int64_t(p.x) - f.x, dz = int64_t(p.z) - f.z;
  return weightFromSquare(dx * dx + dz * dz);
}

int32_t TeamAi_threatMixed(int32_t refZ, int markingTeam, const Point3 &p)
{
  // A position beyond the reach of the line rule still keeps half of its zone weight.
  return (TeamAi_threatByLine(refZ, markingTeam, p) + TeamAi_threatByZone(refZ, markingTeam, p)) >> 1;
}

int32_t TeamAi_threatForMode(int32_t refZ, int markingTeam, const Point3 &p, int mode)
{
  switch (mode) {
  case 0:
    return TeamAi_threatByZone(refZ, markingTeam, p);
  case 1:
    return TeamAi_threatMixed(refZ, markingTeam, p);
  case 2:
  case 3:
    return TeamAi_threatByLine(refZ, markingTeam, p);
  default:
    return 0;
  }
}

int TeamAi_markingStyle(int team)
{
  const TacticPreset *p = Formation_current(team);
  return p ? std::min<int>(p->tacticOptions[3], 3) : 0;
}

int TeamAi_rankThreats(int threatTeam, PlayerObject **players, int32_t *weights)
{
  TeamRecord *t = Team_get(threatTeam);
  if (!t || !t->otherTeam)
    return 0;
  const int marking = t->otherTeam->index;
  // Set pieces ignore the tactic and rank by distance from the goal centre.
  const int mode = setPiecePhase() ? 3 : TeamAi_markingStyle(marking);
  const int32_t refZ = Pitch_geometry()->goalLineZ[t->otherTeam->end & 1];
  const PlayerObject *owner = Ball_record()->owner;
  void *items[MARK_MAX_THREATS];
  int n = 0;
  for (int i = 1; i < t->playerCount && i < 11 && n < MARK_MAX_THREATS; i++) {
    PlayerObject *p = t->players[i];
    if (!p)
      continue;
    items[n] = p;
    // The ball holder stays in the list but drops below every positive threat, so he gets no
    // marking row; the press row deals with him.
    weights[n] = p == owner ? 0 : TeamAi_threatForMode(refZ, marking, at(p), mode);
    n++;
  }
  SORT_shell(n, weights, items);
  for (int k = 0; k < n; k++)
    players[k] = static_cast<PlayerObject *>(items[k]);
  int above = 0;
  while (above < n && weights[above] > 0)
    above++;
  return above;
}

// Starts at the opponent and steps towards the goal he attacks, turned partly towards the ball, so
// that the marker stands between him and the goal while leaning to the ball side.
int TeamAi_markingPoint(const PlayerObject *o, int style, Point3 *out)
{
  const Point3 from = at(o);
  const int32_t dx = -from.x, dz = attackedGoalZ(o) - from.z;
  const int32_t h = dx == 0 && dz == 0 ? 0 : MATH_atan2(dx, dz);
  const int32_t span = Fix_approxLength(dx, dz);
  int32_t distance;
  if (style == 3) {
    distance = std::clamp(Fix_mul(kPointTwo, span), 64, 256);
  } else {
    static const int32_t kFactor[3] = {0x2666, 0x4000, 0x4CCC};
    const int32_t f = kFactor[std::clamp(style, 0, 2)];
    const int32_t d1 = std::clamp(Fix_mul(f, o->loco.toBall.length), 256, 960);
    const int32_t d2 = std::clamp(Fix_mul(kPointThree, span), 160, 960);
    // The shorter distance wins, so marking tightens near the goal. In style 1, with the ball 2000
    // and the goal 1000 away, the limits are 500 and about 300, and the marker stands about 300
    // off.
    distance = std::min(d1, d2);
  }
  int32_t a = Animate_fold(o->loco.toBall.heading - h);
  // A ball behind the opponent is mirrored to the front: 400 becomes 112 and -300 becomes -212.
  // The angle thus stays within a quarter turn, and the 0.35 share turns the point by at most
  // about 89 units from the goal direction.
  if (std::abs(a) > 256)
    a = a > 0 ? 512 - a : -512 - a;
  const int32_t direction = Animate_fold(h + Fix_mul(a, kTurnShare));
  Fix_pointAtAngle(from, distance, direction, out);
  out->y = 0;
  return 1;
}

// Despite the name, a larger result is better, as in the other two rating functions; the rows are
// sorted largest first.
int32_t TeamAi_markCostShape(const PlayerObject *m, const PlayerObject *o)
{
  if (!m->team)
    return 0;
  Point3 p;
  TeamAi_markingPoint(o, TeamAi_markingStyle(m->team->index), &p);
  const int64_t dx = int64_t(m->loco.posX) - p.x, dz = int64_t(m->loco.posZ) - p.z;
  // The rating is 1.0 on the marking point, 0.75 at 512 units (2^18 >> 11 = 128) and 0 at 1024.
  // The cap keeps the multiplication by 128 within 32 bits for distant players.
  const int64_t d2 = std::min<int64_t>((dx * dx + dz * dz) >> 11, 1 << 20);
  const int32_t v = int32_t((512 - d2) * 128);
  const Point3 *target = Zone_target(m->team->index, std::clamp(m->zoneIndex, 0, 10));
  const int32_t w = target ? std::abs(target->x) : 0;
  // A player whose zone target lies on the touchline is scaled 4/3 as high as one with a central
  // target or none, before the clamp to 1.0.
  const int32_t width = (w + 3 * Pitch_geometry()->halfWidth) << 3;
  return clampOne(Fix_mul(width, v));
}

int32_t TeamAi_markCostDistance(const PlayerObject *m, const PlayerObject *o)
{
  if (m->flags & PF_IN_WALL)
    return 0;
  Point3 p;
  TeamAi_markingPoint(o, 3, &p);
  const int64_t d = Fix_approxLength(p.x - m->loco.posX, p.z - m->loco.posZ);
  // Falls in a straight line to 0 at 4096 units; 1024 units away gives 0.75.
  return kOne - int32_t(std::min<int64_t>(kOne, d * 16));
}

// Rates a presser by closeness to the ball and by how well his approach agrees with the
// ballFromGoal heading. From 768 units on a matching heading the result is 0.4 + 0.2 = 0.6; at an
// angle of 142 the second factor is 0.6, giving 0.36. A player with a team gets at least about
// 0.04, so the press row is not dropped for a zero rating.
int32_t TeamAi_markCostFacing(const PlayerObject *m, const PlayerObject *)
{
  if (!m->team)
    return 0;
  const int32_t a = std::abs(Animate_fold(m->team->ballFromGoal.heading - m->loco.toBall.heading));
  const int32_t db = m->loco.toBall.length;
  if (db < 96)
    return kPointTwo + kPointEight * std::max(0, 341 - a) / 341;
  const int32_t s = int32_t(int64_t(kPointEight) * std::max(0, 1536 - db) / 1536);
  int32_t b = s + kPointTwo;
  // Closeness counts for no more than 0.5 when the approach is from the wrong side. The angle
  // factor is then 0.2, so such a player rates 0.1 however near he is, down to 96 units.
  if (a > 284 && s > kPointThree)
    b = 0x8000;
  return Fix_mul(b, kPointTwo + kPointEight * std::max(0, 284 - a) / 284);
}

int TeamAi_assignMarkers(int team, int32_t *markerSlots, PlayerObject **threats, int32_t *threatWeights,
                         int32_t *ratings, int32_t *rowKinds)
{
  TeamRecord *t = Team_get(team);
  if (!t || !t->otherTeam)
    return 0;
  PlayerObject *ranked[MARK_MAX_THREATS];
  int32_t weights[MARK_MAX_THREATS];
  int rows = std::min(TeamAi_rankThreats(t->otherTeam->index, ranked, weights), MARK_MAX_THREAT_ROWS);

  const int phase = Match_playState()->phase;
  PlayerObject *candidates[MARK_MAX_COLUMNS];
  int32_t listIndex[MARK_MAX_COLUMNS];
  int count = 0;
  for (int i = 1; i < t->playerCount && i < 11 && count < MARK_MAX_COLUMNS; i++) {
    PlayerObject *p = t->players[i];
    if (p && !(phase == PHASE_FREE_KICK && (p->flags & PF_IN_WALL))) {
      listIndex[count] = i;
      candidates[count++] = p;
    }
  }
  if (count == 0)
    return 0;

  int32_t slots[MARK_MAX_ROWS][MARK_MAX_COLUMNS];
  int32_t cells[MARK_MAX_ROWS][MARK_MAX_COLUMNS];
  PlayerObject *rowOpponent[MARK_MAX_ROWS];
  int32_t rowWeight[MARK_MAX_ROWS], kinds[MARK_MAX_ROWS];
  const bool byDistance = phase == PHASE_FREE_KICK || phase == PHASE_CORNER || phase == PHASE_THROW_IN;
  PlayerObject *owner = Ball_record()->owner;
  const bool press = openPlay() && owner && owner->team == t->otherTeam;
  // The search needs at least as many candidates as rows, and the press row takes one. With five
  // threats, four candidates and a press row, only the three largest threats are kept.
  if (press && rows + 1 > count)
    rows = count - 1;
  else if (!press)
    rows = std::min(rows, count);
  for (int r = 0; r < rows; r++) {
    rowOpponent[r] = ranked[r];
    rowWeight[r] = weights[r];
    kinds[r] = MARK_ROW_MARK;
    for (int k = 0; k < count; k++) {
      const int32_t cost = byDistance ? TeamAi_markCostDistance(candidates[k], ranked[r])
                                      : TeamAi_markCostShape(candidates[k], ranked[r]);
      // Each row is sorted on its own, so a cell holds the team slot and not the candidate index;
      // otherwise the search could not recognise the same player in two rows.
      slots[r][k] = listIndex[k];
      cells[r][k] = Fix_mul(weights[r], cost);
    }
    sortRow(count, slots[r], cells[r]);
  }
  if (press) {
    // Nobody is left out of the press row: the wall exclusion is for free
    // kicks only, so the candidates are the outfield players.
    rowOpponent[rows] = owner;
    rowWeight[rows] = 0;
    kinds[rows] = MARK_ROW_PRESS;
    for (int k = 0; k < count; k++) {
      slots[rows][k] = listIndex[k];
      cells[rows][k] = TeamAi_markCostFacing(candidates[k], owner);
    }
    sortRow(count, slots[rows], cells[rows]);
    rows++;
  }
  if (rows <= 0)
    return 0;

  int8_t solutions[MARK_MAX_SOLUTIONS][MARK_MAX_ROWS];
  int32_t heapArray[MARK_MAX_SOLUTIONS + 1], totals[MARK_MAX_SOLUTIONS];
  MarkingHeap heap;
  Marking_initHeap(&heap, MARK_MAX_SOLUTIONS, heapArray, totals);
  // A total of 0 is a valid result, so only a negative one counts as failure. The remaining
  // outputs are filled in only after success.
  if (Marking_kBest(slots, cells, solutions, &heap, rows, count, markerSlots, ratings) < 0)
    return 0;
  for (int r = 0; r < rows; r++) {
    threats[r] = rowOpponent[r];
    threatWeights[r] = rowWeight[r];
    rowKinds[r] = kinds[r];
  }
  return rows;
}

// Earlier links of either player are overwritten, not undone, and the count rises on every call,
// so both should be free of old links first.
void TeamAi_linkMark(PlayerObject *m, PlayerObject *o)
{
  if (!m || !o)
    return;
  m->markTimer = kLinkTime;
  m->markedOpponent = o;
  o->markedBy = m;
  if (m->team)
    m->team->markerCount++;
}

// Drops the links in which this team's players are the markers; links in which they are marked
// belong to the other team and stay. Timers are not touched.
void TeamAi_clearMarking(int team)
{
  TeamRecord *t = Team_get(team);
  if (!t)
    return;
  for (PlayerObject *p : t->players) {
    if (!p || !p->markedOpponent)
      continue;
    // The opponent may have been given another marker since, and that newer link must survive.
    if (p->markedOpponent->markedBy == p)
      p->markedOpponent->markedBy = nullptr;
    p->markedOpponent = nullptr;
  }
  t->markerCount = 0;
}

// Removes every link the player is in: the one where he is marked and the
// one where he marks. The marker of each link loses his timer and his team's
// count goes down by one for it.
void TeamAi_releaseMark(PlayerObject *player)
{
  if (!player)
    return;
  if (PlayerObject *m = player->markedBy) {
    if (m->markedOpponent == player)
      m->markedOpponent = nullptr;
    m->markTimer = 0;
    player->markedBy = nullptr;
    lowerCount(m->team);
  }
  if (PlayerObject *o = player->markedOpponent) {
    if (o->markedBy == player)
      o->markedBy = nullptr;
    player->markedOpponent = nullptr;
    player->markTimer = 0;
    lowerCount(player->team);
  }
}

void TeamAi_applyMarking(int team)
{
  int32_t slots[MARK_MAX_ROWS], ratings[MARK_MAX_ROWS], weights[MARK_MAX_ROWS], kinds[MARK_MAX_ROWS];
  PlayerObject *threats[MARK_MAX_ROWS];
  const int rows = TeamAi_assignMarkers(team, slots, threats, weights, ratings, kinds);
  // Runs even when no rows came back, so a failed or empty assignment leaves the team without
  // marks rather than with stale ones.
  TeamAi_clearMarking(team);
  TeamRecord *t = Team_get(team);
  if (!t)
    return;
  const PlayerObject *owner = Ball_record()->owner;
  for (int r = 0; r < rows; r++) {
    // A zero rating means the search had to fill the row with an unsuitable player, for instance
    // one too far away; the threat is then left unmarked.
    if (ratings[r] <= 0 || slots[r] < 0 || slots[r] > 10)
      continue;
    PlayerObject *m = t->players[slots[r]];
    if (kinds[r] == MARK_ROW_MARK) {
      // A player with a linePoint is passed over here, after the search, so his row gets no
      // substitute.
      if (m && !m->linePoint)
        TeamAi_linkMark(m, threats[r]);
    } else {
      TeamAi_setPresser(openPlay() && owner ? m : nullptr);
    }
  }
}
