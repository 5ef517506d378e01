// Crowd sound and chants: the match crowd on three layers. A continuous
// ambience whose volume and intensity follow the crowd level of the match
// audio engine; short crowd event sounds (cheers, groans) played as
// sequences on the crowd instrument bank; and chants, sample banks loaded
// on demand from the chant catalogue (data\audio\sndmisc\chant.cat) and
// played through one chant sequence. Only one chant exists at a time: one
// queued while another loads or sounds is dropped. Main thread only.
#pragma once
#include <cstdint>

void Crowd_load();
void Crowd_unload();
int Crowd_isLoaded();
void Crowd_start(uint32_t level);
void Crowd_setLevel(uint32_t percent);
void Crowd_playSequence(uint32_t event, uint32_t level);
void Crowd_pause();
void Crowd_resume();
void Crowd_applyVolume();
void Crowd_refadeEvents(int ticks);
void Crowd_updateEvents();
void Crowd_stopEvents();

void Chant_load();
void Chant_unload();
int Chant_isLoaded();
// Times in 1/60 s.
void Chant_queue(uint32_t side, uint32_t fadeIn, uint32_t fadeOut, uint32_t hold, uint32_t level);
void Chant_fadeOut(uint32_t time);
void Chant_update();
void Chant_stopAll(int keep);
void Chant_release();
void Chant_hold(int on);
void Chant_refade();
void Chant_duckStart(int ticks);
void Chant_duckEnd(int ticks);

// Checks the crowd event index and the chant index (nonzero when usable, a
// reason when refused). catSize bounds the event offsets.
int Crowd_checkEvents(const uint8_t *inf, int32_t size, int32_t catSize, const char **reason);
int Chant_checkIndex(const uint8_t *inf, int32_t size, const char **reason);

// State (tests and the audio log).
int Crowd_running();
int Crowd_activeEvents();
int Chant_state();  // of the one instance: 0 free, 1 loading, 2 sounding, 3 fading out
int Chant_current(); // the chant number of the instance, -1 none
int Chant_genericCount();
int Chant_handle();
