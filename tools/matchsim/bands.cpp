// The bands table of the batch report; see the header.
#include "tools/matchsim/bands.h"

#include <cstring>

namespace {

// Starting bands: loose, to be tightened to about a quarter either side of
// the first results of the full computer game.
const Band kBands[] = {
    {"goals", BAND_MATCH, 0, 12, "both scores of the match record"},
    {"goals", BAND_MEAN, 1.5, 5, "both scores of the match record"},
    {"goalless", BAND_SHARE, 0, 15, "matches ending 0-0"},
    {"shots", BAND_MATCH, 8, 30, "kicks of the shot type, both teams"},
    {"on_target", BAND_MATCH, 30, 60, "per cent of the shots whose next contact is the goalkeeper or the net"},
    {"passes", BAND_MATCH, 100, 600, "kicks of the pass types (ordinary, ground, first-time, volley, throw, roll)"},
    {"completion", BAND_MATCH, 60, 90, "per cent of the passes whose next owner is a team mate, before an opponent "
                                       "or a stoppage"},
    {"possession", BAND_MATCH, 35, 65, "team 0's per cent of the open-play ticks with an owner"},
    {"possession", BAND_MEAN, 45, 55, "team 0's per cent of the open-play ticks with an owner"},
    {"fouls", BAND_MATCH, 3, 25, "the match record's fouls, both teams"},
    {"penalties", BAND_MEAN, 0, 1, "penalties awarded"},
    {"throw_ins", BAND_MATCH, 10, 45, "throw-ins awarded"},
    {"corners", BAND_MATCH, 2, 15, "the match record's corners, both teams"},
    {"goal_kicks", BAND_MATCH, 4, 25, "goal kicks awarded"},
    {"offsides", BAND_MATCH, 0, 10, "the match record's offsides, both teams"},
    {"dead_ball", BAND_MATCH, 20, 45, "per cent of the game ticks outside open play"},
    // Guards: the standard batch's first full results (goals 4.5, shots 16.5,
    // on target 48.0 %, passes 1,204, completion 88.4 %, possession 51.2 %,
    // fouls 10.2, throw-ins 18.1, corners 2.6, goal kicks 4.9, dead ball
    // 6.9 %), a quarter either side.
    {"goals", BAND_GUARD, 3.4, 5.6, "both scores of the match record"},
    {"shots", BAND_GUARD, 12.4, 20.6, "kicks of the shot type, both teams"},
    {"on_target", BAND_GUARD, 36, 60, "per cent of the shots whose next contact is the goalkeeper or the net"},
    {"passes", BAND_GUARD, 903, 1506, "kicks of the pass types"},
    {"completion", BAND_GUARD, 66.3, 100, "per cent of the passes whose next owner is a team mate"},
    {"possession", BAND_GUARD, 45, 55, "team 0's per cent of the open-play ticks with an owner"},
    {"fouls", BAND_GUARD, 7.7, 12.8, "the match record's fouls, both teams"},
    {"throw_ins", BAND_GUARD, 13.6, 22.6, "throw-ins awarded"},
    {"corners", BAND_GUARD, 2, 3.3, "the match record's corners, both teams"},
    {"goal_kicks", BAND_GUARD, 3.7, 6.1, "goal kicks awarded"},
    {"dead_ball", BAND_GUARD, 5.2, 8.6, "per cent of the game ticks outside open play"},
};

} // namespace

std::span<const Band> Bands_all() { return kBands; }

const Band *Bands_find(const char *figure, BandScope scope)
{
  for (const Band &b : kBands)
    if (b.scope == scope && !std::strcmp(b.figure, figure))
      return &b;
  return nullptr;
}

const char *Bands_judge(const Band &band, double value)
{
  return value < band.low ? "low" : value > band.high ? "high" : "in";
}
