// The match viewer's picture; see the header.
#include "tools/matchview/view.h"

#include "mosk/pc/fontdraw.h"
#include "mosk/pc/fontpc.h"
#include "mosk/pc/fontsys.h"
#include "mosk/pc/window.h"
#include "pc/source/match/event.h"
#include "pc/source/match/fixmath.h"
#include "pc/source/match/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Draws journal frames as a picture of the pitch from above, into whichever window is current.
// VIEW_init must succeed before text appears, and VIEW_prepare must run again whenever frames are
// added, since it fills the per-frame decisions that the strip reads. VIEW_drawFrame builds a
// mapping from pitch to screen and paints from the ground up: pitch, referee, players, ball,
// camera, then the strip. VIEW_drawSheet reuses it on a large off-screen window and shrinks the
// result into sixteen tiles. The font and decisions are shared through vs, and the camera path
// through a borrowed pointer.
struct ViewState {
  Font *font = nullptr;
  std::vector<int32_t> lastDecision;  // per frame: the code, -1 none
  // Runs parallel to lastDecision; its value means something only where that code is not -1.
  std::vector<uint32_t> decisionTick;
};

ViewState vs;

constexpr float kPi = 3.14159265f;

// Fills take a pixel in the window's format, while WINDOW_plotblend is handed the ARGB colour
// itself, so only the fill paths go through here.
uint32_t px(uint32_t argb) { return WINDOW_rgbtopixel(argb); }

void rect(float x, float y, float w, float h, uint32_t c)
{
  WINDOW_fillrect(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)), px(c));
}

// A filled disc of whole rows; blended when the colour is not opaque.
void disc(float cx, float cy, float r, uint32_t c)
{
  // Rows are tested at their centres, hence the half pixel. With cy 10 and r 3, row 7 lies 2.5
  // above the centre and gets a half width of about 1.66, while row 13 lies 3.5 below and is
  // skipped.
  const int y0 = int(std::floor(cy - r)), y1 = int(std::ceil(cy + r));
  for (int y = y0; y <= y1; y++) {
    const float dy = float(y) + 0.5f - cy;
    if (dy * dy > r * r)
      continue;
    const float half = std::sqrt(r * r - dy * dy);
    const int x0 = int(std::lround(cx - half)), x1 = int(std::lround(cx + half));
    if ((c >> 24) == 0xFF)
      WINDOW_fillrect(x0, y, x1 - x0, 1, px(c));
    else
      for (int x = x0; x < x1; x++)
        WINDOW_plotblend(x, y, c);
  }
}

// Blends the pixels whose centres lie more than r - thick and at most r from the middle: r 10 and
// thick 2 cover distances above 8 up to 10.
void ring(float cx, float cy, float r, float thick, uint32_t c)
{
  const int y0 = int(std::floor(cy - r)), y1 = int(std::ceil(cy + r));
  const int x0 = int(std::floor(cx - r)), x1 = int(std::ceil(cx + r));
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
      if (d <= r && d > r - thick)
        WINDOW_plotblend(x, y, c);
    }
}

// A line of square dots thick pixels wide.
void line(float x0, float y0, float x1, float y1, uint32_t c, int thick = 2)
{
  const float dx = x1 - x0, dy = y1 - y0;
  // The added 1 keeps steps above zero for a line of no length, so the division below is valid,
  // and it keeps neighbouring dots less than a pixel apart.
  const int steps = int(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)))) + 1;
  for (int i = 0; i <= steps; i++) {
    const float t = float(i) / float(steps);
    // Moving each dot back by half of thick - 1 centres it on the line; a thickness of 3 shifts it
    // by one pixel.
    const int x = int(std::floor(x0 + dx * t - float(thick - 1) / 2)), y = int(std::floor(y0 + dy * t - float(thick - 1) / 2));
    WINDOW_fillrect(x, y, thick, thick, px(c));
  }
}

// Pairs the pitch's measures with the screen layout made from them, so drawing code can work in
// pitch units. The geometry is pointed to, not copied.
struct Pitch {
  const PitchGeometry *g;
  ViewLayout l;
  // Height comes last here, after x and z, unlike the x, y, z order of Point3.
  void at(int32_t x, int32_t z, int32_t y, float *sx, float *sy) const { VIEW_toScreen(l, x, z, y, sx, sy); }
  void segment(int32_t xa, int32_t za, int32_t xb, int32_t zb, uint32_t c) const
  {
    float ax, ay, bx, by;
    at(xa, za, 0, &ax, &ay);
    at(xb, zb, 0, &bx, &by);
    line(ax, ay, bx, by, c);
  }
  // An arc of the circle of radius r round (x, z), keeping the points keep accepts.
  template <class Keep> void arc(int32_t x, int32_t z, int32_t r, Keep keep) const
  {
    // The circle is drawn as 96 chords of 3.75 degrees, starting towards +z. The loop includes i
    // == n, so the last chord closes the circle.
    const int n = 96;
    bool have = false;
    float lx = 0, ly = 0;
    for (int i = 0; i <= n; i++) {
      const float a = 2 * kPi * float(i) / float(n);
      const float pz = float(z) + float(r) * std::cos(a), pxx = float(x) + float(r) * std::sin(a);
      if (!keep(pxx, pz)) {
        // Forgetting the previous point breaks the chain, so no chord is drawn across a rejected
        // stretch.
        have = false;
        continue;
      }
      float sx, sy;
      at(int32_t(std::lround(pxx)), int32_t(std::lround(pz)), 0, &sx, &sy);
      if (have)
        line(lx, ly, sx, sy, VIEW_LINE);
      lx = sx;
      ly = sy;
      have = true;
    }
  }
};

// Called for every drawn frame, but sets the pitch up again only when the type differs or no
// geometry exists yet. The pointer is fetched before Pitch_init and read after it, so this relies
// on Pitch_geometry handing out the same object throughout.
Pitch pitchFor(const JournalHeader &h)
{
  // The real geometry of the journal's pitch type. A live match's geometry
  // is the match's own and is left as it is.
  const PitchGeometry *g = Pitch_geometry();
  if (g->width == 0 || g->pitchType != h.pitchType) {
    Pitch_clear();
    Pitch_init(h.pitchType);
  }
  return {g, VIEW_layout(g->width, g->length, g->netDepth)};
}

// Paints back to front, since later fills cover earlier ones: surround, grass, nets, then the
// white lines.
void drawPitch(const Pitch &p)
{
  const PitchGeometry &g = *p.g;
  rect(0, VIEW_STRIP, VIEW_WIDTH, VIEW_HEIGHT - VIEW_STRIP, VIEW_SURROUND);
  // Mown stripes across the length.
  const int stripes = 12;
  for (int s = 0; s < stripes; s++) {
    // Multiplying before dividing gives stripe s the same end coordinate as the start of stripe s
    // + 1, and no remainder builds up: a length of 1000 puts the boundaries at 0, 83, 166, 250 and
    // so on.
    float ax, ay, bx, by;
    p.at(-g.halfWidth, -g.halfLength + g.length * s / stripes, 0, &ax, &ay);
    p.at(g.halfWidth, -g.halfLength + g.length * (s + 1) / stripes, 0, &bx, &by);
    rect(ax, ay, bx - ax, by - ay, s % 2 ? VIEW_GRASS_LIGHT : VIEW_GRASS);
  }
  // Goals: the net's depth behind each goal line, between the posts.
  for (int end = 0; end < 2; end++) {
    const int32_t sign = end ? 1 : -1, zl = sign * g.halfLength, zb = sign * (g.halfLength + g.netDepth);
    float ax, ay, bx, by;
    // The rectangle needs its low corner first. At the -z end the back of the net has the smaller
    // z, so the two are sorted: a goal line at -5000 with a depth of 200 runs from -5200 to -5000.
    p.at(-g.halfGoalWidth, std::min(zl, zb), 0, &ax, &ay);
    p.at(g.halfGoalWidth, std::max(zl, zb), 0, &bx, &by);
    rect(ax, ay, bx - ax, by - ay, VIEW_NET);
    // Strands run from the goal line to the back of the net every 38 units, starting one step in
    // from the post because the sides are drawn separately.
    for (int32_t x = -g.halfGoalWidth + 38; x < g.halfGoalWidth; x += 38)
      p.segment(x, zl, x, zb, 0xFF9E9E9E);
    p.segment(-g.halfGoalWidth, zb, g.halfGoalWidth, zb, VIEW_LINE);
    p.segment(-g.halfGoalWidth, zl, -g.halfGoalWidth, zb, VIEW_LINE);
    p.segment(g.halfGoalWidth, zl, g.halfGoalWidth, zb, VIEW_LINE);
  }
  // Touch lines, goal lines and the halfway line.
  p.segment(-g.halfWidth, -g.halfLength, -g.halfWidth, g.halfLength, VIEW_LINE);
  p.segment(g.halfWidth, -g.halfLength, g.halfWidth, g.halfLength, VIEW_LINE);
  p.segment(-g.halfWidth, -g.halfLength, g.halfWidth, -g.halfLength, VIEW_LINE);
  p.segment(-g.halfWidth, g.halfLength, g.halfWidth, g.halfLength, VIEW_LINE);
  p.segment(-g.halfWidth, 0, g.halfWidth, 0, VIEW_LINE);
  p.arc(0, 0, g.centreCircleRadius, [](float, float) { return true; });
  float sx, sy;
  p.at(0, 0, 0, &sx, &sy);
  disc(sx, sy, 3, VIEW_LINE);
  for (int end = 0; end < 2; end++) {
    const int32_t sign = end ? 1 : -1;
    // This local hides the line() function for the rest of the loop body, so strokes here go
    // through p.segment and p.arc.
    const int32_t line = sign * g.halfLength, pa = sign * g.penaltyAreaFrontZ, ga = sign * g.goalAreaFrontZ;
    p.segment(-g.halfPenaltyAreaWidth, pa, g.halfPenaltyAreaWidth, pa, VIEW_LINE);
    p.segment(-g.halfPenaltyAreaWidth, line, -g.halfPenaltyAreaWidth, pa, VIEW_LINE);
    p.segment(g.halfPenaltyAreaWidth, line, g.halfPenaltyAreaWidth, pa, VIEW_LINE);
    p.segment(-g.halfGoalAreaWidth, ga, g.halfGoalAreaWidth, ga, VIEW_LINE);
    p.segment(-g.halfGoalAreaWidth, line, -g.halfGoalAreaWidth, ga, VIEW_LINE);
    p.segment(g.halfGoalAreaWidth, line, g.halfGoalAreaWidth, ga, VIEW_LINE);
    const Point3 &spot = g.penaltySpot[end];
    p.at(spot.x, spot.z, 0, &sx, &sy);
    disc(sx, sy, 2.5f, VIEW_LINE);
    // The arc at the area's front: the centre circle's radius round the spot.
    const float front = float(g.penaltyAreaFrontZ);
    // The front is a distance from halfway, so comparing it with the absolute z serves both ends.
    // With the front at 3500, a point at z 3000 is kept and one at 3600, inside the area, is
    // dropped.
    p.arc(spot.x, spot.z, g.centreCircleRadius, [front](float, float z) { return std::fabs(z) < front; });
    // Corner arcs: a tenth of the centre circle's radius.
    for (int side = -1; side <= 1; side += 2) {
      // The whole circle round the corner is offered to the arc, and the test keeps just the
      // quarter that lies on the pitch. Absolute values let one test serve all four corners.
      const float cxz = float(side * g.halfWidth), czz = float(line);
      p.arc(side * g.halfWidth, line, g.centreCircleRadius / 10, [cxz, czz](float x, float z) {
        return std::fabs(x) <= std::fabs(cxz) && std::fabs(z) <= std::fabs(czz);
      });
    }
  }
}

// Light or dark text, whichever reads on the colour.
uint32_t textOn(uint32_t c)
{
  // The weights add up to 1000, so the sum runs from 0 to 255000 and the switch comes at a
  // brightness of 140 out of 255. Pure green gives 149685 and gets black text; pure red gives
  // 76245 and gets white.
  const uint32_t r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  return r * 299 + g * 587 + b * 114 > 140000 ? 0xFF000000 : 0xFFFFFFFF;
}

void text(float x, float y, uint32_t colour, const char *t)
{
  if (!vs.font)
    return;
  // Glyph colour with no background (state 9 clear).
  for (int s : {8, 10, 11})
    FONT_setstate(vs.font, s, int32_t(colour));
  // The states are set again on each call because the font is the shared system font, and the
  // colour changes from one text to the next.
  FONT_setstate(vs.font, 9, 0);
  FONT_drawtext(vs.font, x, y, t);
}

float textWidth(const char *t)
{
  // The width stays 0 without a font, so callers that centre or pad by it need no check of their
  // own.
  float x, y, w = 0, h;
  if (vs.font)
    FONT_getextent(vs.font, t, &x, &y, &w, &h);
  return w;
}

void drawPlayers(const Journal &j, const JournalFrame &f, const Pitch &p, uint32_t layers)
{
  const float r = VIEW_PLAYER_RADIUS;
  for (int i = 0; i < JOURNAL_PLAYERS; i++) {
    const JournalPlayer &q = f.players[i];
    if (!(q.status & JP_ON_PITCH))
      continue;
    // Slots 0 to 10 belong to team 0 and the next eleven to team 1, so slot 14 is team 1.
    const int team = i / 11;
    const bool keeper = q.status & JP_KEEPER;
    // Goalkeepers wear the kit's colours the other way round.
    const uint32_t main = VIEW_kitColour(j.header.kitColour[team][keeper ? 1 : 0]);
    const uint32_t trim = VIEW_kitColour(j.header.kitColour[team][keeper ? 0 : 1]);
    float sx, sy;
    p.at(q.x, q.z, 0, &sx, &sy);
    if (layers & VIEW_MARKS) {
      // The owner ring covers r + 2 to r + 5 and the control ring r + 6 to r + 8, so a player who
      // is both owner and controlled shows two separate rings.
      if (i == f.owner)
        ring(sx, sy, r + 5, 3, VIEW_OWNER_RING);
      if (q.status & JP_CONTROLLED)
        ring(sx, sy, r + 8, 2, VIEW_CONTROL_RING);
    }
    // The heading mark: a short stroke from the disc's edge.
    Point3 tip{};
    // The distance of 100 serves only to give a direction, which is normalised below.
    Fix_pointAtAngle(Point3{q.x, 0, q.z}, 100, q.heading, &tip);
    // The pitch lies on its side on screen: z runs along the screen's x and x along its y, so the
    // differences are swapped. A zero length draws no mark, which also avoids dividing by zero.
    const float hx = float(tip.z - q.z), hy = float(tip.x - q.x), len = std::sqrt(hx * hx + hy * hy);
    if (len > 0)
      line(sx + hx / len * (r - 1), sy + hy / len * (r - 1), sx + hx / len * (r + 6), sy + hy / len * (r + 6),
           0xFF101010, 3);
    // One pixel wider than the disc drawn over it, so it remains as a rim, red for a player who is
    // down and dark otherwise.
    disc(sx, sy, r + 1, (q.status & JP_DOWN) ? 0xFFFF3030 : 0xFF101010);
    disc(sx, sy, r, main);
    ring(sx, sy, r, 2, trim);
    if (layers & VIEW_NUMBERS) {
      char n[8];
      std::snprintf(n, sizeof n, "%d", j.header.shirt[i]);
      text(std::round(sx - textWidth(n) / 2), std::round(sy - 4), textOn(main), n);
    }
  }
}

void drawBall(const JournalFrame &f, const Pitch &p, uint32_t layers)
{
  if (layers & VIEW_PATH) {
    // The path is a flat list of x, y, z triples with y as the height. The bound leaves out an
    // incomplete triple at the end: seven values give two points.
    for (size_t k = 0; k + 2 < f.path.size(); k += 3) {
      float gx, gy, bx, by;
      p.at(f.path[k], f.path[k + 2], 0, &gx, &gy);
      p.at(f.path[k], f.path[k + 2], f.path[k + 1], &bx, &by);
      disc(gx, gy, 1.5f, 0x80000000);
      disc(bx, by, 2, VIEW_PATH_COLOUR);
    }
  }
  if (!(layers & VIEW_BALL))
    return;
  float gx, gy, bx, by;
  p.at(f.ballX, f.ballZ, 0, &gx, &gy);
  // The same spot is mapped twice, on the ground and at the ball's height, so the gap between
  // shadow and ball shows how high it is.
  p.at(f.ballX, f.ballZ, f.ballY, &bx, &by);
  disc(gx, gy, VIEW_BALL_RADIUS + 1, 0x90000000);  // the shadow on the ground
  // Screen y grows downwards, so the stalk appears only when the ball stands more than a pixel
  // above its shadow.
  if (by < gy - 1)
    line(gx, gy, bx, by, 0x60000000, 1);
  disc(bx, by, VIEW_BALL_RADIUS + 1, 0xFF000000);
  disc(bx, by, VIEW_BALL_RADIUS, VIEW_BALL_COLOUR);
  // The label is the raw height in pitch units, left out for a ball at 16 or lower to keep the
  // picture clear.
  if (f.ballY > 16) {
    char h[16];
    std::snprintf(h, sizeof h, "%d", f.ballY);
    text(bx + 7, by - 12, VIEW_BALL_COLOUR, h);
  }
}

void drawReferee(const JournalFrame &f, const Pitch &p)
{
  float sx, sy;
  p.at(f.refereeX, f.refereeZ, 0, &sx, &sy);
  disc(sx, sy, 7, 0xFFFFE94A);
  disc(sx, sy, 6, VIEW_REFEREE_COLOUR);
  text(sx - 3, sy - 4, 0xFFFFE94A, "R");
}

// The phase number is the index, so the order of the table must follow the phase numbering.
// Numbers outside 0 to 13 give "?", which keeps the result printable.
const char *phaseName(int32_t phase)
{
  static const char *const names[] = {"KICK-OFF", "THROW-IN",   "CORNER",     "GOAL KICK",  "PENALTY",
                                      "FREE KICK", "SHOOT-OUT",  "PHASE 7",    "PLACED",     "OPEN PLAY",
                                      "PHASE 10",  "PHASE 11",   "PHASE 12",   "CELEBRATION"};
  return phase >= 0 && phase < int32_t(sizeof names / sizeof names[0]) ? names[phase] : "?";
}

// A null result also acts as a filter: VIEW_prepare takes an event for a decision only if it has a
// name here. Adding a case therefore makes that event replace the previous one in the strip.
const char *decisionName(int32_t code)
{
  switch (code) {
  case EV_PLAY_RESUMED: return "PLAY RESUMED";
  case EV_KICK_OFF_AWARDED: return "KICK-OFF";
  case EV_FOUL_WHISTLE: return "FOUL";
  case EV_RESTART_READY: return "RESTART READY";
  case EV_GOAL_SCORED: return "GOAL";
  case EV_SHOT_WIDE: return "SHOT WIDE";
  case EV_THROW_IN_AWARDED: return "THROW-IN";
  case EV_CORNER_AWARDED: return "CORNER";
  case EV_GOAL_KICK_AWARDED: return "GOAL KICK";
  case EV_BALL_FRAME_HIT_A: return "POST";
  case EV_BALL_FRAME_HIT_B: return "BAR";
  case EV_ATTEMPT_ON_GOAL: return "SHOT";
  case EV_CARD_SHOWN: return "CARD";
  case EV_PERIOD_END: return "PERIOD END";
  case EV_MATCH_OVER: return "FULL TIME";
  case EV_FOUL_PUNISHED: return "FOUL PUNISHED";
  case EV_BALL_DEFLECTED: return "SAVE";
  case EV_PERIOD_START: return "PERIOD START";
  default: return nullptr;
  }
}

// Writes two lines of text, with "-" standing in for a restart or decision that does not apply.
// The frame index must be in range; VIEW_drawFrame checks it.
void drawStrip(const Journal &j, size_t i, const char *speed)
{
  const JournalFrame &f = j.frames[i];
  rect(0, 0, VIEW_WIDTH, VIEW_STRIP, VIEW_STRIP_COLOUR);
  // The kit swatches beside the score.
  for (int t = 0; t < 2; t++) {
    const float x = t ? 168 : 8;
    rect(x, 6, 14, 12, VIEW_kitColour(j.header.kitColour[t][0]));
    // The second kit colour covers the bottom 4 of the swatch's 12 rows.
    rect(x, 14, 14, 4, VIEW_kitColour(j.header.kitColour[t][1]));
  }
  char line1[128], line2[160];
  // The leading spaces leave room for the home swatch at x 8. Clocks are split into minutes and
  // seconds, so 125 shows as 2:05, and the period, counted from 0, is shown from 1.
  std::snprintf(line1, sizeof line1, "    HOME %d - %d AWAY    %2d:%02d +%d:%02d   PERIOD %d   %s", f.score[0], f.score[1],
                f.clockSeconds / 60, f.clockSeconds % 60, f.addedSeconds / 60, f.addedSeconds % 60, f.period + 1,
                phaseName(f.phase));
  text(8, 8, 0xFFFFFFFF, line1);
  char restart[48] = "-";
  // Phase 9 is open play, when no restart is due. Pending phases 0 to 6 are the real restarts of
  // the name table, from KICK-OFF to SHOOT-OUT.
  if (f.phase != 9 && f.pendingPhase >= 0 && f.pendingPhase <= 6)
    std::snprintf(restart, sizeof restart, "%s TEAM %d", phaseName(f.pendingPhase), f.restartTeam);
  char decision[64] = "-";
  // Frames added since the last VIEW_prepare lie past the end of the vector and show "-". Stored
  // codes passed decisionName once already, so the name printed here is not null.
  if (i < vs.lastDecision.size() && vs.lastDecision[i] >= 0)
    std::snprintf(decision, sizeof decision, "%s AT TICK %u", decisionName(vs.lastDecision[i]), vs.decisionTick[i]);
  std::snprintf(line2, sizeof line2, "RESTART %s   LAST %s   TICK %u%s%s", restart, decision, f.tick,
                speed && *speed ? "   " : "", speed ? speed : "");
  text(8, 24, 0xFFB0BEC5, line2);
}

} // namespace

bool VIEW_init()
{
  // The driver is chosen before the font system starts, and the system font is fetched only once
  // that start has succeeded.
  FONT_setdriver(&FONT_softdriver);
  if (!FONT_initsystem())
    return false;
  vs.font = FONT_system();
  return vs.font != nullptr;
}

void VIEW_close()
{
  FONT_closesystem();
  // Clearing the state drops the font pointer, so a later text() draws nothing rather than using a
  // font of the closed system. The camera path is kept apart and is not reset.
  vs = ViewState{};
}

// Carries the latest named decision forward, so frame i can be drawn by itself without searching
// back. An award at tick 30 stays in the strip until a later frame has another named event. Each
// call rebuilds everything from the first frame.
void VIEW_prepare(const Journal &j)
{
  vs.lastDecision.assign(j.frames.size(), -1);
  vs.decisionTick.assign(j.frames.size(), 0);
  int32_t last = -1;
  uint32_t at = 0;
  for (size_t i = 0; i < j.frames.size(); i++) {
    // When several named events share a frame, the last one wins.
    for (int32_t code : j.frames[i].events)
      if (decisionName(code)) {
        last = code;
        at = j.frames[i].tick;
      }
    vs.lastDecision[i] = last;
    vs.decisionTick[i] = at;
  }
}

namespace {

const std::vector<ViewCamera> *cameraPath = nullptr;

// A line's dots that fall inside the picture below the strip.
void clippedLine(float x0, float y0, float x1, float y1, uint32_t c)
{
  const float dx = x1 - x0, dy = y1 - y0;
  // View lines reach far beyond the picture, so the number of dots is capped and each one is
  // tested separately.
  const int steps = std::min(4000, int(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)))) + 1);
  for (int i = 0; i <= steps; i++) {
    const float t = float(i) / float(steps), x = x0 + dx * t, y = y0 + dy * t;
    // The upper bounds stop one pixel early because each dot is two pixels wide and high.
    if (x >= 0 && x < VIEW_WIDTH - 1 && y >= VIEW_STRIP && y < VIEW_HEIGHT - 1)
      WINDOW_fillrect(int(x), int(y), 2, 2, px(c));
  }
}

// The camera of the tick: its place (held at the picture's edge when it
// stands beyond it), the two edges of its view cone on the ground and the
// line it looks along.
void drawCamera(uint32_t tick, const Pitch &p)
{
  if (!cameraPath || cameraPath->empty())
    return;
  // Finds the first entry at or after the tick, which needs the path in ascending order. With
  // entries at 10 and 12, tick 11 lands on 12, fails the comparison below and draws no camera.
  auto it = std::lower_bound(cameraPath->begin(), cameraPath->end(), tick,
                             [](const ViewCamera &c, uint32_t t) { return c.tick < t; });
  if (it == cameraPath->end() || it->tick != tick)
    return;
  const ViewCamera &c = *it;
  float cx, cy;
  p.at(c.x, c.z, 0, &cx, &cy);
  // A full turn is 65536 yaw units, so 16384 is a quarter turn.
  const double turn = 2 * kPi / 65536.0, reach = 9000.0;
  for (int edge = -1; edge <= 1; edge++) {
    // The edges lie fov to either side of the yaw, so the cone drawn spans twice fov: a value of
    // 4096 opens it 22.5 degrees each way. Yaw 0 looks towards +z and 16384 towards -x.
    const double a = (c.yaw + edge * c.fov) * turn;
    float ex, ey;
    p.at(int32_t(c.x - reach * std::sin(a)), int32_t(c.z + reach * std::cos(a)), 0, &ex, &ey);
    clippedLine(cx, cy, ex, ey, edge == 0 ? 0x80FF4FD8 : VIEW_CAMERA_COLOUR);
  }
  // Only the marker is held inside the picture; the lines above start from the camera's true
  // place. The margins leave room for the 11-pixel square and keep it below the strip.
  const float mx = std::clamp(cx, 6.0f, float(VIEW_WIDTH - 7)), my = std::clamp(cy, float(VIEW_STRIP + 6), float(VIEW_HEIGHT - 7));
  rect(int(mx) - 5, int(my) - 5, 11, 11, VIEW_CAMERA_COLOUR);
}

} // namespace

// Keeps the pointer, not a copy, so the vector must outlive the drawing. Null turns the camera
// off.
void VIEW_setCameraPath(const std::vector<ViewCamera> *path) { cameraPath = path; }

// Reads one camera per line and stops at the first line that does not fit, with its number in why.
// Entries read before that line stay in out, so callers must go by the result.
bool VIEW_readCameraPath(const char *path, std::vector<ViewCamera> *out, std::string *why)
{
  out->clear();
  std::FILE *f = std::fopen(path, "r");
  if (!f) {
    *why = std::string("cannot read the camera path ") + path;
    return false;
  }
  char line[512];
  int n = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, f)) {
    // Comments and blank lines are counted too, so the number reported matches the line in the
    // file.
    n++;
    if (line[0] == '#' || line[0] == '\n')
      continue;
    ViewCamera c{};
    unsigned yaw = 0, pitch = 0, tick = 0;
    char tail = 0;
    // Nine values are stored and three more skipped without being counted. Anything but white
    // space after them fills tail, makes the count 10 and rejects the line. Yaw and pitch are
    // checked before they are narrowed to 16 bits, where 65536 would turn into 0. Ticks must rise
    // strictly, as the search in drawCamera requires.
    if (std::sscanf(line, "%u %d %d %d %d %d %u %u %d %*d %*d %*d %c", &tick, &c.phase, &c.mode, &c.x, &c.y, &c.z,
                    &yaw, &pitch, &c.fov, &tail) != 9 ||
        yaw > 0xFFFF || pitch > 0xFFFF || (!out->empty() && tick <= out->back().tick)) {
      *why = std::string(path) + ": line " + std::to_string(n) + " is not a camera tick";
      ok = false;
      break;
    }
    c.tick = tick;
    c.yaw = uint16_t(yaw);
    c.pitch = uint16_t(pitch);
    out->push_back(c);
  }
  std::fclose(f);
  return ok;
}

// An index past the end leaves the window as it was. Otherwise the whole picture is repainted, and
// a hidden pitch or strip is still filled with a plain colour so that nothing of the previous
// frame shows through.
void VIEW_drawFrame(const Journal &j, size_t i, uint32_t layers, const char *speed)
{
  if (i >= j.frames.size())
    return;
  const JournalFrame &f = j.frames[i];
  const Pitch p = pitchFor(j.header);
  if (layers & VIEW_PITCH)
    drawPitch(p);
  else
    rect(0, VIEW_STRIP, VIEW_WIDTH, VIEW_HEIGHT - VIEW_STRIP, VIEW_SURROUND);
  if (layers & VIEW_REFEREE)
    drawReferee(f, p);
  if (layers & VIEW_PLAYERS)
    drawPlayers(j, f, p, layers);
  // Called whatever the layers, because drawBall tests the path and ball layers separately. The
  // camera depends only on its path, not on a layer.
  drawBall(f, p, layers);
  drawCamera(f.tick, p);
  if (layers & VIEW_STRIP_LAYER)
    drawStrip(j, i, speed);
  else
    rect(0, 0, VIEW_WIDTH, VIEW_STRIP, VIEW_STRIP_COLOUR);
}

void VIEW_drawSheet(const Journal &j, Window *sheet)
{
  WINDOW_set(sheet);
  const int cols = 4, w = VIEW_WIDTH / cols, h = VIEW_HEIGHT / cols;
  // Cleared before the checks, so an empty journal still gives a black picture.
  rect(0, 0, VIEW_WIDTH, VIEW_HEIGHT, 0xFF000000);
  if (j.frames.empty() || !sheet || sheet->depth != 32)
    return;
  Window *big = WINDOW_new(VIEW_WIDTH, VIEW_HEIGHT, 32, 0);
  if (!big)
    return;
  for (int k = 0; k < cols * cols; k++) {
    // Spreads the sixteen picks evenly with the first and last frames included: of 31 frames, tile
    // 1 shows frame 2 and tile 15 frame 30. With fewer than sixteen frames some are repeated.
    const size_t i = (j.frames.size() - 1) * size_t(k) / size_t(cols * cols - 1);
    // Drawing goes to the current window, so the target is switched to the big one for the frame
    // and back for the tile.
    WINDOW_set(big);
    VIEW_drawFrame(j, i, VIEW_ALL, nullptr);
    WINDOW_set(sheet);
    // Each small frame is the average of 4 x 4 pixels of the big one.
    const int ox = (k % cols) * w, oy = (k / cols) * h;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t sum[3] = {};
        for (int dy = 0; dy < cols; dy++) {
          // The row is found through the window's pitch, which may exceed the visible width, and
          // is then read as 32-bit pixels; that is why other depths are refused above.
          const uint32_t *row = reinterpret_cast<const uint32_t *>(big->pixels + (y * cols + dy) * big->pitch);
          for (int dx = 0; dx < cols; dx++) {
            const uint32_t c = row[x * cols + dx];
            sum[0] += c >> 16 & 255;
            sum[1] += c >> 8 & 255;
            sum[2] += c & 255;
          }
        }
        // Each channel is summed separately, at most 16 x 255 = 4080, so nothing spills into its
        // neighbour before the division.
        const uint32_t n = uint32_t(cols * cols);
        WINDOW_putpixel(ox + x, oy + y, 0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n);
      }
    char label[32];
    const JournalFrame &f = j.frames[i];
    std::snprintf(label, sizeof label, "%d:%02d %d-%d", f.clockSeconds / 60, f.clockSeconds % 60, f.score[0],
                  f.score[1]);
    // The label is drawn at tile size after the shrinking, since text from the big frame is
    // reduced to a quarter. The strip behind it is as wide as the text plus a margin of 2 on each
    // side.
    rect(float(ox), float(oy + h - 11), textWidth(label) + 4, 11, 0xC0000000);
    text(float(ox + 2), float(oy + h - 10), 0xFFFFFFFF, label);
    line(float(ox), float(oy), float(ox + w - 1), float(oy), 0xFF000000, 1);
    line(float(ox), float(oy), float(ox), float(oy + h - 1), 0xFF000000, 1);
  }
  WINDOW_destroy(big);
  // Leaves the sheet as the current window, ready for the caller to save.
  WINDOW_set(sheet);
}
