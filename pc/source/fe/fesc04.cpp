// The set-play preview; see the header.
#include "pc/source/fe/fesc04.h"

#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"

#include <cstdio>
#include <cstring>

namespace {

enum { kWaypointAt = 7, kWaypointBytes = 6, kLastY = 524, kLift = 8 };

SetPlayPreview s_preview;

uint8_t *track(SetPlayPreview *p, int t) { return p->buffer + 1 + t * SETPLAY_TRACK_BYTES; }
const uint8_t *track(const SetPlayPreview *p, int t) { return p->buffer + 1 + t * SETPLAY_TRACK_BYTES; }

int16_t get16(const uint8_t *at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }
void put16(uint8_t *at, int v)
{
  at[0] = uint8_t(v);
  at[1] = uint8_t(uint32_t(v) >> 8);
}

int waypointX(const uint8_t *t, int w) { return get16(t + kWaypointAt + kWaypointBytes * w); }
int waypointY(const uint8_t *t, int w) { return get16(t + kWaypointAt + kWaypointBytes * w + 2); }

} // namespace

const uint8_t SETPLAY_PAGE_A[6][4] = {{0, 45, 21, 9},   {13, 1, 22, 12},  {15, 4, 23, 20},
                                      {16, 5, 23, 28}, {17, 12, 25, 1}, {19, 30, 27, 32}};
const uint8_t SETPLAY_PAGE_B[6] = {0, 13, 16, 17, 18, 19};

int SetPlay_load(SetPlayPreview *p, int play)
{
  // Every play's ball and wall are the same.
  p->ballX = 450;
  p->ballY = 430;
  p->wallX = 405;
  p->wallY = 470;
  p->wallWidth = 70;
  p->wallCount = 4;
  p->wallStep = 2;
  char name[32];
  // the set-play folder below the front end's data folder, a search path
  std::snprintf(name, sizeof name, "stp\\play%d.stp", play);
  // Read into a scratch buffer first, so a refused file leaves the tracks
  // of the previous play.
  uint8_t scratch[SETPLAY_BUFFER + 1];
  const int32_t size = HIFILEreadInto(name, scratch, sizeof scratch);
  if (size <= 0)
    return 0;
  const int count = int8_t(scratch[0]);
  const char *why = nullptr;
  if (size > SETPLAY_BUFFER)
    why = "longer than seven tracks";
  else if (count < 0 || count > SETPLAY_TRACKS)
    why = "track count outside 0..7";
  else if (size < 1 + count * SETPLAY_TRACK_BYTES)
    why = "shorter than its tracks";
  if (why) {
    std::fprintf(stderr, "%s: bad set-play file: %s; the preview keeps the last play\n", name, why);
    return 0;
  }
  std::memset(p->buffer, 0, sizeof p->buffer);
  std::memcpy(p->buffer, scratch, size_t(size));
  p->trackCount = count;
  for (int t = 0; t < count; t++) {
    uint8_t *tr = track(p, t);
    put16(tr + 3, waypointX(tr, 0));
    put16(tr + 5, waypointY(tr, 0));
  }
  return 1;
}

int SetPlay_previewPlayNumber(const SetPlayPreview *p)
{
  if (p->pageB)
    return 0;
  const int script = p->script >= 0 && p->script < 6 ? p->script : 0;
  const int subtype = p->subtype >= 0 && p->subtype < 4 ? p->subtype : 0;
  return SETPLAY_PAGE_A[script][subtype];
}

void SetPlay_placeBallAndWall(const SetPlayPreview *p)
{
  FEobj *ball = FEOBJgetById(FE4CC("ball"));
  if (!p->pageB && (p->subtype == 1 || p->subtype == 3)) {
    if (ball) {
      ball->x = int16_t(p->ballX);
      ball->y = int16_t(p->ballY);
    }
    const int count = p->wallCount > 0 && p->wallCount <= 4 ? p->wallCount : 4;
    for (int j = 0; j < count; j++)
      if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", j + 1))) {
        o->x = int16_t(p->wallX + p->wallWidth / count * j);
        o->y = int16_t(p->wallY + p->wallStep * j);
        o->alpha = 255;
      }
  } else if (ball) {
    ball->x = 565;
    ball->y = 541;
  }
}

void SetPlay_trackPosition(const SetPlayPreview *p, int t, int *x, int *y)
{
  const uint8_t *tr = track(p, t);
  *x = get16(tr + 3);
  *y = get16(tr + 5);
}

void SetPlay_drawTracks(const SetPlayPreview *p)
{
  for (int i = 1; i <= 11; i++)
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", i)))
      o->alpha = 0;
  SetPlay_placeBallAndWall(p);
  for (int t = 0; t < p->trackCount && t < SETPLAY_TRACKS; t++) {
    int x, y;
    SetPlay_trackPosition(p, t, &x, &y);
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", t + 5))) {
      o->x = int16_t(x);
      o->y = int16_t(y);
      o->alpha = 255;
    }
  }
}

void SetPlay_advance(SetPlayPreview *p)
{
  const int count = p->trackCount >= 0 && p->trackCount <= SETPLAY_TRACKS ? p->trackCount : 0;
  int finished = 0;
  for (int t = 0; t < count; t++) {
    uint8_t *tr = track(p, t);
    const int s = tr[0];
    if (s + 1 >= SETPLAY_WAYPOINTS || waypointX(tr, s + 1) == -1) {
      finished++;
      continue;
    }
    const float dx = float(waypointX(tr, s) - waypointX(tr, s + 1)) / 20.0f;
    const float dy = float(waypointY(tr, s) - waypointY(tr, s + 1)) / 20.0f;
    const int k = tr[1];
    const int x = int(float(waypointX(tr, s)) - dx * float(k));
    int y = int(float(waypointY(tr, s)) - dy * float(k)) - kLift;
    if (y > kLastY)
      y = kLastY;
    put16(tr + 3, x);
    put16(tr + 5, y);
    if (k + 1 >= SETPLAY_LEG_FRAMES) {
      tr[0] = uint8_t(s + 1);
      tr[1] = 0;
    } else
      tr[1] = uint8_t(k + 1);
  }
  if (finished < count)
    return;
  if (++p->hold < SETPLAY_HOLD_FRAMES)
    return;
  p->hold = 0;
  for (int t = 0; t < count; t++) {
    track(p, t)[0] = 0;
    track(p, t)[1] = 0;
  }
  if (p->pageState == 1) {
    p->subtype = p->subtype >= 3 ? 0 : p->subtype + 1;
    SetPlay_placeBallAndWall(p);
    SetPlay_load(p, SetPlay_previewPlayNumber(p));
  }
}

SetPlayPreview *fesc04_preview() { return &s_preview; }
int fesc04_loadPlay(int play) { return SetPlay_load(&s_preview, play); }
int fesc04_previewPlayNumber() { return SetPlay_previewPlayNumber(&s_preview); }
void fesc04_placeBallAndWall() { SetPlay_placeBallAndWall(&s_preview); }
void fesc04_advancePreview() { SetPlay_advance(&s_preview); }
