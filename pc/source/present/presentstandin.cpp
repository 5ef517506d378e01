// Stand-ins until the cut-scene manager, the automatic replay sequence and
// the captions exist; see choreo.h.
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/present/choreo.h"

void Caption_request(int kind, const void *)
{
  if (kind == 25) {
    Choreo_state()->flags |= CHF_FROZEN;
    Event_broadcast(EV_MENU_REQUEST_PAUSE);
  }
}
void Caption_update() {}
void Caption_flush() {}
void Caption_hide() {}
void Caption_requestForRestart() {}
void Caption_requestFullTime() {}
void Caption_noteSubstitution(const void *) {}
void Caption_noteLeaving(const void *) {}
int Caption_getMinute()
{
  uint32_t s = 0, added = 0;
  Clock_getDisplayTime(&s, &added);
  return int(s / 60);
}
// The camera scripts' player is not built: a replay's scripted camera keeps
// its place.
void CutScene_startScript(const void *) {}
