// Period and result commentary: the introduction before the first kick-off,
// the kick-off, added time, period ends, the score remarks and the
// shoot-out.
#pragma once

void Commentary_introStage();
void Commentary_introSituation();
