// Stand-ins for the services the screen system calls before their own
// modules exist: audio (subsystem 9) and chat (subsystem 14); the tournament front end,
// the link layers, the match session and the pads are the real modules. Each does
// the least its callers need and notes each call in a service log for
// tests; the real modules replace these entries one by one.
#pragma once
#include "pc/source/audio/audio.h"
#include "pc/source/audio/music.h"
#include <cstdint>
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
// The real pads and the front end's pad view.
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/inputq.h"
#include <string>
#include <vector>

// Audio (subsystem 9): the front end's effects are the real module.
#include "pc/source/audio/audload.h"

// Tournament front end (the real module's message, pending action, next
// screen, backdrop and screen history; these read what the screens ask).
#include "pc/source/data/fetm.h"

// Front-end screen globals: the real module.
#include "pc/source/fe/fescglob.h"

// The fixtures screen's forfeit check (stand-in until the fixtures and
// results screen, subsystem 12, is built; the campaign tool calls it where
// the screen would, before the match): when the user has a fixture pending
// and no action is pending, and a side of it has six or fewer filled squad
// slots, the match is decided without being played (the winner 2-0, both
// short 0-0), committed, and its message kept and shown in a one-button
// box; 1 then, else 0.
int fesc24_checkForfeit();
// The last forfeit's message ("" none).
const std::string &FESC24forfeitMessage();

// Link layers (not linked).
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"

// Match session: the real modules.
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"

// Chat: the real module.
#include "pc/source/comm/fechat.h"

// What the stand-ins answer, set by tests; and the service log.
// The game mode is the tournament globals' own (FETMglobals()->gameMode).
struct StandinState {
};
StandinState &Standin_state();
std::vector<std::string> &Standin_log();
void Standin_reset();
