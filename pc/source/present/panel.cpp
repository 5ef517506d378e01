// Overlay panels; see the header.
#include "pc/source/present/panel.h"

#include "mosk/pc/timer.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/glow.h"
#include "pc/source/match/ball.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/infobox.h"
#include "pc/source/present/replay.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>

namespace {

// The options record's word at byte 8: the language in its low byte, the
// score and clock at 0x80000, the player on the ball at bit 20.
enum : uint32_t { OPT_CLOCK = 0x80000u, OPT_PLAYER = 1u << 20 };

// Declared ahead because the table below needs their addresses before the functions are defined.
void startGoalRace(int index);
void frameScore(int index);
void frameGoalRace(int index);
void framePlayer(int index);
void frameReplay(int index);
void frameDemo(int index);
void frameHints(int index);
void frameTactic(int index);

// Each entry has an id, an optional start function, a frame function and the open panel. The index
// is passed to the functions, and frameTactic takes its team from it (6 and 7), so the order
// matters.
OverlayPanel s_panels[PANEL_COUNT] = {
    {FE4CC("OL00"), nullptr, frameScore, nullptr},   {FE4CC("OL01"), startGoalRace, frameGoalRace, nullptr},
    {FE4CC("OL02"), nullptr, framePlayer, nullptr},  {FE4CC("OL03"), nullptr, frameReplay, nullptr},
    {FE4CC("OL04"), nullptr, frameDemo, nullptr},    {FE4CC("OL05"), nullptr, frameHints, nullptr},
    {FE4CC("OL06"), nullptr, frameTactic, nullptr},  {FE4CC("OL07"), nullptr, frameTactic, nullptr},
};

// What the score panel last wrote (-1 forgotten).
struct ScoreMemory {
  // added is a flag, not a time: 0 or 1 for whether the added-time display was on, -1 before the
  // first frame.
  int period, minute, second, goals[2], added;
};
ScoreMemory s_score;
// The cell last marked in each row of the goal race, so it can be repainted when the score moves
// on.
int s_raceMarked[2];
// The player whose name is on OL02. Null makes the next frame write number and name again.
const PlayerObject *s_player;
int s_playerTeam;

int gameMode() { return Match_settings()->matchKind; }
int matchType() { return Match_clock()->typeWord; }
bool drills() { return gameMode() == 1 && (matchType() == 4 || matchType() == 5); }
uint32_t options() { return FEOPTgetWord(8); }
bool decided() { return (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED) != 0; }

LayoutPanel *panelOf(int index) { return s_panels[index].panel; }
// Also the test for success after Panel_open, which reports nothing when the layout is missing.
bool isOpen(int index) { return s_panels[index].panel != nullptr; }

void setText(int index, const char *element, const char *text)
{
  FEPANELsetText(panelOf(index), FE4CC(element), text ? text : "");
}

void show(int index, const char *element, int opacity)
{
  if (Dispobj *d = FEPANELgetDisplay(panelOf(index), FE4CC(element)))
    d->opacity = uint16_t(opacity);
}

// The name fields may fill their whole width without a terminator, so the scan stops at the
// field's end as well as the buffer's.
void copyName(char *out, size_t size, const char *field, size_t fieldSize)
{
  size_t n = 0;
  while (n < fieldSize && field[n] && n + 1 < size)
    n++;
  std::memcpy(out, field, n);
  out[n] = 0;
}

// Middle names (13 characters), or the short names (8) when asked.
void teamName(int team, bool shortName, char *out, size_t size)
{
  // Emptied first, so a team without information gives an empty name.
  out[0] = 0;
  if (const TeamInfo *t = Match_settings()->teams[team & 1].teamInfo) {
    if (shortName)
      copyName(out, size, t->shortName, sizeof t->shortName);
    else
      copyName(out, size, t->middleName, sizeof t->middleName);
  }
}

// A loaded text with its first %d (optional width) taken by the value; the
// text is never used as a format.
void formatNumber(char *out, size_t size, const char *text, int value)
{
  size_t n = 0;
  bool used = false;
  for (const char *c = text ? text : ""; *c && n + 1 < size; c++) {
    if (c[0] == '%' && c[1] == '%') {
      out[n++] = '%';
      c++;
      continue;
    }
    if (c[0] == '%' && !used) {
      const char *e = c + 1;
      // The width is passed over and not used: "%2d" with 3 gives just "3". If no 'd' follows, the
      // '%' is copied as it stands.
      while (*e >= '0' && *e <= '9')
        e++;
      if (*e == 'd') {
        char num[16];
        std::snprintf(num, sizeof num, "%d", value);
        for (const char *d = num; *d && n + 1 < size; d++)
          out[n++] = *d;
        used = true;
        c = e;
        continue;
      }
    }
    out[n++] = *c;
  }
  out[n] = 0;
}

// OL00: score and clock.
void frameScore(int index)
{
  const MatchClock &k = *Match_clock();
  const bool clockOn = (options() & OPT_CLOCK) != 0;
  // The clock option is not part of this test: it keeps a closed panel from opening, but an open
  // one stays and is hidden by opacity at the end of the function.
  const bool close = Replay_isRunning() || k.periodKind == 3 || drills();
  if (!isOpen(index)) {
    if (!Replay_isRunning() && gameMode() != 6 && gameMode() != 2 && !drills() && clockOn && k.periodKind != 3) {
      Panel_open(index);
      if (!isOpen(index))
        return;
      // A new panel holds the layout's own texts. No real value equals -1, so each part below is
      // written on this first frame.
      s_score = {-1, -1, -1, {-1, -1}, -1};
      // The two colons do not change, so they are written once, on opening.
      setText(index, "TX98", " :");
      setText(index, "TX96", " :");
    } else
      return;
  } else if (close) {
    Panel_close(index);
    return;
  }
  // Mode 1 shows the score without the period and clock. The loop at the end leaves out the same
  // six elements; the two lists must agree, or that loop would bring them back.
  if (gameMode() == 1)
    for (const char *e : {"BU01", "BU00", "TX94", "TX95", "TX98", "TX99"})
      show(index, e, 0);
  char s[96];
  if (k.periodIndex != s_score.period) {
    s_score.period = k.periodIndex;
    const int text = k.periodIndex == 0 ? 481 : k.periodIndex == 1 ? 482 : k.periodIndex == 2 ? 678 : 679;
    setText(index, "TX99", TEXTget(text));
  }
  uint32_t shown = 0, added = 0;
  Clock_getDisplayTime(&shown, &added);
  // 4,530 seconds become 75 and 30; each part is written only when it differs from the last one
  // shown.
  const int minute = int(shown / 60), second = int(shown % 60);
  if (minute != s_score.minute) {
    s_score.minute = minute;
    // The leading space keeps the text three characters wide when the minutes reach 100.
    std::snprintf(s, sizeof s, minute < 100 ? " %02d" : "%02d", minute);
    setText(index, "TX94", s);
  }
  if (second != s_score.second) {
    s_score.second = second;
    std::snprintf(s, sizeof s, "%02d", second);
    setText(index, "TX95", s);
  }
  const MatchRecord &r = *MatchRecord_get();
  if (r.score[0] != s_score.goals[0] || r.score[1] != s_score.goals[1]) {
    s_score.goals[0] = r.score[0];
    s_score.goals[1] = r.score[1];
    // A language other than 0 takes the short team names; language 0 takes the middle names.
    const bool shortNames = (options() & 0xFFu) != 0;
    char a[16], b[16];
    teamName(0, shortNames, a, sizeof a);
    teamName(1, shortNames, b, sizeof b);
    std::snprintf(s, sizeof s, "%s  %d - %d  %s", a, r.score[0], r.score[1], b);
    setText(index, "TX97", s);
  }
  // The digits are written on each frame while added time is on, but the opacities are touched
  // only when it goes on or off.
  const bool addedOn = clockOn && added != 0 && k.periodKind != 3;
  if (addedOn) {
    std::snprintf(s, sizeof s, "%02u", added / 60);
    setText(index, "TX92", s);
    std::snprintf(s, sizeof s, "%02u", added % 60);
    setText(index, "TX93", s);
  }
  if (int(addedOn) != s_score.added) {
    s_score.added = addedOn;
    for (const char *e : {"BU03", "TX96", "TX92", "TX93"})
      show(index, e, addedOn ? 255 : 0);
  }
  for (const char *e : {"STRI", "BU00", "BU01", "BU02", "TX99", "TX94", "TX98", "TX95", "TX97"})
    if (gameMode() != 1 || (std::strcmp(e, "BU00") && std::strcmp(e, "BU01") && std::strcmp(e, "TX94") &&
                            std::strcmp(e, "TX95") && std::strcmp(e, "TX98") && std::strcmp(e, "TX99")))
      show(index, e, clockOn ? 255 : 0);
}

// OL01: goal race.
void colourCell(int index, int cell, const char *swatch, int column)
{
  // Cells are numbered through both rows: team 0 has TX00 to TX10 and team 1 TX11 to TX21.
  FEPANELsetColour(panelOf(index), Panel_shapeName('T', 'X', cell), GLOWgetColourByName(swatch, column, 0));
}

void buildRace(int index)
{
  char a[16], b[16];
  teamName(0, false, a, sizeof a);
  teamName(1, false, b, sizeof b);
  setText(index, "TX99", a);
  setText(index, "TX98", b);
  const int target = Match_settings()->goalLimit;
  // Cells up to the goal limit are white and the rest grey: a limit of 5 leaves 6 to 10 grey.
  // Repainting them all also wipes the blue mark of the present score.
  for (int i = 0; i <= 10; i++) {
    char s[8];
    std::snprintf(s, sizeof s, "%d", i);
    for (int row = 0; row < 2; row++) {
      const int cell = i + 11 * row;
      FEPANELsetText(panelOf(index), Panel_shapeName('T', 'X', cell), s);
      if (i <= target)
        colourCell(index, cell, "wite", 0);
      else
        colourCell(index, cell, "grey", 3);
    }
  }
}

// Repaints a race that is open already; when it is closed, frameGoalRace builds it on opening.
void startGoalRace(int index)
{
  if (isOpen(index))
    buildRace(index);
}

void frameGoalRace(int index)
{
  const bool clockOn = (options() & OPT_CLOCK) != 0;
  if (!isOpen(index)) {
    if (Replay_isRunning() || gameMode() != 6 || !clockOn)
      return;
    Panel_open(index);
    if (!isOpen(index))
      return;
    // A new panel needs its names, numbers and colours before the marks are set from the score.
    buildRace(index);
    for (int t = 0; t < 2; t++)
      s_raceMarked[t] = MatchRecord_get()->score[t];
  } else if (Replay_isRunning() || !clockOn) {
    Panel_close(index);
    return;
  }
  uint32_t shown = 0;
  Clock_getDisplayTime(&shown, nullptr);
  // At zero on the clock the table is repainted each frame, which clears old marks; the blue cells
  // are painted again just below.
  if (shown == 0)
    buildRace(index);
  for (int t = 0; t < 2; t++) {
    // A row has the cells 0..10: more goals stay on the last cell.
    int g = MatchRecord_get()->score[t];
    g = g < 0 ? 0 : g > 10 ? 10 : g;
    if (Dispobj *d = FEPANELgetDisplay(panelOf(index), Panel_shapeName('D', 'C', t)))
      d->x = float(g * 18 + 160);
    // Painted on each frame, because buildRace may just have turned the cell white.
    colourCell(index, g + 11 * t, "blue", 3);
    if (g != s_raceMarked[t]) {
      const int old = s_raceMarked[t] < 0 ? 0 : s_raceMarked[t] > 10 ? 10 : s_raceMarked[t];
      colourCell(index, old + 11 * t, "wite", 0);
      s_raceMarked[t] = g;
    }
  }
}

// OL02: the player on the ball.
void framePlayer(int index)
{
  // Read again each frame: with the option off a closed panel is not opened, while an open one has
  // its elements hidden.
  const bool on = (options() & OPT_PLAYER) != 0;
  if (!isOpen(index)) {
    if (drills() || gameMode() == 2 || Choreo_nameHold() || !on)
      return;
    Panel_open(index);
    if (!isOpen(index))
      return;
    s_player = nullptr;
    s_playerTeam = -1;
  }
  const BallRecord &ball = *Ball_record();
  // While the ball is loose its previous owner is still shown, so the name does not vanish with
  // every pass.
  const PlayerObject *p = ball.owner ? ball.owner : ball.previousOwner;
  // In mode 1 the players of team 1 are not named.
  if (p && gameMode() == 1 && p->team && p->team->index == 1)
    p = nullptr;
  const char *group[] = {"FL00", "TX90", "TX91", "BLU1", "BLU2"};
  // Hides the whole group and forgets the player, so the texts are written again when the display
  // returns, even for the same man.
  if (decided() || Choreo_nameHold() || drills()) {
    for (const char *e : group)
      show(index, e, 0);
    s_player = nullptr;
    return;
  }
  for (const char *e : group)
    show(index, e, on && p ? 255 : 0);
  // The opacities above are set each frame, but number, name and flag are rewritten only when the
  // player changes.
  if (!p || p == s_player)
    return;
  s_player = p;
  char s[40];
  if (p->squadMember) {
    std::snprintf(s, sizeof s, "%s", FESCGLOB_get_short_player_name(p->squadMember));
    setText(index, "TX91", s);
    std::snprintf(s, sizeof s, "%d", p->squadMember->shirt);
    setText(index, "TX90", s);
  }
  const int team = p->team ? p->team->index & 1 : 0;
  // The flag depends on the team alone, so it stays when the ball passes between team-mates.
  if (team != s_playerTeam) {
    s_playerTeam = team;
    const TeamInfo *t = Match_settings()->teams[team].teamInfo;
    char shape[8];
    std::snprintf(shape, sizeof shape, "fl%02d", t ? InfoBox_teamFlagIndex(t->teamId) % 100 : 0);
    if (Dispobj *d = FEPANELgetDisplay(panelOf(index), FE4CC("FL00")))
      DISPOBJsetShape(d, "sflg", shape);
  }
}

// OL03: the replay sign, blinking at 0.8 s.
void frameReplay(int index)
{
  if (!Replay_isRunning()) {
    if (isOpen(index))
      Panel_close(index);
    return;
  }
  if (!isOpen(index))
    Panel_open(index);
  // Tested again because the panel may have failed to open. The sign is lit for 40 ticks and dark
  // for the next 40.
  if (isOpen(index))
    show(index, "TX97", TIMER_gettick() % 80 >= 40 ? 0 : 255);
}

// OL04: the demonstration sign.
void frameDemo(int index)
{
  // Opens once and then has no more to do; the sign stays until Panel_close or Panel_closeAll
  // takes it down.
  if (gameMode() == 2 && !isOpen(index))
    Panel_open(index);
}

// OL05: the training control hints.
const int16_t kHintText[6][9] = {
    {843, 844, 845, 840, 841, 842, 769, 846, 1}, {761, 762, 763, 764, 765, 766, 767, 768, 1},
    {761, 762, 763, 764, 765, 766, 767, 768, 1}, {1, 1, 1, 757, 1, 759, 758, 760, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1},                 {1, 847, 848, 1, 1, 1, 1, 1, 1},
};
// Rows follow the schemes of Panel_hintScheme and columns the drill's step, 0 to 8. The last
// column also supplies the second picture, BT01, of an alternate hint.
const char *const kHintPicture[6][9] = {
    {"pc00", "pc00", "pc00", "pc00", "pc00", "pc00", "pc01", "pc01", "ps04"},
    {"pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc14"},
    {"pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc15"},
    {"pc03", "pc06", "pc04", "pc02", "pc05", "pc02", "pc02", "pc02", "pc15"},
    {"pc03", "pc06", "pc04", "pc02", "pc05", "pc02", "pc02", "pc02", "ps04"},
    {"pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "pc02", "ps04"},
};
// In the same scheme order; with the pad's slot they name its picture, so scheme 0 in slot 0 is
// "key0".
const char *const kPadPrefix[6] = {"key", "sid", "grp", "gpp", "4bt", "2bt"};
const int16_t kPrompt[4] = {755, 756, 753, 754};

// Leaves the panel's first two elements alone, and passes over elements without a display object.
void showFromSecond(int index, int opacity)
{
  LayoutPanel *p = panelOf(index);
  for (uint32_t i = 2; p && i < p->count; i++)
    if (p->elements[i].display)
      p->elements[i].display->opacity = uint16_t(opacity);
}

void setPicture(int index, const char *element, const char *shape)
{
  if (Dispobj *d = FEPANELgetDisplay(panelOf(index), FE4CC(element)))
    DISPOBJsetShape(d, "ol05", shape);
}

void frameHints(int index)
{
  if (!(gameMode() == 1 && matchType() == 5)) {
    if (isOpen(index))
      Panel_close(index);
    return;
  }
  if (!isOpen(index))
    Panel_open(index);
  if (!isOpen(index))
    return;
  TrainingHints h{};
  Training_getHints(&h);
  // With no hint due, or the menu open, the panel stays open and only its contents are hidden.
  if (!h.shown || FETRAINisMenuOpen()) {
    showFromSecond(index, 0);
    return;
  }
  const int slot = h.padSlot;
  const int s = Panel_hintScheme(FECONTRL_getLocalPadKind(slot));
  // The step is held to 0 to 8, since it indexes the nine columns of both tables.
  const int k = h.step < 0 ? 0 : h.step > 8 ? 8 : h.step;
  setText(index, "TX10", TEXTget(h.titleText));
  setText(index, "TX11", " ");
  const int text = kHintText[s][k];
  const char *target = h.alternate ? "TX14" : "TX13";
  // Text 1 in the table marks a step without words: a space is written so that the previous step's
  // text does not remain.
  setText(index, target, text == 1 ? " " : TEXTget(text));
  if (text != 1)
    FEPANELsetColour(panelOf(index), FE4CC(target), GLOWgetColourByName(s == 0 ? "TGRY" : "OWIT", 0, 0));
  setText(index, "TX12", TEXTget(kPrompt[h.prompt & 3]));
  setPicture(index, h.alternate ? "BT02" : "BT00", kHintPicture[s][k]);
  // Has to come before the branch below: it shows all elements from the third on, and the branch
  // then hides those the chosen form does not use.
  showFromSecond(index, 256);
  char pad[8];
  std::snprintf(pad, sizeof pad, "%s%1d", kPadPrefix[s], slot & 3);
  setPicture(index, "CONT", pad);
  // An alternate hint uses BT01, BT02 and TX14, an ordinary one BT00 and TX13; whichever set is
  // not in use is hidden.
  if (h.alternate) {
    show(index, "BT00", 0);
    show(index, "TX13", 0);
    setPicture(index, "BT01", kHintPicture[s][8]);
  } else {
    show(index, "BT01", 0);
    show(index, "BT02", 0);
    show(index, "TX14", 0);
  }
}

// OL06 / OL07: a team's tactic or set-play variant.
void frameTactic(int index)
{
  // Panels 6 and 7 belong to teams 0 and 1.
  const int team = index - 6;
  const int p = Team_shownTactic(team);
  const int v = SetPlay_getShownVariant(team);
  const int m = TeamAi_getManoeuvre(team);
  const int kind = Match_clock()->periodKind;
  if (gameMode() == 1 && matchType() == 5)
    return;
  // Tactic 3, variant -1 and manoeuvre 0 each mean there is nothing to show; one of them having a
  // value is enough to open the panel.
  const bool wanted = !Replay_isRunning() && (p != 3 || v != -1 || m != 0) && kind != 3 && !decided();
  if (!isOpen(index)) {
    if (!wanted)
      return;
    Panel_open(index);
    if (!isOpen(index))
      return;
  } else if (!wanted) {
    Panel_close(index);
    return;
  }
  const char *first = team ? "TX10" : "TX00";
  const char *second = team ? "TX11" : "TX01";
  char s[64];
  if (const TeamInfo *t = Match_settings()->teams[team].teamInfo) {
    copyName(s, sizeof s, t->fullName, sizeof t->fullName);
    setText(index, first, s);
  }
  // The tactic comes before the set-play variant, and that before the manoeuvre. Tactics count
  // from 0 and are shown from 1.
  if (p != 3) {
    formatNumber(s, sizeof s, TEXTget(934), p + 1);
    setText(index, second, s);
    // Needed because a blinking variant may have left this line at opacity 0.
    show(index, second, 255);
  } else if (v != -1) {
    // Variants 3 and up are shown steadily and counted from 1 again, so 4 reads as 2. Variants 0
    // to 2 blink, 30 ticks on and 30 off, so 1 also reads as 2.
    if (v > 2) {
      formatNumber(s, sizeof s, TEXTget(935), v - 2);
      show(index, second, 255);
    } else {
      formatNumber(s, sizeof s, TEXTget(935), v + 1);
      show(index, second, TIMER_gettick() % 60 < 30 ? 255 : 0);
    }
    setText(index, second, s);
  } else if (m == 1)
    setText(index, second, TEXTget(948));
  else if (m == 4)
    setText(index, second, TEXTget(949));
}

// A layout that is not in the data is not built (the layout reader would
// say so every frame).
bool layoutExists(const char *name)
{
  // Three forms are tried: plain, packed and on the search paths. The precision keeps the name to
  // its four characters.
  char path[24], packed[24];
  std::snprintf(path, sizeof path, "%.4s.BLY", name);
  std::snprintf(packed, sizeof packed, "%.4s.BLY.quordel", name);
  return HIFILEfind(path) || HIFILEfind(packed) || HIFILEfindOnPaths(path);
}

} // namespace

// Does nothing for a bad index or an open panel. A missing layout leaves the panel null, so a
// frame function tests isOpen afterwards and may try again on the next frame.
void Panel_open(int index)
{
  if (index < 0 || index >= PANEL_COUNT || s_panels[index].panel)
    return;
  char name[5] = {};
  // The id's four bytes in memory are the name itself; the fifth byte of the zeroed array ends the
  // string.
  std::memcpy(name, &s_panels[index].id, 4);
  if (!layoutExists(name))
    return;
  s_panels[index].panel = FEPANELcreate(name);
}

// Answers 1 when a panel was closed and 0 when there was none. The pointer is cleared so that the
// frame function can see the panel is gone and open it again.
int Panel_close(int index)
{
  if (index < 0 || index >= PANEL_COUNT || !s_panels[index].panel)
    return 0;
  FEPANELdestroy(s_panels[index].panel);
  s_panels[index].panel = nullptr;
  return 1;
}

void Panel_init() {}

// Start functions are optional and tested for null; Panel_updateAll calls the frame functions
// untested, so a new table entry must have one.
void Panel_startAll()
{
  for (int i = 0; i < PANEL_COUNT; i++)
    if (s_panels[i].start)
      s_panels[i].start(i);
}

void Panel_updateAll()
{
  for (int i = 0; i < PANEL_COUNT; i++)
    s_panels[i].frame(i);
}

// Draws in table order, so a later panel is drawn after an earlier one.
void Panel_drawFrame()
{
  DISPOBJbeginFrame();
  for (const OverlayPanel &p : s_panels)
    if (p.panel)
      FEPANELdraw(p.panel);
  DISPOBJdrawFrame();
}

void Panel_closeAll()
{
  for (int i = 0; i < PANEL_COUNT; i++)
    Panel_close(i);
  // Drops the player pointer too, so that it is not kept after the panels are gone.
  s_player = nullptr;
}

int Panel_isSuppressed() { return Replay_isRunning() ? 1 : 0; }

// Builds an element id from two letters and two digits: 'T', 'X' and 11 give "TX11". The remainder
// by 100 keeps the number to two places.
uint32_t Panel_shapeName(char a, char b, int number)
{
  char s[8];
  std::snprintf(s, sizeof s, "%c%c%02d", a, b, number % 100);
  return FE4CC(s);
}

const OverlayPanel *Panel_get(int index) { return index >= 0 && index < PANEL_COUNT ? &s_panels[index] : nullptr; }

// The answer is the row in the hint tables and the pad prefixes, so a change of order must be made
// in all of them. Pad kinds not listed take row 4.
int Panel_hintScheme(int padKind)
{
  switch (padKind) {
  case 1: return 0;
  case 7: return 1;
  case 5: return 2;
  case 6: return 3;
  case 3: return 5;
  default: return 4;
  }
}
