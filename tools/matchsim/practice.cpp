// Training practice in the match simulator; see the header.
#include "tools/matchsim/practice.h"

#include "pc/source/data/fetm.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Plays a set number of practice rounds of one type and keeps a text line about the finished
// rounds. Option parsing fills pr, Practice_configure copies the type into the front end's
// globals, and the tick hook compares the round count derived from the match state with pr.seen.
// Practice_report then appends the kept lines, a summary and the point log. Options have to be
// read before Practice_configure, which copies pr.type as it stands, even the initial -1.
struct PracticeRun {
  int type = -1;
  int rounds = 10;
  int seen = 0;  // rounds finished so far
  std::vector<std::string> lines;
};
PracticeRun pr;

// A name's index becomes pr.type, so the order matters: "penalties" gives 3. The loop bound 5 in
// Practice_option has to match this list.
const char *const kNames[] = {"corners", "free-kicks", "kick-offs", "penalties", "throw-ins"};

int finishedRounds()
{
  const MatchTypeState &m = *Match_typeState();
  const MatchRecord &r = *MatchRecord_get();
  // A score of 3:2 with 4 rounds without a point gives 9 finished rounds.
  return r.score[0] + r.score[1] + m.roundsWithoutPoint;
}

} // namespace

bool Practice_option(const char *option, const char *value, bool *ok)
{
  if (!std::strcmp(option, "--practice")) {
    *ok = false;
    for (int t = 0; t < 5 && value; t++)
      if (!std::strcmp(value, kNames[t])) {
        pr.type = t;
        *ok = true;
      }
    return true;
  }
  if (!std::strcmp(option, "--rounds")) {
    char *end = nullptr;
    // On a null value end stays null, and the test below checks value before it reads *end. "12x"
    // fails because end stops at the x.
    const long n = value ? std::strtol(value, &end, 10) : 0;
    *ok = value && *end == '\0' && n >= 1 && n <= 1000;
    if (*ok)
      pr.rounds = int(n);
    return true;
  }
  return false;
}

bool Practice_active() { return pr.type >= 0; }

void Practice_configure()
{
  FETMglobals()->gameMode = 0;
  FETMglobals()->practiceType = pr.type;
}

void Practice_onTick()
{
  if (!Practice_active())
    return;
  // The end test below sees pr.seen from earlier ticks, so the exit code is set at the earliest
  // one tick after the last round was noted.
  const int n = finishedRounds();
  const MatchRecord &record = *MatchRecord_get();
  // After the last round the session ends once its point is in the log.
  if (pr.seen >= pr.rounds && Match_typeState()->loggedPoints == record.score[0] + record.score[1])
    Match_setExitCode(EXIT_MATCH_ENDED);
  if (n <= pr.seen)
    return;
  pr.seen = n;
  const MatchTypeState &m = *Match_typeState();
  const MatchRecord &r = *MatchRecord_get();
  char text[160];
  std::snprintf(text, sizeof text, "practice round %d outcome %d seconds %d points %d:%d best_lead %d", n,
                m.last.outcome, m.last.seconds, r.score[0], r.score[1], m.bestLead);
  pr.lines.emplace_back(text);
}

bool Practice_done() { return pr.seen >= pr.rounds; }

void Practice_report(std::vector<std::string> *lines)
{
  if (!Practice_active())
    return;
  const MatchTypeState &m = *Match_typeState();
  const MatchRecord &r = *MatchRecord_get();
  lines->insert(lines->end(), pr.lines.begin(), pr.lines.end());
  char text[160];
  std::snprintf(text, sizeof text, "practice %s rounds %d points %d:%d without_point %d tally %d", kNames[pr.type],
                pr.seen, r.score[0], r.score[1], m.roundsWithoutPoint, m.roundTally);
  lines->emplace_back(text);
  // The log as it stands after the last placement: the oldest first.
  const int logged = m.loggedPoints < MATCH_TYPE_LOG ? m.loggedPoints : MATCH_TYPE_LOG;
  // The cap keeps i inside pointLog when loggedPoints is larger than MATCH_TYPE_LOG.
  for (int i = 0; i < logged; i++) {
    const TypePointEntry &e = m.pointLog[i];
    std::snprintf(text, sizeof text, "practice log %d team %d outcome %d seconds %d", i, e.team, e.outcome, e.seconds);
    lines->emplace_back(text);
  }
}
