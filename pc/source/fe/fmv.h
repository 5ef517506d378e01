// The movie player: the four full-screen movies by index, read from their
// chunk streams in the background, decoded ahead into six frame buffers and
// shown on the hidden page when the movie clock reaches each frame's time.
// Late frames are dropped up to the next key frame. The caller pumps
// FMVupdate once a displayed frame and reads the end from its request.
//
// The sound library has no stream player yet, so the player always opens
// without sound (as it does when the sound player cannot be made): the
// movies' sound chunks are released unplayed and the clock is the system
// clock. The built movies carry no sound.
//
// Movie files come from outside: a first chunk that is not a key frame, a
// frame size other than the first one's or beyond the frame buffers, a
// frame the decoder refuses and a file cut short are each refused with a
// message naming the file; a refused frame is not shown.
#pragma once
#include <cstdint>

// The caller's record.
struct FEMovieRequest {
  int32_t x, y, width, height;
  int32_t movie;  // 0..3
  int32_t flags;  // non-zero: play the movie again when it ends
  int32_t done;   // cleared while the movie plays, set when it has ended
};

enum { FMV_MOVIES = 4, FMV_BUFFERS = 6 };

void FMVinit();
void FMVshutdown();
// Non-zero when the movie started.
int FMVplay(FEMovieRequest *request);
void FMVstop();
void FMVupdate();

// The movie's file name under the data root ("data\video\...").
const char *FMVfileName(int movie);
int FMVisOpen();
int FMVisPlaying();

// What the player did since FMVplay; for tests and tools.
struct FMVStats {
  int decoded;  // frames decoded into a buffer
  int shown;    // frames shown
  int dropped;  // chunks dropped late (or the last frame skipped)
  int refused;  // frames refused as damaged
  int loops;    // times the movie started again
  int kind;     // the display kind in use
  int x, y;     // where frames are shown
};
FMVStats FMVgetStats();

// The movie clock's drift step: with elapsed time t and the sound's position
// p (both ms), updates drift and returns how far the clock start moves back
// (0 while the averaged difference stays within 264, i.e. 33 ms a frame).
int32_t FMVdriftStep(int32_t t, int32_t p, int32_t &drift);

// Tests: the system millisecond clock (null: the host's tick count).
void FMVsetClock(uint32_t (*clock)());
