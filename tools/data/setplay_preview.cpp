// The set-play previews of the set-pieces screens: "play%d.stp" (0..45) in
// data/cmn/fe/stp, each the tracks of one routine of the set-play archive
// projected onto the screens' pitch diagram. The routine is parsed with the
// game's loader and every walk's end point resolved with the match's own
// target rules, on a scene whose restart point sits where the diagram shows
// the ball: (450, 430) in a wall set-up, else the corner at (565, 541); a
// throw-in, which no page shows, is taken from the touch line on the
// diagram's right edge. As in the match, no walk leaves the pitch.
//
// content/setplays/previews.txt, one statement a line ('#' starts a comment):
//   pagea SCRIPT P0 P1 P2 P3   the play numbers of a free-kick routine's four
//                              subtypes (subtypes 1 and 3 show the wall)
//   pageb P0 P1 P2 P3 P4 P5    the play numbers of the six corner routines
//   play N ENTRY VARIANT       the archive entry and variant that play N shows
// Every play number 0..45 has one play line, and every number the page
// tables name is among them; a play shown both with and without the wall is
// refused (its diagram could not fit both).
#include "tools/data/setplay_preview.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setplay.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

enum { PLAYS = 46, TRACK_BYTES = 38, WAYPOINTS = 5, PLAYER_TAKER = 11 };

// Where the diagram draws the goal centre's x and the goal line's y, and
// the two places of the ball.
constexpr int32_t kGoalX = 360, kLineY = 541;
constexpr int32_t kWallBall[2] = {450, 430}, kCornerBall[2] = {565, 541}, kThrowBall[2] = {565, 420};
// The wall markers' first and last places (the screens' wall of four).
constexpr int32_t kWallFirst[2] = {405, 470}, kWallLast[2] = {456, 476};

struct Projection {
  double scale;  // diagram units per pitch unit
  int32_t halfLength;
  void toDiagram(const Point3 &p, int32_t *x, int32_t *y) const
  {
    *x = int32_t(std::lround(kGoalX + p.x * scale));
    *y = int32_t(std::lround(kLineY - (halfLength - p.z) * scale));
    // Kept on the diagram and in a signed 16-bit field.
    *x = *x < 0 ? 0 : *x > 799 ? 799 : *x;
    *y = *y < 0 ? 0 : *y > 599 ? 599 : *y;
  }
  Point3 toPitch(int32_t x, int32_t y) const
  {
    return Point3{int32_t(std::lround((x - kGoalX) / scale)), 0,
                  int32_t(std::lround(halfLength - (kLineY - y) / scale))};
  }
};

// The scene: the match's pitch, the ball at its diagram place, the wall
// where the diagram draws it; the team attacks +z from the +x side.
enum Scene { SCENE_CORNER, SCENE_WALL, SCENE_THROW_IN };

Projection setScene(Scene scene)
{
  Pitch_init(2);
  const PitchGeometry &g = *Pitch_geometry();
  Projection pr{double(kCornerBall[0] - kGoalX) / g.halfWidth, g.halfLength};
  const int32_t *ball = scene == SCENE_WALL ? kWallBall : scene == SCENE_THROW_IN ? kThrowBall : kCornerBall;
  BallRecord &b = *Ball_record();
  b.restartPoint = b.position = pr.toPitch(ball[0], ball[1]);
  MatchPlayState &p = *Match_playState();
  p.wallPoints[0] = pr.toPitch(kWallFirst[0], kWallFirst[1]);
  p.wallPoints[1] = pr.toPitch((kWallFirst[0] + kWallLast[0]) / 2, (kWallFirst[1] + kWallLast[1]) / 2);
  p.wallPoints[2] = pr.toPitch(kWallLast[0], kWallLast[1]);
  return pr;
}

Point3 onPitch(Point3 q)
{
  const PitchGeometry &g = *Pitch_geometry();
  q.x = q.x < -g.halfWidth ? -g.halfWidth : q.x > g.halfWidth ? g.halfWidth : q.x;
  q.z = q.z < -g.halfLength ? -g.halfLength : q.z > g.halfLength ? g.halfLength : q.z;
  q.y = 0;
  return q;
}

void put16(std::vector<uint8_t> &o, size_t at, int32_t v)
{
  o[at] = uint8_t(v);
  o[at + 1] = uint8_t(uint32_t(v) >> 8);
}

// One track: its start place, then the end of each walk, at most five
// places, a place the diagram cannot tell from the last one left out.
bool writeTrack(const SetPlayRoutine &r, const SetPlayBlock &t, const Projection &pr, std::vector<uint8_t> &o,
                std::string *why)
{
  Point3 at = Ball_record()->restartPoint;
  if (t.roleKind == 0 &&
      !SetPlay_pathTarget(0, false, false, (t.blockFlags & 1) != 0, r, t.startWaypoint, Point3{0, 0, 0}, &at)) {
    *why = "a start place that does not resolve";
    return false;
  }
  if (t.roleKind == 1 && t.playerCode != PLAYER_TAKER) {
    *why = "a player role other than the taker";
    return false;
  }
  int32_t xs[WAYPOINTS], ys[WAYPOINTS], n = 0;
  at = onPitch(at);
  pr.toDiagram(at, &xs[0], &ys[0]);
  n = 1;
  for (const SetPlayStep &s : t.steps) {
    if (s.type != SPS_WALK || n == WAYPOINTS)
      continue;
    Point3 end;
    if (!SetPlay_pathTarget(0, false, false, (s.pathFlags & 1) != 0, r, s.firstWaypoint, at, &end)) {
      *why = "a walk that does not resolve";
      return false;
    }
    at = end = onPitch(end);
    int32_t x, y;
    pr.toDiagram(end, &x, &y);
    if (x == xs[n - 1] && y == ys[n - 1])
      continue;
    xs[n] = x;
    ys[n] = y;
    n++;
  }
  const size_t b = o.size();
  o.resize(b + TRACK_BYTES, 0);
  put16(o, b + 3, xs[0]);
  put16(o, b + 5, ys[0]);
  for (int w = 0; w < WAYPOINTS; w++) {
    put16(o, b + 7 + 6 * size_t(w), w < n ? xs[w] : -1);
    put16(o, b + 9 + 6 * size_t(w), w < n ? ys[w] : 0);
  }
  return true;
}

struct Play {
  int entry = -1, variant = -1;
  int wall = -1;  // -1 unused by the pages, else 1 with the wall
};

bool readTable(const std::string &file, Play plays[PLAYS], std::string *why)
{
  std::ifstream f(file);
  if (!f) {
    *why = "cannot read " + file;
    return false;
  }
  std::string line;
  int number = 0;
  std::vector<std::pair<int, int>> uses;  // play, wall
  auto play = [](int n) { return n >= 0 && n < PLAYS; };
  while (std::getline(f, line)) {
    number++;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
      continue;
    auto bad = [&](const std::string &what) {
      *why = file + ":" + std::to_string(number) + ": " + what;
      return false;
    };
    int v[6];
    if (word == "pagea") {
      int script = -1;
      in >> script >> v[0] >> v[1] >> v[2] >> v[3];
      if (in.fail() || script < 0 || script > 5)
        return bad("pagea SCRIPT P0 P1 P2 P3");
      for (int s = 0; s < 4; s++) {
        if (!play(v[s]))
          return bad("a play number outside 0..45");
        uses.push_back({v[s], s == 1 || s == 3});
      }
    } else if (word == "pageb") {
      for (int &x : v)
        in >> x;
      if (in.fail())
        return bad("pageb P0 .. P5");
      for (int x : v) {
        if (!play(x))
          return bad("a play number outside 0..45");
        uses.push_back({x, 0});
      }
    } else if (word == "play") {
      int n = -1, e = -1, var = -1;
      in >> n >> e >> var;
      if (in.fail() || !play(n))
        return bad("play N ENTRY VARIANT");
      if (plays[n].entry >= 0)
        return bad("play " + std::to_string(n) + " twice");
      plays[n].entry = e;
      plays[n].variant = var;
    } else {
      return bad("unknown statement " + word);
    }
    std::string rest;
    if (in >> rest)
      return bad("more than the statement takes");
  }
  for (int n = 0; n < PLAYS; n++)
    if (plays[n].entry < 0) {
      *why = file + ": play " + std::to_string(n) + " missing";
      return false;
    }
  for (const auto &[n, wall] : uses) {
    if (plays[n].wall >= 0 && plays[n].wall != wall) {
      *why = file + ": play " + std::to_string(n) + " is shown both with and without the wall";
      return false;
    }
    plays[n].wall = wall;
  }
  return true;
}

} // namespace

bool SetPlayPreview_build(const std::string &table, const std::vector<std::vector<uint8_t>> &entries,
                          std::vector<std::vector<uint8_t>> *files, std::string *why)
{
  Play plays[PLAYS];
  if (!readTable(table, plays, why))
    return false;
  files->assign(PLAYS, {});
  for (int n = 0; n < PLAYS; n++) {
    const Play &pl = plays[n];
    const std::string where = table + ": play " + std::to_string(n) + ": ";
    SetPlayEntry entry;
    std::string e;
    if (pl.entry < 0 || pl.entry >= int(entries.size()) || !SetPlay_parseEntry(entries[size_t(pl.entry)], &entry, &e)) {
      *why = where + (e.empty() ? "no such entry" : e);
      return false;
    }
    if (pl.variant < 0 || pl.variant >= int(entry.variants.size())) {
      *why = where + "no such variant";
      return false;
    }
    const SetPlayRoutine &r = entry.variants[size_t(pl.variant)];
    // A play no page shows gets the wall when it is a free kick's wall
    // variant, the touch line when it is a throw-in.
    Scene scene = pl.wall == 1 ? SCENE_WALL : SCENE_CORNER;
    if (pl.wall < 0 && pl.entry < 6 && (pl.variant & 1))
      scene = SCENE_WALL;
    else if (pl.wall < 0 && pl.entry >= 6 && pl.entry < 12)
      scene = SCENE_THROW_IN;
    const Projection pr = setScene(scene);
    std::vector<uint8_t> &o = (*files)[size_t(n)];
    o.push_back(uint8_t(r.tracks.size()));
    for (const SetPlayBlock &t : r.tracks)
      if (!writeTrack(r, t, pr, o, &e)) {
        *why = where + e;
        return false;
      }
  }
  return true;
}
