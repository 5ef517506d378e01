// Stand-ins for player behaviour services whose modules are still to come;
// each names the tracker issue that replaces it. They read and write the
// real player records.
#include "pc/source/players/action.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/teamai.h"

// Tracker issue 27: the entry kind is kept in actionArg1 and the contact
// phase is reached once actionStep is non-zero.
int Tackle_isStanding(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 0; }
int Tackle_isCharge(const PlayerObject *player) { return player->action == 256 && player->actionArg1 == 2; }
int Tackle_isSlideEarly(const PlayerObject *player)
{
  return player->action == 256 && player->actionArg1 == 1 && player->actionStep == 0;
}

// Action state handlers. Tracker issue 23: the basic and open-play states.
void Action_idle(PlayerObject *) {}
void Action_wait(PlayerObject *) {}
void Action_none(PlayerObject *) {}
void Action_position(PlayerObject *) {}
void Action_play(PlayerObject *) {}
void Action_kickBall(PlayerObject *) {}
void Action_aerialBall(PlayerObject *) {}
void Action_runForPass(PlayerObject *) {}
void Action_firstTime(PlayerObject *) {}
void Action_meetBall(PlayerObject *) {}
void Action_controlBall(PlayerObject *) {}
void Action_freePlay(PlayerObject *) {}
void Action_chaseBall(PlayerObject *) {}
void Action_approachKick(PlayerObject *) {}
void Action_supportRun(PlayerObject *) {}

// Tracker issue 24: the restart takers, stoppages and goalkeeper guard,
// free-kick guard, pick-up and holding.
void Action_kickOffTaker(PlayerObject *) {}
void Action_kickOffPartner(PlayerObject *) {}
void Action_throwInTaker(PlayerObject *) {}
void Action_setPieceTaker(PlayerObject *) {}
void Action_penaltyTaker(PlayerObject *) {}
void Action_goalKickTaker(PlayerObject *) {}
void Action_stoppageWalk(PlayerObject *) {}
void Action_wallPlayer(PlayerObject *) {}
void Action_celebrate(PlayerObject *) {}
void Action_confront(PlayerObject *) {}
void Keeper_guard(PlayerObject *) {}
void Keeper_holdBall(PlayerObject *) {}
void Keeper_freeKickGuard(PlayerObject *) {}
void Keeper_pickUp(PlayerObject *) {}

// Tracker issue 26: the goalkeeper's saves.
void Keeper_penaltyGuard(PlayerObject *) {}
void Keeper_intercept(PlayerObject *) {}
void Keeper_closeDown(PlayerObject *) {}
void Keeper_dive(PlayerObject *) {}
void Keeper_claim(PlayerObject *) {}
void Keeper_shotSave(PlayerObject *) {}

// Tracker issue 25: jockey, marking and the team manoeuvres.
void Action_jockey(PlayerObject *) {}
void Action_markOpponent(PlayerObject *) {}
void TeamAi_stepUp(PlayerObject *) {}
void TeamAi_coverCornerA(PlayerObject *) {}
void TeamAi_coverCornerB(PlayerObject *) {}
void TeamAi_doubleTeam(PlayerObject *) {}

// Tracker issue 27: the tackle, shielding, pressing and special kicks.
void Action_tackle(PlayerObject *) {}
void Action_sidestep(PlayerObject *) {}
void Action_press(PlayerObject *) {}
void Kick_special(PlayerObject *) {}
void Kick_toChase(PlayerObject *) {}

// Tracker issue 20: falls, dives, injury and the script-driven states.
void ActionStandin_fall(PlayerObject *) {}
void ActionStandin_dive(PlayerObject *) {}
void ActionStandin_injured(PlayerObject *) {}
void ActionStandin_scriptMove(PlayerObject *) {}
void ActionStandin_scriptHold(PlayerObject *) {}
void ActionStandin_scriptDropBall(PlayerObject *) {}
