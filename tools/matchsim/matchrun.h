// The full-match mode of the match simulator: runs one match session
// headless and prints its report.
#pragma once

int matchRun(int argc, char **argv);
// The format of the scripted events file of --events.
const char *matchEventsUsage();
// The line-up mode (lineup.cpp).
int lineupRun(int argc, char **argv);
// The players mode (players.cpp).
int playersRun(int argc, char **argv);
