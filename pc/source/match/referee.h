// Referee decisions: whoever notices something (the ball leaving the pitch,
// a tackle, a dive, an offside position, a goalkeeper taking the ball, the
// clock running out) reports it as a decision. The referee judges the
// incident (a foul? which card?), keeps at most one decision pending, lets a
// newer one replace or yield to it, runs the advantage and offside waits and
// hands the pending decision to the current decision handler once no flow
// step runs. Random draws (Match_random) come in a fixed order: they are
// behaviour that linked machines share.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// Decision kinds.
enum {
  DEC_PERIOD_START = 0,
  DEC_THROW_IN = 1,
  DEC_CORNER = 2,
  DEC_GOAL_KICK = 3,
  DEC_KEEPER_HOLDS = 4,
  DEC_GOAL = 6,
  DEC_FOUL = 7,
  DEC_OFFSIDE = 8,
  DEC_PERIOD_END = 9,
  DEC_PLAY_RESUMES = 11,
  DEC_DRILL_OUT = 14,
  DEC_NEAR_MISS = 16,
  DEC_SEND_OFF = 17,
};

// Incident kinds beyond the foul kinds 0..6.
enum { INC_OFFSIDE = 7, INC_DIVE_TACKLE = 8, INC_SIMULATION = 11, INC_SIMULATION_BOOKED = 13 };

// Fills the incident; the position falls back on the victim's, then the
// offender's, and is kept on the pitch.
void Referee_setIncident(int kind, PlayerObject *offender, PlayerObject *victim, const Point3 *position, int32_t value,
                         int32_t extra);
inline void Referee_setIncident(int kind, PlayerObject *offender, PlayerObject *victim, const Point3 &position,
                                int32_t value, int32_t extra)
{
  Referee_setIncident(kind, offender, victim, &position, value, extra);
}
void Referee_makeDecision(int kind, int team);
void Referee_pollDecision();
int Referee_judgeIncident();
int Referee_judgeFoul(int32_t *card, int kind, PlayerObject *offender, PlayerObject *victim, int32_t severity);
int Referee_checkAdvantage(int kind, int team);
int Referee_pollFoulAdvantage(uint32_t ticks);
int Referee_pollOffsideAdvantage(uint32_t ticks);
// A send-off from the team menu: a red card on the player's squad slot once
// the decision is taken.
void Referee_sendOffPlayer(int team, int pitchSlot);
