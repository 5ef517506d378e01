// Information boxes; see the header.
#include "pc/source/present/infobox.h"

#include "pc/source/audio/audperiod.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/weather.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/present/caption.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// One queued request. A show carries the panel name made from the layout number when the event
// came in; a hide leaves the name empty, because it closes whichever box is open when the queue
// runs.
struct Entry {
  bool show;
  char name[5];
};

// InfoBox_onEvent fills the first s_queued entries in order of arrival, and InfoBox_flushQueue
// runs them in that order and empties the queue.
Entry s_queue[INFOBOX_QUEUE];
int s_queued = 0;
// A stack of open panels, s_names beside it and s_open its height. InfoBox_show closes the open
// box before adding another, so the height stays at 0 or 1.
LayoutPanel *s_boxes[INFOBOX_BOXES];
char s_names[INFOBOX_BOXES][5];
int s_open = 0;

// Layout and kind text of the caption kinds 0..29.
const int8_t kLayout[30] = {7, -1, 5, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 2, 0, 6, 0, 3, 5, 3, 3, 4, 0, 0, 0, -1, -1, 4, 5, 3};
// Read by buildSingle and buildComparison. The card, substitution and message builders write their
// ids as literals (54, 654, 656, 657, 920), so a changed text for kinds 9, 10, 12, 13 or 21 has to
// be changed there.
const int16_t kKindText[30] = {1,   1,   1,  646, 647, 648, 204, 977, 646, 54, 654, 52,  656, 657, 189,
                               910, 975, 520, 1,  290, 984, 920, 651, 650, 649, 1, 1,   1,   1,   658};

// The line-up rows' elements: names "TX01".., numbers "TX31".., positions
// "TY01".. (team 1 from row 12 / 42 / 12).
const char *const kLineupName[2][11] = {
    {"TX01", "TX02", "TX03", "TX04", "TX05", "TX06", "TX07", "TX08", "TX09", "TX10", "TX11"},
    {"TX12", "TX13", "TX14", "TX15", "TX16", "TX17", "TX18", "TX19", "TX20", "TX21", "TX22"}};
const char *const kLineupNumber[2][11] = {
    {"TX31", "TX32", "TX33", "TX34", "TX35", "TX36", "TX37", "TX38", "TX39", "TX40", "TX41"},
    {"TX42", "TX43", "TX44", "TX45", "TX46", "TX47", "TX48", "TX49", "TX50", "TX51", "TX52"}};
const char *const kLineupPosition[2][11] = {
    {"TY01", "TY02", "TY03", "TY04", "TY05", "TY06", "TY07", "TY08", "TY09", "TY10", "TY11"},
    {"TY12", "TY13", "TY14", "TY15", "TY16", "TY17", "TY18", "TY19", "TY20", "TY21", "TY22"}};

// Asked afresh by each call of InfoBox_layoutOf: once on the event, to name the panel, and again
// in InfoBox_build, to choose what fills it.
bool shootout() { return Match_clock()->periodKind == 3; }

uint32_t id(const char *four) { return FE4CC(four); }

void setText(LayoutPanel *p, const char *element, const char *text) { FEPANELsetText(p, id(element), text ? text : ""); }

// A loaded text with one number: its first %d (with an optional width) takes
// the value, "%%" stays a "%"; never longer than the buffer.
void formatNumber(char *out, size_t size, const char *text, int value)
{
  // The text comes from the data, so it is copied by hand and not passed to snprintf as a format.
  // The loop stops with one byte left for the terminator, so out must have at least one byte.
  size_t n = 0;
  bool used = false;
  for (const char *c = text ? text : ""; *c && n + 1 < size; c++) {
    if (c[0] == '%' && c[1] == '%') {
      out[n++] = '%';
      c++;
      continue;
    }
    if (c[0] == '%' && !used) {
      // Look ahead over the width digits without moving c. If no 'd' follows them, the '%' is
      // copied as an ordinary character and the rest of the text comes after it unchanged.
      const char *e = c + 1;
      int width = 0;
      while (*e >= '0' && *e <= '9')
        width = width * 10 + (*e++ - '0');
      if (*e == 'd') {
        char num[16];
        // The width is capped at 8 so that the result fits num. "%3d" with 7 gives two spaces and
        // a 7; a longer number is not cut by its width.
        std::snprintf(num, sizeof num, "%*d", std::min(width, 8), value);
        for (const char *d = num; *d && n + 1 < size; d++)
          out[n++] = *d;
        used = true;
        // Leaves c on the 'd', and the loop's own step passes it. A second "%d" later in the text
        // is copied as it stands, because used is now set.
        c = e;
        continue;
      }
    }
    out[n++] = *c;
  }
  out[n] = 0;
}

// The same with a name in place of the first %s.
void formatName(char *out, size_t size, const char *text, const char *name)
{
  size_t n = 0;
  bool used = false;
  for (const char *c = text ? text : ""; *c && n + 1 < size; c++) {
    if (c[0] == '%' && c[1] == 's' && !used) {
      // The name is cut when the buffer is nearly full, with the last byte kept for the
      // terminator; a null name puts nothing in place of the "%s".
      for (const char *d = name ? name : ""; *d && n + 1 < size; d++)
        out[n++] = *d;
      used = true;
      c++;
      continue;
    }
    out[n++] = *c;
  }
  out[n] = 0;
}

// Finds the squad member a caption row points at, or null when the team or player index is out of
// range or the squad is shorter than the index. An entry within the squad can be null too, so
// callers test the result.
const PlayerInfo *playerOf(const CaptionRow &r)
{
  if (r.team < 0 || r.team > 1 || r.player < 0 || r.player >= SQUAD_MAX)
    return nullptr;
  const MatchSettingsTeam &t = Match_settings()->teams[r.team];
  return r.player < t.squadSize ? t.players[r.player] : nullptr;
}

// Copies a name field that may fill its whole width without a terminator, so the scan is bounded
// by the field as well as by the buffer. Without team information the result is an empty string.
void middleName(int team, char *out, size_t size)
{
  const TeamInfo *t = Match_settings()->teams[team & 1].teamInfo;
  out[0] = 0;
  if (t) {
    size_t n = 0;
    while (n < sizeof t->middleName && t->middleName[n] && n + 1 < size)
      n++;
    std::memcpy(out, t->middleName, n);
    out[n] = 0;
  }
}

void setNumber(LayoutPanel *p, const char *element, int value)
{
  char s[16];
  std::snprintf(s, sizeof s, "%d", value);
  setText(p, element, s);
}

// Hides an element by opacity and leaves it in the panel, so its text can still be set. An element
// with no display object is passed over.
void showElement(LayoutPanel *p, const char *element, bool on)
{
  if (Dispobj *d = FEPANELgetDisplay(p, id(element)))
    d->opacity = on ? 256 : 0;
}

// The position texts of the position groups 0-14.
const int16_t kPositionText[15] = {28, 34, 34, 32, 30, 30, 40, 40, 38, 36, 36, 46, 46, 44, 42};

// Fills number, name and position. The name comes from the caption row, so it is shown even when
// playerOf finds nobody; number and position then keep what the layout has. A position group
// outside 0 to 14 takes the first text.
void playerHeader(LayoutPanel *p, const Caption &c)
{
  const PlayerInfo *info = playerOf(c.rows[0]);
  if (info)
    setNumber(p, "TX00", info->shirt);
  setText(p, "TX01", c.rows[0].playerName);
  if (info) {
    const int g = FESCGLOB_get_position_group(info->position);
    FEPANELsetTextId(p, id("TX02"), kPositionText[g >= 0 && g < 15 ? g : 0]);
  }
}

int teamIdOf(int team)
{
  const TeamInfo *t = Match_settings()->teams[team & 1].teamInfo;
  return t ? t->teamId : 0;
}

// "fl%02d" of "sflg.fsh" with the team's flag number.
void teamFlag(LayoutPanel *p, const char *element, int team)
{
  // The remainder by 100 holds the number to two digits, so flag 7 becomes "fl07" and the name
  // fits the buffer.
  char shape[8];
  std::snprintf(shape, sizeof shape, "fl%02d", InfoBox_teamFlagIndex(teamIdOf(team)) % 100);
  if (Dispobj *d = FEPANELgetDisplay(p, id(element)))
    DISPOBJsetShape(d, "sflg", shape);
}

void glow(LayoutPanel *p, const char *element, const char *swatch, int column)
{
  FEPANELsetColour(p, id(element), GLOWgetColourByName(swatch, column, 0));
}

// Match kinds 0, 3 and 23 show no running totals: buildSingle then leaves out the goal total and
// buildCards hides the card tallies.
bool competitionShown()
{
  const int f = Match_settings()->matchKind;
  return f != 0 && f != 3 && f != 23;
}

// The common box for one player: header, flag and the kind's text, then a second line in TX04 for
// some kinds. Kinds not in the switch leave TX04 as the layout has it, and so does kind 23 when
// the row has no goals.
void buildSingle(LayoutPanel *p, const Caption &c)
{
  playerHeader(p, c);
  teamFlag(p, "FL00", c.rows[0].team);
  FEPANELsetTextId(p, id("TX03"), kKindText[c.kind]);
  char s[96];
  const CaptionRow &r = c.rows[0];
  switch (c.kind) {
  case 3:
  case 4:
  case 6:
  case 7:
  case 8:
  case 24:
    if (competitionShown()) {
      formatNumber(s, sizeof s, TEXTget(652), r.totalGoals);
      setText(p, "TX04", s);
    }
    break;
  case 16:
    formatNumber(s, sizeof s, TEXTget(976), r.saves);
    setText(p, "TX04", s);
    break;
  case 23:
    if (r.goals) {
      formatNumber(s, sizeof s, TEXTget(653), r.goals);
      setText(p, "TX04", s);
    }
    break;
  default:
    break;
  }
}

void buildCards(LayoutPanel *p, const Caption &c)
{
  playerHeader(p, c);
  const bool shown = competitionShown();
  if (shown) {
    FEPANELsetTextId(p, id("TX04"), 655);
    char s[8];
    // Two places are all the tally has, so the count stops at 99; "%2d" puts a space before a
    // single digit.
    std::snprintf(s, sizeof s, "%2d", std::min<int>(c.rows[0].yellows, 99));
    setText(p, "TX05", s);
    std::snprintf(s, sizeof s, "%2d", std::min<int>(c.rows[0].reds, 99));
    setText(p, "TX06", s);
  }
  // Runs in both cases, so the tallies and their two card pictures go together; outside a
  // competition the layout's own contents would otherwise show.
  for (const char *e : {"TX04", "TX05", "TX06", "CD01", "CD02"})
    showElement(p, e, shown);
  FEPANELsetTextId(p, id("TX03"), c.kind == 9 ? 54 : 654);
  glow(p, "CD00", "card", c.kind == 9 ? 0 : 1);
  teamFlag(p, "FL00", c.rows[0].team);
}

// One layout serves both halves of a substitution. Kind 12 uses TX03 and hides AU04 and TX04; kind
// 13 uses TX04 and hides AD03 and TX03.
void buildSubstitution(LayoutPanel *p, const Caption &c)
{
  playerHeader(p, c);
  teamFlag(p, "FL00", c.rows[0].team);
  // Must follow playerHeader, which has written the squad's shirt number to the same element: the
  // number in the caption row is the one to show.
  setNumber(p, "TX00", c.rows[0].number);
  if (c.kind == 12) {
    FEPANELsetTextId(p, id("TX03"), 656);
    showElement(p, "AU04", false);
    showElement(p, "TX04", false);
  } else {
    FEPANELsetTextId(p, id("TX04"), 657);
    showElement(p, "AD03", false);
    showElement(p, "TX03", false);
  }
}

// Two teams side by side with one figure each. Kinds 17, 19 and 20 choose their figure in the
// switch; kind 29, the other kind with this layout, takes the default, the fouls.
void buildComparison(LayoutPanel *p, const Caption &c)
{
  FEPANELsetTextId(p, id("TX00"), kKindText[c.kind]);
  setText(p, "TX01", c.rows[0].teamName);
  setText(p, "TX02", c.rows[1].teamName);
  for (int t = 0; t < 2; t++) {
    const CaptionRow &r = c.rows[t];
    char s[16];
    switch (c.kind) {
    case 17:
      std::snprintf(s, sizeof s, "%d", r.onTarget);
      break;
    case 19:
      std::snprintf(s, sizeof s, "%d", r.corners);
      break;
    case 20:
      std::snprintf(s, sizeof s, "%d%%", r.share);
      break;
    default:
      std::snprintf(s, sizeof s, "%d", r.fouls);
      break;
    }
    setText(p, t ? "TX04" : "TX03", s);
  }
}

// Kinds 21 and 27 share this layout. For kind 27 the build also acts: it plays a commentary cue
// and may mark the drill done, so building the same caption twice would do both again.
void buildMessage(LayoutPanel *p, const Caption &c)
{
  if (c.kind == 27) {
    // a training drill ended: its title and how it went
    if (LayoutPanelElement *el = FEPANELfind(p, id("TX01")))
      el->align = 2;
    TrainingHints drill{};
    Training_getHints(&drill);
    FEPANELsetTextId(p, id("TX00"), drill.titleText);
    if (drill.result == 2) {
      FEPANELsetTextId(p, id("TX01"), 1112);
      Commentary_playLinkedCue(2);
    } else {
      FEPANELsetTextId(p, id("TX01"), 1111);
      // The drill is marked done before the category is asked about, so the answer can count this
      // drill when the cue is chosen.
      FETRAINsetState(FETRAIN_DONE);
      Commentary_playLinkedCue(FETRAINisCategoryDone() ? 1 : 0);
    }
    return;
  }
  if (c.kind != 21)
    return;
  for (const char *e : {"TX01", "TX02"})
    if (LayoutPanelElement *el = FEPANELfind(p, id(e)))
      el->align = 2;
  FEPANELsetTextId(p, id("TX00"), 920);
  char s[96];
  formatName(s, sizeof s, TEXTget(921), c.rows[0].teamName);
  setText(p, "TX01", s);
  formatName(s, sizeof s, TEXTget(922), c.rows[0].teamName);
  setText(p, "TX02", s);
}

const char *venueText() { return TEXTget(535 + Match_settings()->venueCode); }

// Three kinds share the layout. Kind 18 shows the running score with the match clock, kind 28 a
// score whose time and venue come from the caption, and the remaining one, kind 2, the two teams
// with the kick-off time.
void buildScore(LayoutPanel *p, const Caption &c)
{
  char s[128];
  if (c.kind == 18) {
    std::snprintf(s, sizeof s, "%s  %d - %d  %s", c.rows[0].teamName, c.rows[0].score, c.rows[1].score,
                  c.rows[1].teamName);
    setText(p, "TX02", s);
    // Whole minutes are shown: 2,759 seconds give 45. Once the match is decided, text 114 takes
    // the place of the minute.
    uint32_t shown = 0;
    Clock_getDisplayTime(&shown, nullptr);
    char when[64];
    if (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED)
      std::snprintf(when, sizeof when, "%s", TEXTget(114));
    else
      std::snprintf(when, sizeof when, "%u %s,", shown / 60, TEXTget(534));
    // Match kind 3 shows the venue alone, and the time prepared above is dropped.
    if (Match_settings()->matchKind == 3)
      std::snprintf(s, sizeof s, "%s", venueText());
    else
      std::snprintf(s, sizeof s, "%s %s", when, venueText());
    setText(p, "TX03", s);
  } else if (c.kind == 28) {
    std::snprintf(s, sizeof s, "%s  %d - %d  %s", c.rows[0].teamName, c.rows[0].score, c.rows[1].score,
                  c.rows[1].teamName);
    setText(p, "TX02", s);
    // The caption's time is in seconds, and minute 90 exactly (5,400 to 5,459 seconds) becomes
    // text 114. The venue is counted from extra, not from the settings of the present match.
    const uint32_t minute = c.time / 60;
    char when[64];
    if (minute == 90)
      std::snprintf(when, sizeof when, "%s", TEXTget(114));
    else
      std::snprintf(when, sizeof when, "%u %s,", minute, TEXTget(534));
    std::snprintf(s, sizeof s, "%s %s", when, TEXTget(535 + c.extra));
    setText(p, "TX03", s);
  } else {
    std::snprintf(s, sizeof s, "%s  %s  %s", c.rows[0].teamName, TEXTget(6), c.rows[1].teamName);
    setText(p, "TX02", s);
    // the kick-off is kept in minutes after noon
    const int kickOff = 720 + WEATHERconditions()->kickOff;
    // A kick-off of 450 gives 720 + 450 = 1170 minutes, shown as 19:30. The remainder by 24 wraps
    // a start after midnight: 750 gives 1470 minutes and 0:30.
    std::snprintf(s, sizeof s, "%d:%02d %s, %s", (kickOff / 60) % 24, kickOff % 60, TEXTget(118), venueText());
    setText(p, "TX03", s);
  }
  // the match's two title texts, each only when set
  const FetmGlobals &g = *FETMglobals();
  // Game mode 23 works its title out from the matches played so far; 0 leaves TX00 as the layout
  // has it.
  const int second = g.gameMode == 23 ? InfoBox_deathmatchTitle() : g.titleText[1];
  if (second)
    FEPANELsetTextId(p, id("TX00"), second);
  if (g.titleText[0])
    FEPANELsetTextId(p, id("TX01"), g.titleText[0]);
}

void buildShootout(LayoutPanel *p, const Caption &c)
{
  (void)c;
  char a[CAPTION_TEAM_NAME], b[CAPTION_TEAM_NAME];
  middleName(0, a, sizeof a);
  middleName(1, b, sizeof b);
  setText(p, "TX01", a);
  setText(p, "TX02", b);
  const ShootoutState &so = MatchRecord_get()->shootout;
  setNumber(p, "TX03", int(so.score[0]));
  setNumber(p, "TX04", int(so.score[1]));
  for (int t = 0; t < 2; t++)
    for (int k = 0; k < 5; k++) {
      char e[8];
      // The ten marks are DC00 to DC09, five a team: the third kick of team 1 is 5 * 1 + 2,
      // "DC07".
      std::snprintf(e, sizeof e, "%c%c%02d", 'D', 'C', 5 * t + k);
      const int mark = so.marks[t][k];
      // A mark other than 1 or 2 hides its picture, so kicks not yet taken leave no card.
      showElement(p, e, mark == 1 || mark == 2);
      if (mark == 1 || mark == 2)
        glow(p, e, "card", mark == 1 ? 3 : 2);
    }
}

// Layout 7: the line-ups, eleven rows a side.
void buildLineups(LayoutPanel *p)
{
  for (int t = 0; t < 2; t++) {
    const MatchSettingsTeam &part = Match_settings()->teams[t];
    const TeamSetup &setup = part.setup;
    // A preset number of 3 or more falls back to the first preset, so the index stays inside the
    // table.
    const TacticPreset &preset = setup.presets[setup.currentPreset < 3 ? setup.currentPreset : 0];
    // Rows are counted apart from slots: an unused slot, or one whose player is not found, takes
    // no row, and the list closes up without gaps.
    int r = 0;
    for (int slot = 0; slot < 16 && r < 11; slot++) {
      const TacticSlot &ts = preset.slots[slot];
      if (!ts.used)
        continue;
      // the match's set-up holds squad indexes, a stored one player ids
      const PlayerInfo *info = nullptr;
      // Read as an index, the value is checked against the squad's size; read as an id, it is
      // searched for among the squad. Mixing the two would name the wrong players.
      if (setup.presetsReady)
        info = ts.squad < part.squadSize && ts.squad < SQUAD_MAX ? part.players[ts.squad] : nullptr;
      else
        for (int i = 0; i < part.squadSize && i < SQUAD_MAX && !info; i++)
          if (part.players[i] && part.players[i]->id == ts.squad)
            info = part.players[i];
      if (!info)
        continue;
      char s[40];
      std::snprintf(s, sizeof s, "%s", FESCGLOB_get_short_player_name(info));
      setText(p, kLineupName[t][r], s);
      std::snprintf(s, sizeof s, "%d", info->shirt);
      setText(p, kLineupNumber[t][r], s);
      FEPANELsetTextId(p, id(kLineupPosition[t][r]), 451 + FESCGLOB_get_position_group(info->position));
      r++;
    }
    // Rows without a player get text 2 in each of their three cells, so the layout's own contents
    // do not show. With nine players found, rows 9 and 10 are filled this way.
    for (; r < 11; r++)
      for (const char *e : {kLineupName[t][r], kLineupNumber[t][r], kLineupPosition[t][r]})
        FEPANELsetTextId(p, id(e), 2);
    char name[40] = {};
    if (part.teamInfo)
      std::snprintf(name, sizeof name, "%.32s", part.teamInfo->fullName);
    setText(p, t ? "TX61" : "TX60", name);
    teamFlag(p, t ? "FL01" : "FL00", t);
  }
}

} // namespace

// Finds the first match without a record; with n + 1 entrants a knockout has n matches. Eight
// entrants make seven: matches 0 to 3 give 90, 4 and 5 give 91, and 6 gives 92.
int InfoBox_deathmatchTitle()
{
  const int n = DMgetEntrantCount() - 1;
  for (int i = 0; i < n && i < DM_MATCHES; i++)
    if (!DMgetMatchRecord(i))
      return i < n - 3 ? 90 : i < n - 1 ? 91 : 92;
  return 0;
}

// The id holds four characters, the first in the lowest byte, so the digits sit in the two high
// bytes: "fl07" gives 0 and 7, so 7. If either is not a digit the answer is 0, which callers can
// still use as a shape number.
int InfoBox_teamFlagIndex(int teamId)
{
  const uint32_t flag = FESCGLOB_get_flag_id(teamId);
  const int tens = int((flag >> 16) & 0xFF) - '0', units = int((flag >> 24) & 0xFF) - '0';
  if (tens < 0 || tens > 9 || units < 0 || units > 9)
    return 0;
  return tens * 10 + units;
}

int InfoBox_layoutOf(int kind)
{
  if (kind < 0 || kind >= 30)
    return -1;
  const int l = kLayout[kind];
  // Kind 15 is the one entry with layout 6. Outside a shoot-out it becomes an ordinary
  // single-player box with its own kind text.
  return l == 6 && !shootout() ? 0 : l;
}

// Clears the counts without destroying panels, so no box may be open at this point; InfoBox_free
// closes them.
void InfoBox_init()
{
  s_queued = 0;
  s_open = 0;
  Event_subscribe(EV_INFO_BOX_SHOW, 4, InfoBox_onEvent);
  Event_subscribe(EV_INFO_BOX_HIDE, 4, InfoBox_onEvent);
}

// Only queues; panels are created and destroyed in InfoBox_flushQueue. The layout is taken from
// the caption current now, and a kind without one queues nothing.
void InfoBox_onEvent(int code, const void *)
{
  Entry e{};
  if (code == EV_INFO_BOX_SHOW) {
    const int l = InfoBox_layoutOf(Caption_getCurrent()->kind);
    if (l < 0)
      return;
    e.show = true;
    std::memcpy(e.name, "pp00", 5);
    // Layouts run from 0 to 7, so one digit is enough: layout 5 gives "pp05".
    e.name[3] = char('0' + l);
  } else if (code != EV_INFO_BOX_HIDE)
    return;
  if (s_queued == INFOBOX_QUEUE) {
    // Full: the oldest show goes (a hide is never lost).
    int drop = 0;
    while (drop < s_queued && !s_queue[drop].show)
      drop++;
    // With hides alone in the queue the first one goes. The three left still close the box, as no
    // more than one can be open.
    if (drop == s_queued)
      drop = 0;
    // Closes the gap by moving the later entries down, which keeps the order of shows and hides.
    std::move(s_queue + drop + 1, s_queue + s_queued, s_queue + drop);
    s_queued--;
  }
  s_queue[s_queued++] = e;
}

void InfoBox_flushQueue()
{
  for (int i = 0; i < s_queued; i++) {
    if (s_queue[i].show)
      InfoBox_show(s_queue[i].name);
    else if (s_open)
      InfoBox_close();
  }
  s_queued = 0;
}

// The open box goes first, even when the new one then turns out to have no layout. The texts come
// from the caption current at this moment, not from the one that queued the name.
void InfoBox_show(const char *name)
{
  if (s_open)
    InfoBox_close();
  // A box whose layout is not in the data is not built (an empty panel
  // would only stand in the way).
  char path[24], packed[24];
  std::snprintf(path, sizeof path, "%.4s.BLY", name ? name : "");
  std::snprintf(packed, sizeof packed, "%.4s.BLY.quordel", name ? name : "");
  // The layout may be stored plain or packed, or lie on the search paths; any one of the three is
  // enough to go on.
  if (!HIFILEfind(path) && !HIFILEfind(packed) && !HIFILEfindOnPaths(path))
    return;
  LayoutPanel *p = FEPANELcreate(name);
  if (!p)
    return;
  s_boxes[s_open] = p;
  std::snprintf(s_names[s_open], sizeof s_names[s_open], "%s", name);
  s_open++;
  InfoBox_build(p);
}

void InfoBox_build(LayoutPanel *panel)
{
  const Caption &c = *Caption_getCurrent();
  // The kind indexes the 30-entry tables, so anything outside 0 to 29 leaves the panel as the
  // layout made it.
  if (!panel || c.kind < 0 || c.kind > 29)
    return;
  switch (InfoBox_layoutOf(c.kind)) {
  case 0:
    buildSingle(panel, c);
    break;
  case 1:
    buildCards(panel, c);
    break;
  case 2:
    buildSubstitution(panel, c);
    break;
  case 3:
    buildComparison(panel, c);
    break;
  case 4:
    buildMessage(panel, c);
    break;
  case 5:
    buildScore(panel, c);
    break;
  case 6:
    buildShootout(panel, c);
    break;
  case 7:
    buildLineups(panel);
    break;
  default:
    break;
  }
}

void InfoBox_close()
{
  if (s_open == 0)
    return;
  s_open--;
  FEPANELdestroy(s_boxes[s_open]);
  s_boxes[s_open] = nullptr;
  s_names[s_open][0] = 0;
}

// Draws the panels without opening a display frame; InfoBox_drawFrame supplies the begin and draw
// calls around it.
void InfoBox_queueAll()
{
  for (int i = 0; i < s_open; i++)
    FEPANELdraw(s_boxes[i]);
}

void InfoBox_drawFrame()
{
  DISPOBJbeginFrame();
  InfoBox_queueAll();
  DISPOBJdrawFrame();
}

void InfoBox_free()
{
  while (s_open)
    InfoBox_close();
  // Without this a show still waiting would open a box again at the next flush.
  s_queued = 0;
}

// Only records the call for the trace; boxes change in InfoBox_flushQueue.
void InfoBox_tick() { Match_traceCall("InfoBox_tick"); }

int InfoBox_openCount() { return s_open; }
const char *InfoBox_openName() { return s_open ? s_names[s_open - 1] : ""; }
int InfoBox_queued() { return s_queued; }
