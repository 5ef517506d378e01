// Headless campaigns through the tournament front end.
#include "tools/kqtool/kqcamp.h"

#include "pc/source/data/kqdbteam.h"

#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/text.h"
#include "tools/kqtool/kqtourn.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Plays a competition to its end and records a step for each user match, forfeit or stretch played
// on. KQCAMPuseDatabaseFolder installs the database loader, so it comes before KQCAMPrun, which
// creates a competition, or KQCAMPresume, which restores one from a slot. Both then share play,
// whose loop finds the next fixture, hands it to playStub or KQCAMPplayMatch, passes the result on
// through FETMupdateAfterMatch and lets finishStep run the pending action. Scores travel through
// the global match settings, record and play state, not through return values, so the order of
// these calls matters.
std::string g_dir;

// The block comes from new[] and has to go back through folderRelease. A missing, empty or
// unreadable file, or one over 2^28 bytes, gives null with *size left at 0.
void *folderLoad(const char *name, int32_t *size)
{
  *size = 0;
  std::ifstream in(g_dir + "/" + name, std::ios::binary | std::ios::ate);
  if (!in)
    return nullptr;
  // The stream was opened at its end, so the position is the file's size; seekg(0) must follow
  // before the read.
  const std::streamoff n = in.tellg();
  if (n <= 0 || n > (1 << 28))
    return nullptr;
  auto *data = new uint8_t[size_t(n)];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char *>(data), n)) {
    delete[] data;
    return nullptr;
  }
  *size = int32_t(n);
  return data;
}

void folderRelease(void *data) { delete[] static_cast<uint8_t *>(data); }

int loadFolder()
{
  // The file operations go in first, so that the load on the next line takes its files from g_dir
  // through folderLoad.
  FETMsetFileOps({folderLoad, folderRelease});
  return FETMloadDatabaseIn(0);
}

// The stub match: the score, and each side's squad entries: every player
// used ends at 80, the user's goals go to his last outfield player, the
// first one booked. A score that leaves a match which must have a winner
// level (the referee's rule: a tie mode, the aggregate of a second leg
// with its away goals, no deciding limit met) goes to a shoot-out, whose
// winner the match records with one goal more; kicks gives it (user's,
// other's), the user winning 5-4 when it names no winner.
void playStub(int userGoals, int otherGoals, std::pair<int, int> kicks, int shootout[2])
{
  const FetmGlobals &g = *FETMglobals();
  MatchSettings &m = *Match_settings();
  const bool userHome = m.teams[0].teamInfo && m.teams[0].teamInfo->teamId == g.userTeams[0];
  // Index 0 is the home side: a 1-0 win for a user playing away becomes {0, 1}.
  int goals[2] = {userHome ? userGoals : otherGoals, userHome ? otherGoals : userGoals};
  MatchRecord &record = *MatchRecord_get();
  record.score[0] = goals[0];
  record.score[1] = goals[1];
  shootout[0] = shootout[1] = 0;
  int a = 0, b = 0;
  Match_getAggregateScore(&a, &b);
  if (m.tieMode != 0 && m.matchKind != 6 && a == b && Match_decideByLimits(a, b) == 2) {
    if (kicks.first == kicks.second)
      kicks = {5, 4};
    // kicks is in user order and shootout in home order. With the user away at 1-1 and kicks {5,
    // 4}, shootout becomes {4, 5}, the winner is side 1 and the recorded score 1-2.
    shootout[0] = userHome ? kicks.first : kicks.second;
    shootout[1] = userHome ? kicks.second : kicks.first;
    const int winner = shootout[0] > shootout[1] ? 0 : 1;
    goals[winner]++;
    record.score[winner] = goals[winner];
  }
  for (int side = 0; side < 2; ++side) {
    MatchTeamRecord &r = *MatchRecord_team(side);
    // The whole squad array is rewritten, so no goals or flags of an earlier match stay in the
    // record. Entries past squadSize get stamina 0.
    for (int i = 0; i < SQUAD_MAX; ++i) {
      r.squad[i].goals = 0;
      r.squad[i].entryFlags = 0;
      r.squad[i].stamina = i < m.teams[side].squadSize ? 80 : 0;
    }
    // The shoot-out's goal is the team's, no player's.
    const int scorer = m.teams[side].playersOnPitch > 0 ? m.teams[side].playersOnPitch - 1 : 0;
    // Read from the arguments, because goals[side] may already hold the shoot-out's extra goal: a
    // 1-1 won on kicks is recorded as 2-1, yet the scorer gets 1. With 11 on the pitch the scorer
    // is entry 10.
    r.squad[scorer].goals = uint16_t(side == 0 ? (userHome ? userGoals : otherGoals) : (userHome ? otherGoals : userGoals));
    r.squad[1].entryFlags = PD_BOOKED | PD_HAS_PLAYED;
    // play reads these back as the step's goals, so a shoot-out win shows there with its extra
    // goal.
    Match_playState()->lastScore[side] = goals[side];
  }
  Match_setExitCode(0);
}

// Months count from 0 and years from 1998: day 5, month 5, year 0 prints as 05.06.1998.
std::string dateOf(const FetmGlobals &g)
{
  char b[32];
  std::snprintf(b, sizeof b, "%02d.%02d.%d %02d:%02d", g.nextDay, g.nextMonth + 1, 1998 + g.nextYear, g.nextHour,
                g.nextMinute);
  return b;
}

// The message, then the pending action run as the next screen would run it;
// true when the campaign ends there.
bool finishStep(KqcampStep &step, KqcampReport *report)
{
  // Read before the action runs, so the line quotes the message that led to it.
  if (const char *text = FETMgetMessage())
    step.line += std::string(" \"") + text + "\"";
  if (step.action) {
    int arg = 0;
    step.actionScreen = FETMscreenName(FETMrunPendingAction(&arg));
    step.argument = arg;
    // The date is taken again after the action and may differ from the one the caller already put
    // in the line.
    step.line += "; action leads to " + step.actionScreen + " (" + std::to_string(arg) + "), next " +
                 dateOf(*FETMglobals());
  }
  report->steps.push_back(step);
  // A step without an action has an empty actionScreen, so it cannot end the campaign here.
  if (step.actionScreen == "SC00" || step.actionScreen == "SC34" || step.actionScreen == "SC74") {
    report->endScreen = step.actionScreen;
    report->endArgument = step.argument;
    // The digest needs the competition, so it is taken before FETMclose; without one it is 0.
    report->digest = FETMcup() ? KQTOURNdigest(FETMcup()) : 0;
    FETMclose(1);
    return true;
  }
  return false;
}

} // namespace

// Pairs are appended to what out already holds, and those read before a bad line stay there. The
// file may be at most 1 MiB.
bool KQCAMPreadResults(const std::string &path, std::vector<std::pair<int, int>> *out, std::string *why,
                       std::vector<std::pair<int, int>> *shootouts)
{
  std::vector<uint8_t> bytes;
  if (!HOST_readwhole(path.c_str(), size_t(1) << 20, &bytes, why))
    return false;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = line.substr(0, line.find('#'));
    std::istringstream s(line);
    int a, b;
    std::string rest;
    if (!(s >> a)) {
      // Blank and comment-only lines give no result but still count in n, so messages name the
      // file's real line.
      if (line.find_first_not_of(" \t\r") == std::string::npos)
        continue;
      *why = path + ":" + std::to_string(n) + ": a score is two numbers";
      return false;
    }
    if (!(s >> b) || a < 0 || b < 0 || a > 30 || b > 30) {
      *why = path + ":" + std::to_string(n) + ": a score is two numbers 0-30";
      return false;
    }
    int ka = 0, kb = 0;
    // A failed read at the end of the line means a plain score, such as "2 1"; one that stops
    // earlier, as in "2 1 x", is an error. "2 2 5 4" gives the shoot-out {5, 4}, and a fifth item
    // is refused.
    if (s >> ka) {
      if (!(s >> kb) || (s >> rest) || ka < 0 || kb < 0 || ka > 30 || kb > 30 || ka == kb) {
        *why = path + ":" + std::to_string(n) + ": a shoot-out is two different numbers 0-30 after the score";
        return false;
      }
    } else if (!s.eof()) {
      *why = path + ":" + std::to_string(n) + ": a score is two numbers 0-30";
      return false;
    }
    out->push_back({a, b});
    // A line without a shoot-out adds {0, 0}, which keeps both lists at the same index for play.
    if (shootouts)
      shootouts->push_back({ka, kb});
  }
  return true;
}

void KQCAMPuseDatabaseFolder(const std::string &dir)
{
  char full[PATH_MAX];
  // Made absolute where possible, so the path stays valid if the current folder changes below. If
  // realpath fails, dir is used as given.
  g_dir = realpath(dir.c_str(), full) ? full : dir;
  FETMsetDatabaseLoader(loadFolder);
  // The front end's texts (messages, team names) from the data tree the
  // folder belongs to: the library's current folder becomes its root.
  char rootBuf[PATH_MAX];
  // Three levels up from the database folder: /x/data/cmn/fe leads to /x.
  const std::string up = g_dir + "/../../..";
  const std::string root = realpath(up.c_str(), rootBuf) ? rootBuf : up;
  // The texts are optional: if the file is unreadable or the folder cannot be set, the database
  // loader still stands.
  if (access((root + "/data/cmn/fe/text/VfeENG.loc").c_str(), R_OK) == 0 && HOST_setcurrentdir(root.c_str())) {
    if (!MEM_heaps[0])
      MEM_initdefault();  // the texts take their blocks from the library heap
    TEXTopen(0, TEXT_FRONTEND);
  }
}

namespace {
bool play(const KqcampOptions &o, int n, KqcampReport *report, std::string *why);
}

bool KQCAMPrun(const KqcampOptions &o, KqcampReport *report, std::string *why)
{
  if (o.mode != 4 && o.mode != 5 && o.mode != 24) {
    *why = "a campaign runs in mode 4, 5 or 24";
    return false;
  }
  // Seeded before FETMopen, so that what the competition draws from the generator follows from
  // o.seed.
  RANDOM_seed(o.seed);
  if (o.playHalf > 0 && !KQCAMPplayInit(why))
    return false;
  FetmGlobals &g = *FETMglobals();
  g.classicNumber = o.classic;
  FETMopen(o.mode);
  if (!FETMdatabaseLoaded()) {
    *why = "the football database cannot be loaded";
    return false;
  }
  // 0xFFFF marks "no team", as in the second user team below, so the highest id accepted is
  // 0xFFFE.
  if (o.team < 0 || o.team > 0xFFFE || !KQDBgetTeam(nullptr, o.team)) {
    *why = "no team " + std::to_string(o.team) + " in the database";
    return false;
  }
  FETMsetUserTeams(o.team, 0xFFFF);
  g.homeTeam = uint16_t(o.team);
  return play(o, 0, report, why);
}

// The team and the mode come from the saved game; o.team and o.mode are not read here or in play.
bool KQCAMPresume(const KqcampOptions &o, KqcampReport *report, std::string *why)
{
  RANDOM_seed(o.seed);
  if (o.playHalf > 0 && !KQCAMPplayInit(why))
    return false;
  SAVEloadAllSlots(0);
  // Damage is tested before use, so a damaged slot is reported with its own reason.
  if (SAVEisSlotDamaged(o.saveSlot)) {
    *why = "slot " + std::to_string(o.saveSlot) + " is damaged: " + SAVEslotDamage(o.saveSlot);
    return false;
  }
  if (SAVEisSlotUsed(o.saveSlot) != 1) {
    *why = "slot " + std::to_string(o.saveSlot) + " holds no game";
    return false;
  }
  uint32_t screen = 0;
  if (SAVErestoreSlot(o.saveSlot, &screen) != 0 || !FETMcup()) {
    *why = "slot " + std::to_string(o.saveSlot) + " cannot be restored";
    return false;
  }
  KqcampStep step;
  step.screen = FETMscreenName(screen);
  step.line = "restored slot " + std::to_string(o.saveSlot) + ": screen " + step.screen + ", next " +
              dateOf(*FETMglobals()) + " \"" + SAVEgetSlot(o.saveSlot)->line1 + "\"";
  report->steps.push_back(step);
  // With skip 3 the first match played takes results[3] and is numbered match 4.
  return play(o, o.skip, report, why);
}

namespace {

bool play(const KqcampOptions &o, int n, KqcampReport *report, std::string *why)
{
  FetmGlobals &g = *FETMglobals();
  // Each pass handles one match, one forfeit or one stretch played on; the bound of 400 turns an
  // endless campaign into an error.
  for (int guard = 0; guard < 400; ++guard) {
    FETMsetNextMatchTeams();
    if (g.nextTeams[0] == 0xFFFF) {
      // The user's team has played its part: the screens play on to the
      // part's end, which decides the next step.
      FETMplayToNextUserMatch();
      KqcampStep step;
      step.screen = FETMscreenName(FETMgetScreenAfterMatch());
      step.message = FETMgetMessageTextId();
      step.action = FETMgetPendingAction();
      step.line = "played on: screen " + step.screen + ", message " + std::to_string(step.message) + ", action " +
                  std::to_string(step.action) + ", next " + dateOf(g);
      if (!step.action) {
        report->steps.push_back(step);
        // Without an action there must at least be a user fixture left, otherwise the loop could
        // make no progress.
        if (FETMhasUserFixturePending())
          continue;
        *why = "no next match for the user's team and nothing to do";
        return false;
      }
      if (finishStep(step, report))
        return true;
      continue;
    }
    // The fixtures screen checks for a forfeit before the match.
    if (fesc24_checkForfeit()) {
      // A forfeit leaves n alone: it uses up no scripted result and does not count towards
      // stopAfter.
      const CupFixture *f = TOURNgetCurrentFixture(FETMcup());
      KqcampStep step;
      step.screen = "SC24";
      step.roundKind = g.roundKind;
      step.forfeit = true;
      if (f) {
        step.home = f->home, step.away = f->away;
        step.homeGoals = f->homeGoals, step.awayGoals = f->awayGoals;
      }
      step.line = "forfeit: " + std::to_string(step.home) + " v " + std::to_string(step.away) + " " +
                  std::to_string(step.homeGoals) + "-" + std::to_string(step.awayGoals) + " \"" +
                  FESC24forfeitMessage() + "\", next " + dateOf(g);
      report->steps.push_back(step);
      continue;
    }
    FETMenterBackend();
    // n is still the number of matches already played. With two results, the third match has n = 2
    // and takes index 1 again.
    const std::pair<int, int> score =
        o.results.empty() ? std::pair<int, int>{1, 0} : o.results[size_t(n) < o.results.size() ? size_t(n) : o.results.size() - 1];
    KqcampStep step;
    step.home = Match_settings()->teams[0].teamInfo ? Match_settings()->teams[0].teamInfo->teamId : 0;
    step.away = Match_settings()->teams[1].teamInfo ? Match_settings()->teams[1].teamInfo->teamId : 0;
    const MatchSettings &ms = *Match_settings();
    // Copied before the match is played, so the step keeps what the match was handed.
    step.roundKind = g.roundKind;
    step.tieMode = ms.tieMode;
    step.otherGoals = ms.otherGoals.count;
    step.leg = ms.leg;
    step.firstLeg[0] = ms.teams[0].firstLegGoals;
    step.firstLeg[1] = ms.teams[1].firstLegGoals;
    step.matchKindCode = ms.matchKindCode;
    step.lightPhase = ms.lightPhase;
    step.winLimit[0] = ms.teams[0].decidingLimits[1];
    step.winLimit[1] = ms.teams[1].decidingLimits[1];
    step.topScorerGoals = ms.topScorer.goals;
    if (o.playHalf > 0) {
      // KQCAMPplayMatch leaves EXIT_DEMO_OVER behind when it succeeds, so the code is cleared
      // before the next match starts.
      Match_setExitCode(0);
      if (!KQCAMPplayMatch(o.playHalf, why))
        return false;
      // The match's own shoot-out, when it went to one.
      const ShootoutState &so = MatchRecord_get()->shootout;
      if (so.flags & SO_DECIDED) {
        step.shootout[0] = int(so.score[0]);
        step.shootout[1] = int(so.score[1]);
      }
    } else {
      const size_t k = o.shootouts.empty() ? 0 : std::min(size_t(n), o.shootouts.size() - 1);
      playStub(score.first, score.second, o.shootouts.empty() ? std::pair<int, int>{} : o.shootouts[k],
               step.shootout);
    }
    step.homeGoals = Match_playState()->lastScore[0];
    step.awayGoals = Match_playState()->lastScore[1];
    // The result has to be taken back first; the screen, message and action asked for below follow
    // from it.
    FETMupdateAfterMatch();
    step.screen = FETMscreenName(FETMgetScreenAfterMatch());
    step.message = FETMgetMessageTextId();
    step.action = FETMgetPendingAction();
    char buf[256];
    // ++n happens inside the argument list, so no other argument may use n. From here on it counts
    // this match too.
    std::snprintf(buf, sizeof buf, "match %d (round kind %d, leg %d, tie mode %d): %d v %d %d-%d; screen %s, message %d, "
                  "action %d, next %s", ++n, step.roundKind, step.leg, step.tieMode, step.home, step.away,
                  step.homeGoals, step.awayGoals, step.screen.c_str(), step.message, step.action, dateOf(g).c_str());
    step.line = buf;
    if (step.shootout[0] != step.shootout[1])
      step.line += "; shoot-out " + std::to_string(step.shootout[0]) + "-" + std::to_string(step.shootout[1]);
    if (finishStep(step, report))
      return true;
    // Tested after finishStep, so a campaign that ends with this very match is not saved and
    // stopped stays false.
    if (o.saveSlot >= 0 && o.stopAfter > 0 && n == o.stopAfter) {
      if (SAVEwriteSlot(o.saveSlot) != 0) {
        *why = "slot " + std::to_string(o.saveSlot) + " cannot be written";
        return false;
      }
      report->stopped = true;
      // finishStep stored a copy of step, so the addition must go to the stored one.
      report->steps.back().line += "; saved in slot " + std::to_string(o.saveSlot);
      FETMclose(1);
      return true;
    }
  }
  *why = "the campaign did not end";
  return false;
}

} // namespace
