// Headless competitions.
#include "host/host_file.h"
#include "tools/kqtool/kqtourn.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournplayoff.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/data/matchday.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/record.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// The Cup and the state block it points to share one allocation. The cup comes first so that a
// pointer to it is also a pointer to the box, which KQTOURNfreeCup needs.
struct CupBox {
  Cup cup;
  TournamentState state;
};

std::vector<uint8_t> tableBytes(KqdbTable *t)
{
  // A missing table yields an empty vector, so two snapshots still compare equal when the table is
  // missing from both.
  if (!t || !t->records)
    return {};
  return std::vector<uint8_t>(t->records, t->records + size_t(t->count) * size_t(t->recordSize));
}

struct DbSnapshot {
  std::vector<uint8_t> tables[5];
  bool operator==(const DbSnapshot &) const = default;
};

// Copies the four editable tables and then the statistics, so that KQTOURNcheckRebuild can show
// that rebuilding one competition left the shared database as it was.
DbSnapshot snapshot()
{
  DbSnapshot s;
  int n = 0;
  for (int table : {KQDB_EDITTEAMS, KQDB_EDITPLAYERS, KQDB_LINKS, KQDB_MANAGE})
    s.tables[n++] = tableBytes(KQDBtable(table));
  s.tables[4] = tableBytes(KQDBgetStatsTable());
  return s;
}

// Compares raw bytes, padding included. Arrays arrive by reference, so sizeof covers the whole
// array and not a pointer.
template <typename T> bool same(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string describeFixture(const CupFixture &f)
{
  char buf[96];
  // The stored month counts from 0 and the year from 1998: day 10, month 5, year 0 prints as
  // 10.06.1998.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%d %02d:%02d group %d: %d v %d", f.day, f.month + 1, 1998 + f.year,
                f.hour, f.minute, f.group, f.home, f.away);
  return buf;
}

// A scripted score for the user's n-th match.
void scriptedScore(int n, int *home, int *away)
{
  // The list wraps after eight matches, so n = 8 gives 2-1 again. The same n gives the same score,
  // which lets an abandoned match be replayed with the score it had.
  static const uint8_t scores[][2] = {{2, 1}, {0, 0}, {1, 3}, {3, 0}, {1, 1}, {0, 2}, {2, 2}, {4, 1}};
  *home = scores[n % 8][0];
  *away = scores[n % 8][1];
}

// A scripted score that leaves a match which must have a winner level (the
// match day's tie mode, the aggregate of a second leg with its away goals,
// no deciding limit met) goes to a shoot-out, as in the match: the home side
// wins it in the user's even-numbered matches, the away side in the odd
// ones, and is recorded with one goal more. True when it did.
bool scriptedShootout(Cup *t, int n, int *h, int *a)
{
  // The settings and the record must be filled in before the aggregate is asked for:
  // Match_getAggregateScore gets only output pointers, so the score under test has to reach it
  // through this shared state.
  MatchSettings &m = *Match_settings();
  int firstLeg[2];
  m.tieMode = TOURNgetMatchTieMode(t, firstLeg);
  m.teams[0].firstLegGoals = firstLeg[0];
  m.teams[1].firstLegGoals = firstLeg[1];
  TOURNsetMatchGameMode(t);
  TOURNsetMatchDecidingLimits(t);
  MatchRecord &record = *MatchRecord_get();
  record.score[0] = *h;
  record.score[1] = *a;
  int x = 0, y = 0;
  Match_getAggregateScore(&x, &y);
  // The score stands as scripted unless a winner is needed, the aggregate is level and the
  // deciding limits answer 2.
  if (m.tieMode == 0 || m.matchKind == 6 || x != y || Match_decideByLimits(x, y) != 2)
    return false;
  // For single matches that must have a winner, n = 1 scripts 0-0 and the odd number makes it 0-1,
  // while n = 4 scripts 1-1 and becomes 2-1.
  ++*(n % 2 == 0 ? h : a);
  return true;
}

// Plays the user's current fixture as a match would: the score is logged,
// the image stored, and the competition rebuilt from it with the score added.
bool playScripted(Cup *t, int n, bool abandon, std::string *fault, bool *shootout = nullptr)
{
  int h, a;
  scriptedScore(n, &h, &a);
  const bool decided = scriptedShootout(t, n, &h, &a);
  if (shootout)
    *shootout = decided;
  // The log entry is made before the image is stored, so that the image carries it. The score
  // itself follows only after storing, through lastScore, and the rebuild adds it.
  TOURNlogResultCode(TOURNimage(t), t->resultCodeIndex, RESULT_SCORE_LOG);
  if (!TOURNstoreImage(t, nullptr, nullptr, 0, 0)) {
    *fault = std::string("storing the image: ") + KQDBlastError();
    return false;
  }
  // Must be set before TOURNrestoreImage, which is handed no score as an argument.
  Match_playState()->lastScore[0] = h;
  Match_playState()->lastScore[1] = a;
  std::string why;
  if (!TOURNrestoreImage(t, nullptr, 0, nullptr, 0, 0, abandon, &why)) {
    *fault = "rebuilding after the match: " + why;
    return false;
  }
  return true;
}

} // namespace

Cup *KQTOURNnewCup()
{
  // The braces zero the whole box, so a new competition starts from cleared memory. The state
  // pointer leads back into the same box and needs no release of its own.
  auto *box = new CupBox{};
  box->cup.state = &box->state;
  return &box->cup;
}

void KQTOURNfreeCup(Cup *t)
{
  // The cast back to CupBox holds only while cup sits at offset 0, so moving the member stops the
  // build here. Pass only pointers that came from KQTOURNnewCup.
  static_assert(offsetof(CupBox, cup) == 0);
  delete reinterpret_cast<CupBox *>(t);
}

TournamentParams KQTOURNparams(const KqtournOptions &o)
{
  TournamentParams p{};
  p.mode = 0;
  p.kind = uint8_t(o.kind);
  p.userCount = 1;
  p.userTeams[0] = o.team;
  for (int i = 0; i < 6; ++i)
    p.seeds[i] = o.seeds[i];
  return p;
}

std::string KQTOURNcompare(Cup *a, Cup *b)
{
  CupStage *sa = TOURNgetStage(a, 0), *sb = TOURNgetStage(b, 0);
  // The checks run from narrow to broad: a differing fixture or group is named first, and the
  // comparison of the whole stage then catches what lies outside those two arrays.
  for (int i = 0; i < TOURN_FIXTURES; ++i)
    if (!same(sa->fixtures[i], sb->fixtures[i]))
      return "fixture " + std::to_string(i) + ": " + describeFixture(sa->fixtures[i]) + " against " +
             describeFixture(sb->fixtures[i]);
  for (int g = 0; g < TOURN_GROUPS; ++g)
    if (!same(sa->groups[g], sb->groups[g]))
      return "group " + std::to_string(g) + " differs";
  if (!same(*sa, *sb))
    return "stage records differ";
  if (!same(a->generator, b->generator))
    return "generator state differs";
  if (!same(a->headToHead, b->headToHead))
    return "head-to-head tables differ";
  // The counters are widened to long so that one loop can compare and print them whatever their
  // own types are.
  struct {
    const char *name;
    long x, y;
  } counters[] = {{"fixtures committed", a->fixturesCommitted, b->fixturesCommitted},
                  {"fixtures seen", a->fixturesSeen, b->fixturesSeen},
                  {"result-code index", a->resultCodeIndex, b->resultCodeIndex},
                  {"score-log read", a->scoreLogRead, b->scoreLogRead},
                  {"total goals", a->totalGoals, b->totalGoals},
                  {"play-until count", a->playUntilCount, b->playUntilCount},
                  {"complete", long(a->complete), long(b->complete)},
                  {"entrants", a->entrantCount, b->entrantCount},
                  {"parity seed", long(a->paritySeed), long(b->paritySeed)},
                  {"redraws", a->redrawCount, b->redrawCount}};
  for (auto &c : counters)
    if (c.x != c.y)
      return std::string(c.name) + ": " + std::to_string(c.x) + " against " + std::to_string(c.y);
  // 32 bytes are 16 team numbers of two bytes. On a difference the whole list is printed as a/b
  // pairs, not just the first mismatch.
  if (std::memcmp(a->state->image + IMG_FINAL_ROUND, b->state->image + IMG_FINAL_ROUND, 32) != 0)
  {
    std::string d = "final-round lists differ:";
    for (int i = 0; i < 16; ++i)
      d += " " + std::to_string(TOURNimage16(a->state->image, IMG_FINAL_ROUND + 2 * i)) + "/" +
           std::to_string(TOURNimage16(b->state->image, IMG_FINAL_ROUND + 2 * i));
    return d;
  }
  return "";
}

std::string KQTOURNcheckRebuild(Cup *a, Cup *b)
{
  // The image goes to a local buffer. The snapshot is taken after storing and before rebuilding,
  // so a difference in the tables can only come from the rebuild.
  std::vector<uint8_t> image(IMG_SIZE);
  if (!TOURNstoreImage(a, image.data(), nullptr, 0, 1))
    return std::string("storing the image: ") + KQDBlastError();
  DbSnapshot before = snapshot();
  std::string why;
  if (!TOURNrestoreImage(b, image.data(), image.size(), nullptr, 0, 1, 0, &why))
    return "rebuilding: " + why;
  if (!(snapshot() == before))
    return "the database tables or statistics differ after the rebuild";
  return KQTOURNcompare(a, b);
}

uint64_t KQTOURNdigest(Cup *t)
{
  // This is 64-bit FNV-1a, which depends on byte order and sequence: reordering the add calls
  // changes the digest of an unchanged competition.
  uint64_t h = 1469598103934665603ull;
  auto add = [&](const void *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
  };
  add(t->stage0.fixtures, sizeof t->stage0.fixtures);
  add(t->stage0.groups, sizeof t->stage0.groups);
  add(t->generator, sizeof t->generator);
  add(t->headToHead, sizeof t->headToHead);
  // The statistics live in the database and not in the Cup, so the digest also reflects what this
  // process has loaded there.
  std::vector<uint8_t> stats = tableBytes(KQDBgetStatsTable());
  add(stats.data(), stats.size());
  return h;
}

std::string KQTOURNrebuildFile(Cup *t, const std::string &path)
{
  std::vector<uint8_t> image;
  std::string readWhy;
  // The read is limited to 1 << 26 bytes, which is 64 MiB.
  if (!HOST_readwhole(path.c_str(), size_t(1) << 26, &image, &readWhy))
    return readWhy;
  std::string why;
  if (!TOURNrestoreImage(t, image.data(), image.size(), nullptr, 0, 1, 0, &why))
    return why;
  return "";
}

bool KQTOURNrun(const KqtournOptions &o, KqtournReport *report, std::string *fault)
{
  // The custom deleters release both competitions on the early returns too. The second one is
  // reused as the rebuild target at each checked stop.
  std::unique_ptr<Cup, void (*)(Cup *)> cup(KQTOURNnewCup(), KQTOURNfreeCup);
  std::unique_ptr<Cup, void (*)(Cup *)> fresh(KQTOURNnewCup(), KQTOURNfreeCup);
  Cup *t = cup.get();
  // The final-round teams are put in place before TOURNcreate runs.
  if (o.kind == CUP_FINAL_ROUND)
    TOURNsetFinalRoundTeams(t, o.finalRound ? o.finalRound : TOURN_FINAL_ROUND_TEAMS);
  TournamentParams params = KQTOURNparams(o);
  TOURNcreate(t, &params);
  TOURNsetCurrent(t);
  if (o.redraw)
    TOURNredrawGroups(t);
  bool abandonPending = o.abandonFirst;
  bool finishedWithoutUser = false;
  int userMatches = 0;
  // The limit of 2000 passes keeps a competition that makes no progress from looping forever.
  // Reaching it is not a fault in itself; report->complete then tells whether the end was reached.
  for (int guard = 0; guard < 2000 && TOURNisRunning(t); ++guard) {
    t->stageWaiting = 0;
    TOURNplayToNextUserFixture(t);
    if (t->complete) {
      if (TOURNgetStage(t, 0)->partsDone != TOURNgetStage(t, 0)->partCount) {
        // The user is out: the rest is played without him, and the front
        // end stores no image of that.
        TOURNfinishStage(t);
        finishedWithoutUser = true;
      }
      if (t->complete || TOURNgetStage(t, 0)->finished)
        break;
    }
    CupFixture *f = TOURNgetCurrentFixture(t);
    // Without an unplayed fixture of the user there is nothing to decide, so the next pass plays
    // on.
    if (!f || f->played || !f->user)
      continue;
    ++report->stops;
    // Checked before the fixture is decided, so the message names the fixture at which the two
    // competitions first disagreed.
    if (o.checkRebuild) {
      std::string diff = KQTOURNcheckRebuild(t, fresh.get());
      if (!diff.empty()) {
        *fault = "stop " + std::to_string(report->stops) + " (" + describeFixture(*f) + "): " + diff;
        return false;
      }
      ++report->rebuilds;
    }
    if (o.verbose)
      report->lines.push_back("user fixture " + describeFixture(*f));
    // userMatches is not advanced here, so the replay takes the same scripted score. The fixture
    // has to be still unplayed after the rebuild, and when the loop stops at it again that counts
    // as a further stop.
    if (abandonPending) {
      abandonPending = false;
      if (!playScripted(t, userMatches, true, fault))
        return false;
      CupFixture *again = TOURNgetCurrentFixture(t);
      if (!again || again->played) {
        *fault = "an abandoned match was counted";
        return false;
      }
      continue;
    }
    if (o.results == KQTOURN_SIMULATED)
      TOURNplayCurrentFixture(t);
    else {
      bool shootout = false;
      if (!playScripted(t, userMatches, false, fault, &shootout))
        return false;
      if (shootout && o.verbose)
        report->lines.push_back("  level: the shoot-out's winner goes through with one goal more, " +
                                std::to_string(f->homeGoals) + "-" + std::to_string(f->awayGoals));
    }
    ++userMatches;
  }
  if (o.checkRebuild && !finishedWithoutUser) {
    std::string diff = KQTOURNcheckRebuild(t, fresh.get());
    if (!diff.empty()) {
      *fault = "at the end: " + diff;
      return false;
    }
    ++report->rebuilds;
  }
  report->complete = t->complete || TOURNgetStage(t, 0)->finished;
  // The winner stays 0 when the competition is no longer running.
  report->winner = TOURNisRunning(t) ? TOURNgetWinner(t, 0) : 0;
  TOURNgetFinalRoundTeams(t, report->finalRound);
  return true;
}
