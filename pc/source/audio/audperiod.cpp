// Period and result commentary; see the header.
#include "pc/source/audio/audperiod.h"

#include "pc/source/audio/audevent.h"

void Commentary_introStage() { AudioEvent_setHold(0); }
void Commentary_introSituation() { AudioEvent_setHold(0); }
