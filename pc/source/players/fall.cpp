// Falls, dives and injuries; see the header.
#include "pc/source/players/fall.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/player_rules.h"
#include "pc/source/players/variant.h"

// Runs three player states as step machines: the handlers are called again and again, act on
// actionStep and move on when an animation or the step timer allows. Player_injure starts the
// injured state after it has set PF_DOWN, which Action_injured clears in its last step.
// Action_dive may pass through judgeDive, where a random draw decides whether the referee gets an
// incident. Action_fall hands Action_injuredEvent to the animation as its chooser, so that an
// injured player goes on to other animations than a fit one.
const int32_t DIVE_ANIMATIONS[3] = {401, 7, 189};

namespace {

// Match option bits.
constexpr uint32_t OPT_INJURIES = 1u << 2;
// Bit 8 leaves out judgeDive altogether, so bit 10, which lifts the distance limit, then has no
// effect.
constexpr uint32_t OPT_DIVES_UNJUDGED = 1u << 8;
constexpr uint32_t OPT_DIVES_ANYWHERE = 1u << 10;

// The payload has a fixed size of three pointers and the position tells the role, so unused places
// are passed as null.
void broadcast(int code, PlayerObject *a, PlayerObject *b = nullptr, PlayerObject *c = nullptr)
{
  PlayerObject *payload[3] = {a, b, c};
  Event_broadcast(code, payload, sizeof payload);
}

bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }

// The animation has ended once the controller is back in a locomotion cycle.
bool animEnded(const PlayerObject *p) { return (p->anim.ctrlFlags & AC_CYCLE) != 0; }

int32_t currentAnim(const PlayerObject *p) { return p->anim.record ? p->anim.record->id : 0; }

void standStill(PlayerObject *p) { Player_runTo(p, Player_position(p)); }

void nextStep(PlayerObject *p, int32_t step)
{
  p->actionStep = step;
  p->actionTimer = 0;
}

void faceReferee(PlayerObject *p)
{
  Point3 at;
  Referee_figurePosition(&at);
  Loco_setFacingPoint(&p->loco, at);
}

bool inOwnHalf(const PlayerObject *p)
{
  // End 0 owns the side with negative z. The centre line, z = 0, counts as neither half, and a
  // player without a team is taken as end 0.
  const int end = p->team ? p->team->end & 1 : 0;
  return end == 0 ? p->loco.posZ < 0 : p->loco.posZ > 0;
}

bool chance(int32_t percent) { return Match_randomRange(0, 99) < percent; }

// The referee's judgement of a dive near opponent o.
void judgeDive(PlayerObject *diver, PlayerObject *o, bool booked)
{
  const bool calm = inOwnHalf(diver) || !Pitch_inPenaltyArea(Player_position(diver));
  // Actions 256 to 383 pass the shift test. An opponent in one of them can be blamed, unless the
  // diver is already booked. Both branches need o->team, which the caller has checked.
  if ((o->action >> 7) != 2 || booked) {
    // Outside the far penalty area 20 in 100 of these dives are punished, inside it 90.
    if (!chance(calm ? 20 : 90))
      return;
    // The dive is seen through.
    broadcast(EV_TACKLE, diver, o);
    broadcast(EV_PLAYER_DIVES, nullptr, nullptr, diver);
    Referee_setIncident(booked ? 13 : 11, diver, o, Player_position(o), 2, 0);
    Referee_makeDecision(7, o->team->index);
  } else {
    // Inside the far area the foul is given less often, 50 in 100 against 90; otherwise play goes
    // on with no event.
    if (!chance(calm ? 90 : 50))
      return;
    broadcast(EV_TACKLE, o, diver);
    broadcast(EV_PLAYER_DIVES, nullptr, nullptr, diver);
    Referee_setIncident(8, o, diver, Player_position(diver), 2, 0);
    Referee_makeDecision(7, diver->team->index);
  }
}


} // namespace

int Player_injure(int kind, PlayerObject *player)
{
  // Kinds outside 1..4 would mark him down without the injured state that
  // gets him up again, leaving him out of every search: they do nothing.
  if (!player || kind < 1 || kind > 4)
    return 0;
  const MatchSettings &s = *Match_settings();
  if (!(s.optionBits & OPT_INJURIES) || injured(player) || s.matchKind == 1)
    return 0;
  if (kind == 1) {
    player->flags &= ~PF_DOWN;
    return 1;
  }
  player->flags |= PF_DOWN;
  if (kind == 4) {
    TeamRecord *team = player->team;
    if (team)
      team->injuredOnPitch++;
    if (player->playerData) {
      // Must be set before the action starts, because step 0 of Action_injured branches on it.
      player->playerData->entryFlags |= PD_INJURED;
      player->playerData->injuryByte = 0;
    }
    if (uint8_t *levels = const_cast<uint8_t *>(player->attributes))
      for (int i = 0; i < 12; i++)
        levels[i] = 1;
    // Comes after the levels drop to 1, so that the abilities follow them.
    Player_applyAbilities(player);
    player->loco.moveFlags |= 0x80000;
    broadcast(EV_PLAYER_INJURED_OUT, player);
    // Only a team without human players has its substitute chosen here; with SQUAD_NONE the
    // line-up stays.
    if (team && team->humanCount == 0) {
      const int sub = Team_chooseSubstitute(team->index, player->indexInTeam, 0);
      if (sub != SQUAD_NONE) {
        Team_editLineup(team->index, player->squadIndex, sub);
        Team_commitLineup(team->index);
      }
    }
  }
  broadcast(EV_PLAYER_INJURED, player);
  Player_setAction(player, ACTION_INJURED, 0, 0, kind, 0);
  return 1;
}

void Action_fall(PlayerObject *player)
{
  switch (player->actionStep) {
  case 0:
    Kick_cancel(&player->kick);
    Ball_releaseOwner(player);
    Player_clearTeamRoles(player);
    Animate_play(&player->anim, player->actionArg1, Action_injuredEvent, player->actionArg2);
    broadcast(EV_PLAYER_FALLS, player);
    nextStep(player, 1);
    break;
  case 1:
    if (player->anim.mode == ANIM_MODE_REQUESTED)
      break;
    standStill(player);
    if (player->reactionDelay > 0)
      break;
    Player_resetAction(player);
    break;
  default:
    break;
  }
}

void Action_dive(PlayerObject *player)
{
  switch (player->actionStep) {
  case 0: {
    const bool booked = player->playerData && (player->playerData->entryFlags & PD_BOOKED);
    Kick_cancel(&player->kick);
    Ball_releaseOwner(player);
    const MatchSettings &s = *Match_settings();
    if (s.optionBits & OPT_DIVES_UNJUDGED) {
      const int32_t id = DIVE_ANIMATIONS[Match_randomRange(0, 2)];
      Animate_play(&player->anim, id, nullptr, player->loco.direction);
    } else {
      TeamRecord *other = player->team ? player->team->otherTeam : nullptr;
      PlayerObject *o = other ? other->chaser : nullptr;
      if (Match_playState()->phase == PHASE_OPEN_PLAY && o && o->team &&
          ((s.optionBits & OPT_DIVES_ANYWHERE) || PlayerPair_distance(player, o) <= 192))
        judgeDive(player, o, booked);
      // Plays whether or not the dive was judged, and also when no opponent was near.
      Animate_play(&player->anim, 7, nullptr, player->loco.direction);
    }
    for (int t = 0; t < 2; t++)
      Team_get(t)->designatedReceiver = nullptr;
    nextStep(player, 1);
    break;
  }
  case 1:
    if (!animEnded(player))
      break;
    nextStep(player, 2);
    standStill(player);
    Player_resetAction(player);
    break;
  case 2:
    standStill(player);
    Player_resetAction(player);
    break;
  default:
    break;
  }
}

// A seriously injured player can go through steps 0, 1, 2, 3, 4 and 5; one with a short injury
// skips 1 and 2, and kind 2 skips 4 as well. The timer limits count from the start of a step, as
// nextStep clears the timer.
void Action_injured(PlayerObject *player)
{
  const int32_t kind = player->actionArg1;
  switch (player->actionStep) {
  case 0:
    if (injured(player)) {
      if (player->control)
        Control_switchPlayer(player, 1);
      nextStep(player, 1);
    } else if (animEnded(player) && !(kind == 3 && player->actionTimer < 120)) {
      // Kind 3 stays down until the timer reaches 120, even when the animation has ended sooner.
      nextStep(player, 3);
    }
    break;
  case 1:
    if (currentAnim(player) == 27) {
      if (player->actionTimer >= 300) {
        Animate_play(&player->anim, 28, nullptr, player->loco.heading);
        nextStep(player, 2);
      }
    } else if (player->actionTimer >= 420) {
      Player_resetAction(player);
    }
    break;
  case 2:
    if (player->loco.toBall.length <= 320) {
      nextStep(player, 3);
    } else if (Loco_isTurnDone(&player->loco)) {
      Animate_play(&player->anim, Variant_celebration(1), nullptr, player->loco.heading);
      nextStep(player, 3);
    }
    break;
  case 3:
    faceReferee(player);
    player->flags &= ~PF_AUTO_FACE;
    if (injured(player)) {
      if (animEnded(player))
        nextStep(player, 4);
    } else {
      nextStep(player, kind == 2 ? 5 : 4);
    }
    break;
  case 4:
    if (animEnded(player))
      nextStep(player, 5);
    break;
  case 5:
    player->flags &= ~PF_DOWN;
    if (Match_playState()->phase == PHASE_BOOKING) {
      standStill(player);
      faceReferee(player);
    }
    Player_resetAction(player);
    break;
  default:
    break;
  }
}

int32_t Action_injuredEvent(int32_t id, int32_t defaultNext, void **nextChooser)
{
  const PlayerObject *p = Match_playState()->updatingPlayer;
  if (!p || !injured(p))
    return defaultNext;
  // Handing itself on as the next chooser has it asked again after 30. So 421 leads to 30, then to
  // 26 if the injured state is running, or to 12 if he is in another action.
  if (id == 403 || (id >= 421 && id <= 423)) {
    *reinterpret_cast<AnimChooserFn *>(nextChooser) = Action_injuredEvent;
    return 30;
  }
  if (p->action == ACTION_INJURED) {
    if (id == 30 || (id >= 406 && id <= 408) || id == 424)
      return 26;
  } else if (id == 30) {
    return 12;
  }
  return defaultNext;
}
