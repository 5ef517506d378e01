// Stand-ins for the services the input tick, the message box and the curve
// bar call before their own modules exist: the chat's text entry, the network pad lookup of the controller layer and the screen
// globals' second team. Each keeps the least state its callers need; tests
// set it.
#pragma once

#include <cstdint>

#include "pc/source/fe/dispcoord.h"

// Chat entry (subsystem 14).
void FECHATcancelEntry();
// Controller layer in a linked game (subsystem 14): the pad whose word has a bit of mask.
int FECONTRL_findNetworkPad(uint32_t mask);
// Screen globals (subsystems 12 and 13): whether a second team-management team exists.
int FESCGLOB_has_second_team();
void FESCGLOB_set_has_second_team(int flag);

void FEINPUT_standinReset();
