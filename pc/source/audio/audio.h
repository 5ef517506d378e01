// The game's audio as a whole: start-up and shutdown of the sound library
// inside the game's own audio heap, the sound quality by the machine's
// speed, the volume of each sound category and the duck that lowers crowd,
// chants and effects while the commentator speaks, the pause for the
// in-match menu, and the per-frame audio pump.
//
// The music, speech, chant and crowd modules join through AudioParts (music
// is in it from the start; the others fill in their entries when they are
// built); an empty entry does nothing.
#pragma once
#include <cstdint>

enum { AUDIO_CATEGORIES = 7 };

struct AudioParts {
  void (*apply[AUDIO_CATEGORIES])(); // a category's volume changed
  void (*speechstep)();
  void (*chantstep)();
  void (*crowdeventstep)();
  void (*musicstep)();
  void (*crowdvolume)();          // the crowd ambience volume applied again
  void (*musicopen)();
  void (*musicclose)();
  void (*musicplaylist)(int volume);
  void (*musicstop)();
  int (*speechbusy)();            // the commentary player still has requests
  void (*speechstop)();
  void (*speechidle)();
  void (*crowdpause)();
  void (*crowdresume)();
  void (*chantstopkeep)();        // chants stopped, their loads kept
  void (*chanthold)(int on);
};
AudioParts *Audio_parts();
// The parts of the modules built so far (music).
AudioParts Audio_defaultParts();

void Audio_init();
void Audio_shutdown();
int Audio_isOn();
int Audio_qualityLevel();
// The level for a clock in MHz on a Cyrix processor or another.
int Audio_qualityFor(int mhz, bool cyrix);
void Audio_setHeapSize(int32_t bytes);
int Audio_heap();

void Audio_setCategoryVolume(int category, int percent);
void Audio_setOptionVolume(int option, int percent);
int Audio_categoryPercent(int category);
int Audio_getCategoryVolume(int category);
int Audio_scaleVolume(int category, int level);

void Audio_resetDuck();
void Audio_setDuck(int target, int ticks);
int Audio_duckCurrent();
int Audio_duckTarget();

void Audio_update();
void Audio_pauseMatch();
void Audio_resumeMatch();
int Audio_inMatchMenu();
