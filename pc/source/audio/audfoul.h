// Foul, card and substitution commentary: tackles that win, knock away or
// miss the ball, fouls and dives, advantage, free kicks and penalties,
// bookings and sendings-off and the line when the card is shown, a match
// abandoned for want of players, walls, penalty kicks and substitutions.
// Keeps the tackle record that the tackle and referee events fill and the
// per-side tallies, and lowers or raises the defending ratings.
#pragma once

struct PlayerObject;

// Match start (all) and period start (the tackle record and the
// substitution state).
void Commentary_resetFouls(int matchStart);
// The tackle and referee events 83 to 97 and 129 (payloads as broadcast).
void Commentary_onFoulEvent(int code, const void *payload);
void Commentary_onFoulWhistle(PlayerObject *offender);
void Commentary_onPenaltyTaken(PlayerObject *taker);
void Commentary_onSubstitution(PlayerObject *player);
void Commentary_onSubstitutionsOver();
void Commentary_onWallPlayer();
void SceneAudio_playCommentary();
void Commentary_onBookingScene();
void Commentary_onAbandonment();
int Commentary_isEarlyInMatch();
int Commentary_isLateInMatch();
// The goals differ by at most one late in the match or in extra time.
int Commentary_isCloseResult();
// The advantage flag of the tackle record.
int Commentary_advantage();
