// The deathmatch bracket; see the header.
#include "pc/source/be/besc09.h"

#include "pc/source/comm/fecontrl.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/record.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Shows a knock-out for eight or four entrants by filling named screen objects from the
// deathmatch's pairings. With eight entrants matches 0 to 3 are the first round, 4 and 5 the
// semi-finals and 6 the final; with four, 0 and 1 are the semi-finals and 2 the final. DM_EMPTY in
// a pairing marks it as not drawn or not played, and this decides which rounds are shown or
// hidden. On opening, the handler first stores a finished match's result and prepares the next,
// then prints the bracket.
FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }
FEobj *findN(const char *prefix, int n)
{
  char id[8];
  // The buffer holds seven characters and the terminator; the three-letter prefixes used here with
  // one digit give four-character ids, such as TX1 and 7 for TX17.
  std::snprintf(id, sizeof id, "%s%d", prefix, n);
  return find(id);
}

void hide(FEobj *o)
{
  if (o)
    o->alpha = 0;
}

bool matchOver() { return (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED) != 0; }

const DeathmatchMatch *match(int m)
{
  // A match without a record reads as undrawn and unplayed, so callers can use the pointer without
  // a null test.
  static const DeathmatchMatch none{DM_EMPTY, DM_EMPTY, DM_EMPTY, DM_EMPTY};
  const DeathmatchMatch *r = DMgetMatch(m);
  return r ? r : &none;
}
bool drawn(int m) { return match(m)->first != DM_EMPTY; }
bool played(int m) { return match(m)->firstGoals != DM_EMPTY; }

const char *entrantName(int slot) { return slot >= 0 && slot < DM_SLOTS ? DMgetEntrantName(slot) : ""; }

void showName(FEobj *o, int slot, const char *swatch)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->text = entrantName(slot);
  o->textColour = FE4CC(swatch);
  o->textColourRow = 0;
}

void showGoals(FEobj *o, int goals, const char *swatch)
{
  if (!o)
    return;
  FEOBJclearText(o);
  if (goals == DM_EMPTY) {
    o->text = "-";
  } else {
    // FEF_NUMBER makes textId carry the goal count itself instead of a text's id.
    o->textId = uint16_t(goals);
    o->flags |= FEF_NUMBER;
  }
  o->textColour = FE4CC(swatch);
  o->textColourRow = 0;
}

// A pairing's two rows: names in objects (names, k) and (names, k + 1),
// goals in the scores' objects.
void showPairing(int m, const char *names, const char *scores, int k, const char *swatch)
{
  const DeathmatchMatch &r = *match(m);
  showName(findN(names, k), r.first, swatch);
  showName(findN(names, k + 1), r.second, swatch);
  const bool done = played(m);
  showGoals(findN(scores, k), done ? int(r.firstGoals) : int(DM_EMPTY), swatch);
  showGoals(findN(scores, k + 1), done ? int(r.secondGoals) : int(DM_EMPTY), swatch);
}

// The caption and the next pairing: the first unplayed match of [first,
// end) -> the flags round; `textOf` gives the caption of a match.
int showNext(int matches, int (*roundOf)(int), int (*textOf)(int))
{
  FEobj *caption = find("TX01");
  if (caption) {
    FEOBJclearText(caption);
    caption->textId = 93;
  }
  // Matches are numbered in round order, so the first unplayed one is the next to play.
  for (int m = 0; m < matches; m++) {
    if (played(m))
      continue;
    const DeathmatchMatch &r = *match(m);
    for (const char *id : {"TX02", "TX03", "TX04"})
      if (FEobj *o = find(id))
        o->alpha = 255;
    if (FEobj *o = find("TX03")) {
      FEOBJclearText(o);
      o->text = entrantName(r.first);
    }
    if (FEobj *o = find("TX04")) {
      FEOBJclearText(o);
      o->text = entrantName(r.second);
    }
    if (caption)
      caption->textId = uint16_t(textOf(m));
    return roundOf(m);
  }
  for (const char *id : {"TX02", "TX03", "TX04"})
    hide(find(id));
  // With no match left to play the result is the final's round, so the finalists' flags stay on
  // show and the caption remains text 93.
  return 2;
}

const char *const kRound1[] = {"TX10", "TX11", "TX12", "TX13", "TX14", "TX15", "TX16", "TX17", "TY10", "TY11",
                               "TY12", "TY13", "TY14", "TY15", "TY16", "TY17", "LN00", "LN01", "LN02", "LN03",
                               "LN04", "LN05", "LN06", "LN07", "CN00", "CN01", "CN02", "CN03", "CN04", "CN05",
                               "CN06", "CN07", "LN10", "LN11", "LN12", "LN13"};
const char *const kSemis[] = {"TX20", "TX21", "TX22", "TX23", "TY20", "TY21", "TY22", "TY23", "LN20",
                              "LN21", "LN22", "LN23", "LN24", "LN25", "CN10", "CN11", "CN12", "CN13"};
const char *const kFinal[] = {"TX30", "TX31", "TY30", "TY31", "LN30", "LN31"};

// The array's length is deduced, so ids can be added to a table without updating a count; ids with
// no object are skipped.
template <size_t N> void hideAll(const char *const (&ids)[N])
{
  for (const char *id : ids)
    hide(find(id));
}

void showFlag(int n, int slot, int x, int y, bool place)
{
  FEobj *flag = findN("fl0", n);
  if (!flag)
    return;
  // The range tests come first so that the entrant's kind is asked only for a slot from 0 to
  // DM_SLOTS - 1. Computer entrants and slots beyond the entrant count get no flag.
  if (slot < 0 || slot >= DM_SLOTS || DMgetEntrantKind(slot) != DM_HUMAN || slot >= DMgetEntrantCount()) {
    flag->alpha = 0;
    return;
  }
  flag->alpha = 255;
  FESCGLOB_set_flag(flag, DMgetEntrantTeamId(slot));
  if (place) {
    flag->x = int16_t(x);
    flag->y = int16_t(y);
  }
}

} // namespace

void besc09_styleRange(const char *firstId, int count, const char *swatch, int row)
{
  FEobj *o = find(firstId);
  // Follows the object chain, not the id numbers, so the objects of a range must directly follow
  // each other on the screen. A chain that ends early just stops the loop.
  for (int i = 0; i < count && o; i++, o = FEOBJgetNext(o)) {
    o->colour = FE4CC(swatch);
    o->colourRow = uint8_t(row);
  }
}

void besc09_styleRound1(int finished)
{
  const char *a = finished ? "kt01" : "kt00";
  // Only this range changes its colour row as well as its swatch when the round is finished; the
  // semi-finals and the final keep row 2 for their names.
  besc09_styleRange("TX10", 8, a, finished ? 3 : 2);
  besc09_styleRange("TY10", 8, a, 3);
  besc09_styleRange("LN00", 4, finished ? "kt03" : "kt02", 0);
  besc09_styleRange("LN04", 4, a, 0);
  besc09_styleRange("CN00", 8, a, 0);
  besc09_styleRange("LN10", 4, a, 0);
}

void besc09_styleSemis(int finished)
{
  const char *a = finished ? "kt01" : "kt00";
  besc09_styleRange("TX20", 4, a, 2);
  besc09_styleRange("TY20", 4, a, 3);
  besc09_styleRange("LN20", 2, finished ? "kt03" : "kt02", 0);
  besc09_styleRange("LN22", 2, a, 0);
  besc09_styleRange("CN10", 4, a, 0);
  besc09_styleRange("LN24", 2, a, 0);
}

void besc09_styleFinal(int finished)
{
  const char *a = finished ? "kt01" : "kt00";
  besc09_styleRange("TX30", 2, a, 2);
  besc09_styleRange("TY30", 2, a, 3);
  besc09_styleRange("LN30", 1, finished ? "kt03" : "kt02", 0);
  besc09_styleRange("LN31", 1, a, 0);
}

void besc09_hideRound1() { hideAll(kRound1); }
void besc09_hideSemis() { hideAll(kSemis); }
void besc09_hideFinal() { hideAll(kFinal); }

void besc09_showFlags(int round)
{
  const bool eight = DMgetEntrantCount() == 8;
  if (round == 0) {
    // In the first round flag n belongs to slot n and stays where the screen layout put it.
    for (int slot = 0; slot < DM_SLOTS; slot++)
      showFlag(slot, slot, 0, 0, false);
    return;
  }
  // Later rounds use only the first four or two flags and move them, so all are hidden first to
  // clear those of the round before.
  for (int n = 0; n < DM_SLOTS; n++)
    hide(findN("fl0", n));
  if (round == 1) {
    static const int kAt[4][2] = {{222, 342}, {222, 474}, {771, 342}, {771, 474}};
    const int first = eight ? 4 : 0;
    for (int n = 0; n < 4; n++) {
      // Two flags per match, first entrant then second. With eight entrants n = 3 gives match 4 +
      // 3 / 2 = 5 and its second entrant, placed at 771, 474; with four entrants it is match 1.
      const DeathmatchMatch &r = *match(first + n / 2);
      showFlag(n, n % 2 ? r.second : r.first, kAt[n][0], kAt[n][1], true);
    }
  } else {
    static const int kAt[2][2] = {{264, 408}, {729, 408}};
    const DeathmatchMatch &r = *match(eight ? 6 : 2);
    for (int n = 0; n < 2; n++)
      showFlag(n, n ? r.second : r.first, kAt[n][0], kAt[n][1], true);
  }
}

void printTeams8()
{
  const int round = showNext(
      7, [](int m) { return m <= 3 ? 0 : m <= 5 ? 1 : 2; }, [](int m) { return m <= 3 ? 90 : m <= 5 ? 91 : 92; });
  const char *s = drawn(4) ? "kt05" : "kt04";
  // Names go by slot but the goals below go by match, so the rows line up only if slots 2m and 2m
  // + 1 meet in match m. Match 3, for example, writes its goals to TY16 and TY17.
  for (int slot = 0; slot < DM_SLOTS; slot++)
    showName(findN("TX1", slot), slot, s);
  for (int m = 0; m < 4; m++) {
    const DeathmatchMatch &r = *match(m);
    const bool done = played(m);
    showGoals(findN("TY1", 2 * m), done ? int(r.firstGoals) : int(DM_EMPTY), s);
    showGoals(findN("TY1", 2 * m + 1), done ? int(r.secondGoals) : int(DM_EMPTY), s);
  }
  // Match 4 being drawn stands for the whole first round being over; until then both later rounds
  // stay hidden.
  if (!drawn(4)) {
    besc09_hideSemis();
    besc09_hideFinal();
    besc09_styleRound1(0);
  } else {
    besc09_styleRound1(1);
    const char *semis = drawn(6) ? "kt05" : "kt04";
    for (int k = 0; k < 2; k++)
      showPairing(4 + k, "TX2", "TY2", 2 * k, semis);
    if (!drawn(6)) {
      besc09_hideFinal();
      besc09_styleSemis(0);
    } else {
      besc09_styleSemis(1);
      besc09_styleFinal(0);
      showPairing(6, "TX3", "TY3", 0, "kt04");
    }
  }
  besc09_showFlags(round);
}

// Four entrants start at the semi-finals, so matches 0 and 1 use the semi-final objects and the
// first round's are hidden. The round passed to the flags is therefore 1 or 2.
void besc09_printTeams4()
{
  const int round = showNext(
      3, [](int m) { return m <= 1 ? 1 : 2; }, [](int m) { return m <= 1 ? 91 : 92; });
  besc09_hideRound1();
  const char *semis = drawn(2) ? "kt05" : "kt04";
  for (int k = 0; k < 2; k++)
    showPairing(k, "TX2", "TY2", 2 * k, semis);
  if (!drawn(2)) {
    besc09_hideFinal();
    besc09_styleSemis(0);
  } else {
    besc09_styleSemis(1);
    besc09_styleFinal(0);
    showPairing(2, "TX3", "TY3", 0, "kt04");
  }
  besc09_showFlags(round);
}

int32_t OV09_handler(FEscreen *screen, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (screen)
      std::snprintf(screen->previousId, sizeof screen->previousId, "OV10");
    // The in-progress flag is cleared as the result is taken, so opening the screen again does not
    // store the same score twice. Storing and preparing precede the printing below, which then
    // shows the new score and pairing.
    if (matchOver() && DMisMatchInProgress()) {
      DMsetMatchInProgress(0);
      const MatchRecord *r = MatchRecord_get();
      DMstoreResult(r->score[0], r->score[1]);
      DMprepareNextMatch();
    }
    if (DMgetEntrantCount() == 8)
      printTeams8();
    else
      besc09_printTeams4();
    return 0;
  case FEMSG_BACK:
    return matchOver() ? 1 : 0;
  case FEMSG_START_GOTO:
    if (!matchOver())
      return 0;
    if (DMgetNextMatch()) {
      // Every controller is set to side 2 before the sides screen opens for the next match.
      for (int n = 0; n < FECONTRL_CONTROLLERS; n++)
        FECONTRL_setPadSide(n, 2);
      char id[8];
      // The clamp keeps the number to two digits, so the id has exactly four characters.
      std::snprintf(id, sizeof id, "OV%02d", std::clamp(FESCGLOB_get_sides_screen(), 0, 99));
      FESYSgotoScreenAndPush(id);
    } else {
      BEMENU_gotoMenu(22, 0);
    }
    return 1;
  default:
    return 0;
  }
}
