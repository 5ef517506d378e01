// The shoot-out of matchsim --kind 3 --kicks: each kick, once taken, scores
// or misses as the list says (a goal for the team to kick, else the ball
// wide for a goal kick), through the referee's decisions and the
// shoot-out's decision handler; each recorded kick and the winner are
// reported. Kicks past the list are left to the players.
#include "tools/matchsim/matchrun.h"

#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/shootout.h"
#include "pc/source/players/player.h"

#include <cstdio>
#include <cstring>

namespace {

struct KickRun {
  std::vector<int> kicks;
  size_t next = 0;
  int32_t goalsSeen = 0;
  bool decidedShown = false;
  std::vector<std::string> lines;
};

KickRun kr;

void line(const char *text) { kr.lines.emplace_back(text); }

std::string marks(int team)
{
  const ShootoutState &s = MatchRecord_get()->shootout;
  std::string out;
  for (int i = 0; i < 5; i++)
    out += (i ? " " : "") + std::to_string(s.marks[team][i]);
  return out;
}

// A line for every kick the goal log holds that is not yet reported, then
// the winner once decided.
void reportKicks()
{
  const MatchRecord &rec = *MatchRecord_get();
  while (kr.goalsSeen < rec.goalCount) {
    const ShootoutState &s = rec.shootout;
    const RecordLogEntry &e = rec.goalLog[(kr.goalsSeen < GOAL_LOG_MAX ? kr.goalsSeen : GOAL_LOG_MAX - 1)];
    char text[200];
    std::snprintf(text, sizeof text, "kick %d team %d squad %d %s round %u score %u : %u marks %s | %s",
                  int(kr.goalsSeen + 1), e.flags & GOAL_TEAM, e.squad, (e.flags & GOAL_OWN) ? "missed" : "scored",
                  unsigned(e.time), s.score[0], s.score[1], marks(0).c_str(), marks(1).c_str());
    line(text);
    kr.goalsSeen++;
  }
  if (!kr.decidedShown && (rec.shootout.flags & SO_DECIDED)) {
    kr.decidedShown = true;
    const int w = rec.shootout.score[0] > rec.shootout.score[1] ? 0 : 1;
    char text[120];
    std::snprintf(text, sizeof text, "shootout winner %d score %u : %u rounds %u match %d : %d", w,
                  rec.shootout.score[0], rec.shootout.score[1], rec.shootout.round, rec.score[0], rec.score[1]);
    line(text);
  }
}

} // namespace

bool shootoutParseKicks(const char *text)
{
  kr = KickRun{};
  if (!text || !*text)
    return false;
  for (const char *p = text; *p;) {
    if ((*p != '0' && *p != '1') || kr.kicks.size() >= 200)
      return false;
    kr.kicks.push_back(*p - '0');
    p++;
    if (*p == ',') {
      p++;
      if (!*p)
        return false;
    } else if (*p) {
      return false;
    }
  }
  return true;
}

bool shootoutScripted() { return !kr.kicks.empty(); }

void shootoutTick()
{
  if (Match_clock()->periodKind != PERIOD_SHOOTOUT)
    return;
  const RefereeState &r = *Referee_state();
  // The kick just taken is decided as the list says.
  if (kr.next < kr.kicks.size() && r.stepNumber == STEP_WAIT_BALL_DEAD && !(r.decisionFlags & DF_PENDING)) {
    const int team = Shootout_teamToKick();
    if (kr.kicks[kr.next]) {
      MatchPlayState &p = *Match_playState();
      p.scorer = Shootout_currentTaker(team);
      p.ownGoalPlayer = nullptr;
      Referee_makeDecision(DEC_GOAL, team);
    } else {
      Referee_makeDecision(DEC_GOAL_KICK, 1 - team);
    }
    kr.next++;
  }
  reportKicks();
}

void shootoutReport(std::vector<std::string> *lines)
{
  if (Match_clock()->periodKind == PERIOD_SHOOTOUT)
    reportKicks();
  lines->insert(lines->end(), kr.lines.begin(), kr.lines.end());
  if (Match_clock()->periodKind == PERIOD_SHOOTOUT && !kr.decidedShown)
    lines->push_back("shootout undecided");
}
