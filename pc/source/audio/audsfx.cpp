// Event sounds; see the header.
#include "pc/source/audio/audsfx.h"

#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/camera.h"

#include "mosk/cmn/math.h"

#include <cstdlib>

namespace {

// Turns effect and crowd event numbers into calls on the game's sound hooks, with volumes scaled
// by percentages from the audio parameters. Positional effects take the camera view, derive volume
// from distance and pan from angle, and for some bounce and kick effects also weigh in the ball's
// height. The contact, kick, bounce and save functions choose an effect number and hand it to
// Audio_playPositionalEvent, some adding a random crowd reaction. An effect outside 0 to 54 gets
// volume 0, which keeps the parameter lookup within its range.
uint32_t effectPercent(int effect) { return effect >= 0 && effect < 55 ? AudioParams_u16(326 + effect * 2) : 0; }

int delayedEffect(AudioTimer *t)
{
  Audio_playEffect(t->argument);
  return 1;
}

void crowdReaction(const Point3 &at) { Audio_playPositionalEvent(at, 9 + int(Audio_random() & 7)); }

int32_t fixmul(int32_t a, int32_t b) { return int32_t((int64_t(a) * b + 0x8000) >> 16); }

// The height factor of the bounce and low-kick sounds.
bool heightBand(int effect, int32_t *lo, int32_t *hi)
{
  switch (effect) {
  case 0: *lo = 96, *hi = 320; return true;
  case 1: *lo = 48, *hi = 96; return true;
  case 2: *lo = 0, *hi = 48; return true;
  case 17: *lo = 32, *hi = 160; return true;
  case 18: *lo = 0, *hi = 32; return true;
  default: return false;
  }
}

} // namespace

void Audio_playEffect(int effect)
{
  Audio_fxHooks().playSfx(uint32_t(effect), effectPercent(effect) * AudioParams_u16(436) / 100);
}

void Audio_playEffectLater(int effect, uint32_t delay)
{
  AudioTimer *t = AudioTimer_add(delayedEffect, delay);
  // Without a timer the effect is dropped without a sound.
  if (t)
    t->argument = effect;
}

int32_t Audio_distanceVolume(const Point3 &p, const int32_t cam[3])
{
  const int32_t quiet = AudioParams_u16(316), loud = AudioParams_u16(318);
  const int32_t d = MATH_length(p.x - cam[0], p.z - cam[2]);
  // Volume falls in a straight line over 2496 units on the ground; height is ignored. With loud
  // 100 and quiet 40, a distance of 1248 gives 100 - 30 = 70, and from 2496 on it stays at 40.
  int64_t v = loud - int64_t(d) * (loud - quiet) / 2496;
  if (v < quiet)
    v = quiet;
  if (v > loud)
    v = loud;
  return int32_t(v);
}

int32_t Audio_panFromAngle(const Point3 &p, const int32_t cam[3], uint16_t yaw)
{
  const int32_t a = MATH_atan2(p.z - cam[2], p.x - cam[0]) * 64;
  // Angles here use 0x10000 for a full turn; the cast to int16_t wraps the difference into half a
  // turn to either side, so the comparisons below work across the seam.
  int32_t r = int32_t(int16_t(uint16_t(uint32_t(a + 0x4000 - int32_t(yaw)) & 0xFFFF)));
  // Sounds behind the camera are mirrored to the front.
  if (r > 0x4000)
    r = 0x8000 - r;
  else if (r < -0x4000)
    r = -(r + 0x8000);
  if (r <= -0x2000)
    return -60;
  if (r >= 0x2000)
    return 60;
  // The pan is linear within an eighth of a turn of straight ahead and pinned at 60 beyond. An r
  // of 0x1000 gives 0x3000 * 120 / 0x4000 - 60 = 30.
  return (r + 0x2000) * 120 / 0x4000 - 60;
}

void Audio_playPositionalEvent(const Point3 &p, int effect)
{
  AudioEngineState &e = *AUDIOCMN_state();
  if (!e.sfxTable)
    return;
  // The time of the request is stored per effect, before any volume is worked out, so even an
  // effect that ends up at volume 0 is stamped.
  if (effect >= 0 && effect < AUDIO_SFX)
    e.sfxTable[effect] = AUDIOCMN_now();
  int32_t cam[3] = {0, 0, 0};
  uint16_t yaw = 0;
  Camera_getView(cam, &yaw, nullptr, nullptr);
  uint32_t v = uint32_t(Audio_distanceVolume(p, cam));
  const int32_t pan = Audio_panFromAngle(p, cam, yaw);
  int32_t lo, hi;
  if (heightBand(effect, &lo, &hi)) {
    const int32_t h = Audio_ballHeight();
    // The factor runs from 70 percent at lo to 100 at hi, and heights above hi count as hi. Effect
    // 0 at height 208 is halfway between 96 and 320, which gives 85 percent.
    const int32_t frac = int32_t((int64_t((h < hi ? h : hi) - lo) << 16) / (hi - lo));
    const int32_t f = (70 * 65536 + fixmul(30 * 65536, frac)) >> 16;
    v = uint16_t(int32_t(v) * f / 100);
  }
  v = uint16_t(v * effectPercent(effect) / 100);
  v = uint16_t(v * AudioParams_u16(436) / 100);
  Audio_fxHooks().playSfxEx(0, uint32_t(effect), pan, v);
}

void Crowd_playEvent(int event)
{
  if (!AUDIOCMN_state()->crowdTable || event < 0 || event > 15)
    return;
  Audio_fxHooks().crowdEvent(uint32_t(event), uint32_t(AudioParams_u16(164 + event * 2)) * AudioParams_u16(196) / 100);
}

void Audio_playContactSound(const Point3 &p) { Audio_playPositionalEvent(p, 5 + int(Audio_random() % 3)); }

void Audio_playBodyBallSound(const Point3 &p)
{
  Audio_playPositionalEvent(p, 27);
  if (Audio_random() % 100 < 80)
    crowdReaction(p);
}

void Audio_playInjurySound(const Point3 &p)
{
  Audio_playPositionalEvent(p, 31 + int(Audio_random() & 1));
  if (Audio_random() % 100 < 80)
    crowdReaction(p);
}

void Audio_playFallSound(const Point3 &p)
{
  Audio_playPositionalEvent(p, 31 + int(Audio_random() & 1));
  if (Audio_random() % 100 < 40)
    crowdReaction(p);
}

void Audio_playLungeSound(const Point3 &p) { Audio_playPositionalEvent(p, (Audio_random() & 1) ? 31 : 28); }

int Audio_band(int group, int32_t v)
{
  // The first threshold strictly below v wins: with 300, 200 and 100, a v of 250 gives 1. The
  // limit of 11 cuts group 9 to two thresholds, so it can only give 0, 1 or 3.
  for (int i = 0; i < 3; i++)
    if (group + i < 11 && AudioParams_i32(272 + (group + i) * 4) < v)
      return i;
  return 3;
}

void Audio_playBounceSound()
{
  AudioEngineState &e = *AUDIOCMN_state();
  if (e.ballHeightTracker > 4) {
    static const int kMap[4] = {0, 1, 2, 0};
    Audio_playPositionalEvent(Ball_record()->position, kMap[Audio_band(6, e.ballHeightTracker)]);
  }
  // Cleared even when the bounce was too low to sound, so the next bounce does not inherit this
  // height.
  e.ballHeightTracker = 0;
}

int Audio_kickEffect(int kind, int32_t length)
{
  static const int kLow[4] = {17, 18, 19, 20}, kShort[4] = {23, 24, 25, 0}, kLong[4] = {19, 20, 21, 0};
  if (kind == 4)
    return kLow[Audio_band(9, 114)];
  // Kind 2 counts as short at whatever length; other kinds turn long at 480, so 479 takes the
  // first table and 480 the second.
  if (kind == 2 || length < 480)
    return kShort[Audio_band(0, length)];
  return kLong[Audio_band(3, length)];
}

void Audio_playKickSound(PlayerObject *kicker, int kind)
{
  if (!kicker)
    return;
  const KickController &k = kicker->kick;
  if (k.animId == 138 || k.animId == 140 || k.animId == 141)
    return;
  if (kind == 9 || kind == 10)
    return;
  int effect = Audio_kickEffect(kind, k.vector.length);
  if (effect == 19 && (Audio_random() & 1))
    effect = 44;
  const Point3 at = Ball_record()->position;
  Audio_playPositionalEvent(at, effect);
  if (kind == 7)
    Audio_playLungeSound(at);
  if (effect == 19 || effect == 44) {
    const uint32_t chance = AUDIOCMN_state()->playSituation == 8 ? 80 : 30;
    if (Audio_random() % 100 < chance)
      crowdReaction(at);
  }
}

void Audio_playSaveSound(int kind)
{
  const Point3 at = Ball_record()->position;
  switch (kind) {
  case 3:
  case 4:
    Audio_playPositionalEvent(at, 31);
    Audio_playPositionalEvent(at, 3);
    break;
  case 2:
  case 8: Audio_playPositionalEvent(at, 3); break;
  case 5: Audio_playPositionalEvent(at, 4); break;
  case 6:
    Audio_playPositionalEvent(at, 31);
    Audio_playPositionalEvent(at, 33);
    break;
  case 7:
  case 10: Audio_playPositionalEvent(at, 33); break;
  case 0:
  case 1:
  case 9: Audio_playPositionalEvent(at, 27); break;
  default: break;
  }
}

void Audio_playPeriodEndWhistles(int code)
{
  Audio_playEffect(35);
  if (code == 81) {
    Audio_playEffectLater(34, 60);
  } else {
    // The last whistle, effect 34, comes at 60 after one blast for code 81, or at 90 after two
    // blasts for other codes.
    Audio_playEffectLater(35, 30);
    Audio_playEffectLater(34, 90);
  }
}

int32_t Audio_ballHeight()
{
  const BallRecord &b = *Ball_record();
  return b.position.y > b.nextApexHeight ? b.position.y : b.nextApexHeight;
}

Point3 Audio_playerPosition(const PlayerObject *p) { return {p->loco.posX, p->loco.posY, p->loco.posZ}; }

// A team defending the goal at +z (end 1) has its own half at z >= 0.
bool Audio_inOwnHalf(const PlayerObject *p)
{
  const int32_t z = p->loco.posZ;
  return p->team && p->team->end == 1 ? z >= 0 : z < 0;
}

bool Audio_inDefensiveThird(const PlayerObject *p)
{
  // A sixth of the length on each side of the centre bounds the middle third. With length 3600, a
  // side with end 1 has its defensive third from z = 600 up and its attacking third below -600. A
  // player without a team is treated like one whose end is not 1.
  const int32_t z = p->loco.posZ, sixth = Pitch_geometry()->length / 6;
  return p->team && p->team->end == 1 ? z - sixth >= 0 : z + sixth < 0;
}

bool Audio_inAttackingThird(const PlayerObject *p)
{
  const int32_t z = p->loco.posZ, sixth = Pitch_geometry()->length / 6;
  return p->team && p->team->end == 1 ? z + sixth < 0 : z - sixth >= 0;
}
