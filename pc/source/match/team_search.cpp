// Player searches and the hand-over of human controllers; see team.h.
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"
#include "pc/source/players/control.h"

#include <cstdlib>

namespace {

// Chase-cost weight by the angle between a player's heading and the line
// from his goal to the ball, in steps of 16/1024 of a turn.
const int16_t kHeadingWeights[33] = {7500,  7521,  7583,  7688,  7838,  8034,  8280,  8580,  8937,  9356,  9843,
                                     10401, 11036, 11749, 12542, 13415, 14361, 15375, 16444, 17555, 18689, 19829,
                                     20954, 22044, 23079, 24040, 24909, 25672, 26315, 26827, 27199, 27424, 27500};

int onPitch(const TeamRecord &t) { return t.playerCount < 0 ? 0 : t.playerCount > 11 ? 11 : t.playerCount; }

// Height plays no part: the length is taken from the x and z differences alone.
uint32_t octagonal(int32_t ax, int32_t az, int32_t bx, int32_t bz)
{
  return uint32_t(Fix_approxLength(ax - bx, az - bz));
}

uint32_t distanceTo(const Point3 &point, const PlayerObject *p)
{
  return octagonal(point.x, point.z, p->loco.posX, p->loco.posZ);
}

// Masking wraps negative differences, and folding gives the shorter way round, 0 to 512. Headings
// 1000 and 20 differ by 980, folded to 44, in either order.
int32_t foldedDifference(int32_t a, int32_t b)
{
  int32_t d = (a - b) & 1023;
  return d > 512 ? 1024 - d : d;
}

// The search every operation shares: the team's players on the pitch in
// list order, the excluded slot skipped, players reserved or down skipped
// unless `skipFlags` says otherwise, and the strictly lowest measure kept.
template <typename Skip, typename Measure>
PlayerObject *search(TeamRecord *team, int exclude, uint32_t skipFlags, uint32_t start, Skip skip, Measure measure,
                     uint32_t *bestOut = nullptr)
{
  // The start value is also a ceiling: a measure equal to it or above never wins. On equal
  // measures the player earlier in the list stays.
  uint32_t best = start;
  PlayerObject *found = nullptr;
  if (team) {
    for (int i = 0; i < onPitch(*team); i++) {
      PlayerObject *p = team->players[i];
      // The exclusion compares currentSlot, not the list index or formationSlot. The skip test
      // runs before the measure, so rejected players are never measured.
      if (p->currentSlot == exclude || (p->flags & skipFlags) || skip(p))
        continue;
      const uint32_t m = measure(p);
      if (m < best) {
        best = m;
        found = p;
      }
    }
  }
  // Written even for a null team or an empty result, in which case it holds the start value.
  if (bestOut)
    *bestOut = best;
  return found;
}

constexpr uint32_t kDownOrReserved = PF_RESERVED | PF_DOWN;

bool human(const PlayerObject *p) { return p->control != nullptr; }

} // namespace

// Humans and slot 0 take part here. When nobody qualifies, the result is null and the distance
// reads SEARCH_NOBODY.
PlayerObject *Team_nearestPlayer(const Point3 &point, TeamRecord *team, int exclude, uint32_t *distance)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY, [](const PlayerObject *) { return false; },
      [&](const PlayerObject *p) { return distanceTo(point, p); }, distance);
}

// Leaves out human-controlled players, slot 0 and the committed player. A null team still gives
// null, since the filter reads the team only inside the loop.
PlayerObject *Team_nearestAiOutfield(const Point3 &point, TeamRecord *team, int exclude)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY,
      [&](const PlayerObject *p) { return human(p) || p->formationSlot == 0 || p == team->committedPlayer; },
      [&](const PlayerObject *p) { return distanceTo(point, p); });
}

// Humans are skipped except the one whose currentSlot is humanSlot, so a caller can let a single
// controlled player compete with the others. Slot 0 drops out only when outfieldOnly is set, the
// committed player in any case.
PlayerObject *Team_nearestUsable(const Point3 &point, TeamRecord *team, int exclude, int humanSlot, int outfieldOnly)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY,
      [&](const PlayerObject *p) {
        return (human(p) && p->currentSlot != humanSlot) || (outfieldOnly && p->formationSlot == 0) ||
               p == team->committedPlayer;
      },
      [&](const PlayerObject *p) { return distanceTo(point, p); });
}

PlayerObject *Team_nearestEligible(const Point3 &point, TeamRecord *team, int humanSlot, int outfieldOnly)
{
  return Team_nearestUsable(point, team, SLOT_NONE, humanSlot, outfieldOnly);
}

// Wider than the outfield search: slot 0 and the committed player are accepted, and only humans
// are filtered out.
PlayerObject *Team_nearestAiAny(const Point3 &point, TeamRecord *team, int exclude)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY, human, [&](const PlayerObject *p) { return distanceTo(point, p); });
}

// Slot 0 and the committed player are considered only once no other computer-controlled player is
// left, even if they stand nearer.
PlayerObject *Team_nearestAiPlayer(const Point3 &point, TeamRecord *team, int exclude)
{
  PlayerObject *p = Team_nearestAiOutfield(point, team, exclude);
  return p ? p : Team_nearestAiAny(point, team, exclude);
}

// Scores distance to the ball multiplied by a heading weight, so a nearer man facing the wrong way
// can lose to a farther one who is already facing along the line from his goal to the ball.
PlayerObject *Team_bestChaserByHeading(TeamRecord *team, int exclude)
{
  if (!team)
    return nullptr;
  const int32_t h = Pitch_geometry()->halfLength;
  const Point3 &ball = Ball_record()->position;
  // The line starts at the team's own goal, at +halfLength for end 1 and -halfLength for end 0.
  const int32_t r = MATH_atan2(ball.x, ball.z - (team->end == 1 ? h : -h));
  return search(
      team, exclude, kDownOrReserved, 0x80000000u,
      [](const PlayerObject *p) { return human(p) || p->formationSlot == 0; },
      [&](const PlayerObject *p) {
        const int32_t d = p->loco.toBall.length;
        // The first 160 units are scaled down and the rest counts one for one: at 400 units the
        // cost is the scaled 160 plus 240. Close to the ball, small gaps in distance therefore
        // matter less.
        int32_t c = Fix_mul(d < 160 ? d : 160, 19660);
        if (d > 160)
          c += d - 160;
        const int32_t a = foldedDifference(p->loco.heading, r);
        // The folded angle is at most 512, so the index stays within 0 to 32. A quarter turn, 256,
        // reads entry 16 with weight 14361, against 7500 when aligned and 27500 when facing the
        // opposite way.
        return uint32_t(c) * uint32_t(kHeadingWeights[a >> 4]);
      });
}

PlayerObject *Team_pickBallChaser(const Point3 &point, TeamRecord *team, int exclude)
{
  PlayerObject *p = Team_bestChaserByHeading(team, exclude);
  return p ? p : Team_nearestAiOutfield(point, team, exclude);
}

// Uses the ball distance stored in each player's movement data, so the answer is as current as
// that data.
PlayerObject *Team_nearestToBall(TeamRecord *team, int exclude)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY, [](const PlayerObject *) { return false; },
      [](const PlayerObject *p) { return uint32_t(p->loco.toBall.length); });
}

// Compares along the pitch only, ignoring x. The subtraction is done in 64 bits so that extreme
// values cannot overflow.
PlayerObject *Team_nearestByValue(int32_t value, TeamRecord *team, int exclude)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY, [](const PlayerObject *) { return false; },
      [&](const PlayerObject *p) { return uint32_t(std::abs(int64_t(value) - p->loco.posZ)); });
}

// Measures from where players are heading, which suits restarts, where the walks are ordered
// before the roles are chosen.
PlayerObject *Team_nearestByTarget(const Point3 &point, TeamRecord *team, int exclude, uint32_t *distance)
{
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY, [](const PlayerObject *) { return false; },
      [&](const PlayerObject *p) {
        const Point3 &t = Player_runTarget(p);
        return octagonal(point.x, point.z, t.x, t.z);
      },
      distance);
}

// Unlike Team_nearestByTarget, this one accepts players who are down; only reserved ones are
// passed over.
PlayerObject *Team_nearestTargetTo(const Point3 &point, TeamRecord *team, int exclude)
{
  return search(
      team, exclude, PF_RESERVED, SEARCH_NOBODY, [](const PlayerObject *) { return false; },
      [&](const PlayerObject *p) {
        const Point3 &t = Player_runTarget(p);
        return octagonal(point.x, point.z, t.x, t.z);
      });
}

PlayerObject *Team_nearestFacingBall(TeamRecord *team, int exclude)
{
  if (!team)
    return nullptr;
  const Point3 &ball = Ball_record()->position;
  const int32_t r = MATH_atan2(ball.x, ball.z - team->ownGoalLineZ);
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY,
      [&](const PlayerObject *p) {
        // Within 97 units any heading will do. Farther out, the heading must be within 172 of the
        // goal-to-ball line, about 60 degrees to either side.
        return !(p->loco.toBall.length < 97 || foldedDifference(p->loco.heading, r) <= 172);
      },
      [](const PlayerObject *p) { return uint32_t(p->loco.toBall.length); });
}

PlayerObject *Team_nearestGoalSide(const Point3 &point, TeamRecord *team, int exclude)
{
  if (!team)
    return nullptr;
  const int32_t ballZ = Ball_record()->position.z;
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY,
      [&](const PlayerObject *p) {
        // Keeps players on their own goal's side of the ball, plus those within 97 units of the
        // point. For end 1 with the ball at z = 500, a man at 700 qualifies, but one at 400 needs
        // to be that close.
        return !((team->end == 1) == (p->loco.posZ - ballZ >= 0) || distanceTo(point, p) <= 97);
      },
      [&](const PlayerObject *p) { return distanceTo(point, p); });
}

PlayerObject *Team_nearestFreePlayer(const Point3 &point, TeamRecord *team, int exclude)
{
  const PlayerObject *excluded = Match_playState()->chaseExcluded;
  // Passes over the play state's chaseExcluded player and those whose action number lies in 128 to
  // 255.
  return search(
      team, exclude, kDownOrReserved, SEARCH_NOBODY,
      [&](const PlayerObject *p) { return p == excluded || (p->action >= 128 && p->action <= 255); },
      [&](const PlayerObject *p) { return distanceTo(point, p); });
}

// Searches the other team for the man nearest to the given player. The box edges are exclusive,
// maxDist is inclusive, and a distance of 65535 or more is never accepted.
PlayerObject *Team_nearestOpponentInBox(const PlayerObject *player, int32_t xMin, int32_t xMax, int32_t zMin,
                                        int32_t zMax, int32_t maxDist, int exclude)
{
  if (!player || !player->team || !player->team->otherTeam)
    return nullptr;
  return search(
      player->team->otherTeam, exclude, kDownOrReserved, 65535u,
      [&](PlayerObject *p) {
        const int32_t x = p->loco.posX, z = p->loco.posZ;
        return !(x > xMin && x < xMax && z > zMin && z < zMax) || PlayerPair_distance(player, p) > maxDist;
      },
      [&](PlayerObject *p) { return uint32_t(PlayerPair_distance(player, p)); });
}

PlayerObject *Team_nextOutfieldPlayer(PlayerObject *player)
{
  if (!player || !player->team)
    return nullptr;
  TeamRecord &t = *player->team;
  const int n = onPitch(t);
  // Walks the list from the next index and wraps: with eleven players and index 9 it tries 10,
  // then 0. The player himself comes last, so he is returned when he is the sole outfield man.
  for (int k = 1; k <= n; k++) {
    PlayerObject *p = t.players[(player->indexInTeam + k) % n];
    if (p->formationSlot != 0)
      return p;
  }
  return t.players[0];
}

// Moves a controller while keeping both links in step, the player's control and the controller's
// player. Does nothing if the giver has no controller.
void Team_switchControl(PlayerObject *from, PlayerObject *to)
{
  if (!from || !to || !from->control)
    return;
  from->flags &= ~PF_CONTEXT_MARK;
  HumanControl *c = from->control;
  // A target without a controller simply takes it over, and the giver is left without one. The
  // stick values go along, so the new player starts with the same direction.
  if (!to->control) {
    to->control = c;
    c->player = to;
    from->control = nullptr;
    to->stickX = from->stickX;
    to->stickZ = from->stickZ;
    Control_resetInput(c);
    return;
  }
  HumanControl *d = to->control;
  to->control = c;
  c->player = to;
  from->control = d;
  d->player = from;
  // When both are human, the controllers trade places and the stick values follow their
  // controllers.
  std::swap(from->stickX, to->stickX);
  std::swap(from->stickZ, to->stickZ);
  Control_resetInput(c);
  Control_resetInput(d);
  to->flags &= ~PF_CONTEXT_MARK;
}

// Gives the player the controller of the farthest eligible human team-mate, so those closest to
// him keep theirs. Returns 1 only after a hand-over, and 0 too when he already has a controller.
int Team_grabHumanControl(PlayerObject *player, const PlayerObject *except, int onlyFree)
{
  if (!player || player->control || !player->team || player->team->humanCount <= 0)
    return 0;
  TeamRecord &t = *player->team;
  PlayerObject *farthest = nullptr;
  // Starting at -1 lets a team-mate at distance 0 qualify.
  int32_t best = -1;
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    if (!p->control || p == except || (onlyFree && p->setPieceSlot != -1))
      continue;
    const int32_t d = Fix_approxLength(p->loco.posX - player->loco.posX, p->loco.posZ - player->loco.posZ);
    if (d > best) {
      best = d;
      farthest = p;
    }
  }
  if (!farthest)
    return 0;
  Team_switchControl(farthest, player);
  return 1;
}

// Hands controllers to the set-piece members in list order, so earlier members have first claim.
// With fewer than two humans nothing changes.
void Team_assignRestartControl(int team)
{
  TeamRecord &t = *Team_get(team);
  if (t.humanCount < 2)
    return;
  for (PlayerObject *member : t.setPieceMembers) {
    const int phase = Match_playState()->phase;
    if (phase != PHASE_THROW_IN && phase != PHASE_CORNER && phase != PHASE_FREE_KICK)
      return;
    if (!member || member->control)
      continue;
    // Controllers on the ball-side player and on players holding a set-piece slot are left alone.
    // Once one request fails, the remaining members are not tried.
    if (!Team_grabHumanControl(member, t.ballSidePlayer, 1))
      return;
  }
}
