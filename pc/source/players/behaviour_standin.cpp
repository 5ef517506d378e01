// Stand-in for the one player behaviour service whose module is still to
// come; it names the tracker issue that replaces it and notes its call in
// the match stand-ins' trace, where tests read the order.
#include "pc/source/match/core_standin.h"
#include "pc/source/players/setplay.h"

// Tracker issue 22: the set-play table's animations are not remapped.
void SetPlay_remapAnimations() { CoreStandin_note("SetPlay_remapAnimations"); }
