// The set-play table's animations at match init; see the header.
#include "pc/source/players/setplay.h"

#include "pc/source/match/calltrace.h"

void SetPlay_remapAnimations() { Match_traceCall("SetPlay_remapAnimations"); }
