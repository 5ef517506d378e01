// The replay recorder and playback; see the header.
#include "pc/source/present/replay.h"

#include "mosk/cmn/mem.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/motion.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

// RS_CUT_NEXT is set when recording resumes and used up by the next capture, which marks that
// frame as a cut. RS_CUT_PASSED belongs to playback: a step that touches a frame with a negative
// time sets it, and afterStep turns it into an event. RS_FOLLOW means that follow has to be
// brought up to date after every step.
enum : uint32_t { RS_CUT_NEXT = 0x1, RS_CUT_PASSED = 0x2, RS_FOLLOW = 0x40 };

// State shared by recording and playback, which exclude each other: while playing is set
// Replay_recordTick returns early, so the ring stays as it was and the pointers in index remain
// good. Recording keeps the newest frame whole and stores each step between two frames as a
// difference record in the ring. Playback begins at that whole frame and applies the records
// backwards or forwards.
struct Recorder {
  uint32_t flags;
  int32_t follow[3];
  // Figure number in a frame: 0 to 10 for team 0, 11 to 21 for team 1, 22 for the referee. A
  // negative value follows the ball.
  int32_t followIndex;
  int32_t tickCounter;
  int32_t marks[4];
  // As the first frame leaves no record, this is also the number of records held in the ring.
  int32_t newest;  // newest frame index, -1 empty
  int32_t count;   // records of the playback source
  // Index of frame A, from 0 to count. Record i leads from frame i to frame i + 1, so at position
  // == count there is no frame B.
  int32_t position;
  // Index of the capture buffer that newestFrame points to. Both are changed together in
  // Replay_recordTick.
  int toggle;
  int32_t identifier;
  int32_t ringSize;
  int32_t ticksSinceReset;
  // Playback's place between frame A and frame B in 1/65536 steps, kept within 0 to 0xFFFF.
  int32_t fraction;
  bool playing, paused, owned;
  std::vector<uint8_t> ring;
  // Byte offsets into ring. A record may start at limit at the latest, which leaves room for one
  // of the largest size, so no record is split across the ring's end.
  size_t limit, write, oldest;
  std::vector<const uint8_t *> index;
  // The two capture buffers take turns as the newest recorded frame and its predecessor. frameA
  // and frameB are playback's own copies, so stepping leaves the recorder's difference base
  // untouched.
  ReplayFrame capture[2], frameB, frameA;
  // shown is what the read functions look at: frameA during playback, otherwise one of the capture
  // buffers, and null before the buffers are allocated.
  ReplayFrame *shown, *newestFrame, *previousFrame;
  ReplayGoalFrameFn goalFrame;
};

Recorder rec{};
const ReplayFrame kEmptyFrame{};

// Words are put together low byte first whatever the alignment of the offset. Signed values such
// as the ball's position have to be cast to int16_t by the caller.
uint16_t word(const ReplayFrame &f, int offset) { return uint16_t(f.bytes[offset] | f.bytes[offset + 1] << 8); }
void putWord(ReplayFrame &f, int offset, uint16_t v)
{
  f.bytes[offset] = uint8_t(v);
  f.bytes[offset + 1] = uint8_t(v >> 8);
}
// A negative time marks the first frame after a pause in recording, so callers test the sign
// before they use the value.
int32_t timeOf(const ReplayFrame &f)
{
  int32_t t = 0;
  std::memcpy(&t, f.bytes + RF_TIME, 4);
  return t;
}
// The length is stored high byte first and counts the whole record, including these two bytes, so
// adding it to a record's offset gives the next one.
uint32_t recordLength(const uint8_t *r) { return uint32_t(r[0] << 8 | r[1]); }

// The bytes of differences a record's control bytes call for.
uint32_t dataBytes(const uint8_t *r)
{
  uint32_t n = 0;
  for (int g = 0; g < REPLAY_FRAME_WORDS / 4; g++)
    for (int k = 0; k < 4; k++) {
      // The first word of a group has the top two bits of its control byte. Code 3 adds no bytes
      // here, which matches Replay_decodeFrame, where it consumes none.
      const uint32_t code = uint32_t(r[2 + g] >> (6 - 2 * k)) & 3;
      n += code == 1 ? 1 : code == 2 ? 2 : 0;
    }
  return n;
}

ReplayPosition positionAt(const ReplayFrame &f, int figure)
{
  ReplayPosition p;
  std::memcpy(&p, f.bytes + RF_POSITIONS + 8 * figure, 8);
  return p;
}

[[gnu::always_inline]] inline void putPosition(ReplayFrame &f, int figure, const LocoRecord &l)
{
  // Outside +-32,000 on either axis the figure is parked (one unsigned
  // compare per axis instead of two branches).
  const bool parked = uint32_t(l.posX) + 32000u > 64000u || uint32_t(l.posZ) + 32000u > 64000u;
  // The shift leaves the heading's low 10 bits at the top of the 16-bit word, so 0x3FF becomes
  // 0xFFC0 and the next step wraps to 0. Replay_interpolatePosition relies on that wrap to turn
  // the short way round.
  const ReplayPosition p{parked ? int16_t(REPLAY_PARKED) : int16_t(l.posX), int16_t(l.posY),
                         parked ? int16_t(REPLAY_PARKED) : int16_t(l.posZ), int16_t(l.heading << 6)};
  std::memcpy(f.bytes + RF_POSITIONS + 8 * figure, &p, 8);
}

void packPose(uint32_t out[6], const MotionState *chain);
[[gnu::always_inline]] inline void putPose(ReplayFrame &f, int figure, const MotionState *chain)
{
  uint32_t pose[6];
  packPose(pose, chain);
  std::memcpy(f.bytes + RF_POSES + 24 * figure, pose, 24);
}

bool hasB() { return rec.playing && rec.position < rec.count; }
// Blending needs a frame B, a place between the frames, and no cut at either of them. Without the
// time checks, figures would slide between two moments separated by a pause.
bool interpolating()
{
  return hasB() && rec.fraction != 0 && timeOf(rec.frameA) >= 0 && timeOf(rec.frameB) >= 0;
}
// f is a 16-bit fraction, so lerp(100, 200, 0x8000) gives 150. The product is taken in 64 bits
// because a large difference times the fraction can exceed 32.
int32_t lerp(int32_t a, int32_t b, int32_t f) { return a + int32_t((int64_t(b - a) * f) >> 16); }

// The capture buffer that does not hold the newest recorded frame. Live frames captured while
// recording is paused go here, so that the base of the next difference survives.
ReplayFrame *spare() { return rec.newestFrame == &rec.capture[0] ? &rec.capture[1] : &rec.capture[0]; }

// The shown ball: frame A's, toward B's.
void shownBall(int32_t out[3])
{
  const ReplayFrame &a = *rec.shown;
  for (int i = 0; i < 3; i++) {
    const int32_t va = int16_t(word(a, RF_BALL + 2 * i));
    out[i] = interpolating() ? lerp(va, int16_t(word(rec.frameB, RF_BALL + 2 * i)), rec.fraction) : va;
  }
}

// Recomputes the follow point from frames A and B. It has to run after the step has settled
// position and fraction, which is why afterStep calls it first.
void refreshFollow()
{
  if (!(rec.flags & RS_FOLLOW))
    return;
  if (rec.followIndex < 0) {
    const bool lerpOn = hasB() && rec.fraction > 0;
    for (int i = 0; i < 3; i++) {
      const int32_t va = int16_t(word(rec.frameA, RF_BALL + 2 * i));
      rec.follow[i] = lerpOn ? lerp(va, int16_t(word(rec.frameB, RF_BALL + 2 * i)), rec.fraction) : va;
    }
    return;
  }
  ReplayPosition p = positionAt(rec.frameA, rec.followIndex);
  if (hasB() && rec.fraction > 0)
    p = Replay_interpolatePosition(p, positionAt(rec.frameB, rec.followIndex), rec.fraction);
  rec.follow[0] = p.x;
  rec.follow[1] = p.y;
  rec.follow[2] = p.z;
}

void afterStep()
{
  refreshFollow();
  if (rec.flags & RS_CUT_PASSED) {
    // The flag is cleared after the broadcast, so code that runs during it still sees the cut, and
    // Replay_getBallPosition then returns frame A's ball unblended.
    Event_broadcast(EV_REPLAY_STEPPED);
    rec.flags &= ~RS_CUT_PASSED;
  }
}

} // namespace

void Replay_init(int32_t ringSize, int slotCount, int32_t slotSize, int heap)
{
  Replay_allocBuffers(ringSize, heap);
  Highlight_allocSlots(slotCount, slotSize, heap);
}

void Replay_free()
{
  Replay_freeBuffers();
  Highlight_freeSlots();
}

// Replaces the whole recorder state and keeps just the goal callback, which may have been
// registered before the buffers existed. The unnamed heap argument has no effect.
void Replay_allocBuffers(int32_t ringSize, int)
{
  const ReplayGoalFrameFn goal = rec.goalFrame;
  rec.ring.clear();
  rec.index.clear();
  rec = Recorder{};
  rec.goalFrame = goal;
  rec.newest = -1;
  rec.identifier = -1;
  // Two of the largest records are the least the wrapping scheme can work with: one place for the
  // record being written and one for the limit to stay above zero.
  rec.ringSize = std::max<int32_t>(ringSize, 2 * REPLAY_RECORD_MAX);
  // Two bytes beyond the ring take the encoder's last stores.
  rec.ring.assign(size_t(rec.ringSize) + 2, 0);
  rec.limit = size_t(rec.ringSize - REPLAY_RECORD_MAX);
  // Sized for a ring filled with the shortest possible records, so ring playback cannot run past
  // the table. Replay_start also uses this size as the upper bound for a clip's record count.
  rec.index.assign(size_t(rec.ringSize / REPLAY_RECORD_MIN + 2), nullptr);
  rec.newestFrame = &rec.capture[0];
  rec.previousFrame = &rec.capture[1];
  rec.shown = rec.newestFrame;
  // Has to follow the pointer set-up above, as Replay_reset clears the buffers those pointers name
  // and starts from an idle recorder.
  Replay_reset();
  rec.owned = true;
}

// Ends a running playback first, because clearing the cursors would otherwise leave it reading
// records that recording may overwrite.
void Replay_reset()
{
  Replay_stop(-1);
  // The ring is not cleared: only the records between the oldest and the
  // write cursor are ever read, and there are none now.
  rec.write = rec.oldest = 0;
  rec.capture[0] = rec.capture[1] = ReplayFrame{};
  rec.newest = -1;
  rec.tickCounter = 0;
  std::fill(rec.marks, rec.marks + 4, 0);
  rec.position = 0;
  rec.fraction = 0;
  rec.flags = 0;
}

// An empty ring is the sign of an unallocated recorder: Replay_recordTick, Replay_start and
// Replay_measureTail all return early on it.
void Replay_freeBuffers()
{
  Replay_stop(-1);
  rec.ring.clear();
  rec.ring.shrink_to_fit();
  rec.index.clear();
  rec.index.shrink_to_fit();
  rec.owned = false;
  rec.newest = -1;
  rec.ringSize = 0;
}

void Replay_setGoalFrameCallback(ReplayGoalFrameFn callback)
{
  // A null callback keeps the present one, so a registered callback cannot be removed through this
  // function.
  if (callback)
    rec.goalFrame = callback;
}
ReplayGoalFrameFn Replay_goalFrameCallback() { return rec.goalFrame; }

int32_t *Replay_tickCounter() { return &rec.tickCounter; }
int32_t *Replay_marks() { return rec.marks; }
int32_t Replay_newestIndex() { return rec.newest; }
// One more than the records, since the newest frame is kept whole. An empty recorder has newest at
// -1 and gives 0.
int32_t Replay_getFrameCount() { return rec.newest + 1; }

namespace {

// The angle a layer's clip is sampled at (the 14 bits of the pose word),
// from what the animation step left in the layer.
int32_t sampleAngle(const MotionState *l) { return (l->flags & MF_FACING) ? l->angle - l->rootTurn : l->angle; }

} // namespace

namespace {

// Packs a chain's pose into out's six words; inlined into the capture of
// every figure, so a frame's 23 poses are written in place.
[[gnu::always_inline]] inline void packPose(uint32_t out[6], const MotionState *chain)
{
  // The reference pose: no layers, no spine turns.
  constexpr uint32_t kDefaultLayer = 32u << 1;
  const MotionState *a = chain;
  // With no clip at the head of the chain, word 1 becomes 0. Its layer count is then 0, and the
  // rebuild yields the plain reference pose.
  if (!a || !a->clip) {
    out[0] = out[3] = kDefaultLayer;
    out[1] = out[2] = out[4] = out[5] = 0;
    return;
  }
  // Two layers are all a pose record has room for. Any layer further down the chain is not
  // recorded.
  const MotionState *b = a->next && a->next->clip ? a->next : nullptr;
  // Bit 0 holds the mirror flag, bits 1 to 7 the weight, bits 8 to 19 the clip index and bits 20
  // to 31 the time in quarter frames. A time of 0x0A40, which is 10.25 frames, is stored as 41,
  // and layerOf shifts it back to 0x0A40.
  const auto layerWord = [](const MotionState *l, uint32_t weight) {
    return (l->flags & MF_MIRROR ? 1u : 0u) | (weight & 0x7F) << 1 | (uint32_t(l->clip->clipIndex) & 0xFFF) << 8 |
           (uint32_t(l->time >> 6) & 0xFFF) << 20;
  };
  uint32_t weight = 32;
  int32_t turnX = a->spineTurnX, turnZ = a->spineTurnZ;
  uint32_t second = kDefaultLayer, secondAngle = 0;
  if (b) {
    // The second layer gets what the first one's weight leaves over. With a's weight at 0x4000 and
    // b's at 0x10000, rest is 0xC000 and the stored weight is 24 of 32; blendWeight turns 24 back
    // into 0xC000. The lower 11 bits are lost.
    const int32_t rest = 0x10000 - a->weight;
    weight = uint32_t((int64_t(b->weight) * rest) >> 16) >> 11;
    // Rounded as the live blend rounds, so the rebuilt turns equal the live.
    turnX = int16_t(turnX + Motion_fixMul(rest, b->spineTurnX - turnX));
    turnZ = int16_t(turnZ + Motion_fixMul(rest, b->spineTurnZ - turnZ));
    second = layerWord(b, weight);
    secondAngle = uint32_t(sampleAngle(b)) & 0x3FFF;
  }
  // The key-frame tag is read from the clip's cached key pair, which the
  // animation step keeps current; the recorder only reads it.
  const uint32_t tag = uint32_t(Motion_frameTagOf(const_cast<MotionState *>(a))) & 0xFFFF;
  out[0] = layerWord(a, weight);
  // Three values share this word: the sampling angle in bits 0 to 13, the number of layers in bits
  // 14 and 15, and the key-frame tag in the upper half. signed14 and layerCount take them apart
  // again.
  out[1] = (uint32_t(sampleAngle(a)) & 0x3FFF) | (b ? 2u : 1u) << 14 | tag << 16;
  out[2] = uint32_t(turnX) & 0x3FFF;
  out[3] = second;
  out[4] = secondAngle;
  out[5] = uint32_t(turnZ) & 0x3FFF;
}

} // namespace

void Replay_packPose(ReplayPose *out, const MotionState *chain) { packPose(out->word, chain); }

void Replay_captureFrame(ReplayFrame *f)
{
  // Every byte is written below (an empty figure slot and the padding as
  // zeros), so the frame is not cleared first.
  const BallRecord &b = *Ball_record();
  putWord(*f, RF_BALL, uint16_t(b.position.x));
  putWord(*f, RF_BALL + 2, uint16_t(b.position.y));
  putWord(*f, RF_BALL + 4, uint16_t(b.position.z));
  // The low 10 bits hold the roll heading and bits 12 to 29 the roll phase. The word is coded as
  // two 16-bit halves like the rest of the frame, but playback does not blend it.
  const uint32_t orientation = (uint32_t(b.rollPhase) & 0x3FFFF) << 12 | (uint32_t(b.rollHeading) & 0x3FF);
  std::memcpy(f->bytes + RF_ORIENTATION, &orientation, 4);
  putWord(*f, RF_GOAL_CONTACT, uint16_t((b.frameContact & 0xF) | (b.frameZone & 0xF) << 4));
  uint16_t possession = 0;
  if (const PlayerObject *o = b.owner) {
    // Bit 0x40 tells that there is an owner, bit 0x200 that he is in team 0, and the low four bits
    // are his index in the team. Without an owner the word is 0.
    possession = uint16_t(0x40 | (o->indexInTeam & 0xF) | (o->team && o->team->index == 0 ? 0x200 : 0));
    // Remembers the latest tick on which somebody had the ball. Replay_recordTick raises the
    // counter after the capture, so the mark holds the count before this frame.
    rec.marks[1] = rec.tickCounter;
  }
  putWord(*f, RF_POSSESSION, possession);
  for (int t = 0; t < 2; t++) {
    const TeamRecord *team = Team_get(t);
    // The clamp keeps both the loop's reads from players and the stored count within the eleven
    // slots of a team. A missing team is recorded with a count of 0.
    const int n = team ? std::clamp(team->playerCount, 0, 11) : 0;
    putWord(*f, t == 0 ? RF_COUNT0 : RF_COUNT1, uint16_t(n));
    for (int i = 0; i < 11; i++) {
      const PlayerObject *p = i < n ? team->players[i] : nullptr;
      if (!p) {
        std::memset(f->bytes + RF_POSITIONS + 8 * (11 * t + i), 0, 8);
        std::memset(f->bytes + RF_POSES + 24 * (11 * t + i), 0, 24);
        continue;
      }
      putPosition(*f, 11 * t + i, p->loco);
      putPose(*f, 11 * t + i, p->anim.motion);
    }
  }
  const RefereeState &r = *Referee_state();
  putPosition(*f, 22, r.figureLoco);
  putPose(*f, 22, r.figureAnim.motion);
  // Time advances by 2 for each match tick. Replay_getTimeStep falls back on the same 2 when it
  // meets a cut.
  int32_t time = int32_t(Match_ticksRun() * 2);
  // The first frame after a pause is a cut: its time is negative (a time of
  // 0 is stored as -1, so that the cut still shows).
  if (rec.flags & RS_CUT_NEXT) {
    rec.flags &= ~RS_CUT_NEXT;
    time = time > 0 ? -time : -1;
  }
  std::memcpy(f->bytes + RF_TIME, &time, 4);
  putWord(*f, RF_GOAL_CONTACT + 2, 0);
  // The goal block's last byte is padding its writer leaves alone.
  f->bytes[REPLAY_FRAME_BYTES - 1] = 0;
  // Without a callback the block is cleared, because the capture buffers are reused and old goal
  // data would otherwise show up in the new frame.
  if (rec.goalFrame)
    rec.goalFrame(f->bytes + RF_GOAL_BLOCK);
  else
    std::memset(f->bytes + RF_GOAL_BLOCK, 0, RF_GOAL_BLOCK_BYTES);
}

namespace {

// Codes a difference into out, which has room for the largest record: each
// changed word's bytes are stored whole and the cursor moves by its code (1
// or 2). With SSE2 eight words are compared at once and their codes come
// from two masks; unchanged words cost nothing more.
#if defined(__SSE2__)
// The control byte of four words from their changed (low nibble) and
// two-byte (high nibble) bits.
uint8_t controlOf(int i)
{
  // The first word ends up in the top two bits, where the decoder looks first. For i = 0x13, words
  // 0 and 1 have changed and word 0 needs two bytes, which gives the codes 2, 1, 0, 0 and the byte
  // 0x90.
  uint32_t c = 0;
  for (int k = 0; k < 4; k++)
    c = c << 2 | ((i >> k & 1) ? ((i >> (4 + k) & 1) ? 2u : 1u) : 0u);
  return uint8_t(c);
}

// The goal block at the end of the frame mostly stands still: when all of
// it does, its control bytes are zero and its words are not looked at.
constexpr int kStill = 48;  // the first block of eight words wholly inside it

bool stillTail(const ReplayFrame &previous, const ReplayFrame &frame, uint8_t *control)
{
  const bool still = std::memcmp(previous.bytes + 16 * kStill, frame.bytes + 16 * kStill,
                                 REPLAY_FRAME_BYTES - 16 * kStill) == 0;
  // The control bytes must be written even when nothing has changed, as the record is laid over
  // older ring data and the decoder reads all of them.
  if (still)
    std::memset(control + 2 * kStill, 0, size_t(REPLAY_FRAME_WORDS / 4 - 2 * kStill));
  return still;
}

// Eight words of a block: which changed, which of those take two bytes, and
// each word as it is stored (a two-byte word high byte first, a one-byte word
// its low byte first).
struct BlockCode {
  uint32_t changed, wide;
  __m128i stored, small;
};

[[gnu::always_inline]] inline BlockCode classify(const uint8_t *previous, const uint8_t *frame)
{
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(0x80), high = _mm_set1_epi16(int16_t(0xFF00));
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(frame));
  // The subtraction wraps at 16 bits, and so does the decoder's addition, so any pair of values is
  // restored exactly.
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i same = _mm_cmpeq_epi16(d, zero);
  // Adding 0x80 moves the range -128 to 127 onto 0 to 255, so an empty high byte means that the
  // difference fits a signed byte. An unchanged word passes this test too.
  const __m128i small = _mm_cmpeq_epi16(_mm_and_si128(_mm_add_epi16(d, bias), high), zero);
  // Packing puts the eight "same" results in the low byte of the mask and the eight "small"
  // results in the high byte. Unchanged words must then be taken out of wide below, which the &
  // changed does.
  const uint32_t m = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(same, small)));
  const uint32_t changed = ~m & 0xFF;
  const __m128i swapped = _mm_or_si128(_mm_slli_epi16(d, 8), _mm_srli_epi16(d, 8));
  return {changed, ~(m >> 8) & changed, _mm_or_si128(_mm_and_si128(small, d), _mm_andnot_si128(small, swapped)), small};
}

// Called last, because the length is known only once the final difference has been stored.
int32_t finish(uint8_t *record, const uint8_t *out)
{
  const int32_t length = int32_t(out - record);
  record[0] = uint8_t(length >> 8);
  record[1] = uint8_t(length);
  return length;
}

int32_t encodeSse2(const ReplayFrame &previous, const ReplayFrame &frame, uint8_t *record)
{
  static const std::array<uint8_t, 256> kControl = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
      t[size_t(i)] = controlOf(i);
    return t;
  }();
  // The differences start behind the length and all control bytes, so both cursors can move ahead
  // independently.
  uint8_t *control = record + 2, *out = record + REPLAY_RECORD_MIN;
  const int blocks = stillTail(previous, frame, control) ? kStill : REPLAY_FRAME_WORDS / 8;
  for (int g = 0; g < blocks; g++) {
    const BlockCode c = classify(previous.bytes + 16 * g, frame.bytes + 16 * g);
    control[2 * g] = kControl[(c.changed & 0xF) | (c.wide & 0xF) << 4];
    control[2 * g + 1] = kControl[(c.changed >> 4) | (c.wide >> 4) << 4];
    if (!c.changed)
      continue;
    // A changed word costs one store and one add (a one-byte word's second
    // byte is overwritten next, or lies past the record's end).
    alignas(16) uint16_t w[8], length[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(w), c.stored);
    // Lanes of small hold -1 where one byte is enough, so 2 plus the lane gives the number of
    // bytes to advance: 1 or 2.
    _mm_store_si128(reinterpret_cast<__m128i *>(length), _mm_add_epi16(_mm_set1_epi16(2), c.small));
    // Clearing the lowest set bit each time visits the changed words in rising order, the order in
    // which the decoder consumes their bytes.
    for (uint32_t bits = c.changed; bits; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      std::memcpy(out, &w[k], 2);
      out += length[k];
    }
  }
  return finish(record, out);
}

// With SSSE3 the stored bytes of four words are picked from the differences
// by one shuffle (high byte first for a two-byte word) whose mask, with the
// control byte and the byte count, comes from a table indexed by the four
// unchanged and four one-byte bits. Each half-block stores eight bytes: as
// the bytes before it are at most eight per earlier half, the store never
// reaches past the largest record.
struct PackTables {
  uint64_t shuffle[256];  // eight bytes each, so that they are found by a scaled index
  uint8_t control[256], length[256];
};

const PackTables kPack = [] {
  PackTables t{};
  for (int i = 0; i < 256; i++) {
    uint8_t shuffle[8], length = 0, control = 0;
    // A shuffle index with its top bit set yields a zero byte, so the places behind the used ones
    // are filled with zeros that the next store overwrites.
    std::memset(shuffle, 0x80, sizeof shuffle);
    for (int k = 0; k < 4; k++) {
      uint32_t code = 0;
      // The index bits mean the reverse of controlOf's: a set low bit stands for an unchanged
      // word. Take the differences 0, 5, 0x1234, 0: the index is 0xB9, the shuffle begins 2, 5, 4,
      // the length is 3 and the control byte is 0x18.
      if (i >> k & 1)
        code = 0;
      else if (i >> (4 + k) & 1) {
        code = 1;
        shuffle[length++] = uint8_t(2 * k);
      } else {
        code = 2;
        shuffle[length++] = uint8_t(2 * k + 1);
        shuffle[length++] = uint8_t(2 * k);
      }
      control = uint8_t(control << 2 | code);
    }
    std::memcpy(&t.shuffle[i], shuffle, 8);
    t.control[i] = control;
    t.length[i] = length;
  }
  return t;
}();

[[gnu::target("ssse3")]] int32_t encodeSsse3(const ReplayFrame &previous, const ReplayFrame &frame, uint8_t *record)
{
  uint8_t *control = record + 2, *out = record + REPLAY_RECORD_MIN;
  const int blocks = stillTail(previous, frame, control) ? kStill : REPLAY_FRAME_WORDS / 8;
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(0x80), high = _mm_set1_epi16(int16_t(0xFF00));
  // Puts each half-block's unchanged and one-byte bits side by side, so that
  // the mask's low byte indexes the first half's entry and its high byte the
  // second's.
  const __m128i order = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
  for (int g = 0; g < blocks; g++) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(previous.bytes + 16 * g));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(frame.bytes + 16 * g));
    const __m128i d = _mm_sub_epi16(b, a);
    const __m128i same = _mm_cmpeq_epi16(d, zero);
    const __m128i small = _mm_cmpeq_epi16(_mm_and_si128(_mm_add_epi16(d, bias), high), zero);
    const uint32_t m = uint32_t(_mm_movemask_epi8(_mm_shuffle_epi8(_mm_packs_epi16(same, small), order)));
    const uint32_t lo = m & 0xFF, hi = m >> 8;
    control[2 * g] = kPack.control[lo];
    control[2 * g + 1] = kPack.control[hi];
    // All eight words are unchanged. Both lengths would be 0, so the two stores can be left out;
    // the control bytes have already been written.
    if ((m & 0x0F0F) == 0x0F0F)
      continue;
    // Eight bytes are stored regardless of how many count. The cursor moves by the table's length,
    // and the next half-block writes over the rest.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                     _mm_shuffle_epi8(d, _mm_cvtsi64_si128(int64_t(kPack.shuffle[lo]))));
    out += kPack.length[lo];
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                     _mm_shuffle_epi8(_mm_srli_si128(d, 8), _mm_cvtsi64_si128(int64_t(kPack.shuffle[hi]))));
    out += kPack.length[hi];
  }
  return finish(record, out);
}

bool hasSsse3()
{
  // encodeInto's initializer calls this during static initialization, so the processor information
  // is set up explicitly before it is asked for.
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

// Chosen once, by what the processor has.
using EncodeFn = int32_t (*)(const ReplayFrame &, const ReplayFrame &, uint8_t *);
EncodeFn encodeInto = hasSsse3() ? encodeSsse3 : encodeSse2;
#else
int32_t encodeInto(const ReplayFrame &previous, const ReplayFrame &frame, uint8_t *record)
{
  uint8_t *control = record + 2, *out = record + REPLAY_RECORD_MIN;
  for (int g = 0; g < REPLAY_FRAME_WORDS / 4; g++) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, previous.bytes + 8 * g, 8);
    std::memcpy(&b, frame.bytes + 8 * g, 8);
    // Compares four words at once. The control byte is still written, because the buffer may hold
    // an older record.
    if (a == b) {
      control[g] = 0;
      continue;
    }
    uint32_t codes = 0;
    for (int k = 0; k < 4; k++) {
      const uint16_t d = uint16_t(uint16_t(b >> (16 * k)) - uint16_t(a >> (16 * k)));
      // 0 unchanged, 1 a signed byte, 2 two bytes (high first).
      const uint32_t code = uint32_t(d != 0) + uint32_t(uint16_t(d + 0x80) > 0xFF);
      // Both bytes are stored without a branch. For code 2 the first is the high byte; for code 1
      // it is the low byte and the second is overwritten or lies past the record's end. After code
      // 0 the cursor stays put.
      out[0] = uint8_t(d >> (8 * (code >> 1)));
      out[1] = uint8_t(d);
      out += code;
      codes = codes << 2 | code;
    }
    control[g] = uint8_t(codes);
  }
  const int32_t length = int32_t(out - record);
  record[0] = uint8_t(length >> 8);
  record[1] = uint8_t(length);
  return length;
}
#endif

} // namespace

// Returns 1 when the requested coder is in use from now on. 0 means that it is unknown or that the
// processor lacks it, and the previous choice stays.
int Replay_selectCoder(int coder)
{
#if defined(__SSE2__)
  if (coder == REPLAY_CODER_SSE2)
    encodeInto = encodeSse2;
  else if (coder == REPLAY_CODER_SSSE3 && hasSsse3())
    encodeInto = encodeSsse3;
  else if (coder == REPLAY_CODER_BEST)
    encodeInto = hasSsse3() ? encodeSsse3 : encodeSse2;
  else
    return 0;
  return 1;
#else
  return coder == REPLAY_CODER_BEST ? 1 : 0;
#endif
}

int32_t Replay_encodeFrame(const ReplayFrame *previous, const ReplayFrame *frame, uint8_t *record)
{
  // The coders may store up to two bytes behind the record's end. Going through this buffer means
  // that the caller's memory receives exactly the length returned.
  uint8_t scratch[REPLAY_RECORD_MAX + 2];
  const int32_t length = encodeInto(*previous, *frame, scratch);
  std::memcpy(record, scratch, size_t(length));
  return length;
}

// Turns a frame into its neighbour in place. The frame must be the one on the proper side of the
// record: the earlier one when going forward, the later one when going back. Otherwise the
// differences are added to the wrong values and every later step carries the error on.
void Replay_decodeFrame(ReplayFrame *frame, const uint8_t *record, int forward)
{
  const uint8_t *control = record + 2, *in = record + REPLAY_RECORD_MIN;
  for (int w = 0; w < REPLAY_FRAME_WORDS; w += 4) {
    uint8_t codes = *control++;
    for (int k = 0; k < 4; k++, codes = uint8_t(codes << 2)) {
      uint16_t d = 0;
      if ((codes & 0xC0) == 0x80) {
        // Two-byte differences come high byte first, as all coders write them. The one-byte case
        // below goes through int8_t so that 0xFB becomes -5 and not 251.
        d = uint16_t(in[0] << 8 | in[1]);
        in += 2;
      } else if ((codes & 0xC0) == 0x40)
        d = uint16_t(int8_t(*in++));
      else
        continue;
      const uint16_t old = word(*frame, 2 * (w + k));
      putWord(*frame, 2 * (w + k), uint16_t(forward ? old + d : old - d));
    }
  }
}

// Captures one frame and appends its difference from the one before. The order matters: swap the
// capture buffers, capture, encode, wrap the write cursor, then drop the old records in the way of
// the next one.
void Replay_recordTick()
{
  Match_traceCall("Replay_recordTick");
  if (rec.playing || rec.ring.empty())
    return;
  if (rec.paused) {
    // The live match is still shown while paused, but from the spare buffer. Writing to
    // newestFrame would make the first record after the pause differ from a frame that was never
    // recorded.
    rec.shown = spare();
    Replay_captureFrame(rec.shown);
    return;
  }
  rec.ticksSinceReset++;
  // Swaps the buffers: the frame that was newest becomes the base of the difference, and the older
  // one is overwritten.
  rec.toggle ^= 1;
  rec.previousFrame = rec.newestFrame;
  rec.newestFrame = &rec.capture[rec.toggle];
  rec.shown = rec.newestFrame;
  Replay_captureFrame(rec.newestFrame);
  rec.tickCounter++;
  // The first frame after a reset has nothing to differ from. It is only kept whole, and newest
  // goes from -1 to 0.
  if (++rec.newest == 0)
    return;
  rec.write += size_t(encodeInto(*rec.previousFrame, *rec.newestFrame, rec.ring.data() + rec.write));
  if (rec.write > rec.limit) {
    rec.tickCounter = 0;
    // The marks are moved back by the number of records held, but not below its negative. With
    // newest at 300, a mark of 120 becomes -180 and one of -5 becomes -300.
    for (int32_t &m : rec.marks)
      m = std::max(m - rec.newest, -rec.newest);
    rec.write = 0;
  }
  // Drops records from the oldest end as long as they begin within the space one largest record
  // could take at the write cursor. Each drop lowers newest, so the count keeps matching what can
  // be read between the cursors. An oldest cursor below the write cursor is not in the way before
  // the next wrap.
  while (rec.write <= rec.oldest && rec.oldest < rec.write + REPLAY_RECORD_MAX && rec.newest > 0) {
    rec.oldest += recordLength(rec.ring.data() + rec.oldest);
    rec.newest--;
    // The same test that wraps the write cursor. Every walk through the ring has to use it, or it
    // would read from the unused bytes behind the last record.
    if (rec.oldest > rec.limit)
      rec.oldest = 0;
  }
  // The ring is larger than the caches: the lines the next record goes to
  // are fetched while the match steps.
  const uint8_t *next = rec.ring.data() + rec.write;
#pragma GCC unroll 16
  for (size_t k = 0; k < 1024; k += 64)
    __builtin_prefetch(next + k, 1);
}

void Replay_pauseRecording(int on)
{
  // During playback just the flag changes, since shown then points to playback's frame.
  // Replay_stop reads the flag to choose which capture buffer to show again.
  rec.paused = on != 0;
  if (rec.playing)
    return;
  if (on)
    rec.shown = spare();
  else {
    rec.shown = rec.newestFrame;
    // Match time runs on while nothing is recorded, so the next frame is marked as a cut to keep
    // playback from blending across the gap.
    rec.flags |= RS_CUT_NEXT;
  }
}

// Finds where the newest n records lie in the ring: size1 bytes from start and, if they run over
// the ring's end, size2 more from its beginning. Both sizes are 0 and start is null when n is not
// positive or exceeds the records held.
void Replay_measureTail(int32_t n, int32_t *size1, int32_t *size2, const uint8_t **start)
{
  *size1 = *size2 = 0;
  if (start)
    *start = nullptr;
  if (n <= 0 || rec.newest < n || rec.ring.empty())
    return;
  // Records have no fixed length and can be walked only forwards, so the start is found by
  // skipping the older ones from the oldest on.
  size_t p = rec.oldest;
  for (int32_t k = 0; k < rec.newest - n; k++) {
    p += recordLength(rec.ring.data() + p);
    if (p > rec.limit)
      p = 0;
  }
  if (start)
    *start = rec.ring.data() + p;
  // With the start below the write cursor the tail lies in one piece. Otherwise it goes on to the
  // end of the ring, and the bytes on either side of the wrap are added up record by record.
  if (p < rec.write) {
    *size1 = int32_t(rec.write - p);
    return;
  }
  int32_t walked = 0;
  bool wrapped = false;
  for (int32_t k = 0; k < n; k++) {
    const uint32_t len = recordLength(rec.ring.data() + p);
    p += len;
    walked += int32_t(len);
    if (!wrapped && p > rec.limit) {
      *size1 = walked;
      walked = 0;
      wrapped = true;
      p = 0;
    }
  }
  if (wrapped)
    *size2 = walked;
  else
    *size1 = walked;
}

// Writes a clip: the record count, the newest frame whole, then the records from old to new.
// Replay_start reads the same layout. Without a buffer one is taken from MEM_alloc; null is
// returned when there are no frames, when the buffer cannot hold the head, or when the allocation
// fails.
void *Replay_copyClip(int32_t frames, void *buffer, int32_t size)
{
  frames = std::min(frames, rec.newest + 1);
  // A clip of n records has n + 1 frames. If 100 frames are asked for and newest is 59, frames
  // becomes 60 and n becomes 59.
  int32_t n = frames - 1;
  if (n < 0)
    return nullptr;
  if (buffer && size < REPLAY_CLIP_HEAD)
    return nullptr;
  int32_t s1 = 0, s2 = 0;
  const uint8_t *start = nullptr;
  Replay_measureTail(n, &s1, &s2, &start);
  if (buffer)
    while (n > 0 && size < s1 + s2 + REPLAY_CLIP_HEAD) {
      n--;
      Replay_measureTail(n, &s1, &s2, &start);
    }
  else
    buffer = MEM_alloc("REPCOPY", s1 + s2 + REPLAY_CLIP_HEAD, 0);
  if (!buffer)
    return nullptr;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  std::memcpy(out, &n, 4);
  std::memcpy(out + 4, rec.newestFrame->bytes, REPLAY_FRAME_BYTES);
  if (s1)
    std::memcpy(out + REPLAY_CLIP_HEAD, start, size_t(s1));
  // The second piece starts at the ring's first byte and joins the first without a gap, so a
  // clip's records can be walked without any wrap.
  if (s2)
    std::memcpy(out + REPLAY_CLIP_HEAD + s1, rec.ring.data(), size_t(s2));
  return buffer;
}

// ---- Playback -----------------------------------------------------------

int32_t Replay_checkClip(const void *clip, size_t clipSize)
{
  if (!clip || clipSize < REPLAY_CLIP_HEAD)
    return -1;
  const uint8_t *c = static_cast<const uint8_t *>(clip);
  int32_t count = 0;
  std::memcpy(&count, c, 4);
  // Bounds the count by the shortest record before the walk begins, so an absurd count is refused
  // at once.
  if (count < 0 || size_t(count) > (clipSize - REPLAY_CLIP_HEAD) / REPLAY_RECORD_MIN)
    return -1;
  size_t p = REPLAY_CLIP_HEAD;
  for (int32_t i = 0; i < count; i++) {
    if (clipSize - p < 2)
      return -1;
    const uint32_t len = recordLength(c + p);
    // The order of the tests matters: dataBytes reads the control bytes, so the length must first
    // be known to cover them and to lie within the clip. The last test then requires the length to
    // be exactly the 180 bytes in front plus the differences the codes call for.
    if (len < REPLAY_RECORD_MIN || len > REPLAY_RECORD_MAX || len > clipSize - p || dataBytes(c + p) != len - 180)
      return -1;
    p += len;
  }
  return count;
}

// Prepares playback from a clip, or from the ring when clip is null, and returns the number of
// frames or 0 on refusal. Playback starts on the last frame, so it has to be wound back with
// Replay_stepBack before it can run forwards.
int32_t Replay_start(const void *clip, int32_t identifier, size_t clipSize)
{
  if (rec.playing || rec.ring.empty())
    return 0;
  const uint8_t *whole = nullptr;
  int32_t count = 0;
  if (clip) {
    const uint8_t *c = static_cast<const uint8_t *>(clip);
    if (clipSize < REPLAY_CLIP_HEAD)
      return 0;
    std::memcpy(&count, c, 4);
    // index was sized from the ring, so a clip with more records than the table has entries cannot
    // be played.
    if (count < 0 || size_t(count) >= rec.index.size())
      return 0;
    // Every record within the clip and of a possible length.
    size_t p = REPLAY_CLIP_HEAD;
    for (int32_t i = 0; i < count; i++) {
      if (clipSize - p < 2)
        return 0;
      const uint32_t len = recordLength(c + p);
      if (len < REPLAY_RECORD_MIN || len > REPLAY_RECORD_MAX || len > clipSize - p || dataBytes(c + p) != len - 180)
        return 0;
      // Pointers into the caller's clip are kept and no record is copied, so the clip has to stay
      // in memory and unchanged until playback stops.
      rec.index[size_t(i)] = c + p;
      p += len;
    }
    whole = c + 4;
  } else {
    count = rec.newest;
    if (count < 0)
      return 0;
    whole = rec.newestFrame->bytes;
    size_t p = rec.oldest;
    for (int32_t i = 0; i < count; i++) {
      rec.index[size_t(i)] = rec.ring.data() + p;
      p += recordLength(rec.ring.data() + p);
      if (p > rec.limit)
        p = 0;
    }
  }
  rec.identifier = identifier;
  rec.count = count;
  rec.playing = true;
  Event_broadcast(EV_REPLAY_STARTED);
  rec.flags |= RS_CUT_PASSED;
  // The newest frame is copied because stepping changes it in place, while recording later needs
  // the original as its base.
  std::memcpy(rec.frameA.bytes, whole, REPLAY_FRAME_BYTES);
  rec.shown = &rec.frameA;
  rec.fraction = 0;
  rec.position = count;
  return count + 1;
}

// Returns 1 if a playback was stopped. An identifier of -1 stops whichever is running, and a
// playback started with -1 can be stopped by anyone; otherwise the two must match.
int Replay_stop(int32_t identifier)
{
  if (!rec.playing || !(identifier == -1 || rec.identifier == -1 || identifier == rec.identifier))
    return 0;
  // Leads the read functions back to a live frame: the spare buffer when recording is paused, as
  // Replay_recordTick captures into it then, else the newest recorded one.
  rec.shown = rec.paused ? spare() : rec.newestFrame;
  rec.identifier = -1;
  rec.playing = false;
  // This also drops RS_FOLLOW, so a follow target chosen during playback does not outlive it.
  rec.flags = 0;
  Event_broadcast(EV_REPLAY_STOPPED);
  rec.flags |= RS_CUT_PASSED;
  return 1;
}

int Replay_isRunning() { return rec.playing ? 1 : 0; }
int32_t Replay_getPosition() { return rec.position; }
int32_t Replay_getFraction() { return rec.fraction; }

// Moves back by s, a 16.16 number of frames. Returns -1 when there is nothing to do, 1 once frame
// 1 is reached and 0 otherwise. Frame 1, not frame 0, is the earliest place.
int Replay_stepBack(int32_t s)
{
  if (!rec.playing || s <= 0)
    return -1;
  if (rec.position <= 1)
    return 1;
  // Borrows a whole frame when the fraction goes below zero. From position 10, fraction 0, a step
  // of 0x4000 gives position 9 with fraction 0xC000, a quarter frame earlier.
  rec.fraction -= s & 0xFFFF;
  int32_t whole = s >> 16;
  if (rec.fraction < 0) {
    rec.fraction += 0x10000;
    whole++;
  }
  int32_t b = rec.position - whole;
  if (b < 1) {
    b = 1;
    rec.fraction = 0;
  }
  rec.flags &= ~RS_CUT_PASSED;
  // The frame being left counts as well: going back over it crosses the pause in front of it.
  if (timeOf(rec.frameA) < 0)
    rec.flags |= RS_CUT_PASSED;
  for (int32_t i = rec.position - 1; i >= b; i--) {
    // Must come before the decoding, which changes frame A in place. Afterwards frame B is again
    // the frame that follows A.
    rec.frameB = rec.frameA;
    Replay_decodeFrame(&rec.frameA, rec.index[size_t(i)], 0);
    if (timeOf(rec.frameA) < 0)
      rec.flags |= RS_CUT_PASSED;
  }
  rec.position = b;
  afterStep();
  return b == 1 ? 1 : 0;
}

// Moves forward by s, a 16.16 number of frames. Returns 1 at the last frame, 0 after moving by at
// least one whole frame, and -1 when the place stays within the same frame or nothing is playing.
int Replay_stepForward(int32_t s)
{
  if (rec.position == rec.count)
    return 1;
  rec.fraction += s & 0xFFFF;
  int32_t whole = s >> 16;
  // Carries a full fraction into the whole part: 0xC000 plus a step of 0x8000 gives one frame and
  // a fraction of 0x4000.
  if (rec.fraction > 0xFFFF) {
    whole++;
    rec.fraction &= 0xFFFF;
  }
  if (!rec.playing || whole <= 0) {
    // Frame A stays, but the fraction has changed, so the follow point still has to be refreshed.
    afterStep();
    return -1;
  }
  const int32_t end = std::min(rec.position + whole, rec.count);
  rec.flags &= ~RS_CUT_PASSED;
  for (int32_t i = rec.position; i < end; i++) {
    Replay_decodeFrame(&rec.frameA, rec.index[size_t(i)], 1);
    if (timeOf(rec.frameA) < 0)
      rec.flags |= RS_CUT_PASSED;
  }
  // Frame B is rebuilt from the new frame A by one more record. The last frame has no successor,
  // so the fraction is dropped there.
  rec.frameB = rec.frameA;
  if (end < rec.count)
    Replay_decodeFrame(&rec.frameB, rec.index[size_t(end)], 1);
  else
    rec.fraction = 0;
  rec.position = end;
  afterStep();
  return end == rec.count ? 1 : 0;
}

// Time from frame A to frame B in 16.16, used for the speed of what plays along. Two ordinary
// neighbours one tick apart give 0x20000. On the last frame B is taken as A, which gives 0.
int32_t Replay_getTimeStep()
{
  if (!rec.playing)
    return 0;
  const ReplayFrame &b = hasB() ? rec.frameB : rec.frameA;
  const int32_t ta = timeOf(rec.frameA), tb = timeOf(b);
  // Times at a cut are negative and span a pause, so their difference means nothing; the step of
  // one tick stands in for it.
  if (ta < 0 || tb < 0)
    return 2 << 16;
  return int32_t(uint32_t(tb - ta) << 16);
}

void Replay_getBallPosition(int32_t out[3])
{
  out[0] = out[1] = out[2] = 0;
  if (!rec.playing)
    return;
  // A cut that has not yet been announced also turns blending off, in addition to the time tests
  // in interpolating.
  const bool cut = rec.flags & (RS_CUT_NEXT | RS_CUT_PASSED);
  for (int i = 0; i < 3; i++) {
    const int32_t va = int16_t(word(rec.frameA, RF_BALL + 2 * i));
    out[i] = interpolating() && !cut ? lerp(va, int16_t(word(rec.frameB, RF_BALL + 2 * i)), rec.fraction) : va;
  }
}

void Replay_getShownBall(int32_t out[3])
{
  if (rec.shown)
    shownBall(out);
  else
    out[0] = out[1] = out[2] = 0;
}

const ReplayFrame *Replay_shownFrame() { return rec.shown ? rec.shown : &kEmptyFrame; }
const ReplayFrame *Replay_newestFrame() { return rec.newestFrame ? rec.newestFrame : &kEmptyFrame; }

int Replay_getPossession() { return word(*Replay_shownFrame(), RF_POSSESSION); }

namespace {
int possessorFigure()
{
  const int p = Replay_getPossession();
  // 0x243 gives figure 3 of team 0 and 0x43 gives figure 14. A word of 0 also gives a figure, 11,
  // so the result names a possessor only when bit 0x40 is set.
  return (p & 0x200 ? 0 : 11) + std::min(p & 0xF, 10);
}
} // namespace

void Replay_getPossessorPosition(int32_t out[3])
{
  const ReplayPosition p = positionAt(*Replay_shownFrame(), possessorFigure());
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

int32_t Replay_getPossessorFacing() { return uint16_t(positionAt(*Replay_shownFrame(), possessorFigure()).heading); }

// Hands out a pointer into the shown frame and not a copy, so what it points to changes with the
// next step or capture.
void Replay_getGoalState(void **block)
{
  *block = rec.shown ? rec.shown->bytes + RF_GOAL_BLOCK : nullptr;
}

ReplayPosition Replay_interpolatePosition(const ReplayPosition &a, const ReplayPosition &b, int32_t f)
{
  // A parked figure jumps on and off the pitch.
  if (a.x == REPLAY_PARKED || b.x == REPLAY_PARKED)
    return a;
  ReplayPosition out;
  out.x = int16_t(lerp(a.x, b.x, f));
  out.y = int16_t(lerp(a.y, b.y, f));
  out.z = int16_t(lerp(a.z, b.z, f));
  // Taken as a signed 16-bit value, the difference is the shorter way round. From 0xFF00 to 0x0100
  // it is 0x200, so halfway the heading is 0x0000 and not 0x8000.
  const int16_t d = int16_t(uint16_t(b.heading) - uint16_t(a.heading));
  out.heading = int16_t(uint16_t(a.heading) + uint16_t((int32_t(d) * f) >> 16));
  return out;
}

// Unpacks the shown frame, blended towards frame B during playback. Any output may be null, and
// team entries beyond the recorded count are left as the caller had them. Orientation and goal
// values come from frame A alone.
void Replay_readFrame(ReplayPosition team0[11], ReplayPosition team1[11], ReplayPosition *referee, int32_t ball[3],
                      uint32_t *orientation, int32_t *goalContact, int32_t *goalZone)
{
  const ReplayFrame &a = *Replay_shownFrame();
  const bool on = rec.shown == &rec.frameA && interpolating();
  const auto figure = [&](int i) {
    const ReplayPosition p = positionAt(a, i);
    return on ? Replay_interpolatePosition(p, positionAt(rec.frameB, i), rec.fraction) : p;
  };
  const int n0 = std::min(word(a, RF_COUNT0) & 0xF, 11), n1 = std::min(word(a, RF_COUNT1) & 0xF, 11);
  for (int i = 0; team0 && i < n0; i++)
    team0[i] = figure(i);
  for (int i = 0; team1 && i < n1; i++)
    team1[i] = figure(11 + i);
  if (referee)
    *referee = figure(22);
  if (ball) {
    for (int i = 0; i < 3; i++) {
      const int32_t va = int16_t(word(a, RF_BALL + 2 * i));
      ball[i] = on ? lerp(va, int16_t(word(rec.frameB, RF_BALL + 2 * i)), rec.fraction) : va;
    }
  }
  if (orientation)
    std::memcpy(orientation, a.bytes + RF_ORIENTATION, 4);
  const uint16_t contact = word(a, RF_GOAL_CONTACT);
  if (goalContact)
    *goalContact = contact & 0xF;
  if (goalZone)
    *goalZone = contact >> 4 & 0xF;
}

// Returns the address of the recorder's follow point. Each later step rewrites it, so a caller
// holding the pointer sees the target move.
const int32_t *Replay_followReferee()
{
  rec.flags |= RS_FOLLOW;
  rec.followIndex = 22;
  const ReplayPosition p = positionAt(rec.frameA, 22);
  rec.follow[0] = p.x;
  rec.follow[1] = p.y;
  rec.follow[2] = p.z;
  return rec.follow;
}

// The first argument is not used. -1 picks the scorer, -2 the ball, and any other value figure 0.
// The point starts at frame A's place without blending; the next step refines it.
const int32_t *Replay_followObject(int32_t, int32_t which)
{
  rec.flags |= RS_FOLLOW;
  if (which == -1) {
    // The scorer of the last goal; without one the goalkeeper at the end the
    // live ball is in.
    if (const PlayerObject *s = Match_playState()->scorer)
      rec.followIndex = (s->team && s->team->index == 1 ? 11 : 0) + std::clamp(int32_t(s->indexInTeam), 0, 10);
    else
      rec.followIndex = Ball_record()->position.z >= 0 ? 11 : 0;
  } else if (which == -2)
    rec.followIndex = -1;
  else
    rec.followIndex = 0;
  if (rec.followIndex < 0)
    for (int i = 0; i < 3; i++)
      rec.follow[i] = int16_t(word(rec.frameA, RF_BALL + 2 * i));
  else {
    const ReplayPosition p = positionAt(rec.frameA, rec.followIndex);
    rec.follow[0] = p.x;
    rec.follow[1] = p.y;
    rec.follow[2] = p.z;
  }
  return rec.follow;
}

void Replay_followBall(int32_t out[3])
{
  const int32_t *p = Replay_followObject(0, -2);
  std::copy(p, p + 3, out);
}

int Replay_getFollowPoint(int32_t out[3])
{
  if (!(rec.flags & RS_FOLLOW))
    return 0;
  std::copy(rec.follow, rec.follow + 3, out);
  return 1;
}

// Pose rebuilding. The replay samples clips through decode rings of its own,
// one per figure and layer, so that rebuilding a pose while a match is live
// never touches the decode state of the live layers (whose key pairs point
// into their own rings).
namespace {

FrameRing s_poseCache[23][2];

FrameRing *poseCache(int32_t figure, int layer)
{
  // The figure is clamped so that a bad number still lands in the table. Emptying the ring keeps
  // frames decoded for an earlier pose out of this one, as playback may have jumped to another
  // clip or time.
  FrameRing &r = s_poseCache[std::clamp(figure, 0, 22)][layer ? 1 : 0];
  r.clip = nullptr;
  r.clipId = -1;
  r.first = r.next = r.head = r.tail = 0;
  return &r;
}

// The shift by 18 throws away the bits above the angle, such as layer count and tag, and brings
// bit 13 to the sign: 0x3FFF becomes -1 and 0x2000 becomes -8192.
int32_t signed14(uint32_t v) { return int32_t(v << 18) >> 18; }

struct LayerWord {
  ClipRecord *clip;
  int32_t time;  // 8.8 frames
  int mirror;
};

LayerWord layerOf(uint32_t word)
{
  return LayerWord{Motion_getClip(int32_t(word >> 8 & 0xFFF)), int32_t(word >> 20) << 6, int(word & 1)};
}

// A layer whose clip is missing or has no header is skipped, which leaves the pose built so far as
// it is.
bool sampleable(const ClipRecord *c) { return c && c->header; }

void sampleLayer(uint32_t word, uint32_t angle, Pose *out, FrameRing *ring)
{
  const LayerWord l = layerOf(word);
  if (!sampleable(l.clip))
    return;
  Motion_lockClip(l.clip);
  Motion_sampleFrame(l.clip, l.time, l.mirror, signed14(angle), out, ring);
  Motion_unlockClip(l.clip);
}

void blendLayer(uint32_t word, uint32_t angle, int32_t weight, Pose *out, FrameRing *ring)
{
  const LayerWord l = layerOf(word);
  if (!sampleable(l.clip))
    return;
  Motion_lockClip(l.clip);
  Motion_blendFrame(l.clip, l.time, l.mirror, signed14(angle), out, weight, ring);
  Motion_unlockClip(l.clip);
}

int32_t blendWeight(const ReplayPose &p) { return int32_t(p.word[0] >> 1 & 0x7F) << 11; }
int layerCount(const ReplayPose &p) { return int(p.word[1] >> 14 & 3); }

// The pose of a record's layers, without its spine turns.
void buildLayers(const ReplayPose &p, Pose *out, int32_t figure)
{
  // Put down first so that out holds a complete pose even if the record has no layers or its first
  // clip cannot be sampled.
  Motion_buildReferencePose(out);
  const int n = layerCount(p);
  if (n == 0)
    return;
  sampleLayer(p.word[0], p.word[1], out, poseCache(figure, 0));
  if (n >= 2) {
    blendLayer(p.word[3], p.word[4], blendWeight(p), out, poseCache(figure, 1));
    // Weighted mixing does not keep quaternions at unit length, so they are normalized once the
    // second layer is in.
    Skeleton_normalizeQuats(out);
  }
}

void applyTurns(Pose *out, int32_t turnX, int32_t turnZ)
{
  if (turnX)
    Skeleton_turnSpineX(out, turnX);
  if (turnZ)
    Skeleton_turnSpineZ(out, turnZ);
}

} // namespace

// Rebuilds one recorded pose and returns its key-frame tag. The spine turns were already blended
// over the layers when the pose was packed, so they are applied once, on top of the finished
// layers.
int32_t Replay_rebuildPose(const ReplayPose *pose, Pose *out, int32_t figure)
{
  buildLayers(*pose, out, figure);
  if (layerCount(*pose) != 0)
    applyTurns(out, signed14(pose->word[2]), signed14(pose->word[5]));
  return int32_t(pose->word[1] >> 16);
}

// Builds pose a, then mixes the layers of b over it by fraction. The spine turns of both are left
// out until the end and blended as angles. The tag returned is b's.
int32_t Replay_rebuildBlendedPose(const ReplayPose *a, const ReplayPose *b, int32_t fraction, Pose *out,
                                  int32_t figure)
{
  buildLayers(*a, out, figure);
  const int n = layerCount(*b);
  if (n == 0)
    Motion_buildReferencePose(out);
  else {
    blendLayer(b->word[0], b->word[1], fraction, out, poseCache(figure, 0));
    // b's second layer counts for its own share of the fraction: halfway between the frames, with
    // a layer weight of 0x8000, it is blended at 0x4000.
    if (n >= 2)
      blendLayer(b->word[3], b->word[4], Motion_fixMul(fraction, blendWeight(*b)), out, poseCache(figure, 1));
    Skeleton_normalizeQuats(out);
  }
  const int32_t ax = signed14(a->word[2]), az = signed14(a->word[5]);
  const int32_t turnX = ax + int32_t((int64_t(signed14(b->word[2]) - ax) * fraction) >> 16);
  const int32_t turnZ = az + int32_t((int64_t(signed14(b->word[5]) - az) * fraction) >> 16);
  applyTurns(out, turnX, turnZ);
  Skeleton_normalizeQuats(out);
  return int32_t(b->word[1] >> 16);
}

namespace {
ReplayPose poseAt(const ReplayFrame &f, int32_t figure)
{
  ReplayPose p;
  std::memcpy(&p, f.bytes + RF_POSES + 24 * figure, 24);
  return p;
}
} // namespace

// Gives the pose to draw for a figure: the recorded one during playback, otherwise the live one
// from chain. With no chain, or no valid figure in playback, out still receives a complete pose.
// The tag is 0 if no layer was evaluated.
int32_t Replay_getObjectAnim(int32_t figure, MotionState *chain, Pose *out, int topLayerOnly)
{
  // No figure carries a size factor yet: every one is drawn at 1.0.
  constexpr int32_t kScale = 0x10000;
  int32_t tag = 0;
  if (rec.playing && figure >= 0 && figure <= 22) {
    const ReplayPose a = poseAt(rec.frameA, figure);
    if (interpolating()) {
      const ReplayPose b = poseAt(rec.frameB, figure);
      tag = Replay_rebuildBlendedPose(&a, &b, rec.fraction, out, figure);
    }
    else
      tag = Replay_rebuildPose(&a, out, figure);
  } else {
    Motion_buildReferencePose(out);
    if (chain)
      tag = topLayerOnly ? Motion_evaluateTopLayer(chain, out) : Motion_evaluatePose(chain, out);
  }
  Skeleton_applyScale(out, &Motion_pool().refPose, kScale);
  return tag;
}
