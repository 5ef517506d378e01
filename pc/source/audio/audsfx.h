// Event sounds: effect requests at a point turned into a volume and a pan
// seen from the camera for the game's effect player, crowd events scaled by
// their table volumes, and the small rules that choose the kick, bounce,
// save and whistle sounds.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

void Audio_playEffect(int effect);
// Plays the effect after delay (1/60 s) through an engine timer of its own.
void Audio_playEffectLater(int effect, uint32_t delay);
void Audio_playPositionalEvent(const Point3 &position, int effect);
int32_t Audio_distanceVolume(const Point3 &position, const int32_t camera[3]);
int32_t Audio_panFromAngle(const Point3 &position, const int32_t camera[3], uint16_t yaw);
void Crowd_playEvent(int event);

void Audio_playContactSound(const Point3 &position);
void Audio_playBodyBallSound(const Point3 &position);
void Audio_playInjurySound(const Point3 &position);
void Audio_playFallSound(const Point3 &position);
void Audio_playLungeSound(const Point3 &position);
void Audio_playBounceSound();
// The kick kind is the kick event's.
void Audio_playKickSound(PlayerObject *kicker, int kind);
void Audio_playSaveSound(int saveKind);
// code 81: the end of a period; 80: the end of the match.
void Audio_playPeriodEndWhistles(int code);
// The band of v in threshold group g: the first of three thresholds below v,
// or 3.
int Audio_band(int group, int32_t v);
// The kick effect for kind and length, before the half-time swap of 19.
int Audio_kickEffect(int kind, int32_t length);

// The ball's height: the larger of now and the flight's peak.
int32_t Audio_ballHeight();

// Pitch terms of the reactions (a team's own end from its record).
bool Audio_inOwnHalf(const PlayerObject *p);
bool Audio_inAttackingThird(const PlayerObject *p);
bool Audio_inDefensiveThird(const PlayerObject *p);
Point3 Audio_playerPosition(const PlayerObject *p);
