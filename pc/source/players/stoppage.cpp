// Stoppage, wall, celebration and confrontation states (392..398) and the
// reaction poses. Times are match time units; speeds 16.16.
#include "pc/source/players/stoppage.h"

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/animctl.h"
#include "pc/source/players/loco.h"
#include "pc/source/players/passeval.h"
#include "pc/source/players/player.h"
#include "pc/source/players/player_reach.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/variant.h"

#include <cstdlib>

namespace {

// Runs players through stoppages, the wall, celebrations and confrontations, and plays their
// reaction poses and animation scripts. The action handlers are called repeatedly and keep their
// place in actionStep. Scripts and the wall's fidgets share script, scriptPos and scriptFlags but
// pack scriptPos differently, so a player can be in one of them at a time. Their step functions
// are handed to the animation as choosers and find their player through updatingPlayer, which must
// be set by then. A reaction is marked in both moveFlags and animFlags, which request and
// Action_backToStand keep in step.
constexpr int32_t kWalkSpeed = 100500, kRunSpeed = 300000;
constexpr int32_t kDefaultPose = 321, kWallStance = 324;
constexpr uint32_t kReactionRequest = 1u << 29;  // shows as bit 13 of the animation flags
constexpr uint32_t kOpenPlayReaction = 1048648u, kRestartReaction = 4u;
constexpr uint32_t kCalledOff = 1u << 2;
// The wall variants {start, loop, end}.
const int32_t kWallAnims[8][3] = {{323, 323, 323}, {317, 318, 319}, {317, 318, 319}, {317, 318, 319},
                                  {317, 318, 319}, {317, 318, 319}, {317, 318, 319}, {317, 318, 319}};

MatchPlayState &play() { return *Match_playState(); }
bool openPlay() { return play().phase == PHASE_OPEN_PLAY; }
const BallRecord &ball() { return *Ball_record(); }
int32_t toRun(const PlayerObject *p)
{
  return Fix_approxLength(p->loco.target.x - p->loco.posX, p->loco.target.z - p->loco.posZ);
}
bool standing(const PlayerObject *p) { return p->loco.velocity.length <= 0; }
bool training() { return Match_settings()->matchKind == 1; }
// Steered by a running behaviour hook (hook mode 2).
bool hookRunning(const PlayerObject *p) { return ((p->flags & PF_HOOK_STATE) >> 4) == 2; }
void request(PlayerObject *p, uint32_t bits)
{
  p->loco.moveFlags |= bits;
  // The upper half of moveFlags replaces animFlags whole: bit 29 arrives as 0x2000, the bit
  // Action_reactionRunning tests.
  p->anim.animFlags = int32_t(p->loco.moveFlags) >> 16;
}

// Walks (or runs) to the point at the given speed, at once along his heading.
void walk(PlayerObject *p, const Point3 &to, int32_t speed)
{
  Player_runTo(p, to);
  LocoRecord &l = p->loco;
  l.speedCap = speed;
  l.direction = l.heading;
  Fix_polarVector(speed, l.heading, &l.velocity);
  l.velocity.length = speed;
}

// The wall's wait: the waited time (the counter's low half) against the
// limit (its high half); a new limit starts the waited time again.
int32_t waited(const PlayerObject *p) { return int32_t(uint32_t(p->scriptPos) & 0xFFFFu); }
int32_t waitLimit(const PlayerObject *p) { return int32_t(uint32_t(p->scriptPos) >> 16); }
// A limit of 200 gives 0x00C80000, with the waited half back at 0. The limit must fit in 16 bits.
void setWait(PlayerObject *p, int32_t limit) { p->scriptPos = int32_t(uint32_t(limit & 0xFFFF) << 16); }

const uint32_t *entries(const PlayerObject *p) { return static_cast<const uint32_t *>(p->script); }

PlayerObject *nearestOpponent(const PlayerObject *p, int32_t *distance)
{
  PlayerObject *best = nullptr;
  // Without opponents the answer is null and this distance stands, so callers test the pointer
  // first. On a tie the earlier slot stays.
  int32_t d = 0x7FFFFFFF;
  const TeamRecord *o = p->team ? p->team->otherTeam : nullptr;
  for (int i = 0; o && i < o->playerCount; i++) {
    const int32_t m = PlayerPair_distance(p, o->players[i]);
    if (m < d) {
      d = m;
      best = o->players[i];
    }
  }
  *distance = d;
  return best;
}

} // namespace

int Action_reactionRunning(const PlayerObject *p) { return (p->anim.animFlags & 0x2000) != 0; }

void Action_backToStand(PlayerObject *p)
{
  if (!Action_reactionRunning(p))
    return;
  // Both marks must go, since a later request copies moveFlags over animFlags and would bring this
  // one back. A player on the move keeps his animation unless he is confronting.
  p->loco.moveFlags &= ~kReactionRequest;
  p->anim.animFlags &= ~0x2000;
  if (standing(p) || p->action == ACTION_CONFRONT)
    Animate_play(&p->anim, kDefaultPose, nullptr, p->loco.heading);
}

// r is the one who plays the reaction and o the one he reacts to. 1 means it has started, 0 that
// neither player was changed.
int Action_reactToOpponent(PlayerObject *o, PlayerObject *r)
{
  const int phase = play().phase;
  if (!(phase == 1 || phase == 2 || phase == 3 || phase == 5 || phase == 9) || !o || !r || o->team == r->team)
    return 0;
  const bool rWall = (r->flags & PF_IN_WALL) != 0, oWall = (o->flags & PF_IN_WALL) != 0;
  uint32_t flags;
  if (openPlay()) {
    // In open play the reacting player must be a moving ball owner outside slot 0, with possession
    // held for at least 15 ticks.
    const bool ok = !standing(r) && r->formationSlot != 0 && r->action != ACTION_SUPPORT_RUN &&
                    !(r->team && r->team->designatedReceiver == r) && ball().owner == r &&
                    play().possessionTicks > 14;
    if (!ok)
      return 0;
    flags = kOpenPlayReaction;
  } else {
    const bool ok = rWall || (standing(o) && standing(r) && o->action == ACTION_PLAY && r->action == ACTION_PLAY &&
                              !o->control && !r->control && !(o->flags & PF_HOOK_STATE) && !(r->flags & PF_HOOK_STATE));
    if (!ok)
      return 0;
    flags = kRestartReaction;
  }
  if (PlayerPair_distance(o, r) > 112)
    return 0;
  if (!openPlay()) {
    // 200 of 1024 units is about 70 degrees, so at a restart the two must face roughly the same
    // way.
    if (Ai_angleDiff(o->loco.heading, r->loco.heading) >= 200)
      return 0;
    if (o->formationSlot != 0 && !rWall && !oWall)
      return 0;
  }
  const Point3 &t = Player_runTarget(r);
  const int32_t toTarget = MATH_atan2(t.x - r->loco.posX, t.z - r->loco.posZ);
  const int32_t a = Loco_fold(toTarget - PlayerPair_angle(r, o));
  // a is the turn from the opponent's direction to the direction of the run; a positive one sets
  // 0x100, zero or a negative one 0x200.
  flags |= (a > 0 ? 1u : 2u) << 8;
  if (rWall && !openPlay()) {
    if (Player_currentAnimId(r) != 323)
      return 0;
    flags |= 1u;
  } else if (std::abs(a) < 28 || std::abs(a) > 484) {
    // Within 28 units of straight ahead or straight behind, the opponent is on neither side.
    return 0;
  }
  const int32_t v = Variant_reaction(flags);
  if (v <= 0)
    return 0;
  request(r, kReactionRequest);
  Animate_start(&r->anim, v, nullptr, 0, r->loco.heading);
  return 1;
}

void Action_findReactionTarget(PlayerObject *p)
{
  int32_t d = 0;
  // Reactions start within 112 and end beyond 176; the gap stops a pose from starting and ending
  // around a single limit.
  if (Action_reactionRunning(p) && nearestOpponent(p, &d) && d > 176)
    Action_backToStand(p);
  TeamRecord *o = p->team ? p->team->otherTeam : nullptr;
  for (int i = 0; o && i < o->playerCount; i++) {
    PlayerObject *q = o->players[i];
    if (Action_reactionRunning(q)) {
      int32_t dq = 0;
      if (nearestOpponent(q, &dq) && dq > 176)
        Action_backToStand(q);
      continue;
    }
    // The roles swap with the phase: in open play p reacts to opponents near the ball, at a
    // restart standing opponents react to p. The first reaction started ends the search.
    if (openPlay()) {
      if (standing(q)) {
        Action_backToStand(q);
      } else if (q->formationSlot != 0 &&
                 Fix_approxLength(ball().position.x - q->loco.posX, ball().position.z - q->loco.posZ) < 144 &&
                 Action_reactToOpponent(q, p)) {
        return;
      }
    } else if (standing(q) && q->formationSlot != 0 && Action_reactToOpponent(p, q)) {
      return;
    }
  }
}

void Action_stoppageWalk(PlayerObject *p)
{
  const MatchClock &c = *Match_clock();
  if (p->actionStep == 0) {
    p->actionStep = 1;
    // Taken even when the period has not ended, because the limit of 180 below counts from it.
    p->actionScratch = p->actionTimer;
    if (!(c.clockFlags & CLOCK_PERIOD_ENDED))
      return;
    // In the restart team of a decided match, slot 0 walks to the centre and the others run to
    // their goalkeeper. Players left over head for a point 720 beyond the pitch's half width.
    const bool final = (c.clockFlags & CLOCK_MATCH_DECIDED) && p->team && play().restartTeam == p->team->index;
    if (final && p->formationSlot == 0) {
      walk(p, Point3{0, 0, 0}, kWalkSpeed);
    } else if (final && p->team && Team_getGoalkeeper(p->team->index) && Team_getGoalkeeper(p->team->index) != p) {
      walk(p, Player_position(Team_getGoalkeeper(p->team->index)), kRunSpeed);
    } else {
      const Point3 gather{Pitch_geometry()->halfWidth + 720, 0, -80 + 16 * Match_randomRange(0, 3)};
      walk(p, gather, kWalkSpeed);
    }
    return;
  }
  if (toRun(p) < 48) {
    // Arrived: he stays, facing the ball.
    p->flags &= ~PF_AUTO_FACE;
    Loco_setFacingPoint(&p->loco, ball().position);
    return;
  }
  // In training he does not wait out the walk.
  if (p->actionTimer - p->actionScratch >= 180 || training()) {
    // With a start time of 50 he is released at 230, or sooner in training. In a decided match his
    // speed is capped at 0 first.
    if (c.clockFlags & CLOCK_MATCH_DECIDED)
      p->loco.speedCap = 0;
    Player_resetAction(p);
  }
}

// The steps are: reach the spot, turn to the restart point, wait and fidget, leave.
// PF_REPOSITIONING is held through the first two.
void Action_wallPlayer(PlayerObject *p)
{
  if (play().matchFlags & kCalledOff) {
    Player_resetAction(p);
    return;
  }
  switch (p->actionStep) {
  case 0:
    p->flags |= PF_REPOSITIONING;
    if ((p->loco.locoFlags & LF_VIA) || toRun(p) > 8)
      return;
    p->flags &= ~PF_AUTO_FACE;
    Loco_setFacingPoint(&p->loco, ball().restartPoint);
    p->actionStep = 1;
    return;
  case 1:
    if (Ai_angleDiff(p->loco.heading, p->loco.facing) > 16)
      return;
    Animate_play(&p->anim, kWallStance, nullptr, p->loco.heading);
    setWait(p, int32_t(Match_random() & 0xFF) + 120);  // the first fidget's wait
    p->flags &= ~PF_REPOSITIONING;
    p->scriptFlags &= ~SCRIPT_RUNNING;
    p->actionStep = 2;
    return;
  case 2:
    if (openPlay()) {
      if (p->scriptFlags & SCRIPT_RUNNING) {
        p->scriptPos = int32_t(1u << 16);  // one play
        p->scriptFlags &= ~SCRIPT_RUNNING;
      }
      const bool near = Fix_approxLength(ball().position.x - p->loco.posX, ball().position.z - p->loco.posZ) < 160;
      // Animation 180 needs the ball within 160, a coin toss and pose 323; otherwise he leaves
      // with 322.
      const int32_t id = near && (Match_random() & 1u) && Player_currentAnimId(p) == 323 ? 180 : 322;
      Animate_play(&p->anim, id, nullptr, p->loco.heading);
      p->flags &= ~PF_IN_WALL;
      p->actionStep = 3;
      p->actionScratch = p->actionTimer;
      return;
    }
    // While SCRIPT_RUNNING is set the counter belongs to the fidget's loop, so no new fidget may
    // start.
    if (waited(p) > waitLimit(p) && !(p->scriptFlags & SCRIPT_RUNNING)) {
      // The fidget's loop lasts this long, then the next wait begins.
      setWait(p, Match_randomRange(0, 127) + 45);
      const int v = Match_randomRange(0, 7);
      p->script = kWallAnims;
      // The low half stores the position of the loop entry in the table: variant 5 gives 16, and
      // Action_wallScriptStep gets 5 back from (16 - 1) / 3.
      p->scriptFlags = (p->scriptFlags & ~(0xFFFFu | SCRIPT_FINISHED)) | uint32_t(3 * v + 1) | SCRIPT_RUNNING;
      Animate_play(&p->anim, kWallAnims[v][0], Action_wallScriptStep, p->loco.heading);
      Action_findReactionTarget(p);
    }
    return;
  default:
    if (p->actionTimer - p->actionScratch >= 4) {
      Action_backToStand(p);
      Player_resetAction(p);
    }
    return;
  }
}

void Action_celebrate(PlayerObject *p)
{
  // Nobody runs or walks in a shoot-out or in training.
  const bool stay = Match_clock()->periodKind == PERIOD_SHOOTOUT || training();
  if (openPlay()) {
    if (p->anim.mode == ANIM_MODE_REQUESTED) {
      Animate_play(&p->anim, kDefaultPose, nullptr, p->loco.heading);
      p->loco.speedCap = 0;
      Player_resetAction(p);
    }
    return;
  }
  if (play().phase != PHASE_CELEBRATION)
    return;
  // The scorer is the one the referee named for the goal; he celebrates
  // when he plays for the team that does not kick off (not after an own
  // goal).
  PlayerObject *scorer = play().scorer;
  const bool known = scorer && scorer->team && scorer->team->index != play().restartTeam;
  if (known && p->team == scorer->team) {
    if (p == scorer) {
      // actionStep limits the scorer to one celebration; it advances even when no variant is
      // found.
      if (p->anim.mode != ANIM_MODE_REQUESTED && p->actionStep == 0) {
        const int32_t v = Variant_celebration(0);
        if (v > 0)
          Animate_play(&p->anim, v, nullptr, p->loco.heading);
        p->actionStep = 1;
      }
    } else if (!stay) {
      Player_runTo(p, Player_position(scorer));
      Player_chooseRunSpeed(p);
    }
    return;
  }
  // Reached by the other team, and by both teams when no scorer is known. One walk towards a point
  // 400 ahead is set off.
  if (p->formationSlot != 0 && !stay && p->actionStep == 0) {
    Loco_setFacingPoint(&p->loco, Point3{0, 0, 0});
    Point3 ahead;
    Fix_pointAtAngle(Player_position(p), 400, p->loco.heading, &ahead);
    walk(p, ahead, kWalkSpeed);
    p->actionStep = 1;
  }
}

void Action_confront(PlayerObject *p)
{
  const int slot = p->actionArg1;
  TeamRecord *o = p->team ? p->team->otherTeam : nullptr;
  // The opponent is named by his slot in actionArg1; a slot outside 0 to 10, or an empty one, ends
  // the action.
  if (!o || slot < 0 || slot > 10 || slot >= o->playerCount || !o->players[slot]) {
    Player_resetAction(p);
    return;
  }
  PlayerObject *q = o->players[slot];
  const int32_t d = MATH_length(q->loco.posX - p->loco.posX, q->loco.posZ - p->loco.posZ);
  const bool wall = (p->flags & PF_IN_WALL) != 0;
  switch (p->actionStep) {
  case 0: {
    if (!openPlay())
      p->flags &= ~PF_REPOSITIONING;
    const int c = Player_relativeDirection(p, q, nullptr);
    uint32_t flags = kRestartReaction;
    if (wall)
      flags |= 1u;
    else
      flags |= c == 0 ? 0x10u : c == 1 ? 0x20u : 0x40u;
    if (c >= 2)
      flags |= (c == 2 ? 1u : 2u) << 8;
    // Outside the wall the reaction wants a standing opponent 40 to 80 away. From 100 he heads for
    // a point 48 closer, from 30 for one 48 directly away, and step 3 then leads back to step 0.
    if (!wall && standing(q) && (d > 80 || d < 40)) {
      Point3 to;
      const int32_t h = PlayerPair_angle(p, q);
      Fix_pointAtAngle(Player_position(p), 48, d > 80 ? h : Loco_fold(h + 512), &to);
      Player_runTo(p, to);
      p->actionStep = 3;
      return;
    }
    const int32_t v = Variant_reaction(flags);
    if (v > 0 || hookRunning(p)) {
      request(p, kReactionRequest);
      if (v > 0)
        Animate_play(&p->anim, v, nullptr, p->loco.heading);
      p->actionStep = 1;
    } else {
      p->actionStep = 2;
    }
    return;
  }
  case 1:
    request(p, kReactionRequest);
    if (openPlay() && (p->control || d > 144 || hookRunning(p))) {
      p->actionStep = 2;
      return;
    }
    if (p->anim.mode == ANIM_MODE_REQUESTED)
      return;
    // actionArg2 marks the repeat: after the first reaction step 0 runs once more, after the
    // second the confrontation ends.
    if (p->actionArg2 == 0) {
      p->actionArg2 = 1;
      p->actionStep = 0;
    } else {
      p->actionStep = 2;
    }
    return;
  case 2:
    // The request comes first because Action_backToStand does nothing unless the reaction mark is
    // set. Both players are released, so the opponent does not stay in the confrontation alone.
    request(p, kReactionRequest);
    Action_backToStand(p);
    request(q, kReactionRequest);
    Action_backToStand(q);
    if (q->action == ACTION_CONFRONT)
      Player_resetAction(q);
    Player_resetAction(p);
    return;
  default:
    if (openPlay() && (p->control || hookRunning(p))) {
      p->actionStep = 2;
    } else if ((d >= 40 && d <= 48) || standing(p)) {
      p->actionStep = 0;
    }
    return;
  }
}

void Action_startScript(PlayerObject *p, int32_t angle, const uint32_t *script, int32_t count)
{
  p->script = script;
  p->scriptPos = 0;
  if (!script || count <= 0) {
    p->scriptFlags = SCRIPT_FINISHED;
    return;
  }
  // The number of entries goes to bits 16 to 29 and the index, 0, to the low half. An entry holds
  // its animation in the low 11 bits and its required count from bit 17 up. The script is kept by
  // pointer and must outlive its run.
  p->scriptFlags = (uint32_t(count) & 0x3FFFu) << 16 | SCRIPT_RUNNING;
  const uint32_t first = script[0];
  if (first & SCRIPT_END_ENTRY) {
    p->scriptFlags |= SCRIPT_FINISHED;
    Animate_play(&p->anim, int32_t(first & 0x7FFu), nullptr, angle);
    return;
  }
  Animate_play(&p->anim, int32_t(first & 0x7FFu), Action_scriptStep, angle);
}

int32_t Action_scriptStep(int32_t id, int32_t nextId, void **nextChooser)
{
  PlayerObject *p = play().updatingPlayer;
  if (!p || !p->script || !(p->scriptFlags & SCRIPT_RUNNING))
    return nextId;
  const uint32_t *s = entries(p);
  uint32_t index = p->scriptFlags & 0xFFFFu;
  const uint32_t count = (p->scriptFlags >> 16) & 0x3FFFu;
  if (index >= count) {
    p->scriptFlags &= ~SCRIPT_RUNNING;
    return id;
  }
  uint32_t e = s[index];
  uint32_t c = uint32_t(p->scriptPos);
  if (!(e & SCRIPT_COUNT_TIME))
    c += 1u << 16;  // one more play of the entry
  p->scriptPos = int32_t(c);
  const uint32_t done = (e & SCRIPT_COUNT_TIME) ? (c & 0xFFFFu) : (c >> 16);
  // For an entry of 3 plays the first two calls find 1 and 2 and repeat it; the third finds 3 and
  // moves on. Timed entries compare the low half, which is not raised here.
  if (done < (e >> 17)) {
    *reinterpret_cast<AnimChooserFn *>(nextChooser) = Action_scriptStep;
    return int32_t(e & 0x7FFu);
  }
  // The next entry, its count starting again; past the last one the script
  // stops and the current animation goes on.
  index++;
  p->scriptPos = 0;
  p->scriptFlags = (p->scriptFlags & ~0xFFFFu) | index;
  // Running off the end clears SCRIPT_RUNNING without setting SCRIPT_FINISHED; an end entry does
  // set it, and installs no further chooser.
  if (index >= count) {
    p->scriptFlags &= ~SCRIPT_RUNNING;
    return id;
  }
  e = s[index];
  if (e & SCRIPT_END_ENTRY) {
    p->scriptFlags = (p->scriptFlags & ~SCRIPT_RUNNING) | SCRIPT_FINISHED;
    return int32_t(e & 0x7FFu);
  }
  *reinterpret_cast<AnimChooserFn *>(nextChooser) = Action_scriptStep;
  return int32_t(e & 0x7FFu);
}

int32_t Action_wallScriptStep(int32_t, int32_t nextId, void **nextChooser)
{
  PlayerObject *p = play().updatingPlayer;
  if (!p || !(p->scriptFlags & SCRIPT_RUNNING))
    return nextId;
  const uint32_t index = p->scriptFlags & 0xFFFFu;
  const uint32_t variant = index >= 1 ? (index - 1) / 3 : 0;
  if (variant > 7)
    return nextId;
  // The middle animation repeats until the limit is reached. Then the next pause, 180 to 435, is
  // set and SCRIPT_RUNNING cleared, which lets Action_wallPlayer start another fidget.
  if (waited(p) < waitLimit(p)) {
    *reinterpret_cast<AnimChooserFn *>(nextChooser) = Action_wallScriptStep;
    return kWallAnims[variant][1];
  }
  setWait(p, int32_t(Match_random() & 0xFFu) + 180);
  p->scriptFlags &= ~SCRIPT_RUNNING;
  return kWallAnims[variant][2];
}
