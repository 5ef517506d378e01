// The bands of plausible football that the batch report sets each figure
// beside: one table, per match and for the batch's means, which later work
// tightens and adds to. A figure outside its band is reported, not failed:
// the health counters alone fail a batch.
#pragma once
#include <span>

enum BandScope {
  BAND_MATCH,  // each match's figure
  BAND_MEAN,   // the mean over the batch's matches
  BAND_SHARE,  // the batch's share of matches, in per cent
  // The mean of the standard batch (matchsim --seeds 1-50: equal teams at
  // AI level 0, 45-minute halves) within about a quarter either side of the
  // first results of the full computer game: a change that moves a figure
  // out of its guard changed the football.
  BAND_GUARD,
};

struct Band {
  const char *figure;  // the name in the report
  BandScope scope;
  double low, high;    // inclusive
  const char *measure; // how the figure is counted
};

std::span<const Band> Bands_all();
// The band of a figure in a scope, or none.
const Band *Bands_find(const char *figure, BandScope scope);
// "in", "low" or "high".
const char *Bands_judge(const Band &band, double value);
