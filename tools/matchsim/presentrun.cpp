// matchsim's presentation health; see the header.
#include "tools/matchsim/presentrun.h"

#include "pc/source/match/core_standin.h"
#include "pc/source/match/flow.h"
#include "pc/source/present/choreo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Samples the referee, choreography and cut-scene state on each PresentRun_tick and turns it into
// counters in pr, which PresentRun_report prints and then resets. Waits and held scenes are
// measured as unbroken runs of ticks, while fades and replays are counted when their flag first
// appears. The option's switches live outside pr, so a report leaves them alone.
constexpr int kMinuteTicks = 1800;  // 60 s of 30 ticks

struct PresentRun {
  int waitTicks = 0, sceneTicks = 0, lastScene = 0;
  int longWaits = 0, heldScenes = 0;
  // -1 means that no tick has taken the baseline yet.
  int refusedAtStart = -1;
  int fades = 0, blackTicks = 0, replays = 0, replayTicks = 0;
  int scenes = 0, liveTicks = 0, kinds[SCENE_KINDS] = {};
  bool fading = false, replaying = false;
} pr;

uint32_t s_switches = 0;

} // namespace

bool PresentRun_option(const char *a, const char *v, bool *ok)
{
  if (std::strcmp(a, "--switches"))
    return false;
  char *end = nullptr;
  // Base 0 takes decimal, hex and octal, so 49 and 0x31 both pass; 2 fails because bit 1 lies
  // outside the mask.
  const unsigned long n = v ? std::strtoul(v, &end, 0) : 0;
  *ok = v && end && !*end && (n & ~0x31ul) == 0;
  s_switches = *ok ? uint32_t(n) : 0;
  return true;
}

uint32_t PresentRun_switches() { return s_switches; }

void PresentRun_tick()
{
  // The first tick stores the refusals so far, and the report subtracts them.
  if (pr.refusedAtStart < 0)
    pr.refusedAtStart = Referee_refusedResumes();
  // A wait with only the caption timeline running has nothing to end it.
  const bool waiting = Referee_state()->stepNumber == STEP_AWAIT_RESUME && Choreo_state()->sequenceCount <= 1;
  // The counter passes kMinuteTicks once per unbroken wait, so the equality test below counts a
  // wait of 5000 ticks once, at its 1800th tick.
  pr.waitTicks = waiting ? pr.waitTicks + 1 : 0;
  if (pr.waitTicks == kMinuteTicks)
    pr.longWaits++;
  const uint32_t f = Choreo_state()->flags;
  if ((f & CHF_FADE) && !pr.fading)
    pr.fades++;
  pr.fading = (f & CHF_FADE) != 0;
  if ((f & CHF_REPLAY) && !pr.replaying)
    pr.replays++;
  pr.replaying = (f & CHF_REPLAY) != 0;
  pr.replayTicks += pr.replaying ? 1 : 0;
  // Black means the fade flag is set while neither direction of fading is under way.
  if ((f & CHF_FADE) && !(f & (CHF_FADING_OUT | CHF_FADING_IN)))
    pr.blackTicks++;
  const int scene = CutScene_state();
  // Counts a scene on entry to CS_LIVE only, which needs lastScene to still hold the previous
  // tick's state.
  if (scene == CS_LIVE && pr.lastScene != CS_LIVE) {
    pr.scenes++;
    if (const int k = CutScene_get()->kind; k >= 0 && k < SCENE_KINDS)
      pr.kinds[k]++;
  }
  pr.liveTicks += scene == CS_LIVE ? 1 : 0;
  // The first tick in a state gives 0, so a scene counts as held on its 1801st tick in a row.
  // States up to CS_IDLE keep the counter at 0.
  pr.sceneTicks = scene > CS_IDLE && scene == pr.lastScene ? pr.sceneTicks + 1 : 0;
  pr.lastScene = scene;
  if (pr.sceneTicks == kMinuteTicks)
    pr.heldScenes++;
}

void PresentRun_report(std::vector<std::string> *lines)
{
  char text[128];
  std::snprintf(text, sizeof text, "health flow_waits_without_sequence %d", pr.longWaits);
  lines->emplace_back(text);
  std::snprintf(text, sizeof text, "health refused_resumes %d",
                Referee_refusedResumes() - (pr.refusedAtStart < 0 ? 0 : pr.refusedAtStart));
  lines->emplace_back(text);
  std::snprintf(text, sizeof text, "health held_scene_states %d", pr.heldScenes);
  lines->emplace_back(text);
  std::snprintf(text, sizeof text, "present fades %d black_ticks %d replays %d replay_ticks %d", pr.fades,
                pr.blackTicks, pr.replays, pr.replayTicks);
  lines->emplace_back(text);
  std::string kinds;
  for (int k = 0; k < SCENE_KINDS; k++)
    if (pr.kinds[k])
      kinds += " " + std::to_string(k) + ":" + std::to_string(pr.kinds[k]);
  std::snprintf(text, sizeof text, "present scenes %d live_ticks %d kinds%s", pr.scenes, pr.liveTicks,
                kinds.empty() ? " none" : kinds.c_str());
  lines->emplace_back(text);
  // This also puts refusedAtStart back to -1, so the next tick takes a new baseline.
  pr = PresentRun{};
}
