// matchsim's camera path: `--camera-mode M` opens the match with user camera
// M, `--camera FILE` (or an existing folder, which gets a file per seed and
// path) writes the camera and the ball each tick and ends with a summary of
// the framing checks: in open play the share of ticks with the ball inside
// the view cone, ticks with the camera outside its record's box, and yaw
// steps above 0x800 in a tick outside mode changes.
#pragma once
#include <string>
#include <vector>

// True when a is a camera option (ok false when its value is bad).
bool CameraRun_option(const char *a, const char *v, bool *ok);
// Before the match: opens the path file (false when it cannot be written).
bool CameraRun_begin(unsigned long long seed, bool threaded);
void CameraRun_tick();
void CameraRun_report(std::vector<std::string> *lines);
// `--replay-check on`: every 500 ticks the replay ring is stepped back to
// its first frame and forward again, the newest frame compared byte for byte
// after; each tick the newest frame's rebuilt poses are compared with the
// live poses. Once the journal is written it is read back and every frame
// stepped through is compared with the journal's tick (figures' x, z and
// heading, the referee's x and z, the ball): false and a line on a mismatch.
bool CameraRun_checkJournal(const char *journalPath);
// Whether a stubbed recorder was asked for (`--recorder off`, for the
// recorder's cost).
bool CameraRun_recorderOff();
// The batch: reads the fast paths' summaries of seeds first..last in dir and
// prints a line per seed and the totals; false when a check fails.
bool CameraRun_batchSummary(const std::string &dir, unsigned first, unsigned last);
