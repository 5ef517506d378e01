// Action replays. Every tick of live play the recorder captures the visible
// match (23 figures with their poses, the ball, possession, the goal block)
// into a 1,424-byte frame, codes it as its difference from the tick before
// and appends that to a ring; the newest frame is kept whole, so playback
// starts there and walks back by subtracting differences. Playback shows the
// ring or a self-contained clip forwards or backwards at any speed, with
// sub-frame interpolation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

struct MotionState;
struct Pose;

enum {
  REPLAY_FRAME_BYTES = 1424,
  REPLAY_FRAME_WORDS = 712,
  REPLAY_RECORD_MIN = 180,
  REPLAY_RECORD_MAX = 1604,
  REPLAY_CLIP_HEAD = 4 + REPLAY_FRAME_BYTES,  // 1,428: a clip of no records
  // The ring of every machine holds 300 records of the largest size, so an
  // automatic replay rewinds the same ticks on linked machines.
  REPLAY_RING_BYTES = 512 * 1024,
  REPLAY_CLIP_BYTES = 100000,
  REPLAY_PARKED = 32016,
};

// Offsets in a frame.
enum {
  RF_POSES = 0,
  RF_POSITIONS = 552,
  RF_BALL = 736,
  RF_COUNT0 = 742,
  RF_POSSESSION = 744,
  RF_COUNT1 = 746,
  RF_ORIENTATION = 748,
  RF_GOAL_CONTACT = 752,
  RF_TIME = 756,
  RF_GOAL_BLOCK = 760,
  RF_GOAL_BLOCK_BYTES = 664,
};

struct ReplayFrame {
  alignas(4) uint8_t bytes[REPLAY_FRAME_BYTES];
};

struct ReplayPosition {
  int16_t x, y, z, heading;
};

struct ReplayPose {
  uint32_t word[6];
};

// Recorder.
void Replay_init(int32_t ringSize, int slotCount, int32_t slotSize, int heap);
void Replay_free();
void Replay_allocBuffers(int32_t ringSize, int heap);
void Replay_reset();
void Replay_freeBuffers();
void Replay_recordTick();
void Replay_captureFrame(ReplayFrame *frame);
void Replay_packPose(ReplayPose *out, const MotionState *chain);
int32_t Replay_encodeFrame(const ReplayFrame *previous, const ReplayFrame *frame, uint8_t *record);
// The coder the recorder uses: the best the processor has (chosen at the
// start), or one named, so that each can be checked against the other.
// Returns 0 when the processor or the build lacks it (nothing changes).
enum { REPLAY_CODER_BEST = 0, REPLAY_CODER_SSE2 = 1, REPLAY_CODER_SSSE3 = 2 };
int Replay_selectCoder(int coder);
void Replay_pauseRecording(int on);
int32_t Replay_getFrameCount();
// A REPCOPY clip of the newest frames: into buffer (shortened until it fits;
// null when size is under 1,428 bytes) or, without one, a new block; null
// when nothing is recorded.
void *Replay_copyClip(int32_t frames, void *buffer, int32_t size);
void Replay_measureTail(int32_t count, int32_t *size1, int32_t *size2, const uint8_t **start);
// The goal module's snapshot into a frame's goal block: it writes the whole
// block but its last byte (padding), as the frame is not cleared first.
using ReplayGoalFrameFn = void (*)(void *record);
void Replay_setGoalFrameCallback(ReplayGoalFrameFn callback);
ReplayGoalFrameFn Replay_goalFrameCallback();

// The tick counter and the four marks the presentation reads and writes
// (mark 1 is the possession mark).
int32_t *Replay_tickCounter();
int32_t *Replay_marks();
// Tests: the ring's write and oldest offsets and the newest index.
int32_t Replay_newestIndex();

// Playback.
// A clip is walked within clipSize: each record 180 to 1,604 bytes, or the
// clip is refused (0).
int32_t Replay_start(const void *clip, int32_t identifier, size_t clipSize = 0);
// The record count of a clip whose every record lies within clipSize and
// is of a possible length; -1 when it is not.
int32_t Replay_checkClip(const void *clip, size_t clipSize);
int Replay_stop(int32_t identifier);
int Replay_isRunning();
int Replay_stepBack(int32_t frames);
int Replay_stepForward(int32_t frames);
void Replay_decodeFrame(ReplayFrame *frame, const uint8_t *record, int forward);
int32_t Replay_getPosition();
int32_t Replay_getFraction();
int32_t Replay_getTimeStep();
void Replay_getBallPosition(int32_t out[3]);
// The ball of the shown instant (interpolated), for the cameras.
void Replay_getShownBall(int32_t out[3]);
int Replay_getPossession();
void Replay_getPossessorPosition(int32_t out[3]);
int32_t Replay_getPossessorFacing();
void Replay_getGoalState(void **block);
// The figures (11 + 11 + referee), ball, orientation and goal contact of the
// shown instant.
void Replay_readFrame(ReplayPosition team0[11], ReplayPosition team1[11], ReplayPosition *referee,
                      int32_t ball[3], uint32_t *orientation, int32_t *goalContact, int32_t *goalZone);
const ReplayFrame *Replay_shownFrame();
const ReplayFrame *Replay_newestFrame();
// The follow point.
const int32_t *Replay_followReferee();
const int32_t *Replay_followObject(int32_t ignored, int32_t which);
void Replay_followBall(int32_t out[3]);
int Replay_getFollowPoint(int32_t out[3]);
// Headings of a figure between two frames by the shorter arc; a parked
// figure is not moved between frames.
ReplayPosition Replay_interpolatePosition(const ReplayPosition &a, const ReplayPosition &b, int32_t fraction);

// Poses. A rebuild samples the recorded clips through decode rings the
// replay keeps for each figure and layer (the live layers' own rings are
// never touched); the result is the key-frame tag.
int32_t Replay_rebuildPose(const ReplayPose *pose, Pose *out, int32_t figure);
int32_t Replay_rebuildBlendedPose(const ReplayPose *a, const ReplayPose *b, int32_t fraction, Pose *out,
                                  int32_t figure);
// The pose to draw figure 0-22 with: rebuilt from the shown frames while
// playback runs, else the live chain's (its top layer only when asked).
int32_t Replay_getObjectAnim(int32_t figure, MotionState *chain, Pose *out, int topLayerOnly);

// Highlights (highlight.cpp).
struct HighlightSlot {
  void *clip;
  void *definition;
  int32_t clipSize;
  int32_t value;
  int32_t priority;
  int32_t sequence;
  int32_t scoreA, scoreB;
};
enum { HIGHLIGHT_SLOTS = 20, HIGHLIGHT_DEFINITION_BYTES = 112 };
void Highlight_allocSlots(int count, int32_t clipSize, int heap);
void Highlight_freeSlots();
HighlightSlot *Highlight_store(int32_t priority, int32_t frames, int32_t value);
HighlightSlot *Highlight_slot(int index);
int Highlight_slotCount();
void Replay_fillHighlightInfo(uint8_t *definition);
