// A user fixture played as a blind match through the match session; see
// kqcamp.h.
#include "tools/kqtool/kqcamp.h"

#include "host/host_file.h"
#include "host/host_pacer.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/inputq.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"
#include "pc/source/present/hilitefile.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// A blind match runs about 6,000 ticks a half of five minutes; anything far
// past the longest match with extra time and a shoot-out has hung.
constexpr uint64_t TICK_LIMIT = 400000;

bool ready = false;
KqcampMatchHooks hooks{};
bool hitLimit = false;

// The in-match menu screens have no layouts yet: while a match runs their
// reports are printed and the match goes on.
__attribute__((format(printf, 1, 2))) int reportAndContinue(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  return 0;
}

// Each idle pass lets the library timer run 40 ticks (12 game ticks), under
// the 15 that make the loop drop its backlog.
void advanceTimer() { TIMER_advance(40); }

void watchTicks()
{
  if (Match_ticksRun() >= TICK_LIMIT && !hitLimit) {
    hitLimit = true;
    Match_setExitCode(EXIT_QUIT);
  }
}

// The match's seed follows from the competition (its creation seeds and how
// many fixtures it has seen, both in the image stored before the match), so
// a campaign resumed from a save plays the same matches as the unbroken one.
uint32_t matchSeed()
{
  const uint8_t *img = TOURNdefaultState()->image;
  uint32_t h = 0x811C9DC5u;
  auto mix = [&h](const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x01000193u;
    }
  };
  mix(img + IMG_PARAMS + 68, 24);
  mix(img + IMG_FIXTURES_SEEN, 2);
  return h;
}

} // namespace

bool KQCAMPplayInit(std::string *why)
{
  if (ready)
    return true;
  PRINT_init();
  THREAD_init(0);
  if (!MEM_heaps[0])
    MEM_initdefault();
  FILESYS_init(0, 0, 0);
  // The data tree the database folder belongs to is the library's current
  // folder (KQCAMPuseDatabaseFolder); the match's files are read from there.
  SYSinitPaths();
  RESLISTinstallMatchFiles();
  char name[SYS_PATHMAX];
  if (!RESLISTmatchFilesPresent(name, sizeof name)) {
    *why = std::string("no match data: ") + name + " is missing in " + HOST_currentdir();
    return false;
  }
  HOST_pacersetmanual(true);
  TIMER_init(0);
  MPLYinit();
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  COMMcommand(COMM_OPEN, nullptr, 0);
  INPUTQinit();
  Match_setResourceLoading(true);
  Match_setIdleHook(advanceTimer);
  Match_setTickHook(watchTicks);
  // The automatic highlights of the last match played go at exit, as at the
  // program's end.
  std::atexit([] { Highlight_deleteAllFiles(1); });
  ready = true;
  return true;
}

void KQCAMPsetMatchHooks(const KqcampMatchHooks &h) { hooks = h; }

bool KQCAMPplayMatch(int halfMinutes, std::string *why)
{
  MatchSettings &s = *Match_settings();
  s.halfLength = halfMinutes;
  s.gameSpeed = 1;
  s.staminaOn = 1;
  // A referee of middling strictness, with the card rules, offside and injuries.
  s.refereeStrictness = 50;
  s.optionBits |= 7u;
  const uint32_t seed = matchSeed();
  COMMseedSharedRandom(seed);
  RANDOM_seed(seed);
  hitLimit = false;
  const SysErrorHook hook = SYS_errorhook;
  SYS_errorhook = reportAndContinue;
  if (hooks.before && !hooks.before()) {
    SYS_errorhook = hook;
    *why = "the match's draw log cannot be written";
    return false;
  }
  Match_openSession();
  if (hooks.opened)
    hooks.opened();
  const int quit = Match_runSession();
  if (hooks.closing)
    hooks.closing();
  Match_closeSession();
  SYS_errorhook = hook;
  if (hitLimit || quit || !(Match_clock()->clockFlags & CLOCK_MATCH_DECIDED)) {
    *why = hitLimit || !quit ? "the match did not reach full time" : "the match was quit";
    return false;
  }
  // Without menus the session leaves at full time as a left match does; the
  // user would have gone on from the full-time menu, which counts it.
  Match_setExitCode(EXIT_DEMO_OVER);
  return true;
}
