// The team information screen's map; see the header.
#include "pc/source/fe/fesc90map.h"

#include "mosk/pc/timer.h"
#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cmath>

namespace {

// The frame clock: the tick of the previous frame (0 after a reset).
uint32_t s_lastTick;

FEobj *tile(int n) { return FEOBJfindById(FEUTILmakeId("MA", n)); }
FEobj *countryObject(int n) { return FEOBJfindById(FEUTILmakeId("mp", n)); }

// A virtual length as screen pixels.
float pixelsX(float v) { return DISPOBJvirtualToScreenX(v) - DISPOBJvirtualToScreenX(0); }
// Subtracting the conversion of 0 cancels any screen offset, so a length is scaled without being
// shifted.
float pixelsY(float v) { return DISPOBJvirtualToScreenY(v) - DISPOBJvirtualToScreenY(0); }

// The object placed at a screen position by this module alone: the draw
// puts its display where the object says, in layout units.
void place(FEobj *o, float x, float y)
{
  if (!o)
    return;
  o->x = int16_t(std::lround(DISPOBJscreenToVirtualX(x)));
  o->y = int16_t(std::lround(DISPOBJscreenToVirtualY(y)));
}

// Clears the parent link on both the object and its display, when it has one.
void detach(FEobj *o)
{
  if (!o)
    return;
  o->parent = nullptr;
  if (o->display)
    o->display->parent = nullptr;
}

// Only the drawn x is cut to a whole pixel plus 0.2 (10.7 becomes 10.2); posX keeps its fraction,
// so small steps still add up.
void setDrawn(MapData *m)
{
  m->drawnX = std::trunc(m->posX) + 0.2f;
  m->drawnY = m->posY;
}

// Id 0 means no country and gives -1, which fesc90_placeCountry rejects.
int numberOf(uint32_t id) { return id ? FEUTILidNumber(id) : -1; }

} // namespace

// Must run before anything is placed: place() overwrites the x and y that the country boxes are
// read from.
void fesc90_initMap(MapData *m)
{
  *m = MapData{};
  if (FEobj *head = FEOBJfindById(FE4CC("HEAD"))) {
    m->originX = DISPOBJvirtualToScreenX(head->x);
    m->originY = DISPOBJvirtualToScreenY(head->y);
  }
  if (FEobj *window = FEOBJfindById(FE4CC("CE90"))) {
    m->windowWidth = pixelsX(window->width);
    m->windowHeight = pixelsY(window->height);
    detach(window);
  }
  // The map is two tiles by two, all taken to be the size of tile 0.
  if (FEobj *first = tile(0)) {
    m->mapWidth = 2 * pixelsX(first->width);
    m->mapHeight = 2 * pixelsY(first->height);
  }
  for (int n = 0; n < MAP_TILES; n++)
    detach(tile(n));
  for (int n = 0; n < MAP_COUNTRIES; n++) {
    FEobj *o = countryObject(n);
    if (!o)
      continue;
    // Country boxes are given on the map's own pixels, from its top left.
    m->boxes[n][0] = std::round(pixelsX(o->x));
    m->boxes[n][1] = std::round(pixelsY(o->y));
    m->boxes[n][2] = std::round(pixelsX(o->width));
    m->boxes[n][3] = std::round(pixelsY(o->height));
    detach(o);
  }
  // Marks the position as unset, so that the first fesc90_resetMap starts at the origin; later
  // resets keep the place reached.
  m->posX = m->posY = MAP_UNPLACED;
  m->delay = 0;
}

void fesc90_resetMap(MapData *m)
{
  if (m->posX == MAP_UNPLACED) {
    m->posX = m->originX;
    m->posY = m->originY;
  }
  setDrawn(m);
  m->targetX = m->posX;
  m->targetY = m->posY;
  m->speedX = m->speedY = 0;
  m->delay = 0;
  for (int n = 0; n < MAP_COUNTRIES; n++)
    if (FEobj *o = countryObject(n))
      o->alpha = 0;
  // With no current country, the next request is not dropped as a repeat.
  m->country = 0;
  s_lastTick = 0;
}

int fesc90_countryOf(int team)
{
  switch (team) {
  case 1167: case 1230: case 1239: return 52;
  case 1168: case 1204: case 1216: case 1227: case 1247: return 51;
  case 1175: case 1209: case 1245: case 1254: return 53;
  case 1211: case 1217: case 1235: case 1237: return 54;
  default: return FESCGLOB_get_flag_number(team);
  }
}

void fesc90_showCountry(MapData *m, int team, int immediate)
{
  fesc90_showCountryNumber(m, fesc90_countryOf(team), immediate);
}

void fesc90_showCountryNumber(MapData *m, int country, int immediate)
{
  if (country < 0 || country >= MAP_COUNTRIES)
    return;
  const uint32_t id = FEUTILmakeId("mp", country);
  // A repeated country changes nothing, even with immediate set, so a glide under way is not cut
  // short.
  if (m->country == id)
    return;
  if (FEobj *old = m->country ? FEOBJfindById(m->country) : nullptr)
    old->alpha = 0;
  if (FEobj *o = FEOBJfindById(id))
    o->alpha = 255;
  m->country = id;

  const float *box = m->boxes[country];
  const float W = m->windowWidth, H = m->windowHeight;
  float cx = box[0] + box[2] / 2;
  // Keeps the window inside the map: with W 200, a centre at 40 becomes 100, and targetX is then
  // originX.
  cx = std::min(std::max(cx, W / 2), m->mapWidth - W / 2);
  float cy = box[1] + box[3] / 2;
  // A country near the top gets a target 2 pixels above originY, not originY itself.
  if (!(cy > H / 2))
    cy = H / 2 + 2;
  cy = std::min(cy, m->mapHeight - H / 2);
  m->targetX = W / 2 - cx + m->originX;
  m->targetY = H / 2 - cy + m->originY;

  m->speedX = m->targetX - m->posX;
  m->speedY = m->targetY - m->posY;
  // Scales the way to go to MAP_SPEED: 30 across and 40 down give 0.6 and 0.8 of it. Length 0
  // skips the division.
  const float length = std::hypot(m->speedX, m->speedY);
  if (length > 0) {
    m->speedX *= MAP_SPEED / length;
    m->speedY *= MAP_SPEED / length;
  }
  if (immediate) {
    m->posX = m->targetX;
    m->posY = m->targetY;
    // A remaining delay would make fesc90_moveMap return before placing the tiles.
    m->delay = 0;
    fesc90_stepMap(m);
  } else {
    m->delay = MAP_DELAY;
    // Nothing is placed during the delay, so the new country must be put on the resting map now.
    fesc90_placeCountry(m);
  }
}

void fesc90_moveMap(MapData *m, float t)
{
  t = std::clamp(t, 0.0f, MAP_MAX_FRAME);
  // The frame that ends the delay does not move the map; its leftover time is dropped.
  if (m->delay > 0) {
    m->delay = std::max(0.0f, m->delay - t);
    return;
  }
  if (m->speedX != 0 || m->speedY != 0) {
    // an axis that passes its target stops on it
    m->posX += m->speedX * t;
    if ((m->speedX > 0 && m->posX > m->targetX) || (m->speedX < 0 && m->posX < m->targetX))
      m->posX = m->targetX;
    m->posY += m->speedY * t;
    if ((m->speedY > 0 && m->posY > m->targetY) || (m->speedY < 0 && m->posY < m->targetY))
      m->posY = m->targetY;
  }
  setDrawn(m);
  place(tile(0), m->drawnX, m->drawnY);
  place(tile(1), m->drawnX + m->mapWidth / 2, m->drawnY);
  place(tile(2), m->drawnX, m->drawnY + m->mapHeight / 2);
  place(tile(3), m->drawnX + m->mapWidth / 2, m->drawnY + m->mapHeight / 2);
  fesc90_placeCountry(m);
  // Exact comparison works because a passed axis is set to its target. Speeds are cleared only
  // once both axes have arrived.
  if (m->posX == m->targetX && m->posY == m->targetY)
    m->speedX = m->speedY = 0;
}

void fesc90_stepMap(MapData *m)
{
  const uint32_t now = TIMER_gettick();
  const int rate = TIMER_rate.load() > 0 ? TIMER_rate.load() : 100;
  // The first frame after a reset counts as 0 seconds; later, 5 ticks at rate 100 give 0.05.
  // Unsigned subtraction survives a tick wrap.
  const float t = s_lastTick ? float(now - s_lastTick) / float(rate) : 0.0f;
  // 0 is reserved for "no previous frame", so a tick of 0 is stored as 1.
  s_lastTick = now ? now : 1;
  fesc90_moveMap(m, t);
}

void fesc90_showMap(MapData *m, int opacity)
{
  for (int n = 0; n < MAP_TILES; n++)
    if (FEobj *o = tile(n))
      o->alpha = uint16_t(opacity);
  if (FEobj *o = m->country ? FEOBJfindById(m->country) : nullptr)
    o->alpha = uint16_t(opacity);
}

void fesc90_placeCountry(MapData *m)
{
  const int n = numberOf(m->country);
  if (n < 0 || n >= MAP_COUNTRIES)
    return;
  // Uses the drawn position, not posX, so the country shares the tiles' pixel rounding.
  place(FEOBJfindById(m->country), m->boxes[n][0] + m->drawnX, m->boxes[n][1] + m->drawnY);
}
