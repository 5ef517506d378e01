// Information boxes; see the header.
#include "pc/source/present/infobox.h"

#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/present/caption.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Entry {
  bool show;
  char name[5];
};

Entry s_queue[INFOBOX_QUEUE];
int s_queued = 0;
LayoutPanel *s_boxes[INFOBOX_BOXES];
char s_names[INFOBOX_BOXES][5];
int s_open = 0;

// Layout and kind text of the caption kinds 0..29.
const int8_t kLayout[30] = {7, -1, 5, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 2, 0, 6, 0, 3, 5, 3, 3, 4, 0, 0, 0, -1, -1, 4, 5, 3};
const int16_t kKindText[30] = {1,   1,   1,  646, 647, 648, 204, 977, 646, 54, 654, 52,  656, 657, 189,
                               910, 975, 520, 1,  290, 984, 920, 651, 650, 649, 1, 1,   1,   1,   658};

bool shootout() { return Match_clock()->periodKind == 3; }

uint32_t id(const char *four) { return FE4CC(four); }

void setText(LayoutPanel *p, const char *element, const char *text) { FEPANELsetText(p, id(element), text ? text : ""); }

// A loaded text with one number: its first %d (with an optional width) takes
// the value, "%%" stays a "%"; never longer than the buffer.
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
      int width = 0;
      while (*e >= '0' && *e <= '9')
        width = width * 10 + (*e++ - '0');
      if (*e == 'd') {
        char num[16];
        std::snprintf(num, sizeof num, "%*d", std::min(width, 8), value);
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

// The same with a name in place of the first %s.
void formatName(char *out, size_t size, const char *text, const char *name)
{
  size_t n = 0;
  bool used = false;
  for (const char *c = text ? text : ""; *c && n + 1 < size; c++) {
    if (c[0] == '%' && c[1] == 's' && !used) {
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

const PlayerInfo *playerOf(const CaptionRow &r)
{
  if (r.team < 0 || r.team > 1 || r.player < 0 || r.player >= SQUAD_MAX)
    return nullptr;
  const MatchSettingsTeam &t = Match_settings()->teams[r.team];
  return r.player < t.squadSize ? t.players[r.player] : nullptr;
}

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

void showElement(LayoutPanel *p, const char *element, bool on)
{
  if (Dispobj *d = FEPANELgetDisplay(p, id(element)))
    d->opacity = on ? 256 : 0;
}

void playerHeader(LayoutPanel *p, const Caption &c)
{
  const PlayerInfo *info = playerOf(c.rows[0]);
  if (info)
    setNumber(p, "TX00", info->shirt);
  setText(p, "TX01", c.rows[0].playerName);
}

bool competitionShown()
{
  const int f = Match_settings()->matchKind;
  return f != 0 && f != 3 && f != 23;
}

void buildSingle(LayoutPanel *p, const Caption &c)
{
  playerHeader(p, c);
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
    std::snprintf(s, sizeof s, "%2d", std::min<int>(c.rows[0].yellows, 99));
    setText(p, "TX05", s);
    std::snprintf(s, sizeof s, "%2d", std::min<int>(c.rows[0].reds, 99));
    setText(p, "TX06", s);
  }
  for (const char *e : {"TX04", "TX05", "TX06", "CD01", "CD02"})
    showElement(p, e, shown);
  FEPANELsetTextId(p, id("TX03"), c.kind == 9 ? 54 : 654);
}

void buildSubstitution(LayoutPanel *p, const Caption &c)
{
  playerHeader(p, c);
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

void buildMessage(LayoutPanel *p, const Caption &c)
{
  if (c.kind != 21)
    return;  // the drill's result box belongs to the training screens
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

void buildScore(LayoutPanel *p, const Caption &c)
{
  char s[128];
  if (c.kind == 18) {
    std::snprintf(s, sizeof s, "%s  %d - %d  %s", c.rows[0].teamName, c.rows[0].score, c.rows[1].score,
                  c.rows[1].teamName);
    setText(p, "TX02", s);
    uint32_t shown = 0;
    Clock_getDisplayTime(&shown, nullptr);
    if (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED)
      setText(p, "TX03", TEXTget(114));
    else {
      std::snprintf(s, sizeof s, "%u %s,", shown / 60, TEXTget(534));
      setText(p, "TX03", s);
    }
  } else if (c.kind == 28) {
    std::snprintf(s, sizeof s, "%s  %d - %d  %s", c.rows[0].teamName, c.rows[0].score, c.rows[1].score,
                  c.rows[1].teamName);
    setText(p, "TX02", s);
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
  }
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
      std::snprintf(e, sizeof e, "%c%c%02d", 'D', 'C', 5 * t + k);
      const int mark = so.marks[t][k];
      showElement(p, e, mark == 1 || mark == 2);
    }
}

} // namespace

int InfoBox_layoutOf(int kind)
{
  if (kind < 0 || kind >= 30)
    return -1;
  const int l = kLayout[kind];
  return l == 6 && !shootout() ? 0 : l;
}

void InfoBox_init()
{
  s_queued = 0;
  s_open = 0;
  Event_subscribe(EV_INFO_BOX_SHOW, 4, InfoBox_onEvent);
  Event_subscribe(EV_INFO_BOX_HIDE, 4, InfoBox_onEvent);
}

void InfoBox_onEvent(int code, const void *)
{
  Entry e{};
  if (code == EV_INFO_BOX_SHOW) {
    const int l = InfoBox_layoutOf(Caption_getCurrent()->kind);
    if (l < 0)
      return;
    e.show = true;
    std::memcpy(e.name, "pp00", 5);
    e.name[3] = char('0' + l);
  } else if (code != EV_INFO_BOX_HIDE)
    return;
  if (s_queued == INFOBOX_QUEUE) {
    // Full: the oldest show goes (a hide is never lost).
    int drop = 0;
    while (drop < s_queued && !s_queue[drop].show)
      drop++;
    if (drop == s_queued)
      drop = 0;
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

void InfoBox_show(const char *name)
{
  if (s_open)
    InfoBox_close();
  // A box whose layout is not in the data is not built (an empty panel
  // would only stand in the way).
  char path[24], packed[24];
  std::snprintf(path, sizeof path, "%.4s.BLY", name ? name : "");
  std::snprintf(packed, sizeof packed, "%.4s.BLY.quordel", name ? name : "");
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
  s_queued = 0;
}

void InfoBox_tick() { Match_traceCall("InfoBox_tick"); }

int InfoBox_openCount() { return s_open; }
const char *InfoBox_openName() { return s_open ? s_names[s_open - 1] : ""; }
int InfoBox_queued() { return s_queued; }
