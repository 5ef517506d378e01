// The tournament front end; see the header.
#include "pc/source/data/fetm.h"

#include "mosk/cmn/random.h"
#include "mosk/pc/sys.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/matchday.h"
#include "pc/source/data/matchday_standin.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournplayoff.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/tournstand.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum { ROUND_NONE = 255, MODE_FINAL_ROUND = 4, MODE_QUALIFYING = 5, MODE_DEATHMATCH = 23, MODE_CLASSIC = 24 };
enum { TEAM_NAME_TEXT = 2000, NO_TEAM = 0xFFFF };

// One instance, fe, carries the whole front end from screen to screen and across a match. g is the
// block other code reaches through FETMglobals; the fields after it stay private here. cup owns
// the competition while g.cup is a plain copy of the pointer, so allocCup and freeCup change both
// together.
struct FrontEndState {
  FetmGlobals g{22, 0, 0, {0xFFFF, 0xFFFF}};
  std::unique_ptr<Cup> cup;
  std::string message;
  int messageText = 0;
  bool matchPlayed = false;
  int nextScreen = -1;
  int pendingAction = 0;
  bool actionRunning = false;
  int backdropCopy = 0;
  bool inProgress = false;
  // Where the next competition's seeds come from: the library's generator,
  // or the state of the campaign it continues.
  RandomState *seedSource = nullptr;
};
FrontEndState fe;
// Held outside fe, so FETMreset keeps a loader that was set before it.
int (*loadDatabase)() = FETMloadDatabase;

// The deathmatch is left out on purpose: its bracket is kept by the DM functions, so steps that
// look for a user fixture or a round in the Cup must not run for it.
bool competitionMode(int mode) { return mode == MODE_FINAL_ROUND || mode == MODE_QUALIFYING || mode == MODE_CLASSIC; }
int mode() { return fe.g.gameMode; }

// Cup kind and match game mode of a front-end game mode.
int kindOfMode(int m)
{
  // Several modes share kind 0, while mode 24 gives one kind for each classic number: number 3
  // becomes kind 9. A mode without a case is its own kind, so 4 and 5 pass through unchanged.
  switch (m) {
  case 22: case 23: case 26: return 0;
  case 24: return 6 + fe.g.classicNumber;
  case 25: return 2;
  default: return m;
  }
}
int matchModeOf(int m)
{
  // Modes without a case give 0. FETMenterBackend writes the match kind again for one-off matches
  // and for modes 23 and 26, so the value set from here is not the last word for those.
  switch (m) {
  case 3: return 6;
  case 4: case 5: case 23: return 5;
  case 18: return 2;
  case 24: return 4;
  case 25: case 26: return 1;
  default: return 0;
  }
}

void setMatchGameMode() { Match_settings()->matchKind = matchModeOf(mode()); }

Cup *cup() { return fe.cup.get(); }

std::string teamName(int team)
{
  // A text of "NOSTRING!" counts as no text. The name then comes from the team's database record,
  // and a team without a record is shown by its id.
  const char *t = TEXTget(TEAM_NAME_TEXT + team);
  if (t && std::strcmp(t, "NOSTRING!") != 0)
    return t;
  static TeamInfo info;
  // The length is bounded by the field's size, so a name that fills the field without a terminator
  // is still read correctly. The result is a copy, since info is static and the next call
  // overwrites it.
  return KQDBgetTeam(&info, team) ? std::string(info.fullName, strnlen(info.fullName, sizeof info.fullName))
                                  : std::to_string(team);
}

// The user's group of stage 0 and his next unplayed fixture in it.
CupFixture *userFixture()
{
  Cup *t = cup();
  if (!t || fe.g.userTeams[0] == NO_TEAM)
    return nullptr;
  const int team = fe.g.userTeams[0];
  const int group = TOURNfindTeamGroup(t, 0, team);
  CupStage *s = TOURNgetStage(t, 0);
  CupGroup *g = TOURNgetGroup(t, 0, group);
  if (!s || !g)
    return nullptr;
  // "Next" means the first unplayed fixture in the group's own order, not the earliest date.
  // Callers must expect nullptr: there is none before a user team is chosen or once the team has
  // played its last fixture of the group.
  for (int i = 0; i < g->fixtureCount; ++i) {
    CupFixture *f = TOURNgroupFixture(s, g, i);
    if (f && !f->played && (f->home == team || f->away == team))
      return f;
  }
  return nullptr;
}

// Turns a fixture's venue code into the number the match settings take, for example 60 into 3. A
// code without a case gives 0, the same value FETMsetMatchKind uses when no venue is mapped.
uint8_t venueOf(int code)
{
  switch (code) {
  case 15: return 1;
  case 21: return 2;
  case 60: return 3;
  case 5: return 4;
  case 30: return 5;
  case 42: return 6;
  case 2: return 7;
  case 14: return 8;
  default: return 0;
  }
}

// Clears the plain pointer along with the owner, otherwise g.cup would point at freed memory.
void freeCup()
{
  fe.cup.reset();
  fe.g.cup = nullptr;
}

// May be called repeatedly: a Cup that exists keeps its contents, and the default state is
// attached to a new one alone. Code that needs an empty competition has to call freeCup first, as
// FETMopen does for mode 22.
void allocCup()
{
  if (!fe.cup) {
    fe.cup = std::make_unique<Cup>();
    fe.cup->state = TOURNdefaultState();
  }
  fe.g.cup = fe.cup.get();
  TOURNsetCurrent(fe.g.cup);
}

// Stores the competition together with the current options, so that FETMupdate can bring both
// back. Returns nullptr without a Cup or when storing fails, and reports either case.
uint8_t *storeImage()
{
  FEOptions *o = FEOPTcurrent();
  if (!cup() || !TOURNstoreImage(cup(), nullptr, reinterpret_cast<const uint8_t *>(o), FEOPT_RECORD, 0)) {
    SYS_errorhook("The competition cannot be stored: %s\n", KQDBlastError());
    return nullptr;
  }
  return TOURNimage(cup());
}

bool userIsWinner()
{
  Cup *t = cup();
  return t && fe.g.userTeams[0] != NO_TEAM && TOURNgetWinner(t, 0) == fe.g.userTeams[0];
}

// A missing Cup or user team counts as out, while userIsWinner answers false for the same cases,
// so without a competition the user has lost rather than won.
bool userIsOut()
{
  Cup *t = cup();
  return !t || fe.g.userTeams[0] == NO_TEAM || TOURNuserTeamStatus(t, fe.g.userTeams[0]) != 0;
}

} // namespace

FetmGlobals *FETMglobals() { return &fe.g; }
// The assignment destroys the old state, and with it the Cup it owned.
void FETMreset() { fe = FrontEndState{}; }
int FETMhasTournament() { return cup() ? 1 : 0; }
int FETMisTournamentComplete() { return cup() && cup()->complete ? 1 : 0; }
int FETMspecialFlag() { return fe.g.oneOffMatch ? 1 : 0; }
int FETMgetClassicNumber() { return fe.g.classicNumber; }
// What is cleared is the copy of the last action run, which FETMsetBackdropForAction falls back
// on. An action still waiting in pendingAction stays.
void FETMclearPendingAction() { fe.backdropCopy = 0; }
// A null loader puts the built-in one back.
void FETMsetDatabaseLoader(int (*load)()) { loadDatabase = load ? load : FETMloadDatabase; }
Cup *FETMcup() { return cup(); }

// An id packs four characters with the first in the lowest byte, so "SC24" has 'S' in bits 0 to 7
// and '4' in bits 24 to 31. FETMstoreNextScreenId relies on the same order.
std::string FETMscreenName(uint32_t id)
{
  if (!id)
    return "none";
  std::string s;
  for (int i = 0; i < 4; ++i)
    s += char(id >> (8 * i) & 0xFF);
  return s;
}

// Fills in texts and numbers from two separate lists, each taken in order. "%s: %d%%" with the
// text "A" and the number 5 gives "A: 5%". A placeholder whose list has run out is copied as it
// stands, and a null format gives an empty string.
std::string FETMformat(const char *format, const std::string *texts, int textCount, const int *numbers,
                       int numberCount)
{
  std::string out;
  int ti = 0, ni = 0;
  for (const char *p = format ? format : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && ti < textCount) {
      out += texts[ti++];
      ++p;
    } else if (p[0] == '%' && p[1] == 'd' && ni < numberCount) {
      out += std::to_string(numbers[ni++]);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string FETMteamName(int team) { return teamName(team); }

// A number of 0 means the text has none: the count passed on is then 0 and a %d in the text would
// stay visible. Without a user team %s becomes an empty string.
void FETMsetMessage(int textId, int number)
{
  FETMfreeMessage();
  const std::string name = fe.g.userTeams[0] != NO_TEAM ? teamName(fe.g.userTeams[0]) : std::string();
  fe.message = FETMformat(TEXTget(textId), &name, 1, &number, number ? 1 : 0);
  fe.messageText = textId;
}

// Picks the text by the round the user was in. Round kinds 0 and 1 and ROUND_NONE share the
// default text, so roundKind must still describe the finished round when this is called.
void FETMsetRoundMessage()
{
  switch (fe.g.roundKind) {
  case 2: FETMsetMessage(1108, 0); break;
  case 3: FETMsetMessage(1106, 0); break;
  case 4: FETMsetMessage(1107, 0); break;
  case 5: FETMsetMessage(1105, 0); break;
  default: FETMsetMessage(1102, 0); break;
  }
}

void FETMfreeMessage()
{
  // A running action may reopen the front end, and FETMopen calls this function. The message the
  // action belongs to has to survive that.
  if (fe.actionRunning)
    return;
  fe.message.clear();
  fe.messageText = 0;
}

// The text id decides whether there is a message, so a message whose text came out empty is
// returned as "" and not as nullptr.
const char *FETMgetMessage() { return fe.messageText ? fe.message.c_str() : nullptr; }
int FETMgetMessageTextId() { return fe.messageText; }
const char *FETMgetPendingMessage() { return FETMgetMessage(); }
int FETMgetGameMode() { return fe.g.gameMode; }

// Starts a mode, or merely reattaches it when restoring is set. Both paths load the database if
// needed and make sure a Cup exists; a restore then returns early, so the teams, dates and round
// its caller holds are left alone.
void FETMopen(int m)
{
  FETMfreeMessage();
  // A database that cannot be loaded is reported by its loader.
  if (!FETMdatabaseLoaded())
    loadDatabase();
  allocCup();
  if (!fe.g.restoring) {
    // Mode 2 is a one-off match laid over the current mode: gameMode is left as it is, so that the
    // competition underneath can be resumed afterwards.
    if (m == 2) {
      fe.g.oneOffMatch = 1;
      return;
    }
    fe.g.oneOffMatch = 0;
  }
  fe.g.gameMode = m;
  fe.g.open = 1;
  if (fe.g.restoring)
    return;
  if (m == 25)
    FETRAINprepare();
  fe.g.userTeams[0] = fe.g.userTeams[1] = NO_TEAM;
  fe.pendingAction = 0;
  fe.nextScreen = -1;
  fe.g.afterScreen = 0;
  fe.g.lastNotCounted = 1;
  fe.g.roundKind = ROUND_NONE;
  // 3 stands for no result; FETMstoreUserMatchResult replaces it with 0, 1 or 2.
  fe.g.userResult = 3;
  if (competitionMode(m)) {
    fe.g.nextDay = 4;
    fe.g.nextWeekday = 4;
    fe.g.nextMonth = 5;
    fe.g.nextYear = 0;
    fe.g.prevMatchIndex = fe.g.nextMatchIndex = 0;
    // No count of played fixtures equals -1, so the first FETMstoreNextMatchIdx after this is sure
    // to go through.
    fe.g.playedSnapshot = -1;
  }
  // allocCup above kept a Cup left from an earlier mode; mode 22 wants a new one.
  if (m == 22) {
    freeCup();
    allocCup();
  }
  if (m == 25) {
    FETRAINinitOnce();
    // Mode 25 plays one team against itself, so both sides get the same id; FETMsetUserTeams
    // likewise copies team0 to team1 for it.
    fe.g.userTeams[0] = 1318;
    fe.g.nextTeams[0] = fe.g.nextTeams[1] = 1318;
  }
  // Has to follow the assignment of gameMode, which it reads.
  setMatchGameMode();
  Match_settings()->flags = 0;
}

// Opens a mode without resetting the user's teams, dates and indices. It leaves restoring at 0
// whatever it was before, so a caller that still needs the flag must set it again.
void FETMreopen(int m)
{
  fe.g.restoring = 1;
  FETMopen(m);
  fe.g.restoring = 0;
}

int FETMspecialFlagOn() { return fe.g.oneOffMatch; }

void FETMrestore() { allocCup(); }

// The stored front-end block: 48 bytes of the listed fields; the spare
// byte 1 marks this layout (earlier saves hold 0 there) and the spare byte
// 13 whether the last match was played.
enum { FRONT_END_BLOCK = 48, FE_LAYOUT_AT = 1, FE_LAYOUT = 2, FE_MATCH_PLAYED_AT = 13 };

// The final round's sixteen in the order the front end draws them from
// (the competition's own list is sorted by team id).
const uint16_t kFinalRoundDrawOrder[16] = {1337, 1356, 1354, 1318, 1325, 1363, 1365, 1343,
                                           1362, 1352, 1368, 1361, 1339, 1330, 1335, 1331};

// Fixes the user's team or teams for the mode and creates the Cup for them. A competition has one
// user team, and the second is stored as NO_TEAM. While restoring it sets just the teams and the
// starting round kind, because FETMupdate fills the Cup from an image.
void FETMsetUserTeams(int team0, int team1)
{
  uint16_t finals[16];
  // Works on a copy, as the built-in list is constant and the campaign's qualifiers may replace it
  // below.
  std::memcpy(finals, kFinalRoundDrawOrder, sizeof finals);
  int count = 2;
  allocCup();
  Cup *t = cup();
  switch (mode()) {
  case MODE_FINAL_ROUND:
    count = 1;
    if (!TOURNstartsInFinalRound(team0)) {
      // The qualifiers of a finished campaign; an image that holds none
      // (no campaign was played) keeps the built-in sixteen.
      uint16_t kept[16];
      TOURNgetFinalRoundTeams(t, kept);
      if (std::any_of(kept, kept + 16, [](uint16_t id) { return id != 0; }))
        std::memcpy(finals, kept, sizeof finals);
    }
    fe.g.roundKind = 2;
    break;
  case MODE_QUALIFYING: count = 1; fe.g.roundKind = 0; break;
  case MODE_CLASSIC: count = 1; fe.g.roundKind = 4; break;
  case 25: team1 = team0; break;
  default: break;
  }
  fe.g.userTeams[0] = uint16_t(team0);
  fe.g.userTeams[1] = count > 1 ? uint16_t(team1) : uint16_t(NO_TEAM);
  TournamentParams p{};
  p.mode = 0;
  p.kind = uint8_t(kindOfMode(mode()));
  p.userCount = uint8_t(count);
  p.userTeams[0] = uint16_t(team0);
  p.userTeams[1] = uint16_t(team1);
  // The seeds are drawn before the restoring check, so a restore moves the generator on as well,
  // although it does not use them. With seedSource set, the draws advance the state the caller
  // passed.
  for (uint32_t &s : p.seeds)
    s = fe.seedSource ? RANDOM_next(fe.seedSource) : RANDOM_get();
  if (fe.g.restoring)
    return;
  // The sixteen teams must be in the Cup before TOURNcreate builds the final round.
  if (mode() == MODE_FINAL_ROUND)
    TOURNsetFinalRoundTeams(t, finals);
  TOURNcreate(t, &p);
  if (competitionMode(mode())) {
    // A match index is the group times 1024 plus the match number, so group 3 starts at 3072 with
    // match number 0.
    const int group = TOURNfindTeamGroup(t, 0, team0);
    fe.g.prevMatchIndex = fe.g.nextMatchIndex = uint16_t(group * 1024);
  }
}

// Without freeAll this drops just the message. With it, the open flag lets the Cup and database be
// released once, and a second call skips that part.
void FETMclose(int freeAll)
{
  if (freeAll && fe.g.open) {
    freeCup();
    FETMcloseDatabase();
    fe.g.open = 0;
  }
  FETMfreeMessage();
}

bool FETMhasUserFixturePending()
{
  if (fe.g.userTeams[0] == NO_TEAM || !cup())
    return false;
  const CupFixture *f = userFixture();
  return f && f->user && !f->played;
}

// Copies the date, time and venue of the user's next fixture into the globals. With no such
// fixture the old values stay, so they may still describe the match before.
void FETMstoreNextMatchDate()
{
  Cup *t = cup();
  if (!t || t->complete || !FETMhasUserFixturePending())
    return;
  const CupFixture *f = userFixture();
  fe.g.nextDay = f->day;
  fe.g.nextWeekday = f->weekday;
  fe.g.nextMonth = f->month;
  fe.g.nextYear = f->year;
  fe.g.nextHour = f->hour;
  fe.g.nextMinute = f->minute;
  fe.g.nextVenue = f->venue;
  fe.g.venueCode = f->venue;
}

void FETMstoreNextMatchIdx()
{
  Cup *t = cup();
  if (!t || t->complete || !FETMhasUserFixturePending())
    return;
  // The count of played fixtures shows whether play has moved on. Without this check a second call
  // for the same match would shift the index again, and prevMatchIndex would equal nextMatchIndex.
  const int played = TOURNgetStage(t, 0)->fixturesPlayed;
  if (fe.g.playedSnapshot == played)
    return;
  fe.g.playedSnapshot = int16_t(played);
  const CupFixture *f = userFixture();
  fe.g.prevMatchIndex = fe.g.nextMatchIndex;
  // Match number 5 of group 2 gives 2053. FETMrestoreFromSave takes the index apart again with /
  // 1024 and % 1024.
  fe.g.nextMatchIndex = uint16_t((f->number & 0x3FF) + 1024 * f->group);
  fe.g.currentGroup = f->group;
  // The slot is the fixture's position in the stage's array; FETMstoreUserMatchResult uses it
  // after the match, when the fixture no longer counts as unplayed.
  fe.g.userFixtureSlot = uint16_t(f - TOURNgetStage(t, 0)->fixtures);
}

// Derives the round from the stage the Cup stands in: 0 for groups in qualifying, 2 for groups in
// the final round, 1 for home-and-away ties and 3 to 5 for play-offs. The titles, match codes and
// next screens are chosen by these numbers, so a new value needs a case in each of them.
int FETMgetRoundKind()
{
  Cup *t = cup();
  if (!t || !competitionMode(mode()))
    return ROUND_NONE;
  CupStage *s = TOURNgetStage(t, 0);
  switch (s->stageType) {
  case STAGE_GROUPS:
  case STAGE_GROUPS_4:
    return mode() == MODE_FINAL_ROUND ? 2 : mode() == MODE_QUALIFYING ? 0 : ROUND_NONE;
  case STAGE_PLAYOFF: {
    const int r = TOURNgetRoundType(t);
    return r >= 3 && r <= 5 ? r : ROUND_NONE;
  }
  case STAGE_HOME_AWAY: return 1;
  default: return ROUND_NONE;
  }
}

void FETMstoreRoundKind() { fe.g.roundKind = uint8_t(FETMgetRoundKind()); }

void FETMplayToNextUserMatch()
{
  Cup *t = cup();
  if (!t || !competitionMode(mode()))
    return;
  TOURNplayToNextUserFixture(t);
  // A finished competition or a stage waiting to be continued has no next user match to take a
  // date from.
  if (!t->complete && !t->stageWaiting)
    FETMstoreNextMatchDate();
}

// Chooses the two teams by mode: the deathmatch asks its bracket, a competition its next user
// fixture, and other modes the chosen or remembered pair. NO_TEAM in both places means there is no
// match left.
void FETMsetNextMatchTeams()
{
  const int m = mode();
  if (m == MODE_DEATHMATCH) {
    const uint16_t *pair = DMgetNextMatch();
    fe.g.nextTeams[0] = pair ? pair[0] : uint16_t(NO_TEAM);
    fe.g.nextTeams[1] = pair ? pair[1] : uint16_t(NO_TEAM);
  } else if (competitionMode(m)) {
    // A finished competition has no next match: the pair stays unchosen.
    const CupFixture *f = userFixture();
    fe.g.nextTeams[0] = f ? f->home : uint16_t(NO_TEAM);
    fe.g.nextTeams[1] = f ? f->away : uint16_t(NO_TEAM);
  } else {
    // The pair the team screens handed over (FETMsetUserTeams), else the
    // stored default pair.
    const bool handed = fe.g.userTeams[0] != NO_TEAM && fe.g.userTeams[1] != NO_TEAM && fe.g.userTeams[0] != 0 &&
                        fe.g.userTeams[1] != 0;
    const uint16_t a = handed ? fe.g.userTeams[0] : FEOPTgetLastTeam(0);
    const uint16_t b = handed ? fe.g.userTeams[1] : FEOPTgetLastTeam(1);
    // The pair is taken whole or not at all: if one of the two is 0 or NO_TEAM, both are replaced,
    // so a remembered team is not mixed with a default one.
    const bool chosen = a != 0 && b != 0 && a != NO_TEAM && b != NO_TEAM;
    fe.g.nextTeams[0] = chosen ? a : 1318;
    fe.g.nextTeams[1] = chosen ? b : 1335;
  }
  // A one-off match is played by its own team at home: swapped in when it
  // is the pair's away team, put in place of the home team when it is not
  // in the pair at all (a team chosen on the team-management list).
  if (fe.g.oneOffMatch && fe.g.homeTeam != 0 && fe.g.homeTeam != NO_TEAM) {
    // With the pair 10 and 20, home team 20 gives 20 against 10, and home team 30 gives 30 against
    // 20.
    if (fe.g.nextTeams[1] == fe.g.homeTeam)
      std::swap(fe.g.nextTeams[0], fe.g.nextTeams[1]);
    else if (fe.g.nextTeams[0] != fe.g.homeTeam)
      fe.g.nextTeams[0] = fe.g.homeTeam;
  }
}

// Stores two text ids, a main title and a subtitle, where 0 means none.
void FETMsetMatchTitle()
{
  uint16_t a = 0, b = 0;
  Cup *t = cup();
  const int m = mode();
  CupStage *s = t ? TOURNgetStage(t, 0) : nullptr;
  const int group = t && fe.g.userTeams[0] != NO_TEAM ? TOURNfindTeamGroup(t, 0, fe.g.userTeams[0]) : 0;
  switch (m) {
  case 0: case 18: case 22: a = 3; break;
  case 3: a = 103; break;
  case 23: a = 102; break;
  case 25: a = 690; break;
  case MODE_CLASSIC: {
    a = 89;
    const int r = t ? TOURNgetRoundType(t) : 0;
    b = r == 4 ? 91 : r == 5 ? 92 : 0;
    break;
  }
  case MODE_FINAL_ROUND:
  case MODE_QUALIFYING:
    if (!s)
      break;
    if (s->stageType == STAGE_GROUPS || s->stageType == STAGE_GROUPS_4) {
      a = m == MODE_FINAL_ROUND ? 79 : 78;
      // The group texts follow one another, so the group number is added to the first: group 3 in
      // qualifying gives 59, group 2 in the final round gives 76.
      b = uint16_t((m == MODE_FINAL_ROUND ? 74 : 56) + group);
    } else if (s->stageType == STAGE_PLAYOFF) {
      const int r = TOURNgetRoundType(t);
      a = 89;
      b = r == 3 ? 90 : r == 4 ? 91 : r == 5 ? 92 : 0;
    } else if (s->stageType == STAGE_HOME_AWAY) {
      a = 109;
      // The first fixture of group 0 stands for the whole round: once it is played, the title
      // changes from 110 to 111.
      const CupFixture *first = TOURNgetGroupFixture(t, 0, 0, 0);
      b = first && first->played ? 111 : 110;
    }
    break;
  default: break;
  }
  fe.g.titleText[0] = a;
  fe.g.titleText[1] = b;
}

// Reads roundKind, so in a competition FETMstoreRoundKind must have run before it, as it has in
// FETMenterBackend.
void FETMsetMatchKind()
{
  MatchSettings &ms = *Match_settings();
  Cup *t = cup();
  int code = 0;
  switch (mode()) {
  case 0: code = 3; break;
  case 23: code = 1; break;
  case 3: code = 18; break;
  case MODE_CLASSIC: code = t && TOURNgetRoundType(t) == 4 ? 16 : 17; break;
  case MODE_FINAL_ROUND:
  case MODE_QUALIFYING:
    switch (fe.g.roundKind) {
    case 0: code = 4; break;
    case 1: code = 7; break;
    case 2: {
      code = 8;
      if (t && t->fixturesCommitted) {
        CupGroup *g = TOURNgetGroup(t, 0, TOURNfindTeamGroup(t, 0, fe.g.userTeams[0]));
        const StandingsRow *row = g ? TOURNfindStandingsRow(g, fe.g.userTeams[0]) : nullptr;
        // Counts up with the user's matches in the group: none played gives 9, one played gives
        // 10. Code 8 stays when the fixtures are not committed yet.
        code = 9 + (row ? row->played : 0);
      }
      break;
    }
    case 3: code = 12; break;
    case 4: code = 13; break;
    case 5: code = 15; break;
    default: break;
    }
    break;
  default: break;
  }
  ms.matchKindCode = code;
  const bool mapped = code == 12 || code == 13 || code == 15 || fe.g.roundKind == 2;
  ms.venueCode = mapped ? venueOf(fe.g.venueCode) : 0;
}

void FETMclearOneOffMatch() { fe.g.oneOffMatch = 0; }
// After a match every pad is back in the middle, on no side.
void FETMresetControllerSides() { FEPADresetSides(); }

// Leaves the front end for the match. It brings the competition up to the user's fixture, stores
// it in the image, fills the match settings and teams, and then closes the front end. FETMupdate
// is the way back.
void FETMenterBackend()
{
  FESCGLOB_FE_init_team_management_teams(1);
  Cup *t = cup();
  if (!t) {
    SYS_errorhook("No competition is open: the match has no teams\n");
    return;
  }
  if (fe.g.oneOffMatch) {
    if (mode() != MODE_DEATHMATCH) {
      // The competition's image is parked while the single match's Cup is
      // built in the same state block, then put back.
      storeImage();
      std::vector<uint8_t> parked(TOURNimage(t), TOURNimage(t) + IMG_SIZE);
      Match_settings()->matchKind = 1;
      // The single match plays as the practice type chosen on SC06.
      if (fe.g.oneOffType >= 0 && fe.g.oneOffType <= 3)
        fe.g.practiceType = fe.g.oneOffType;
      TournamentParams p{};
      p.mode = 0;
      p.kind = 2;
      p.userCount = 2;
      // The opponent is whichever of the pair is not the home team, so the order of the pair does
      // not matter here.
      const uint16_t other = fe.g.nextTeams[0] == fe.g.homeTeam ? fe.g.nextTeams[1] : fe.g.nextTeams[0];
      p.userTeams[0] = fe.g.homeTeam;
      p.userTeams[1] = other;
      TOURNcreate(t, &p);
      std::memcpy(TOURNimage(t), parked.data(), IMG_SIZE);
    }
  } else {
    FEOPTsetSetupFlag(1);
    // After a played match, play has to go on to the next user match. Without one, it runs to the
    // date of that match, and the check below plays what still comes first.
    if (fe.matchPlayed)
      FETMplayToNextUserMatch();
    else
      TOURNplayToNextUserMatchDate(t);
    // Other fixtures of the date may come first: the match is the user's.
    const CupFixture *f = TOURNgetCurrentFixture(t);
    if (TOURNisRunning(t) && (!f || !f->user || f->played))
      TOURNplayToNextUserFixture(t);
    if (competitionMode(mode())) {
      FETMstoreNextMatchDate();
      FETMstoreNextMatchIdx();
      FETMstoreRoundKind();
    }
    // The image has to be stored after the other fixtures are played and before the Cup is freed
    // below, since it is what the competition is rebuilt from.
    storeImage();
    fe.g.lastTeams[0] = int16_t(fe.g.nextTeams[0]);
    fe.g.lastTeams[1] = int16_t(fe.g.nextTeams[1]);
    FETMsetMatchTitle();
  }
  FETMsetMatchKind();
  // A competition's match takes its date, venue, weather and light from
  // the options and its fixture, as the pre-match screen would set them
  // (on the options' temporary copy); the fixture's own light code then
  // stands, set with the teams.
  if (competitionMode(mode()) && !fe.g.oneOffMatch) {
    // Remembers which copy of the options was in use, so that the user's copy is selected again if
    // it was before.
    const bool temp = FEOPTusingTempCopy() != 0;
    FEOPTuseTempCopy();
    MATCHSETUPfromOptions();
    if (!temp)
      FEOPTuseUserCopy();
  }
  if (mode() == MODE_DEATHMATCH)
    DMprepareNextMatch();
  else
    TOURNsetupNextMatchTeams(t);
  const int m = mode();
  // Frees the Cup, so whatever reads t has to come before this line.
  FETMclose(1);
  fe.g.gameMode = m;
  // These two kinds are written last, after the calls that set up the match.
  if (m == 26)
    Match_settings()->matchKind = 1;
  if (m == MODE_DEATHMATCH)
    Match_settings()->matchKind = 5;
}

void FETMenterBackendForMatch()
{
  const int m = mode();
  Cup *t = cup();
  // Without a Cup there is nothing to play up to or to store, so FETMenterBackend is skipped
  // altogether.
  if (!t) {
    // No tournament manager (the match tools): the pair straight from the database.
    MATCHDAYstandin_setTeams(fe.g.nextTeams[0], fe.g.nextTeams[1]);
    return;
  }
  // Outside a competition the match is a single match between the chosen
  // pair: its Cup is made for them when it holds another pair.
  if (!competitionMode(m) && m != MODE_DEATHMATCH && !fe.g.oneOffMatch) {
    CupStage *s = TOURNgetStage(t, 0);
    // Compares the teams in order, so the same two teams with the sides exchanged count as another
    // pair and get a new Cup.
    const bool same = s && s->userTeamCount >= 2 && s->userTeams[0] == fe.g.nextTeams[0] &&
                      s->userTeams[1] == fe.g.nextTeams[1];
    if (!same && fe.g.nextTeams[0] != NO_TEAM && fe.g.nextTeams[1] != NO_TEAM)
      FETMsetUserTeams(fe.g.nextTeams[0], fe.g.nextTeams[1]);
  }
  FETMenterBackend();
}

void FETMstoreUserMatchResult()
{
  Cup *t = cup();
  // The results are 0 for a win, 1 for a defeat, 2 for a draw and 3 for none.
  // FETMgetScreenAfterMatch ends a knock-out campaign on 1.
  fe.g.userResult = 3;
  if (!t || fe.g.userFixtureSlot >= TOURN_FIXTURES)
    return;
  const CupFixture &f = TOURNgetStage(t, 0)->fixtures[fe.g.userFixtureSlot];
  const int team = fe.g.userTeams[0];
  if (!f.played || (f.home != team && f.away != team))
    return;
  if (f.homeGoals == f.awayGoals)
    fe.g.userResult = 2;
  else
    fe.g.userResult = (f.home == team) == (f.homeGoals > f.awayGoals) ? 0 : 1;
}

// Comes back from a match or from a save: reopens the mode, rebuilds the Cup from the image and
// works out the user's result. notCounted tells the rebuild that the match just left has no result
// to enter.
void FETMupdate(int fromSave, int notCounted, const uint8_t *image)
{
  FETMresetControllerSides();
  FESYShistoryInit();
  FEOPTsetSetupFlag(1);
  int m = mode();
  if (fe.g.oneOffMatch && m == 0)
    m = 22;
  FETMreopen(m);
  // Keeps the value as passed in, before the adjustments below.
  fe.g.lastNotCounted = notCounted;
  if (fe.g.oneOffMatch) {
    setMatchGameMode();
    // A one-off match played in the middle of a competition must not count as one of its fixtures.
    if (competitionMode(m))
      notCounted = 1;
  }
  if (!competitionMode(m) && !fromSave)
    notCounted = 1;
  // The deathmatch keeps its bracket outside the Cup, so there is no competition to rebuild.
  if (m == MODE_DEATHMATCH) {
    FESCGLOB_FE_init_team_management_teams(0);
    return;
  }
  Cup *t = cup();
  std::string why;
  // The options come back with the competition (a saved game keeps the
  // ones it was played with), in range whatever the image held.
  FEOptions options = *FEOPTcurrent();
  if (!TOURNrestoreImage(t, image, image ? IMG_SIZE : 0, reinterpret_cast<uint8_t *>(&options), FEOPT_RECORD,
                         fromSave, notCounted, &why)) {
    SYS_errorhook("The competition cannot be rebuilt: %s\n", why.c_str());
    return;
  }
  FEOPTfixRangesOf(&options);
  *FEOPTcurrent() = options;
  FETMstoreUserMatchResult();
  fe.inProgress = true;
  // nextDay, nextMonth and nextYear still hold the date of the match just played, so this plays
  // the rest of that day. It is skipped for a save and for a match that does not count.
  if (competitionMode(m) && !fromSave && !notCounted)
    TOURNplayUntil(t, fe.g.nextDay | PLAY_UNTIL_INVERT_DATE, fe.g.nextMonth, fe.g.nextYear);
  FESCGLOB_FE_init_team_management_teams(0);
}

// Exit codes 3 and 7 mean the match does not count: the deathmatch stores no score and the
// competition is rebuilt without a result.
void FETMupdateAfterMatch()
{
  const int exitCode = Match_getExitCode();
  fe.matchPlayed = true;
  // The in-progress flag is cleared once the score is stored, so one match cannot enter the
  // bracket twice.
  if (mode() == MODE_DEATHMATCH && exitCode != 3 && exitCode != 7 && DMisMatchInProgress()) {
    DMstoreResult(Match_playState()->lastScore[0], Match_playState()->lastScore[1]);
    DMsetMatchInProgress(0);
  }
  FETMupdate(0, exitCode == 3 || exitCode == 7, nullptr);
  FETMfreeReserves();
}

// Runs both halves around a match without playing one. matchPlayed must be false first, because
// FETMenterBackend uses it to decide how far to play.
void FETMupdateWithoutMatch()
{
  fe.matchPlayed = false;
  FETMenterBackend();
  FETMupdate(0, 1, nullptr);
}

uint32_t FETMstoreNextScreenId(uint32_t id)
{
  // Reads the two digits from the upper bytes of the id: "SC24" gives 2 * 10 + 4 = 24. An id of 0
  // gives -1.
  fe.nextScreen = id ? int((id >> 16 & 0xFF) - '0') * 10 + int((id >> 24 & 0xFF) - '0') : -1;
  return id;
}

int FETMgetNextScreenNumber() { return fe.nextScreen; }
void FETMsetPendingAction(int action) { fe.pendingAction = action; }
int FETMgetPendingAction() { return fe.pendingAction; }
int FETMcompetitionInProgress() { return fe.inProgress && competitionMode(mode()) ? 1 : 0; }

int FETMgetUserTeamGroupPosition()
{
  Cup *t = cup();
  if (!t || fe.g.userTeams[0] == NO_TEAM)
    return 0;
  CupGroup *g = TOURNgetGroup(t, 0, TOURNfindTeamGroup(t, 0, fe.g.userTeams[0]));
  return g ? TOURNgetTeamPosition(g, fe.g.userTeams[0]) : 0;
}

bool FETMuserQualifiedForFinals()
{
  Cup *t = cup();
  return t && fe.g.userTeams[0] != NO_TEAM && TOURNisFinalRoundListed(t, fe.g.userTeams[0]);
}

// Chooses the screen to show and, where a stage or competition has ended, sets the message and the
// pending action that FETMrunPendingAction carries out later. It changes state: a one-off match
// clears its flag here, so a second call would answer for the mode underneath.
uint32_t FETMgetScreenAfterMatch()
{
  const int m = mode();
  Cup *t = cup();
  if (fe.g.oneOffMatch) {
    fe.g.oneOffMatch = 0;
    if (competitionMode(m)) {
      fe.inProgress = true;
      fe.g.afterScreen = m == MODE_FINAL_ROUND ? FETMscreenId(fe.g.roundKind == 2 ? "SC24" : "SC25")
                         : m == MODE_QUALIFYING ? (fe.g.roundKind ? FETMscreenId("SC33") : FETMscreenId("SC24"))
                                                : FETMscreenId("SC72");
    } else {
      fe.g.afterScreen = FETMscreenId("SC01");
    }
    return FETMscreenId("SC06");
  }
  fe.pendingAction = 0;
  fe.nextScreen = -1;
  fe.g.afterScreen = 0;
  uint32_t screen = FETMscreenId("SC00");
  switch (m) {
  case 0: screen = FETMscreenId("SC10"); break;
  case 3: screen = FETMscreenId("SC50"); break;
  case 18: screen = fe.g.valueA ? FETMscreenId("SC91") : FETMscreenId("SC00"); break;
  case 23: screen = FETMscreenId("SC40"); break;
  case 25: screen = FETMscreenId("SC60"); break;
  case 26: screen = FETMscreenId("SC80"); break;
  case MODE_FINAL_ROUND:
    // The group stage of the final round is over: action 3 ends the campaign, action 4 takes the
    // user on to the knock-out rounds.
    if (t && t->stageWaiting && fe.g.roundKind == 2) {
      if (userIsOut()) {
        FETMsetRoundMessage();
        fe.pendingAction = 3;
      } else {
        FETMsetMessage(1103, 0);
        fe.pendingAction = 4;
      }
    }
    if (!fe.pendingAction && t && t->complete) {
      if (userIsWinner()) {
        FETMsetMessage(1104, 2000);
        fe.pendingAction = 5;
      } else {
        FETMsetRoundMessage();
        fe.pendingAction = 3;
      }
    }
    // A defeat in the groups does not end the campaign, so the test of userResult below must not
    // be reached from here.
    if (fe.g.roundKind == 2) {
      screen = FETMscreenId("SC24");
      break;
    }
    if (!fe.pendingAction && fe.g.userResult == 1) {
      FETMsetRoundMessage();
      fe.pendingAction = 3;
    }
    screen = FETMscreenId("SC25");
    break;
  case MODE_QUALIFYING:
    if (t && (t->complete || t->stageWaiting)) {
      // A place in the final round is tested first, since it leads past the play-offs. Otherwise a
      // qualified team goes on with action 2, and the remaining case ends the campaign with action
      // 3.
      if (FETMuserQualifiedForFinals()) {
        FETMsetMessage(1101, 0);
        fe.pendingAction = 1;
      } else if (TOURNisQualifiedTeam(t, 0, fe.g.userTeams[0]) && TOURNgetStage(t, 0)->partsDone >= 1) {
        FETMsetMessage(1100, 0);
        fe.pendingAction = 2;
        screen = FETMscreenId("SC24");
        break;
      } else {
        FETMsetRoundMessage();
        fe.pendingAction = 3;
      }
    }
    screen = fe.g.roundKind ? FETMscreenId("SC33") : FETMscreenId("SC24");
    break;
  case MODE_CLASSIC:
    if (t && t->complete) {
      if (userIsWinner()) {
        // The number put into the text grows by 4 for each classic: classic 2 gives 68.
        FETMsetMessage(1104, 4 * fe.g.classicNumber + 60);
        fe.pendingAction = 6;
      } else {
        FETMsetRoundMessage();
        fe.pendingAction = 7;
      }
    }
    screen = FETMscreenId("SC72");
    break;
  default: break;
  }
  if (competitionMode(m))
    FETMstoreNextScreenId(screen);
  return screen;
}

// Carries out the action set by FETMgetScreenAfterMatch and returns the screen to open, with an
// extra value in *argument. Returns 0 outside a competition or when nothing is pending.
uint32_t FETMrunPendingAction(int *argument)
{
  if (argument)
    *argument = 0;
  const int m = mode();
  Cup *t = cup();
  if (!competitionMode(m) || !fe.pendingAction || !t)
    return 0;
  const int action = fe.pendingAction;
  // The action is cleared before it runs, so it runs once; the copy lets the backdrop still be
  // chosen by it afterwards. actionRunning protects the message until the end.
  fe.backdropCopy = action;
  fe.pendingAction = 0;
  fe.actionRunning = true;
  uint32_t screen = 0;
  int arg = 0;
  switch (action) {
  case 1: {
    if (t->stageWaiting)
      TOURNfinishStage(t);
    uint16_t finals[16];
    // Takes the qualifiers out first, and puts them back in after the mode has changed, because
    // FETMsetUserTeams may read them from the Cup.
    TOURNgetFinalRoundTeams(t, finals);
    const int team = fe.g.userTeams[0];
    // The final round continues the campaign: its seeds follow from the
    // campaign's, so a campaign resumed from a save reaches the same one.
    RandomState next = TOURNcampaignRandom(t, TOURN_DRAW_NEXT_SEEDS, 0);
    FETMreopen(MODE_FINAL_ROUND);
    fe.g.gameMode = MODE_FINAL_ROUND;
    TOURNsetFinalRoundTeams(t, finals);
    // next is a local variable, so seedSource has to be null again before this block ends.
    fe.seedSource = &next;
    FETMsetUserTeams(team, NO_TEAM);
    fe.seedSource = nullptr;
    FETMplayToNextUserMatch();
    fe.g.roundKind = 2;
    screen = FETMscreenId("SC24");
    break;
  }
  case 2:
  case 4: {
    // The stage was waiting for the user; clearing the mark lets play go on into the next one.
    t->stageWaiting = 0;
    FETMplayToNextUserMatch();
    fe.g.roundKind = action == 2 ? 1 : 3;
    const CupFixture *f = userFixture();
    const int group = f ? f->group : TOURNfindTeamGroup(t, 0, fe.g.userTeams[0]);
    fe.g.prevMatchIndex = fe.g.nextMatchIndex = uint16_t(group * 1024);
    screen = action == 2 ? FETMscreenId("SC32") : FETMscreenId("SC23");
    break;
  }
  case 3:
    fe.inProgress = false;
    screen = FETMscreenId("SC00");
    arg = 3;
    break;
  case 5:
    fe.inProgress = false;
    // Winning the final round raises the level from 0 and not further; later levels come from the
    // classics in action 6.
    if (FEOPTgetProgressLevel() == 0)
      FEOPTunlockNextLevel();
    arg = FEOPTgetProgressLevel();
    screen = FETMscreenId("SC34");
    break;
  case 6:
    fe.inProgress = false;
    // The next level opens for the newest classic alone: at level 3, winning number 2 unlocks and
    // passes on the new level, while winning number 1 passes on 6 and unlocks nothing.
    if (fe.g.classicNumber >= FEOPTgetProgressLevel() - 1) {
      FEOPTunlockNextLevel();
      arg = FEOPTgetProgressLevel();
    } else {
      arg = 6;
    }
    screen = FETMscreenId("SC74");
    break;
  case 7:
    fe.inProgress = false;
    arg = 7;
    screen = FETMscreenId("SC74");
    break;
  default: break;
  }
  fe.actionRunning = false;
  if (argument)
    *argument = arg;
  return screen;
}

int FETMsetBackdropForAction()
{
  // An action still waiting comes before the one last run. The copy is cleared below, so a second
  // call does not start the same sequence again.
  const int action = fe.pendingAction ? fe.pendingAction : fe.backdropCopy;
  fe.backdropCopy = 0;
  int sequence = -1;
  switch (action) {
  case 1: sequence = 0; break;
  case 4: sequence = 1; break;
  case 5: sequence = 2; break;
  // Subtracts one random bit from 4, which gives sequence 3 or 4.
  case 3: sequence = mode() == MODE_FINAL_ROUND ? int(4 - (RANDOM_get() & 1)) : -1; break;
  default: break;
  }
  if (sequence >= 0 && BACKDROPgetObject())
    BACKDROPplaySequence(sequence);
  return sequence;
}

void FETMpushScreenHistory()
{
  if (!fe.g.afterScreen)
    return;
  // SC01 is pushed on top unless it is the screen just pushed. afterScreen is then cleared, so a
  // repeated call adds nothing.
  FESYShistoryPushName(FETMscreenName(fe.g.afterScreen).c_str());
  if (fe.g.afterScreen != FETMscreenId("SC01"))
    FESYShistoryPushName("SC01");
  fe.g.afterScreen = 0;
}

uint8_t *FETMstoreToSave()
{
  Cup *t = cup();
  if (!t)
    return nullptr;
  // After a match the rest of its day was played and play stands in front
  // of another team's fixture; a rebuild replays to user fixtures only, so
  // the rest up to the user's next fixture (which the next match would play
  // first anyway) is played before the competition is stored.
  const CupFixture *f = TOURNgetCurrentFixture(t);
  if (competitionMode(mode()) && fe.matchPlayed && TOURNisRunning(t) && f && !f->user && !t->complete &&
      !t->stageWaiting)
    FETMplayToNextUserMatch();
  uint8_t *img = TOURNimage(t);
  uint8_t *b = img + IMG_FRONT_END;
  // Clears the block so that bytes without a field are 0 and do not carry over values from an
  // earlier store.
  std::memset(b, 0, FRONT_END_BLOCK);
  auto put16 = [&](int at, uint16_t v) { TOURNimageSet16(img, IMG_FRONT_END + uint32_t(at), v); };
  // Writes the low half first; get32 in FETMrestoreFromSave reads the halves in the same order.
  auto put32 = [&](int at, int32_t v) {
    put16(at, uint16_t(uint32_t(v)));
    put16(at + 2, uint16_t(uint32_t(v) >> 16));
  };
  b[0] = uint8_t(fe.g.gameMode);
  b[FE_LAYOUT_AT] = FE_LAYOUT;
  put16(2, uint16_t(fe.g.lastTeams[0]));
  put16(4, uint16_t(fe.g.lastTeams[1]));
  put16(6, uint16_t(fe.g.currentGroup));
  // The day takes the low five bits and the weekday the upper three: day 12 with weekday 4 is
  // stored as 12 + 128 = 140.
  b[8] = uint8_t((fe.g.nextDay & 31) | (fe.g.nextWeekday & 7) << 5);
  put16(10, uint16_t(fe.g.nextMonth & 15));
  b[12] = fe.g.nextYear & 3;
  b[FE_MATCH_PLAYED_AT] = fe.matchPlayed ? 1 : 0;
  put16(14, fe.g.prevMatchIndex);
  put16(16, fe.g.nextMatchIndex);
  put16(18, uint16_t(fe.g.playedSnapshot));
  put16(20, fe.g.userTeams[0]);
  put16(22, fe.g.userTeams[1]);
  put32(24, fe.g.nextTeams[0]);
  put32(28, fe.g.nextTeams[1]);
  put16(32, fe.g.valueA);
  put16(34, fe.g.valueB);
  b[36] = fe.g.roundKind;
  b[37] = fe.g.nextHour & 31;
  b[38] = fe.g.venueCode;
  b[39] = uint8_t(fe.g.classicNumber);
  put32(40, FEOPTgetLastTeam(0));
  put32(44, FEOPTgetLastTeam(1));
  img[IMG_KICK_OFF_MINUTE] = fe.g.nextMinute;
  img[IMG_FRONT_END_VALUE] = fe.g.screenValue;
  return storeImage();
}

bool FETMsaveLayoutIsCurrent(const uint8_t *image)
{
  return image && image[IMG_FRONT_END + FE_LAYOUT_AT] == FE_LAYOUT;
}

// Rebuilds the front end from a stored image, which must not be null. The offsets mirror those of
// FETMstoreToSave, so the two have to be changed together.
uint32_t FETMrestoreFromSave(const uint8_t *image)
{
  freeCup();
  const uint8_t *b = image + IMG_FRONT_END;
  auto get16 = [&](int at) { return TOURNimage16(image, IMG_FRONT_END + uint32_t(at)); };
  auto get32 = [&](int at) { return int32_t(uint32_t(get16(at)) | uint32_t(get16(at + 2)) << 16); };
  fe.g = FetmGlobals{};
  fe.g.gameMode = b[0];
  fe.g.classicNumber = b[39];
  fe.g.userTeams[0] = get16(20);
  fe.g.userTeams[1] = get16(22);
  fe.g.restored = 1;
  // With the flag set, FETMopen keeps the user teams just read and FETMsetUserTeams does not
  // create a new competition.
  fe.g.restoring = 1;
  FETMopen(fe.g.gameMode);
  FETMsetUserTeams(fe.g.userTeams[0], fe.g.userTeams[1]);
  fe.g.restoring = 0;
  // Rebuilds the Cup and the options from the image. FETMsetUserTeams above has set a starting
  // round kind, which the stored one replaces below.
  FETMupdate(1, 0, image);
  fe.g.lastTeams[0] = int16_t(get16(2));
  fe.g.lastTeams[1] = int16_t(get16(4));
  fe.g.currentGroup = int16_t(get16(6));
  fe.g.nextDay = b[8] & 31;
  fe.g.nextWeekday = b[8] >> 5;
  fe.g.nextMonth = uint8_t(get16(10) & 15);
  fe.g.nextYear = b[12] & 3;
  fe.matchPlayed = b[FE_MATCH_PLAYED_AT] != 0;
  fe.g.prevMatchIndex = get16(14);
  fe.g.nextMatchIndex = get16(16);
  fe.g.playedSnapshot = int16_t(get16(18));
  fe.g.nextTeams[0] = uint16_t(get32(24));
  fe.g.nextTeams[1] = uint16_t(get32(28));
  fe.g.valueA = get16(32);
  fe.g.valueB = get16(34);
  fe.g.roundKind = b[36];
  fe.g.nextHour = b[37] & 31;
  fe.g.nextMinute = image[IMG_KICK_OFF_MINUTE];
  fe.g.venueCode = fe.g.nextVenue = b[38];
  fe.g.screenValue = image[IMG_FRONT_END_VALUE];
  FEOPTsetLastTeam(0, uint16_t(get32(40)));
  FEOPTsetLastTeam(1, uint16_t(get32(44)));
  // The user's fixture of the next match index: its group and match number
  // (the latest part's when an earlier part had the same).
  fe.g.userFixtureSlot = TOURN_FIXTURES;
  if (Cup *t = cup(); t && competitionMode(mode())) {
    const CupStage *s = TOURNgetStage(t, 0);
    for (int i = 0; i < TOURN_FIXTURES; ++i) {
      const CupFixture &f = s->fixtures[i];
      // Index 2053 looks for group 2 and match number 5, with the user's team on either side.
      if (f.group == fe.g.nextMatchIndex / 1024 && (f.number & 0x3FF) == fe.g.nextMatchIndex % 1024 &&
          (f.home == fe.g.userTeams[0] || f.away == fe.g.userTeams[0])) {
        fe.g.userFixtureSlot = uint16_t(i);
      }
    }
  }
  fe.g.homeTeam = fe.g.userTeams[0];
  fe.g.oneOffMatch = 0;
  FETMfreeMessage();
  fe.g.lastNotCounted = 1;
  // FETMupdate worked out the result before the fixture slot was known, so it is done again here.
  // The choice of screen reads that result and the round kind and therefore comes last.
  FETMstoreUserMatchResult();
  return FETMgetScreenAfterMatch();
}
