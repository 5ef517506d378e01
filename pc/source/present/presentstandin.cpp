// Stand-in until the scene-script player exists; see choreo.h.
#include "pc/source/present/choreo.h"

// The camera scripts' player is not built: a replay's scripted camera keeps
// its place.
void CutScene_startScript(const void *) {}
