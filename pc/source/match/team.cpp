// Team records and the per-step team passes; see team.h.
#include "pc/source/match/team.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/players/action.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/teamai.h"

#include <cstring>

namespace {

// Owns both team records and all 22 player objects, and runs the passes that set them up and move
// them on. Team_clearRecords comes first, then Team_initPlayers links the players, and
// Team_initForMatch and Team_setupForPeriod build on those links. In play, Team_stepTactics picks
// the key players, such as the deepest man and the chaser, and the offside line and the run points
// are worked out from such choices. That costly part runs only for the team whose turn
// play.teamOrder gives, so the other team's choices date from an earlier step. Most passes visit
// just the players on the pitch, which fill the first slots.
struct TeamState {
  // Team 0 has entries 0 to 10 and team 1 has 11 to 21, so slot 3 of team 1 is entry 14.
  PlayerObject players[22];
  TeamRecord teams[2];
};

TeamState ts;

MatchSettings &settings() { return *Match_settings(); }

// The clamp keeps loops inside the 11 slots whatever the count says: -1 gives 0 and 12 gives 11.
int onPitch(const TeamRecord &t) { return t.playerCount < 0 ? 0 : t.playerCount > 11 ? 11 : t.playerCount; }

// Team style by database byte (0..14).
const uint8_t kStyleTable[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

int32_t scoreOf(int team) { return MatchRecord_get()->score[team & 1]; }

// The team shape's presser when he plays for this team.
PlayerObject *presserOf(const TeamRecord &t)
{
  // The shape is shared by both teams, so the presser may belong to the opponents and is then
  // ignored.
  PlayerObject *p = TeamAi_shape()->presser;
  return p && p->team == &t ? p : nullptr;
}

} // namespace

PlayerObject *Team_allPlayers() { return ts.players; }
// Only the lowest bit is used, so the result always points to one of the two records.
TeamRecord *Team_get(int index) { return &ts.teams[index & 1]; }

void Team_clearRecords()
{
  for (int i = 0; i < 2; i++) {
    // This replaces the player pointers along with the rest, so Team_initPlayers has to run
    // afterwards, before any pass that follows them.
    ts.teams[i] = TeamRecord{};
    ts.teams[i].index = i;
    ts.teams[i].end = i;
    ts.teams[i].otherTeam = &ts.teams[1 - i];
    ts.teams[i].tacticalLevel = 2;
  }
}

void Team_initPlayers()
{
  // Zeroing also drops each player's team pointer, which stays null until Team_initForMatch sets
  // it.
  std::memset(ts.players, 0, sizeof ts.players);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++)
      ts.teams[t].players[i] = &ts.players[11 * t + i];
}

void Team_initForMatch(int team, int n)
{
  TeamRecord &t = *Team_get(team);
  t.index = team & 1;
  t.otherTeam = Team_get(1 - t.index);
  t.playerCount = n < 0 ? 0 : n > 11 ? 11 : n;
  t.humanCount = 0;
  t.aiCounters[0] = t.aiCounters[1] = 0;
  t.manoeuvre = 0;
  const MatchSettingsTeam &part = settings().teams[t.index];
  t.teamData = part.setup;
  const Point3 entry = Pitch_geometry()->entryPoints[t.end & 1];
  // Goes through all 11 slots, not just playerCount, so the unused ones also have a team, an index
  // and a pose.
  for (int i = 0; i < 11; i++) {
    PlayerObject *p = t.players[i];
    p->indexInTeam = i;
    p->team = &t;
    Loco_init(&p->loco, &p->anim, entry);
    Animate_resetToDefaultPose(&p->anim, 1);
    Player_resetAt(p, &entry, 8);
    Player_setAction(p, ACTION_PLAY, 0, 0, 0, 0);
  }
  // Without team info the style is 0, and so is it for a byte of 15 or more.
  const uint8_t style = part.teamInfo ? reinterpret_cast<const uint8_t *>(part.teamInfo)[141] : 0;
  t.teamStyle = kStyleTable[style < 15 ? style : 0];
  t.teamData.currentPreset = 0;
  // Goes through the setter, so a mentality outside 0 to 4 becomes 2. If it equals the current
  // level, the marking roles are not assigned again here.
  Team_setTacticalLevel(team, t.teamData.presets[0].mentality);
  Attr_loadTeam(team);
  Team_setupForMatch(team);
}

void Team_linkPlayerAnimations(int team)
{
  TeamRecord &t = *Team_get(team);
  for (PlayerObject *p : t.players)
    Animate_resetToDefaultPose(&p->anim, 1);
}

// The third argument is ignored.
void Team_setupForPeriod(int team, int end, int)
{
  TeamRecord &t = *Team_get(team);
  // Set first, because the goal lines, the entry point and the tactical level below all depend on
  // it.
  t.end = end & 1;
  // Slot 0 serves as a placeholder here and for the chaser and the support player, so these
  // pointers are usable before the first tactics step.
  t.ballSidePlayer = t.players[0];
  t.attackChoice = t.committedPlayer = t.deepestPlayer = t.mostAdvancedPlayer = nullptr;
  t.freeNearestToTarget = t.chaser = t.supportPlayer = t.players[0];
  t.nearestToTarget = nullptr;
  t.aiFlag = 0;
  t.designatedCarrier = nullptr;
  t.aiFlagCountdown = t.aiCountdown = 0;
  t.aiCounters[0] = t.aiCounters[1] = 0;
  t.periodWord = 0;
  t.inPossession = 0;
  t.teamFlags &= ~0x1FEu;  // bits 1..8
  t.setPieceMembers[0] = t.setPieceMembers[1] = t.setPieceMembers[2] = nullptr;
  t.manoeuvre = 0;
  const int32_t h = Pitch_geometry()->halfLength;
  t.ownGoalLineZ = t.goalLineZ2 = t.end == 1 ? h : -h;
  // Starts on the opponents' goal line, where nobody on the pitch is beyond it. A team at end 1
  // has its own line at +h and this one at -h.
  t.offsideLine = t.end == 1 ? -h : h;
  Team_clearMotionCallbacks(team, 0);
  Team_updateTacticalLevel(team);
  const MatchSettings &s = settings();
  // In match kind 1 the players are not reset and stay where they are.
  if (s.matchKind != 1) {
    const MatchClock &c = *Match_clock();
    const Point3 entry = Pitch_geometry()->entryPoints[t.end];
    // The players start from the entry point in the first period, and in the second one if its
    // kind is 0 or 1. Later periods reset them without a given place.
    const bool walkOn = c.periodIndex == 0 || (c.periodIndex == 1 && (c.periodKind == 0 || c.periodKind == 1));
    for (PlayerObject *p : t.players) {
      if (s.matchKind == 3)
        Player_resetAt(p, nullptr, 6);
      else if (walkOn)
        Player_resetAt(p, &entry, 8);
      else
        Player_resetAt(p, nullptr, 0);
    }
  }
  Keeper_clearTeamWords(team);
}

void Team_refreshPeriodData(int team)
{
  TeamRecord &t = *Team_get(team);
  const int32_t d = settings().difficulty < 0 ? 0 : settings().difficulty > 2 ? 2 : settings().difficulty;
  // A team with human players gets the mirrored value, so difficulty 2 means skill 0 for it and 2
  // for a team without them. At difficulty 1 both get 1.
  t.skillLevel = t.humanCount > 0 ? 2 - d : d;
  for (int i = 0; i < onPitch(t); i++)
    Player_initPhysique(t.players[i]);
}

void Team_updateTacticalLevel(int team)
{
  TeamRecord &t = *Team_get(team);
  // A team led by a human keeps its level unless its noHuman setting is on.
  if (t.humanCount > 0 && settings().teams[t.index].noHuman == 0)
    return;
  const PitchGeometry &g = *Pitch_geometry();
  const MatchClock &c = *Match_clock();
  const BallRecord &b = *Ball_record();
  const int32_t diff = scoreOf(t.index) - scoreOf(1 - t.index);
  const bool second = c.periodKind == 1;
  // Late means fewer than 1200 seconds left in a period of kind 1. With a length of 2700, that
  // begins at second 1501.
  const bool late = second && c.periodLength - c.periodSeconds < 1200;
  const int32_t z = b.targetPoint.z;
  const bool e1 = t.end == 1;
  // End 1 has its own goal at positive z, so comparing the two truths gives one test for both
  // ends. The two lines below use the same trick.
  const bool inOwnHalf = e1 == (z >= 0);
  const bool nearOwnGoal = e1 == (z - g.thirdLineZ[t.end] >= 0);
  const bool beyondOpp = !(e1 == (z - g.thirdLineZ[1 - t.end] >= 0));
  const bool opposingOwner = b.owner && b.owner->team && b.owner->team != &t;
  int level = 2;
  // Low levels go with needing a goal and high ones with guarding a lead: one behind late on gives
  // 0, one ahead late on gives 4.
  if (diff < 0) {
    if (late)
      level = 0;
    else if (diff <= -3)
      level = inOwnHalf ? 4 : second ? 1 : 2;
    else if (inOwnHalf)
      level = 3;
    else if (second && beyondOpp)
      level = 1;
  } else if (diff == 0) {
    if (opposingOwner && nearOwnGoal)
      level = 3;
    else
      level = nearOwnGoal && !(t.teamFlags & TF_LEVEL_HOLD) && !t.attackChoice ? 2 : 1;
  } else if (diff >= 2) {
    level = late ? 3 : (second || inOwnHalf) ? 2 : 1;
  } else {
    level = late ? 4 : 2;
  }
  // Applied last, over the score rules: when an opponent has the ball deep at his own end, levels
  // 0 to 2 become 3, even for a team that is behind late on.
  if (opposingOwner && level <= 2 && beyondOpp)
    level = 3;
  Team_setTacticalLevel(team, level);
}

void Team_setTacticalLevel(int team, int level)
{
  TeamRecord &t = *Team_get(team);
  // An unchanged level stops here, so the marking roles are not assigned afresh at each update.
  if (level == t.tacticalLevel)
    return;
  t.tacticalLevel = level < 0 || level > 4 ? 2 : level;
  Team_assignMarkingRoles(team);
}

void Team_updateStamina(int team)
{
  TeamRecord &t = *Team_get(team);
  if (Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // A player barred in the area is passed over and his stamina stays as it is.
    if (Keeper_isBarredInArea(p))
      continue;
    // The abilities are worked out again only when the stamina update asks for it.
    if (Player_updateStamina(p))
      Player_applyAbilities(p);
  }
}

void Team_updateOffsideLine(int team)
{
  TeamRecord &t = *Team_get(team);
  // With this option off the line stays where Team_setupForPeriod put it.
  if (!(settings().optionBits & (1u << 1)))
    return;
  const int32_t h = Pitch_geometry()->halfLength;
  // This is the other team's deepest outfield player, as found on that team's last turn.
  const PlayerObject *deepest = t.otherTeam ? t.otherTeam->deepestPlayer : nullptr;
  // Nobody can be offside from a throw-in, so the line goes back to the opponents' goal line, as
  // it does with no known deepest player.
  if (Match_playState()->phase == PHASE_THROW_IN || !deepest) {
    t.offsideLine = t.end == 1 ? -h : h;
    return;
  }
  int32_t z = deepest->loco.posZ;
  const int32_t ballZ = Ball_record()->position.z;
  // Takes whichever is nearer the opponents' goal, the defender or the ball. For end 1, a defender
  // at -600 and the ball at -900 give -900.
  if ((t.end == 1) == (z - ballZ >= 0))
    z = ballZ;
  // The line never comes into the team's own half: for end 1, a defender at 200 with the ball at
  // 300 gives 0.
  if ((t.end == 1) == (z >= 0))
    z = 0;
  t.offsideLine = z;
}

void Team_setReactionDelays(int team, int skipKeeper, const PlayerObject *exceptMarker)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    if (skipKeeper && p->formationSlot == 0)
      continue;
    // Players marking this opponent keep their present delay and can react at once if they have
    // none.
    if (exceptMarker && p->markedOpponent == exceptMarker)
      continue;
    const int32_t lock = Attr_lockoutTicks(p);
    // Delays are only raised, so a longer one already running is not cut short.
    if (lock > p->reactionDelay)
      p->reactionDelay = lock;
  }
}

void Team_stepTactics(int team)
{
  TeamRecord &t = *Team_get(team);
  if (t.playerCount < 1)
    return;
  const MatchClock &c = *Match_clock();
  const MatchPlayState &play = *Match_playState();
  const BallRecord &b = *Ball_record();
  const PitchGeometry &g = *Pitch_geometry();
  // The flag falls when a running countdown ends. If the countdown is already 0, the flag is left
  // as it is.
  if (t.aiFlagCountdown > 0) {
    t.aiFlagCountdown -= c.stepTicks;
    if (t.aiFlagCountdown <= 0) {
      t.aiFlagCountdown = 0;
      t.aiFlag = 0;
    }
  }
  t.aiCountdown = t.aiCountdown > c.stepTicks ? t.aiCountdown - c.stepTicks : 0;
  if (t.calledTimer > 0) {
    t.calledTimer -= c.stepTicks;
    if (t.calledTimer <= 0) {
      t.calledTimer = 0;
      t.calledPlayer = nullptr;
    }
  }
  // The tactic change timer keeps the new preset on screen for a while.
  t.tacticChangeTimer = t.tacticChangeTimer > c.stepTicks ? t.tacticChangeTimer - c.stepTicks : 0;
  if (t.humanCount > 0)
    t.committedPlayer = nullptr;

  // The search for key players and the marking are done on the team's own turn. The timers above
  // and the offside line and player loop below run on each call.
  if (t.index == play.teamOrder) {
    // The deepest and front players are outfield players: with the
    // goalkeeper as the deepest, the offside line would stand on him, and
    // nobody short of the goal line could ever be offside.
    const int keeperSlot = t.goalkeeper ? t.goalkeeper->currentSlot : SLOT_NONE;
    t.deepestPlayer = Team_nearestByValue(g.goalLineZ[t.end], &t, keeperSlot);
    t.mostAdvancedPlayer = Team_nearestByValue(g.goalLineZ[1 - t.end], &t, keeperSlot);
    const Point3 goal{0, 0, g.goalLineZ[t.end]};
    Fix_vectorApproxAngle(goal, b.position, &t.ballFromGoal);
    // With the ball exactly on the goal's centre there is no direction to measure, so the heading
    // is set from the end.
    if (t.ballFromGoal.length == 0)
      t.ballFromGoal.heading = t.end == 1 ? 512 : 0;

    Point3 ref = b.targetPoint;
    // In the first half of a high ball's flight the team looks to the landing point instead of the
    // target point. With an arrival tick of 60, a flight time of 20 uses the landing point and 30
    // no longer does.
    const bool high = b.position.y > 142 || b.nextApexHeight > 142;
    if (high && b.arrivalTick > 0 && 2 * b.flightTime < b.arrivalTick)
      ref = Point3{b.position.x + b.landingVector.dx, 0, b.position.z + b.landingVector.dz};
    t.nearestToTarget = Team_nearestPlayer(ref, &t, 0, nullptr);
    t.freeNearestToTarget = Team_nearestFreePlayer(ref, &t, SLOT_NONE);
    if (!t.freeNearestToTarget)
      t.freeNearestToTarget = Team_nearestPlayer(ref, &t, SLOT_NONE, nullptr);
    // The 128 units in the test below are measured between the candidate and the present chaser,
    // not to the ball. A candidate 100 units from the chaser does not replace him, which stops the
    // role from flickering between neighbours.
    PlayerObject *candidate = Team_nearestFreePlayer(ref, &t, 0);
    if (!candidate)
      candidate = t.freeNearestToTarget;
    // The chaser changes only for a clearly better placed player.
    if (!t.chaser || (candidate && candidate != t.chaser && PlayerPair_distance(candidate, t.chaser) > 128))
      t.chaser = candidate;
    PlayerObject *s = Team_nearestFacingBall(&t, SLOT_NONE);
    if (!s)
      s = t.nearestToTarget;
    // Without a new choice the earlier support player stays.
    if (s || !t.supportPlayer)
      t.supportPlayer = s;
    // Must come after the chaser and the support player are chosen, as both are fallbacks in this
    // chain.
    if (b.owner && b.owner->team == &t)
      t.ballSidePlayer = b.owner;
    else if (b.owner && presserOf(t))
      t.ballSidePlayer = presserOf(t);  // the marking refresh chose him to go for the holder
    else if (b.owner)
      t.ballSidePlayer = b.owner->kick.receiver ? b.owner->kick.receiver : t.supportPlayer;
    else
      t.ballSidePlayer = t.chaser;

    const int attack = TeamAi_assessAttack(team) ? 1 : 0;
    const int phase = play.phase;
    const bool running = phase == PHASE_OPEN_PLAY || phase == PHASE_FREE_KICK || phase == PHASE_CORNER ||
                         phase == PHASE_THROW_IN;
    // Marking is dropped when the team turns from attack to defence or back, so old assignments
    // don't carry over. In phases other than these four it is dropped on each turn.
    if (attack != int((t.teamFlags & TF_ATTACKING) != 0) || !running) {
      TeamAi_clearMarking(team);
      t.teamFlags = attack ? t.teamFlags | TF_ATTACKING : t.teamFlags & ~TF_ATTACKING;
    }
    if (t.teamFlags & TF_ATTACKING)
      TeamAi_assignAttackRoles(team);
    TeamAi_loadAttackLimits(team);
    TeamAi_countAroundBall(team);
    TeamAi_updateDefensiveLine(team);
  }
  // Has to follow the search above, which refreshes the deepest player that the other team's line
  // is measured from.
  Team_updateOffsideLine(team);
  if (t.manoeuvre)
    TeamAi_runManoeuvre(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    p->actionTimer += c.stepTicks;
    // Only the low 16 bits count ticks, and they wrap without touching the high half: 0x0003FFFF
    // plus 1 gives 0x00030000.
    p->scriptPos = int32_t((uint32_t(p->scriptPos) & 0xFFFF0000u) | ((uint32_t(p->scriptPos) + c.stepTicks) & 0xFFFFu));
    p->reactionDelay = p->reactionDelay > c.stepTicks ? p->reactionDelay - c.stepTicks : 0;
    // A new action is chosen only when the current one may be interrupted and the reaction delay
    // has run out, which is how Team_setReactionDelays holds players back.
    if ((p->flags & PF_ACTION_INTERRUPTIBLE) && p->reactionDelay == 0) {
      if (p->formationSlot == 0) {
        // The goalkeeper gets no default action here; he just becomes the ball-side player while
        // he has the ball.
        if (b.owner == p)
          t.ballSidePlayer = p;
      } else {
        Player_chooseDefaultAction(p);
      }
    }
  }
  // Cleared last, so the flag still stands during the whole step above.
  t.teamFlags &= ~TF_TACTICS_STEP;
}

void Team_stepPlayers(int team)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // The goalkeeper is known by formation slot 0, not by his place in the list.
    if (p->formationSlot == 0)
      Player_updateKeeper(p);
    else
      Player_update(p);
  }
}

// Sets run points for the attacking team on its own turn. Without a carrier, by ownership or by
// designation, the old run points stay.
void Team_stepSecondPass(int team)
{
  TeamRecord &t = *Team_get(team);
  if (!(t.teamFlags & TF_ATTACKING) || t.index != Match_playState()->teamOrder)
    return;
  const BallRecord &b = *Ball_record();
  PlayerObject *carrier = b.owner && b.owner->team == &t ? b.owner : t.designatedCarrier;
  if (!carrier)
    return;
  // Toggled only after the early returns, so the alternation counts passes that really run.
  const bool alternate = Keeper_toggleAlternation(team);
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t third = g.thirdLineZ[t.end], oppThird = g.thirdLineZ[1 - t.end];
  const bool e1 = t.end == 1;
  const bool openPlay = Match_playState()->phase == PHASE_OPEN_PLAY;
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    const int32_t z = p->loco.posZ;
    const bool beyond = e1 ? z > third : z < third;
    const bool ballPast = e1 ? b.position.z >= oppThird : b.position.z <= oppThird;
    // In open play a player behind his own third line holds his position while the ball is still
    // short of the far third line.
    if (beyond && openPlay && ballPast) {
      p->runPoint = Player_position(p);
      continue;
    }
    // The search radius is three eighths of the distance to the carrier, capped at 960: 800 units
    // give 300, and from 2560 on the cap holds.
    int32_t r = PlayerPair_distance(p, carrier) * 3 / 8;
    if (r > 960)
      r = 960;
    PlayerObject *oa = nullptr, *ob = nullptr;
    // Opponents are looked up for odd slots on every other pass. In the remaining cases both stay
    // null and the run point is set without them.
    if (alternate && (i & 1)) {
      const int32_t hw = g.halfWidth, x = p->loco.posX;
      const int32_t zFar = e1 ? -g.halfLength : g.halfLength;
      // Puts the player's z and the opponents' goal line in ascending order, since which of them
      // is smaller depends on the end.
      const int32_t zMin = z < zFar ? z : zFar, zMax = z < zFar ? zFar : z;
      // One box reaches from the player to each touchline, so at most one opponent is found on
      // either side of him.
      oa = Team_nearestOpponentInBox(p, -hw, x, zMin, zMax, r, SLOT_NONE);
      ob = Team_nearestOpponentInBox(p, x, hw, zMin, zMax, r, SLOT_NONE);
    }
    Ai_runBetween(p, oa, ob, r / 2, &p->runPoint);
  }
}

int Team_updatePossessionFlags(PlayerObject *player, int gained)
{
  if (!player || !player->team)
    return 0;
  TeamRecord *own = player->team;
  TeamRecord *other = Team_get(own->index ^ 1);
  const BallRecord &b = *Ball_record();
  if (gained) {
    other->inPossession = 0;
    // An outfield player's gain gives his team possession. A goalkeeper's gain leaves the flag as
    // it was, except that it is cleared if the ball had no previous owner, so it can happen that
    // neither team has possession.
    if (player->formationSlot != 0)
      own->inPossession = 1;
    else if (!b.previousOwner)
      own->inPossession = 0;
  } else if (b.kickKind == 4) {
    own->inPossession = other->inPossession = 0;
  } else if (player->formationSlot == 0 && player->actionTimer > 60) {
    own->inPossession = 1;
  }
  return own->inPossession;
}

int Team_isRepositioning(int team)
{
  const TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++)
    if (t.players[i]->flags & PF_REPOSITIONING)
      return 1;
  return 0;
}

void Team_setRepositioning(int team, int on)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++)
    t.players[i]->flags = on ? t.players[i]->flags | PF_REPOSITIONING : t.players[i]->flags & ~PF_REPOSITIONING;
}

int Team_hasActionMark(int team)
{
  const TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++)
    if (t.players[i]->flags & PF_ACTION_MARK)
      return 1;
  return 0;
}

void Team_clearOffsidePositions(int team)
{
  TeamRecord &t = *Team_get(team);
  // Without recorded positions nothing is touched, not even the tactics flag cleared below.
  if (!(t.teamFlags & TF_OFFSIDE_RECORDED))
    return;
  t.teamFlags &= ~(TF_OFFSIDE_RECORDED | TF_TACTICS_STEP);
  for (int i = 0; i < onPitch(t); i++)
    t.players[i]->offsideDepth = 0;
}

void Team_clearMotionCallbacks(int team, int arg)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++)
    Player_clearLocoCallback(t.players[i], arg);
}

void Team_setAllPlayerStates(int team, int action, int exceptAction, int exceptSlot)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    if (p->action == exceptAction || p->currentSlot == exceptSlot)
      continue;
    // The kick is cancelled before the action changes, so that it is not left pending under the
    // new one.
    if (p->kick.flags & 4u)
      Kick_cancel(&p->kick);
    Player_setAction(p, action, 0, 0, 0, 0);
  }
}

void Team_setIdlePlayerStates(int team, int action, int exceptSlot)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    if (p->currentSlot == exceptSlot || (p->action >= 128 && p->action <= 130))
      continue;
    // Players in the middle of a tackle or charge keep their action, unlike in
    // Team_setAllPlayerStates. The same holds for actions 128 to 130 above.
    if (Tackle_isStanding(p) || Tackle_isSlideEarly(p) || Tackle_isCharge(p))
      continue;
    if (p->kick.flags & 4u)
      Kick_cancel(&p->kick);
    Player_setAction(p, action, 0, 0, 0, 0);
  }
}

void Team_faceBall(int team)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // A restart taker still walking to his spot keeps walking: standing him
    // where he is would leave him there (a kick-off taker on the walk-out
    // line, a free-kick taker wherever the foul left him).
    const bool taker = (p->action >= ACTION_KICK_OFF_TAKER && p->action <= ACTION_SHOOTOUT_TAKER) ||
                       p->action == ACTION_SET_PIECE_TAKER_B;
    if (taker && (p->flags & PF_REPOSITIONING))
      continue;
    const Point3 at = Player_position(p);
    Fix_vectorApproxAngle(at, Ball_record()->position, &p->loco.toBall);
    p->loco.heading = p->loco.toBall.heading;
    // Running to the place where he already stands makes the player stop there, facing the ball.
    Player_runTo(p, at);
  }
}

void Team_updateAnimations(int team)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    // Animate_updateScripted is given only the animation and the movement, so the player himself
    // is made known here first. After the loop the pointer still names the last player.
    Match_playState()->updatingPlayer = p;
    Animate_updateScripted(&p->anim, &p->loco);
  }
}

void Team_playAnimation(int team, int keeperAnim, int outfieldAnim)
{
  TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(t); i++) {
    PlayerObject *p = t.players[i];
    int anim = p->formationSlot == 0 ? keeperAnim : outfieldAnim;
    // A player on the ground gets up first, unless he is to lie there.
    if ((p->flags & PF_DOWN) && anim != 27) {
      // Getting up replaces the requested animation and does not queue it. As the flag is cleared,
      // the next call plays what it asks for.
      anim = 28;
      p->flags &= ~PF_DOWN;
    }
    Animate_play(&p->anim, anim, nullptr, p->loco.heading);
  }
}

PlayerObject *Team_getGoalkeeper(int team)
{
  const TeamRecord &t = *Team_get(team);
  // Goes by formation slot, so the result is null when nobody on the pitch holds slot 0.
  for (int i = 0; i < onPitch(t); i++)
    if (t.players[i]->formationSlot == 0)
      return t.players[i];
  return nullptr;
}

PlayerObject *Team_findBySquadSlot(int team, int squadSlot)
{
  const TeamRecord &t = *Team_get(team);
  // Players without data are skipped. A squad member off the pitch gives null, which
  // Stats_addEndPoints relies on to leave out the bench.
  for (int i = 0; i < onPitch(t); i++)
    if (t.players[i]->playerData && t.players[i]->playerData->squadSlot == squadSlot)
      return t.players[i];
  return nullptr;
}

PlayerObject *Team_getSpecialist(int team, int role)
{
  if (role < 0 || role > 8)
    return nullptr;
  // Only a holder on the pitch: a short team's missing holder is none too,
  // never the sent-off player behind the last one on the pitch.
  return Team_findBySquadSlot(team, Team_get(team)->teamData.specialists[role]);
}
