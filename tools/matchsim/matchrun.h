// The full-match mode of the match simulator: runs one match session
// headless and prints its report.
#pragma once
#include <string>
#include <vector>

int matchRun(int argc, char **argv);
// The install tree every mode reads: the folder TAVO2000_DATA names, else
// this program's own folder when it holds the data, else <build>/game.
std::string matchDataRoot();
// Called after every game tick of matchRun, after its own tick work (the
// live match viewer); none by default.
void matchRunObserveTicks(void (*fn)());
// The format of the scripted events file of --events.
const char *matchEventsUsage();
// The line-up mode (lineup.cpp).
int lineupRun(int argc, char **argv);
// matchsim --setplay E:V.
int setplayRun(int argc, char **argv);
// The players mode (players.cpp).
int playersRun(int argc, char **argv);
// The match record's lines of the report (recordreport.cpp).
void recordReport(std::vector<std::string> *lines);
// The scripted shoot-out of --kind 3 --kicks (shootoutrun.cpp): the list
// "1,0,1,..." (1 scores); the per-tick work; the report's lines.
bool shootoutParseKicks(const char *text);
bool shootoutScripted();
void shootoutTick();
void shootoutReport(std::vector<std::string> *lines);
