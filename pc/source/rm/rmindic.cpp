// Player marker rules; see the header.
#include "pc/source/rm/rmindic.h"

#include <cmath>

#include "pc/source/match/matchcore.h"

namespace {

struct KindRow {
  const char *slot;
  int8_t pass;
};
const KindRow kKinds[MARKER_KINDS] = {
    {"", -1},     {"poss", 0}, {"plyr", 0}, {"plyr", 0}, {"dftc", 0}, {"psav", 0}, {"pcxx", 1},
    {"pcyy", 1},  {"pcbb", 1}, {"pccc", 1}, {"pcp9", 1}, {"kyaa", 1}, {"kydd", 1}, {"kyqq", 1},
    {"kyww", 1},  {"kyzz", 1}, {"ofsc", 1}, {"psre", 1}, {"ftem", 0}, {"injr", 0}, {"trgt", 0}};

const char *const kPower[9] = {"ftem", "ftp1", "ftp2", "ftp3", "ftp4", "ftp5", "ftp6", "ftp7", "ftp8"};

float side(ScreenPoint p, ScreenPoint at, ScreenPoint n) { return (p.x - at.x) * n.x + (p.y - at.y) * n.y; }

} // namespace

const char *Indicator_slotName(int kind, float value)
{
  if (kind <= 0 || kind >= MARKER_KINDS)
    return "";
  if (kind == 18) {
    int level = value > 0.0f ? int(value * 9.0f) : 0;
    return kPower[level > 8 ? 8 : level];
  }
  return kKinds[kind].slot;
}

int Indicator_pass(int kind) { return kind > 0 && kind < MARKER_KINDS ? kKinds[kind].pass : -1; }

bool Indicator_buttonKind(int configuration, int i, int languageLow, int *kind, int *colour)
{
  // The tables hold three buttons.
  if (i < 0 || i > 2)
    return false;
  static const int keysFrench[3] = {13, 15, 12}, keys[3] = {11, 14, 12}, pad7[3] = {11, 7, 9}, colours[3] = {6, 3, 4};
  if (configuration == 1) {
    *kind = languageLow == 2 ? keysFrench[i] : keys[i];
    *colour = 0;
  } else if (configuration == 7) {
    *kind = pad7[i];
    *colour = 0;
  } else {
    *kind = 10;
    *colour = colours[i];
  }
  return true;
}

void Indicator_clipToBorder(ScreenPoint &p, ScreenPoint &q, ScreenPoint linePoint, ScreenPoint normal)
{
  const float dp = side(p, linePoint, normal), dq = side(q, linePoint, normal);
  if ((dp >= 0.0f) == (dq >= 0.0f))
    return;
  const float t = dp / (dp - dq);
  const ScreenPoint cut{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
  if (dp < 0.0f)
    p = cut;
  else
    q = cut;
}

BorderArrow Indicator_borderArrow(float x, float y, float z, float f, int width, int height)
{
  if (z <= 0.0f) {
    x = -x;
    y = -y;
  }
  // Projection with the sign of z kept, so a negated point behind the camera
  // lands on the player's side of the screen.
  const float zz = std::fabs(z) < 1e-3f ? (z < 0.0f ? -1e-3f : 1e-3f) : z;
  const ScreenPoint centre{float(width) * 0.5f, float(height) * 0.5f};
  ScreenPoint p{centre.x + f * x / zz, centre.y - f * y / zz};
  BorderArrow a;
  a.angle = std::atan2(p.y - centre.y, p.x - centre.x);
  ScreenPoint c = centre;
  const float b = float(MARKER_BORDER);
  Indicator_clipToBorder(c, p, {b, b}, {0.0f, 1.0f});
  Indicator_clipToBorder(c, p, {b, b}, {1.0f, 0.0f});
  Indicator_clipToBorder(c, p, {float(width) - b, float(height) - b}, {0.0f, -1.0f});
  Indicator_clipToBorder(c, p, {float(width) - b, float(height) - b}, {-1.0f, 0.0f});
  a.at = p;
  return a;
}

void Indicator_squareCorners(ScreenPoint centre, float size, float angle, ScreenPoint out[4])
{
  const float h = size * 0.5f, c = std::cos(angle), s = std::sin(angle);
  const float corner[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int i = 0; i < 4; i++)
    out[i] = {centre.x + corner[i][0] * c - corner[i][1] * s, centre.y + corner[i][0] * s + corner[i][1] * c};
}

bool Indicator_arrowsShown(int periodKind) { return periodKind != PERIOD_SHOOTOUT; }
