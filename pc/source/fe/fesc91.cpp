// The title and attract screen; see the header.
#include "pc/source/fe/fesc91.h"

#include "mosk/pc/timer.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/femovie.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/cmdline.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"

#include "host/host_time.h"

namespace {

enum { kStepMs = 3000 };

struct {
  uint32_t startMs;
  uint32_t (*clock)();
  int (*play)(int movie, int skippable);
  uint8_t pressed; // a press was seen; the screen is left when it ends
} s;

// The library timer counts ticks at its own rate: milliseconds through it.
uint32_t timerMs()
{
  const int rate = TIMER_rate.load();
  if (rate <= 0)
    return uint32_t(HOST_tickms());
  return uint32_t(uint64_t(TIMER_gettick()) * 1000u / uint32_t(rate));
}

uint32_t nowMs() { return s.clock ? s.clock() : timerMs(); }

int playOne(int movie, int skippable) { return s.play ? s.play(movie, skippable) : FEMOVIEplayWait(movie, skippable); }

void playMovies()
{
  Music_stop();
  if (!s.play)
    FEMOVIEopen();
  // the very first showing cannot be skipped
  const int skipped = playOne(0, FESCGLOB_get_attract_state() != FESCGLOB_ATTRACT_OFF);
  if (!skipped)
    playOne(1, 1);
  if (!s.play)
    FEMOVIEclose();
  Music_play(100);
}

bool noMovies() { return CMDLINEisSet(CMDLINE_VIDEO) != 0; }

} // namespace

int32_t fesc91_handler(FEscreen *, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FETMopen(22);
    if (FESCGLOB_get_attract_state() == FESCGLOB_ATTRACT_OFF) {
      if (!noMovies())
        playMovies();
      FESCGLOB_set_attract_state(1);
    }
    s.startMs = nowMs();
    s.pressed = 0;
    return 0;
  case FEMSG_TICK_SCREEN: {
    int state = FESCGLOB_get_attract_state();
    if (state != FESCGLOB_ATTRACT_OFF && nowMs() - s.startMs > kStepMs) {
      if (!(state & 1)) {
        if (noMovies())
          state = 1;
        else {
          playMovies();
          s.startMs = nowMs();
        }
      }
      if (state & 1) {
        FESCGLOB_set_attract_state(state);
        FESCGLOB_start_demo_match();
      }
      FESCGLOB_set_attract_state(state ^ 1);
    }
    // The devices are read here as they are now, while the screens take
    // their pads from the input records, which follow a few ticks later: a
    // press that left at once would reach the main menu as a new press and
    // select its first button. The title is left when the press ends, and
    // what is still held then gives the main menu no new press.
    if (FESYSgetQuit() == 0) {
      if (MPLYreadAnyPad()) {
        FESCGLOB_set_attract_state(FESCGLOB_ATTRACT_OFF);
        s.pressed = 1;
      } else if (s.pressed) {
        s.pressed = 0;
        FEPADsuppressHeldButtons();
        FESYSgotoScreen("SC00");
      }
    }
    return 0;
  }
  case FEMSG_BACK:
    return 1;
  case FEMSG_START_PRESSED:
    FESCGLOB_set_attract_state(FESCGLOB_ATTRACT_OFF);
    return 0;
  default:
    return 0;
  }
}

void FESC91setClock(uint32_t (*clock)()) { s.clock = clock; }
void FESC91setMoviePlayer(int (*play)(int movie, int skippable)) { s.play = play; }
