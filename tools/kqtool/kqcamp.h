// Headless campaigns through the tournament front end: the competition
// created for the user's team, each user fixture handed to a stub match
// (which writes the score and the squad entries), the result taken back,
// and the screen, message, pending action and date that follow printed,
// as the front end would show them, until the campaign ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KqcampOptions {
  int mode = 5;            // 4 final round, 5 qualifying campaign, 24 classic tournament
  int team = 1318;
  int classic = 0;         // mode 24: the classic number
  uint32_t seed = 1;       // the library generator's seed (the competition's seeds come from it)
  // The user's goals and the opponent's, one pair a match; once used up,
  // the last pair repeats (none: 1-0 every time).
  std::vector<std::pair<int, int>> results;
  // Beside each result, the shoot-out the stub match plays when that score
  // leaves a match that must have a winner level: the user's kicks scored
  // and the opponent's ({0, 0} or a level pair: the user wins it 5-4). As in
  // the match, the shoot-out's winner is handed back with one goal more.
  std::vector<std::pair<int, int>> shootouts;
  int saveSlot = -1;       // with stopAfter: the slot the campaign is saved in
  int stopAfter = 0;       // the number of matches after which it is saved and stops
  int skip = 0;            // resuming: the results already used (the matches played before the save)
  // Minutes per half of a blind match played for each user fixture; 0 the
  // stub match with the results above.
  int playHalf = 0;
};

struct KqcampStep {
  std::string screen;      // the screen after the match
  int message = 0;         // its message text id, 0 none
  int action = 0;          // the pending action
  std::string actionScreen;  // the screen the action leads to ("" none)
  int argument = 0;
  int home = 0, away = 0, homeGoals = 0, awayGoals = 0;
  // What the match was handed: round kind, tie mode, leg, each side's
  // first-leg goals, the match kind code.
  int roundKind = 255, tieMode = 0, leg = 0, firstLeg[2] = {}, matchKindCode = 0;
  int otherGoals = 0;  // the other matches' goal events the match clock announces
  int lightPhase = 0;  // the fixture's light code: 1 afternoon, 2 evening
  int winLimit[2] = {-1, -1};  // each side's deciding win limit, -1 none
  int topScorerGoals = 0;      // the top scorer's goals for the captions, 0 none
  bool forfeit = false;        // decided without being played: a side had six or fewer players
  int shootout[2] = {};        // the match's shoot-out, home and away kicks scored ({0, 0} none)
  std::string line;        // the printed line
};

struct KqcampReport {
  std::vector<KqcampStep> steps;
  std::string endScreen;   // the screen the campaign ends on
  int endArgument = 0;
  uint64_t digest = 0;     // the competition and statistics at the end
  bool stopped = false;    // saved and stopped before its end
};

// Reads "U O" score lines, each optionally followed by "SU SO", the
// shoot-out's kicks scored ('#' starts a comment); false, with why, for a
// bad line.
bool KQCAMPreadResults(const std::string &path, std::vector<std::pair<int, int>> *out, std::string *why,
                       std::vector<std::pair<int, int>> *shootouts = nullptr);
// The database loader for the front end: the files of dir.
void KQCAMPuseDatabaseFolder(const std::string &dir);
// False, with why, when the campaign cannot run to its end.
bool KQCAMPrun(const KqcampOptions &o, KqcampReport *report, std::string *why);
// The blind match: the match data of the data tree (the library's current
// folder) and the session's services, once; then one match of the next
// fixture, to full time. False, with
// why, when the data is missing or the match did not reach its end.
bool KQCAMPplayInit(std::string *why);
bool KQCAMPplayMatch(int halfMinutes, std::string *why);
// Hooks of the blind match (each may be null): before the session opens
// (false stops the match), after it opened and before it closes; the tool's
// draw log uses them.
struct KqcampMatchHooks {
  bool (*before)();
  void (*opened)();
  void (*closing)();
};
void KQCAMPsetMatchHooks(const KqcampMatchHooks &hooks);
// Restores the game of o.saveSlot and plays it on to its end, its results
// from the one after the first o.skip.
bool KQCAMPresume(const KqcampOptions &o, KqcampReport *report, std::string *why);
