// Marking assignment of the team without the ball: up to five attackers are
// ranked by threat, every possible marker is rated against each of them and
// (in open play) against pressing the ball holder, and a best-first search
// over partial assignments finds the highest total in which no marker is
// used twice. The result becomes marking links between players and the
// presser of the team shape. The links (declared in teamai.h) are kept in
// the player objects and counted in the team record.
//
// Weights and ratings are 16.16 in 0..1.0; positions are pitch units.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

constexpr int MARK_MAX_THREATS = 10;   // opposing outfield players ranked
constexpr int MARK_MAX_THREAT_ROWS = 5;
constexpr int MARK_MAX_ROWS = 6;       // threat rows plus the press row
constexpr int MARK_MAX_COLUMNS = 10;   // candidate markers
constexpr int MARK_MAX_SOLUTIONS = 24; // partial solutions of one search

enum : int32_t { MARK_ROW_PRESS = 1, MARK_ROW_MARK = 2 };

// The heap of partial solutions: heap[1 .. end - 1] hold solution numbers
// ordered by total (largest on top); numbers a pop gave back sit just beyond
// the end for reuse.
struct MarkingHeap {
  int32_t end;       // starts at 1
  int32_t used;      // solution numbers handed out
  int32_t capacity;
  int32_t *heap;     // capacity + 1 entries
  int32_t *totals;   // by solution number
};

void Marking_initHeap(MarkingHeap *heap, int32_t capacity, int32_t *heapArray, int32_t *totals);
// The number the solution is stored under, or -1 when all are in use.
int32_t Marking_heapPush(MarkingHeap *heap, int32_t total);
void Marking_heapPop(MarkingHeap *heap);

// The first row whose marker is chosen again in a later row, or -1. The
// later rows with that marker are numbered 1, 2, ... in row order and the
// first row gets the last number (the size of the group); other rows 0.
int Marking_sameRows(int rows, const int32_t *chosenMarkers, int32_t *numbers);

// The search over rows x columns cells, each row sorted by rating, largest
// first. Returns the total rating of the best assignment with distinct
// markers (chosen markers and ratings written per row), or -1 when none was
// found within the solution buffer.
int32_t Marking_kBest(const int32_t markers[][MARK_MAX_COLUMNS], const int32_t ratings[][MARK_MAX_COLUMNS],
                      int8_t solutions[][MARK_MAX_ROWS], MarkingHeap *heap, int rows, int columns,
                      int32_t *chosenMarkers, int32_t *chosenRatings);

// Threat weights of a position for the marking team, refZ being the goal
// line the threat team attacks; mode 0 zone, 1 mixed, 2 and 3 line.
int32_t TeamAi_threatByLine(int32_t refZ, int markingTeam, const Point3 &position);
int32_t TeamAi_threatByZone(int32_t refZ, int markingTeam, const Point3 &position);
int32_t TeamAi_threatMixed(int32_t refZ, int markingTeam, const Point3 &position);
int32_t TeamAi_threatForMode(int32_t refZ, int markingTeam, const Point3 &position, int mode);
// The threat list of the threat team, sorted, largest first (at most
// MARK_MAX_THREATS); returns how many have a weight above 0.
int TeamAi_rankThreats(int threatTeam, PlayerObject **players, int32_t *weights);
// The marking style (0..3) of the team's current tactic preset.
int TeamAi_markingStyle(int team);
// Where a marker stands against the opponent for the style; returns 1.
int TeamAi_markingPoint(const PlayerObject *opponent, int style, Point3 *out);
int32_t TeamAi_markCostShape(const PlayerObject *marker, const PlayerObject *opponent);
int32_t TeamAi_markCostDistance(const PlayerObject *marker, const PlayerObject *opponent);
int32_t TeamAi_markCostFacing(const PlayerObject *marker, const PlayerObject *ballOwner);
// Builds the rating matrix and runs the search: per row the chosen marker's
// team slot, the row's opponent, its threat weight (0 on the press row), the
// chosen rating and the row kind. Returns the number of rows (0 when there
// is nothing to assign or the search failed).
int TeamAi_assignMarkers(int team, int32_t *markerSlots, PlayerObject **threats, int32_t *threatWeights,
                         int32_t *ratings, int32_t *rowKinds);
// Links the marker to the opponent: his timer 120, both fields, the count.
void TeamAi_linkMark(PlayerObject *marker, PlayerObject *opponent);
