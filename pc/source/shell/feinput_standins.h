// Stand-ins for the services the input tick, the message box and the curve
// bar call before their own modules exist: the chat's text entry and the network pad lookup of the controller layer. Each keeps the least state its callers need; tests
// set it.
#pragma once

#include <cstdint>

#include "pc/source/fe/dispcoord.h"

// Chat entry (subsystem 14).
void FECHATcancelEntry();
// Controller layer in a linked game (subsystem 14): the pad whose word has a bit of mask.
int FECONTRL_findNetworkPad(uint32_t mask);
// Screen globals: the real module (a second team-management team).
#include "pc/source/fe/fescglob.h"

void FEINPUT_standinReset();
