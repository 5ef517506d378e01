// Stand-ins until the cut-scene manager and the scene-script player exist;
// see choreo.h.
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/present/choreo.h"

int CutScene_request(int, int, int) { return -1; }
// The camera scripts' player is not built: a replay's scripted camera keeps
// its place.
void CutScene_startScript(const void *) {}
