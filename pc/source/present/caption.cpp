// Captions; see the header.
#include "pc/source/present/caption.h"

#include "pc/source/fe/fescglob.h"

#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/tournqual.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/choreo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Kinds reach these entries through kDescriptorOfKind, and several kinds may share one. Entry 0
// also serves when a kind has no entry or none has been chosen yet, so changing it affects more
// than the kinds mapped to it.
const CaptionDescriptor kDescriptors[] = {
    {450, 10, 0x0A10, 0, 0, 0},  {120, 0, 0x1C00, 17, 0, 60}, {150, 0, 0x0810, 0, 0, 0},
    {180, 0, 0x0030, 0, 20, 0},  {180, 0, 0x0030, 0, 20, 0},  {120, 0, 0x0800, 0, 0, 0},
    {65, 0, 0x0830, 0, 0, 0},    {67, 0, 0x0830, 0, 0, 0},    {180, 0, 0x1A80, 21, 0, 0},
    {120, 0, 0x0000, 0, 0, 0},   {80, 0, 0x0810, 0, 0, 0},    {120, 0, 0x0800, 0, 0, 0},
    {180, 0, 0x0800, 0, 0, 0},   {6000, 0, 0x0830, 0, 0, 0},  {1800, 0, 0x0910, 0, 0, 0},
    {300, 0, 0x0800, 0, 0, 0},   {120, 0, 0x0040, 0, 0, 0},   {150, 0, 0x0040, 0, 0, 0},
};

// The descriptor entry of each kind 0..35 (-1 none).
const int8_t kDescriptorOfKind[36] = {0,  1,  1,  2,  2,  2,  2,  2,  2,  3,  4,  5,  7,  6,  8,  9,  11, 11,
                                      12, 12, 12, 13, 10, 10, 10, 14, 15, 16, 17, 12, 0,  0,  -1, -1, 10, 10};

// Caption_formatPlayerName returns this buffer and Caption_fitName the next one. Each call
// overwrites the result of the one before, so callers copy the text out before asking for another
// name.
char s_nameBuffer[CAPTION_NAME];
char s_fitBuffer[CAPTION_NAME];

ChoreoState &cs() { return *Choreo_state(); }
int gameMode() { return Match_settings()->matchKind; }
bool shootout() { return Match_clock()->periodKind == 3; }

int widthOf(unsigned char ch)
{
  if (ch == 'W' || ch == 'M' || ch == 'w' || ch == 'm')
    return 16;
  if (ch == 'i' || ch == 'l' || ch == 'j' || ch == 'I')
    return 4;
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 192 && ch <= 198) || (ch >= 208 && ch <= 214) || (ch >= 216 && ch <= 221))
    return 14;
  return 10;
}

// Fits text to 140 width units and to a field of `size` bytes: characters
// are taken while the width taken is below 140 and the field has room for
// the "." that ends a cut text.
void fitInto(const char *text, char *out, size_t size)
{
  // Given room in the field, ten 'W's of 16 units stop after the ninth, at 144, and come out as
  // nine letters and a full stop. A text whose last character reaches the limit is kept whole.
  size_t n = 0;
  int width = 0;
  const size_t len = std::strlen(text);
  // Keeping n + 2 below size leaves room for both the full stop and the terminator after the loop.
  // The cast keeps character codes above 127 positive for the range tests in widthOf.
  while (n < len && width < 140 && n + 2 < size)
    width += widthOf(static_cast<unsigned char>(text[n++]));
  if (n == len && n < size) {
    std::memcpy(out, text, n + 1);
    return;
  }
  std::memcpy(out, text, n);
  out[n] = '.';
  out[n + 1] = 0;
}

// Both ends are bounded: textSize stops the read in a source field that has no terminator, and
// size, which must be at least 1, leaves a byte for the zero.
void copyName(char *out, size_t size, const char *text, size_t textSize)
{
  size_t n = 0;
  while (n < textSize && text[n] && n + 1 < size)
    n++;
  std::memcpy(out, text, n);
  out[n] = 0;
}

const PlayerObject *asPlayer(const void *p) { return static_cast<const PlayerObject *>(p); }
// A null player, or one without a team, counts as team 0. slotOf gives -1 for null, which the
// three lookups below turn into a null result.
int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index & 1 : 0; }
int slotOf(const PlayerObject *p) { return p ? p->squadIndex : -1; }
// The slot must be inside both the array and the squad's real size. The entry found may itself be
// null, so callers test the result in either case.
const PlayerInfo *infoOf(int team, int slot)
{
  const MatchSettingsTeam &t = Match_settings()->teams[team & 1];
  return slot >= 0 && slot < SQUAD_MAX && slot < t.squadSize ? t.players[slot] : nullptr;
}
const PlayerStatus *statusOf(int team, int slot)
{
  const MatchSettingsTeam &t = Match_settings()->teams[team & 1];
  return slot >= 0 && slot < SQUAD_MAX && slot < t.squadSize ? t.status[slot] : nullptr;
}
// The match record's squad has its own bound of 22 and isn't checked against squadSize, so a
// result here doesn't mean infoOf finds the same slot.
const PlayerData *dataOf(int team, int slot)
{
  return slot >= 0 && slot < 22 ? &MatchRecord_team(team & 1)->squad[slot] : nullptr;
}
void setTeamName(CaptionRow &r, int team, bool middle)
{
  const TeamInfo *t = Match_settings()->teams[team & 1].teamInfo;
  if (!t) {
    r.teamName[0] = 0;
    return;
  }
  if (middle)
    copyName(r.teamName, sizeof r.teamName, t->middleName, sizeof t->middleName);
  else
    copyName(r.teamName, sizeof r.teamName, t->fullName, sizeof t->fullName);
}

// State 1 is where Caption_runTimeline begins a caption. Clearing the timer and the awaited signal
// keeps a caption that was cut short from affecting the next one.
void resetSlot0()
{
  SequenceSlot &s = cs().slots[0];
  s.slotFlags = 0x5;
  s.state = 1;
  s.timer = 0;
  s.awaited = 0;
  s.limit = 0;
}

bool nothingWaits() { return cs().requestCount == 0 && cs().substitutionCount == 0; }

// CAPF_SUBS_WAITING covers all the waiting changes together, so it goes only with the last of
// them.
void dropOldestSub()
{
  ChoreoState &c = cs();
  Caption_drop(1, 0);
  if (c.substitutionCount == 0)
    c.captionFlags &= ~CAPF_SUBS_WAITING;
}

bool announceBoxes() { return gameMode() != 1 || Match_clock()->typeWord == 5; }

const CaptionDescriptor &desc()
{
  const void *d = cs().captionDesc;
  return d ? *static_cast<const CaptionDescriptor *>(d) : kDescriptors[0];
}

// The value for an empty queue matches no kind, so callers can compare without testing the count
// first.
uint32_t firstKind() { return cs().requestCount ? cs().requests[0].kind : 0xFFFFFFFFu; }

// 1800 seconds of a 2700-second period give 66. A period without a length gives -1, which stays
// below every threshold of the restart rules.
int32_t periodPercent()
{
  const MatchClock &k = *Match_clock();
  return k.periodLength ? k.periodSeconds * 100 / k.periodLength : -1;
}

void bothTeams(Caption &cap)
{
  for (int r = 0; r < 2; r++) {
    cap.rows[r].team = r;
    setTeamName(cap.rows[r], r, true);
  }
}

} // namespace

const Caption *Caption_getCurrent() { return &cs().caption; }

const CaptionDescriptor *Caption_descriptorOf(int kind)
{
  if (kind < 0 || kind >= 36 || kDescriptorOfKind[kind] < 0)
    return nullptr;
  return &kDescriptors[kDescriptorOfKind[kind]];
}

// Kind 12 isn't queued but counted: its data must already be in the substitutions entry at the old
// count, because raising the count moves nextEntry on. When the queue is full the request is lost
// and the returned count stays the same, which is how requestWithIndex notices; CAPF_PENDING is
// set regardless.
uint16_t Caption_request(int kind, const void *arg)
{
  ChoreoState &c = cs();
  c.captionFlags |= CAPF_PENDING;
  if (kind == 12) {
    c.substitutionCount++;
    c.captionFlags |= CAPF_SUBS_WAITING;
  } else if (c.requestCount < CAPTION_QUEUE) {
    c.requests[c.requestCount++] = CaptionRequest{uint32_t(kind), -1, arg};
  }
  return c.requestCount;
}

// A which of 0 removes the request at index and closes the gap. Any other value removes the oldest
// substitution and ignores index.
void Caption_drop(int which, int index)
{
  ChoreoState &c = cs();
  if (which == 0) {
    if (index < 0 || index >= c.requestCount)
      return;
    // Caption_build shows the injury at injuryCount - 1, so lowering the count with each dropped
    // request moves on to the next one. Three injuries are shown as entries 2, 1 and 0.
    if (c.requests[index].kind == 11 && c.injuryCount)
      c.injuryCount--;
    for (int i = index; i + 1 < c.requestCount; i++)
      c.requests[i] = c.requests[i + 1];
    c.requestCount--;
    c.requests[c.requestCount] = CaptionRequest{};
  } else {
    if (c.substitutionCount == 0)
      return;
    // Caption_request raises the count without looking at the array's size, so the shift is
    // limited to the entries that exist.
    const uint32_t n = std::min<uint32_t>(c.substitutionCount, CAPTION_SUBS);
    for (uint32_t i = 0; i + 1 < n; i++)
      c.substitutions[i] = c.substitutions[i + 1];
    c.substitutions[n - 1] = SubstitutionEntry{};
    c.substitutionCount--;
  }
}

// Queued requests go before substitutions here. The front request is built but stays in the queue
// while it is shown, which lets firstKind tell what is on display; Caption_advance or a hide
// removes it. A substitution takes two pages, kind 12 now and kind 13 from Caption_advance.
int Caption_showNext()
{
  ChoreoState &c = cs();
  c.captionFlags |= CAPF_LOADED;
  if (c.requestCount == 0) {
    if (c.substitutionCount == 0) {
      // CAPF_VISIBLE is left out of the mask because the last caption may still be on screen;
      // Caption_update needs that flag to send the hide event.
      c.captionFlags &= ~(CAPF_SUBS_WAITING | CAPF_SHOWING_SUB | CAPF_PENDING | CAPF_LOADED | CAPF_DONE | CAPF_HIDE |
                          CAPF_FLUSH);
      return 0;
    }
    Caption_build(CaptionRequest{12, -1, nullptr});
    c.secondPageDue = 1;
    c.captionFade = 8;
    c.captionFlags |= CAPF_SHOWING_SUB;
    c.captionShowTime = desc().showTime;
    return 1;
  }
  Caption_build(c.requests[0]);
  c.captionFade = 8;
  c.captionShowTime = desc().showTime;
  return 1;
}

// Moves on from a finished caption. 0 means that the next page or caption has been built and can
// follow in the same box; 1 means that the box is to be hidden first, even if a substitution has
// just been built below.
int Caption_advance()
{
  ChoreoState &c = cs();
  if (c.captionFlags & CAPF_SHOWING_SUB) {
    // The entry must survive this step, since the second page is built from the same one. It is
    // dropped on the next call, when secondPageDue is 0.
    if (c.secondPageDue) {
      Caption_build(CaptionRequest{13, -1, nullptr});
      c.captionShowTime = desc().showTime;
      c.secondPageDue = 0;
      c.captionFlags |= CAPF_LOADED;
      return 0;
    }
    dropOldestSub();
    c.captionFlags &= ~CAPF_SHOWING_SUB;
  } else
    Caption_drop(0, 0);
  // While CHF_SUBS_PENDING is set and a change waits, the request queue is passed over and the
  // substitution goes first.
  if (!(c.flags & CHF_SUBS_PENDING) || c.substitutionCount == 0) {
    if (Caption_showNext() == 1) {
      c.captionShowTime = desc().showTime;
      c.captionFlags |= CAPF_LOADED;
      return 0;
    }
  }
  if ((c.flags & CHF_SUBS_PENDING) && c.substitutionCount) {
    Caption_build(CaptionRequest{12, -1, nullptr});
    c.captionShowTime = desc().showTime;
    c.secondPageDue = 1;
    c.captionFlags |= CAPF_SHOWING_SUB;
  }
  return 1;
}

// One command is handled per call, in the order flush, hide, reset, done, pending. A lower one
// stays set for a later call unless the higher one clears it, as flush does with CAPF_DONE. The
// branches only decide on hiding; the event is sent at the end.
void Caption_update()
{
  ChoreoState &c = cs();
  bool hide = false, instant = false;
  uint32_t &f = c.captionFlags;
  if (f & CAPF_FLUSH) {
    resetSlot0();
    if (f & CAPF_SHOWING_SUB) {
      f &= ~CAPF_SHOWING_SUB;
      // Only a substitution that was already on screen is used up by a flush. One that was built
      // but not yet shown stays counted, and CAPF_PENDING then stays set for it.
      if (f & CAPF_VISIBLE)
        dropOldestSub();
    }
    // Dropping from the back moves no entries, and going through Caption_drop keeps injuryCount in
    // step.
    while (c.requestCount)
      Caption_drop(0, c.requestCount - 1);
    hide = instant = (f & CAPF_VISIBLE) != 0;
    f &= ~(CAPF_LOADED | CAPF_DONE | CAPF_FLUSH);
    if (nothingWaits())
      f &= ~CAPF_PENDING;
  } else if (f & CAPF_HIDE) {
    // A hide uses up only the caption on screen; the others go on waiting. If nothing is visible,
    // no request is dropped, and clearing CAPF_LOADED below lets the front one be built again.
    if (f & CAPF_VISIBLE) {
      resetSlot0();
      if (f & CAPF_SHOWING_SUB) {
        f &= ~CAPF_SHOWING_SUB;
        dropOldestSub();
      } else
        Caption_drop(0, 0);
      if (nothingWaits())
        f &= ~CAPF_PENDING;
      hide = instant = true;
    }
    f &= ~(CAPF_LOADED | CAPF_HIDE);
  } else if (f & CAPF_RESET) {
    resetSlot0();
    c.requestCount = 0;
    c.substitutionCount = 0;
    c.injuryCount = 0;
    std::fill(std::begin(c.requests), std::end(c.requests), CaptionRequest{});
    std::fill(std::begin(c.substitutions), std::end(c.substitutions), SubstitutionEntry{});
    std::memset(c.injured, 0, sizeof c.injured);
    const bool visible = (f & CAPF_VISIBLE) != 0;
    // Everything but visibility goes, including the due and seen marks of the restart rules.
    // CAPF_VISIBLE is kept so that the hide below still takes place.
    f = visible ? uint32_t(CAPF_VISIBLE) : 0u;
    hide = instant = visible;
  } else if (f & CAPF_DONE) {
    f &= ~CAPF_DONE;
    const int r = Caption_advance();
    if (r == 0) {
      // Caption_advance has already replaced the descriptor, so this flag belongs to the caption
      // that comes next. With 0x200 the old box is hidden first; without it the box stays and the
      // new content follows with a fade of 16.
      if (desc().flags & 0x200) {
        c.captionFade = 8;
        hide = true;
      } else
        c.captionFade = 16;
    } else {
      c.captionFade = 8;
      hide = true;
    }
  } else if (f & CAPF_PENDING) {
    // A caption that is already loaded isn't disturbed by requests that arrive meanwhile; they
    // wait for CAPF_DONE.
    if (!(f & CAPF_LOADED))
      Caption_showNext();
  }
  if ((f & CAPF_VISIBLE) && hide) {
    f &= ~CAPF_VISIBLE;
    c.captionFade = instant ? 0 : 8;
    if (announceBoxes()) {
      uint32_t fade = c.captionFade;
      Event_broadcast(EV_INFO_BOX_HIDE, &fade, sizeof fade);
    }
  }
}

void Caption_flush()
{
  cs().captionFlags |= CAPF_FLUSH;
  Caption_update();
}

void Caption_hide()
{
  cs().captionFlags |= CAPF_HIDE;
  Caption_update();
}

// The usual path is state 1, then 12 if a signal is awaited, 14 until the fade is over, 15 on
// screen, 16 or 10 to hold, and 13 to finish. The timer isn't advanced here and state 12 isn't
// left here, so both depend on the code that runs the slots. A return of 0 means that the new
// state can be run at once.
int Caption_runTimeline(int slot)
{
  ChoreoState &c = cs();
  if (!(c.captionFlags & CAPF_LOADED) || (c.flags & CHF_REPLAY))
    return 1;
  SequenceSlot &s = c.slots[slot];
  const CaptionDescriptor &d = desc();
  switch (s.state) {
  case 1:
    s.slotFlags |= 0x4;
    // State 14 waits for the sum: a fade of 8 with an extraDelay of 20 shows the caption when the
    // timer reaches 28.
    c.captionFade += d.extraDelay;
    s.timer = 0;
    if (d.startSignal == 0) {
      // firstKind reads the request queue, whose front isn't what is on display during a
      // substitution; hence the flag test before it.
      if (!(c.captionFlags & CAPF_SHOWING_SUB) && firstKind() == 18 && Match_playState()->phase == 13) {
        s.awaited = 18;
        s.state = 12;
      } else
        s.state = 14;
    } else if (!(d.flags & 0x10) || (c.flags & CHF_SCENE)) {
      // With descriptor flag 0x10 the signal is awaited only during a scene. Outside one the
      // caption goes straight on to state 14.
      s.awaited = d.startSignal;
      s.state = 12;
    } else
      s.state = 14;
    return 0;
  case 12:
    return 1;
  case 18:
  case 20:
    s.state = 14;
    return 0;
  case 17:
  case 21:
    s.timer = 0;
    s.state = 13;
    return 0;
  case 14:
    if (!(c.flags & CHF_FADE) && s.timer >= c.captionFade) {
      s.state = 15;
      s.timer = 0;
      c.captionFlags |= CAPF_VISIBLE;
      c.captionFade = 16;
      if (announceBoxes()) {
        uint32_t fade = c.captionFade;
        Event_broadcast(EV_INFO_BOX_SHOW, &fade, sizeof fade);
      }
      // The timer restarts at 0 as the fade-in begins, so the 16 units of fade are added to the
      // show time: 180 becomes 196.
      c.captionShowTime += 16;
      if (!(c.captionFlags & CAPF_SHOWING_SUB)) {
        // A card's due mark is cleared when its caption appears, not when it is requested. A card
        // caption dropped before that leaves its mark set.
        if (firstKind() == 9)
          c.captionFlags &= ~CAPF_YELLOW_DUE;
        else if (firstKind() == 10)
          c.captionFlags &= ~CAPF_RED_DUE;
      }
    }
    return 1;
  case 15:
    // Descriptor flag 0x100 is tested first and holds the caption by time in state 16; 0x1000
    // holds it for a signal in state 10; otherwise it is timed here.
    if (d.flags & 0x100) {
      s.slotFlags &= ~0x4;
      s.state = 16;
    } else if (d.flags & 0x1000) {
      s.awaited = d.holdSignal;
      s.state = 10;
    } else if (s.timer >= c.captionShowTime) {
      s.timer = 0;
      s.state = 13;
      return 0;
    }
    return 1;
  case 16:
    if (s.timer >= c.captionShowTime) {
      s.timer = 0;
      s.state = 13;
      return 0;
    }
    return 1;
  case 10:
    // The limit of 599 ends the wait for a signal that doesn't come. With flag 0x80 the show time
    // ends it too. The timer isn't reset here, unlike in states 15 and 16, so the minTime test in
    // state 13 includes the time already waited.
    if (((d.flags & 0x80) && s.timer >= c.captionShowTime) || s.timer > 599) {
      s.awaited = 0;
      s.state = 13;
      return 0;
    }
    return 1;
  case 13:
  case 11: {
    if (s.timer < d.minTime && !(d.flags & 0x100))
      return 1;
    // This must be worked out before resetSlot0, which puts slot 0 back in state 1, and before the
    // request is dropped, since firstKind reads it.
    const bool periodEnd = s.state == 13 && !(c.captionFlags & CAPF_SHOWING_SUB) && firstKind() == 25;
    resetSlot0();
    if (periodEnd) {
      // The period-end caption is hidden and dropped here; the menus take
      // over (a done mark left behind would drop the next request too).
      c.captionFlags |= CAPF_HIDE;
      Caption_update();
      c.flags |= CHF_FROZEN;
      Event_broadcast(EV_MENU_REQUEST_PAUSE);
      return 1;
    }
    c.captionFlags |= CAPF_DONE;
    Caption_update();
    // Caption_update has handled CAPF_DONE by now. If CAPF_LOADED is still set another caption or
    // page has been built, and 0 lets its timeline start at once.
    return (c.captionFlags & CAPF_LOADED) ? 0 : 1;
  }
  default:
    return 1;
  }
}

// ---- the builder ----

void Caption_setNameRow(int row, const void *player, bool middleName)
{
  // A null player changes only the team and its name. With middleName the team name follows the
  // row's side, otherwise the team just stored in the row.
  CaptionRow &r = cs().caption.rows[row & 1];
  const PlayerObject *p = asPlayer(player);
  if (p) {
    r.player = slotOf(p);
    r.team = teamOf(p);
    if (const PlayerInfo *info = infoOf(r.team, r.player))
      copyName(r.playerName, sizeof r.playerName, Caption_formatPlayerName(info), CAPTION_NAME);
  } else
    r.team = row & 1;
  setTeamName(r, middleName ? (row & 1) : r.team, middleName);
}

const char *Caption_fitName(const char *text)
{
  fitInto(text ? text : "", s_fitBuffer, sizeof s_fitBuffer);
  return s_fitBuffer;
}

// With an initial, 'J' and "Smith" become "J. Smith", fitted by the front end. An initial of 0,
// '-' or a space counts as none, and the bare name goes through fitInto. The result lasts until
// the next call.
const char *Caption_formatPlayerName(const PlayerInfo *info)
{
  // One byte more than the field, so a name that fills it completely still gets a terminator.
  char name[sizeof info->name + 1];
  copyName(name, sizeof name, info->name, sizeof info->name);
  const char initial = char(info->p53);
  if (initial == 0 || initial == '-' || initial == ' ') {
    fitInto(name, s_nameBuffer, sizeof s_nameBuffer);
    return s_nameBuffer;
  }
  char full[sizeof name + 4];
  std::snprintf(full, sizeof full, "%c. %s", initial, name);
  // the front end's fitter; what it leaves is still bounded to the field
  const char *fitted = FESCGLOB_fit_name(full);
  if (std::strlen(fitted) < sizeof s_nameBuffer)
    std::memcpy(s_nameBuffer, fitted, std::strlen(fitted) + 1);
  else {
    // A fitted text too long for the field is cut so that the full stop and the terminator take
    // its last two bytes.
    std::memcpy(s_nameBuffer, fitted, sizeof s_nameBuffer - 2);
    s_nameBuffer[sizeof s_nameBuffer - 2] = '.';
    s_nameBuffer[sizeof s_nameBuffer - 1] = 0;
  }
  return s_nameBuffer;
}

// Stretches played time to a 45-minute half: with halfLength 5, 150 seconds become 150 * 45 / 5 =
// 1350, or 22:30. The product is 64 bits wide so that it can't overflow. Game mode 6 keeps its
// real time.
uint32_t Caption_scaleMatchTime(uint32_t t)
{
  const int32_t half = Match_settings()->halfLength;
  // A half length of 0 leaves nothing to scale by: the time stays as it is.
  if (gameMode() == 6 || half <= 0)
    return t;
  return uint32_t(uint64_t(t) * 45 / uint32_t(half));
}

// Time beyond the planned end of the current period is cut off before scaling. With two periods of
// 300, the second one running and halfLength 5, a clock of 640 counts as 600 and gives 5400, or
// minute 90. Negative lengths count as 0.
uint32_t Caption_scaleClock(uint32_t t)
{
  if (gameMode() == 6)
    return t;
  const MatchPeriod *plan = Match_periodPlan();
  const int upto = std::clamp(Match_clock()->periodIndex, 0, MATCH_PERIODS - 1);
  uint64_t sum = 0;
  for (int i = 0; i <= upto; i++)
    sum += uint32_t(std::max(plan[i].length, 0));
  return Caption_scaleMatchTime(uint32_t(std::min<uint64_t>(t, sum)));
}

// The added time is asked for but left out of the result. Seconds are dropped, so 119 gives minute
// 1.
int Caption_getMinute()
{
  uint32_t s = 0, added = 0;
  Clock_getDisplayTime(&s, &added);
  return int(s / 60);
}

// Rounding down can lose one percent, which is handed back so that the two sum to 100. Ticks of 1
// and 2 give 33 and 66, then 34 and 66. The point goes to the second team when the first has 0 or
// 1 percent, so a share of 0 stays 0. Without any ticks both are 0.
void Caption_twoTeamShares(int32_t *outA, int32_t *outB)
{
  const MatchTeamRecord &t0 = *MatchRecord_team(0), &t1 = *MatchRecord_team(1);
  const int64_t a = int64_t(t0.attackingTicks) + t0.middleTicks + t0.defendingTicks;
  const int64_t b = int64_t(t1.attackingTicks) + t1.middleTicks + t1.defendingTicks;
  if (a + b <= 0) {
    *outA = *outB = 0;
    return;
  }
  int32_t sa = int32_t(a * 100 / (a + b)), sb = int32_t(b * 100 / (a + b));
  const int32_t rest = 100 - sa - sb;
  if (rest < sa)
    sa += rest;
  else
    sb += rest;
  *outA = sa;
  *outB = sb;
}

namespace {

void fillTeamCounters(CaptionRow &r, int team)
{
  const MatchTeamRecord &t = *MatchRecord_team(team);
  r.saves = uint16_t(t.saves);
  r.fouls = uint16_t(t.fouls);
  r.shots = uint16_t(t.shotsOnTarget + t.shotsWide);
  r.onTarget = uint16_t(t.shotsOnTarget);
  r.score = uint16_t(MatchRecord_get()->score[team]);
  r.offences = uint16_t(t.offsides);
  r.cards = uint16_t(t.cards);
  r.corners = uint16_t(t.corners);
}

int competitionGoals(int team, int slot)
{
  const PlayerStatus *st = statusOf(team, slot);
  return st ? st->goals : 0;
}

// Goals of this match alone; callers add competitionGoals to get a player's total.
int matchGoals(int team, int slot)
{
  const PlayerData *d = dataOf(team, slot);
  return d ? d->goals : 0;
}

PlayerObject *keeperOf(int team)
{
  const TeamRecord *t = Team_get(team & 1);
  return t ? t->goalkeeper : nullptr;
}

void buildTopScorer(Caption &cap)
{
  const MatchSettings &s = *Match_settings();
  int best = s.topScorer.goals, bestTeam = -1, bestSlot = -1;
  const MatchRecord &rec = *MatchRecord_get();
  // With no goals on record or in this match every player has 0, and the >= test below would pick
  // one of them; the search is skipped and the stored entry is used.
  if (best != 0 || rec.score[0] || rec.score[1])
    for (int t = 0; t < 2; t++)
      for (int i = 0; i < std::min(s.teams[t].squadSize, int(SQUAD_MAX)); i++) {
        const int count = matchGoals(t, i) + competitionGoals(t, i);
        // Drawing level is enough to replace the stored scorer: against 5 goals, a player with 4
        // before and 1 today takes the row. Among equals the one found last wins, so team 1 goes
        // before team 0.
        if (count >= best && s.teams[t].players[i]) {
          best = count;
          bestTeam = t;
          bestSlot = i;
        }
      }
  CaptionRow &r = cap.rows[0];
  if (bestTeam >= 0) {
    copyName(r.playerName, sizeof r.playerName, Caption_formatPlayerName(infoOf(bestTeam, bestSlot)), CAPTION_NAME);
    setTeamName(r, bestTeam, false);
  } else {
    copyName(r.playerName, sizeof r.playerName, s.topScorer.playerName, sizeof s.topScorer.playerName);
    copyName(r.teamName, sizeof r.teamName, s.topScorer.teamName, sizeof s.topScorer.teamName);
  }
  r.goals = r.totalGoals = uint16_t(std::max(best, 0));
  r.team = bestTeam;
  r.player = bestSlot;
}

} // namespace

// Fills the caption in place without clearing it, so fields that a kind doesn't set keep their
// earlier values. The kind stored at the end may differ from the requested one. The descriptor is
// chosen before that change, which works because the replacement kinds share the entry of the
// requested one; cards don't and set it again.
int Caption_build(const CaptionRequest &q)
{
  ChoreoState &c = cs();
  Caption &cap = c.caption;
  const MatchSettings &s = *Match_settings();
  const MatchRecord &rec = *MatchRecord_get();
  int kind = int(q.kind);
  uint32_t now = 0;
  Clock_getDisplayTime(&now, nullptr);
  cap.time = now;
  const CaptionDescriptor *d = Caption_descriptorOf(kind);
  c.captionDesc = d ? d : &kDescriptors[0];
  const PlayerObject *p = asPlayer(q.arg);
  CaptionRow &r0 = cap.rows[0];
  switch (kind) {
  case 1:
  case 2:
    bothTeams(cap);
    break;
  case 3: {
    // goalCount may exceed the log's size, so the index is held to the last stored entry. No goals
    // gives a null entry, and the displayed clock then stays as the caption's time.
    const RecordLogEntry *g = rec.goalCount > 0 ? &rec.goalLog[std::min(rec.goalCount, int(GOAL_LOG_MAX)) - 1] : nullptr;
    Caption_setNameRow(0, p, false);
    const int team = r0.team;
    r0.goals = uint16_t(matchGoals(team, r0.player));
    r0.totalGoals = uint16_t(r0.goals + competitionGoals(team, r0.player));
    const MatchClock &k = *Match_clock();
    const int32_t pct = k.periodLength ? k.periodSeconds * 100 / k.periodLength : 0;
    // The first match wins, so the order is the priority. A third goal today that is also the
    // player's tenth in all gives kind 8, not 6, when the game mode is neither 0 nor 6 and the
    // goal limit isn't reached.
    if (g && (g->flags & GOAL_OWN))
      kind = 5;
    else if (k.periodKind == 4 && s.goalLimit > 0 && rec.score[team] >= s.goalLimit)
      kind = 4;
    else if (gameMode() != 0 && gameMode() != 6 && r0.totalGoals && r0.totalGoals % 5 == 0)
      kind = 8;
    else if (!shootout() && r0.goals == 3)
      kind = 6;
    else if (rec.score[0] == rec.score[1] && pct >= 85)
      kind = 7;
    if (g)
      cap.time = Caption_scaleMatchTime(g->time);
    break;
  }
  case 9:
  case 10: {
    const RecordLogEntry *e = rec.cardCount > 0 ? &rec.cardLog[std::min(rec.cardCount, int(CARD_LOG_MAX)) - 1] : nullptr;
    // The last card in the log decides between yellow and red, whichever of the two was requested.
    // The two kinds have different descriptors, so the one chosen above is replaced.
    kind = 9 + (e && (e->flags & CARD_RED) ? 1 : 0);
    c.captionDesc = Caption_descriptorOf(kind);
    if (e)
      cap.time = Caption_scaleMatchTime(e->time);
    Caption_setNameRow(0, p, false);
    const PlayerData *pd = dataOf(r0.team, r0.player);
    r0.reds = uint16_t(pd && (pd->entryFlags & PD_SENT_OFF) ? 1 : 0);
    r0.yellows = uint16_t(pd && (pd->entryFlags & PD_BOOKED) ? 1 : 0);
    // The match record gives 0 or 1 for today; in game mode 5 the counts from the player's status
    // are added.
    if (gameMode() == 5)
      if (const PlayerStatus *st = statusOf(r0.team, r0.player)) {
        r0.reds = uint16_t(r0.reds + st->red);
        r0.yellows = uint16_t(r0.yellows + st->yellow);
      }
    break;
  }
  case 11: {
    const int n = std::min<int>(c.injuryCount, 3);
    if (n > 0) {
      const auto &inj = c.injured[n - 1];
      r0.team = inj.team & 1;
      const TeamRecord *t = Team_get(r0.team);
      // The injury's slot is a place in the team's array of players, not a squad slot; slotOf
      // translates it before the name lookup.
      const PlayerObject *ip = t && inj.slot < 11 ? t->players[inj.slot] : nullptr;
      r0.player = ip ? slotOf(ip) : -1;
      if (const PlayerInfo *info = infoOf(r0.team, r0.player))
        copyName(r0.playerName, sizeof r0.playerName, Caption_formatPlayerName(info), CAPTION_NAME);
      setTeamName(r0, r0.team, false);
    }
    break;
  }
  case 12:
  case 13: {
    // Both pages read entry 0, which is why Caption_advance keeps it until the second page is
    // over.
    const SubstitutionEntry &e = c.substitutions[0];
    r0.team = e.team & 1;
    if (kind == 12) {
      r0.player = e.slotOff;
      r0.number = e.shirtOff;
      copyName(r0.playerName, sizeof r0.playerName, e.nameOff, sizeof e.nameOff);
    } else {
      r0.player = e.slotOn;
      const PlayerInfo *info = infoOf(r0.team, e.slotOn);
      r0.number = info ? info->shirt : 0;
      copyName(r0.playerName, sizeof r0.playerName, e.nameOn, sizeof e.nameOn);
    }
    setTeamName(r0, r0.team, false);
    break;
  }
  case 14: {
    Caption_setNameRow(0, p, false);
    const PlayerData *pd = dataOf(r0.team, r0.player);
    r0.offences = uint16_t(pd ? pd->offences : 0);
    break;
  }
  case 15:
    Caption_setNameRow(0, p, false);
    break;
  case 16: {
    const PlayerObject *keeper = p;
    // At a corner the goalkeeper meant is the one of the side defending it, whoever was passed in.
    // In other phases the passed player is used, or the restarting side's goalkeeper if there is
    // none.
    if (Match_playState()->phase == PHASE_CORNER)
      keeper = keeperOf(Match_playState()->restartTeam ^ 1);
    else if (!keeper)
      keeper = keeperOf(Match_playState()->restartTeam);
    Caption_setNameRow(0, keeper, false);
    r0.saves = uint16_t(MatchRecord_team(r0.team)->saves);
    break;
  }
  case 17:
  case 18:
  case 19:
  case 20:
  case 25:
  case 29: {
    bothTeams(cap);
    int32_t share[2] = {0, 0};
    Caption_twoTeamShares(&share[0], &share[1]);
    for (int t = 0; t < 2; t++) {
      // The counters go into a copy, so each kind takes over only the ones it shows. Kind 25
      // reaches the default case and takes the full row.
      CaptionRow row = cap.rows[t];
      fillTeamCounters(row, t);
      CaptionRow &out = cap.rows[t];
      switch (kind) {
      case 17:
        out.shots = row.shots;
        out.onTarget = row.onTarget;
        break;
      case 18:
        out.score = row.score;
        break;
      case 19:
        out.corners = row.corners;
        break;
      case 20:
        out.share = share[t];
        break;
      case 29:
        out.fouls = row.fouls;
        break;
      default:
        out = row;
        out.share = share[t];
        break;
      }
    }
    break;
  }
  case 21:
    // Names the side with more goals; a level score gives team 1.
    r0.team = rec.score[0] <= rec.score[1] ? 1 : 0;
    setTeamName(r0, r0.team, false);
    break;
  case 34:
  case 35:
    Caption_setNameRow(0, keeperOf(kind == 34 ? 0 : 1), false);
    // The two request kinds differ only in whose goalkeeper is named, and both are stored as kind
    // 22. Kinds 30 and 31 work the same way and become kind 0.
    kind = 22;
    break;
  case 23: {
    int team = -1, slot = -1;
    if (Stats_findTopRated(&team, &slot) && team >= 0) {
      r0.team = team & 1;
      r0.player = slot;
      if (const PlayerInfo *info = infoOf(r0.team, slot))
        copyName(r0.playerName, sizeof r0.playerName, Caption_formatPlayerName(info), CAPTION_NAME);
      r0.goals = uint16_t(matchGoals(r0.team, slot));
      setTeamName(r0, r0.team, false);
    }
    break;
  }
  case 24:
    buildTopScorer(cap);
    break;
  case 26:
    r0.team = c.featuredTeam == 2 ? 0 : (c.featuredTeam & 1);
    setTeamName(r0, r0.team, false);
    break;
  case 28: {
    // The other match's goal event: its teams, running score, minute in
    // that match and venue.
    const int i = q.eventIndex;
    const GoalEventBlock &b = *TOURNgoalEvents();
    if (i >= 0 && i < std::min(int(b.count), int(GOAL_EVENTS))) {
      const GoalEvent &e = b.events[i];
      r0.score = e.homeGoals;
      cap.rows[1].score = e.awayGoals;
      // The other match's minute is turned into seconds, the unit of the caption's time: 90 gives
      // 5400.
      cap.time = uint32_t(e.minute) * 60;
      cap.extra = e.venue;
      copyName(r0.teamName, sizeof r0.teamName, e.homeName, sizeof e.homeName);
      copyName(cap.rows[1].teamName, sizeof cap.rows[1].teamName, e.awayName, sizeof e.awayName);
    }
    break;
  }
  case 30:
  case 31:
    r0.team = kind == 30 ? 1 : 0;
    setTeamName(r0, r0.team, false);
    kind = 0;
    break;
  default:
    break;
  }
  cap.kind = kind;
  return 1;
}

// ---- the request rules ----

namespace {

// A full queue leaves the count unchanged. The index is then not written, as it would land on
// someone else's request.
void requestWithIndex(int kind, int eventIndex)
{
  ChoreoState &c = cs();
  const uint16_t before = c.requestCount;
  Caption_request(kind, nullptr);
  if (c.requestCount > before)
    c.requests[c.requestCount - 1].eventIndex = eventIndex;
  if (eventIndex >= 0 && eventIndex < GOAL_EVENTS)
    TOURNgoalEvents()->current = uint8_t(eventIndex);
}

bool tournamentOpening()
{
  const MatchSettings &s = *Match_settings();
  return gameMode() == 5 && (s.competitionSubCode == 0 || s.competitionSubCode == 2);
}

// Clearing the mark makes this a single caption until CAPF_SHARES_DUE is set again.
void sharesAt60(int32_t p)
{
  ChoreoState &c = cs();
  if ((c.captionFlags & CAPF_SHARES_DUE) && p >= 60) {
    c.captionFlags &= ~CAPF_SHARES_DUE;
    Caption_request(20, nullptr);
  }
}

} // namespace

void Caption_requestOtherGoal(int eventIndex)
{
  requestWithIndex(28, eventIndex);
  Caption_update();
}

// Injury requests are queued first and so are shown before those of the phase. A phase without a
// rule returns without running Caption_update, so what was queued waits for the next update.
void Caption_requestForRestart()
{
  ChoreoState &c = cs();
  const MatchPlayState &ps = *Match_playState();
  if (!(c.flags & (CHF_FIRST_KICKOFF | CHF_PENALTY)) && (c.captionFlags & CAPF_INJURY_DUE)) {
    const int n = std::min<int>(c.injuryCount, 3);
    for (int i = 0; i < n; i++)
      Caption_request(11, nullptr);
  }
  const int32_t p = periodPercent();
  uint32_t &f = c.captionFlags;
  switch (ps.phase) {
  case PHASE_KICK_OFF:
    if (!(c.flags & CHF_FIRST_KICKOFF)) {
      if (!shootout())
        Caption_request(18, nullptr);
    } else if (f & CAPF_KICKOFF_DUE) {
      const MatchSettings &s = *Match_settings();
      Caption_request(tournamentOpening() && (s.teams[0].played || s.teams[1].played) ? 1 : 2, nullptr);
      f &= ~CAPF_KICKOFF_DUE;
    } else if (f & CAPF_SCORE_DUE) {
      f &= ~CAPF_SCORE_DUE;
      Caption_request(18, nullptr);
    }
    // Clearing the first flag sends later kick-offs to the plain score caption above. Clearing the
    // second ends the precedence that Caption_advance gives to substitutions.
    c.flags &= ~(CHF_FIRST_KICKOFF | CHF_SUBS_PENDING);
    break;
  case PHASE_THROW_IN:
    if (p < 0)
      break;
    if ((f & CAPF_SHARES_DUE) && p >= 60) {
      sharesAt60(p);
    } else if (f & CAPF_SCORE_DUE) {
      // At most one caption is asked for per throw-in. If the first one past 40 percent comes at
      // 85, it only moves the stage to 2, and the next throw-in asks for the second score caption
      // and ends the series.
      if (c.scoreCaptionStage == 1 && p >= 40) {
        c.scoreCaptionStage = 2;
        Caption_request(18, nullptr);
      } else if (c.scoreCaptionStage == 2 && p >= 80) {
        c.scoreCaptionStage = 0;
        Caption_request(18, nullptr);
        f &= ~CAPF_SCORE_DUE;
      }
    }
    break;
  case PHASE_CORNER: {
    const int restart = ps.restartTeam & 1;
    if (f & CAPF_SAVE_SEEN) {
      const int defending = restart ^ 1;
      // The third save counted is the one that brings the goalkeeper's caption; the tally then
      // starts again.
      if (c.teamTallies[defending].saves > 2) {
        c.teamTallies[defending].saves = 0;
        Caption_request(16, nullptr);
      }
      f &= ~CAPF_SAVE_SEEN;
    }
    // Each side's corners alternate: one asks for the corner count, the next gives the shares
    // caption its chance.
    c.teamTallies[restart].cornerToggle ^= 1;
    if (c.teamTallies[restart].cornerToggle)
      Caption_request(19, nullptr);
    else if (p >= 0)
      sharesAt60(p);
    break;
  }
  case PHASE_GOAL_KICK: {
    // The attacking side: team 1 when the ball is in team 0's end.
    const TeamRecord *t0 = Team_get(0);
    const bool negative = Ball_record()->position.z < 0;
    // End 0 is the negative z side. With team 0 at end 0 and the ball at z below 0 both tests are
    // true, so the shot counts for team 1. With team 0 at the other end they differ and it counts
    // for team 0.
    const bool inTeam0End = (t0 && t0->end == 0) == negative;
    c.teamTallies[inTeam0End ? 1 : 0].shots++;
    const int opponent = (ps.restartTeam & 1) ^ 1;
    // The side not taking the goal kick gets its shots caption on the third shot counted, and its
    // tally restarts.
    if (c.teamTallies[opponent].shots >= 3) {
      c.teamTallies[opponent].shots = 0;
      Caption_request(17, nullptr);
    } else if (p >= 0)
      sharesAt60(p);
    break;
  }
  case PHASE_PENALTY: {
    const void *who = Referee_incident()->offender;
    // The card goes into the queue ahead of the foul count, so it is shown first.
    if (f & CAPF_YELLOW_DUE)
      Caption_request(9, who);
    else if (f & CAPF_RED_DUE)
      Caption_request(10, who);
    Caption_request(29, nullptr);
    break;
  }
  case 5: {
    const void *who = Referee_incident()->offender;
    if (f & CAPF_YELLOW_DUE) {
      Caption_request(9, who);
      Caption_request(29, nullptr);
    } else if (f & CAPF_RED_DUE) {
      Caption_request(10, who);
      Caption_request(29, nullptr);
    } else if (f & CAPF_FOUL_SEEN) {
      Caption_request(14, who);
    } else if ((f & CAPF_SHARES_DUE) && p >= 0) {
      sharesAt60(p);
      Caption_request(29, nullptr);
    }
    // Cleared on every path of this phase, so a foul that gave way to a card caption isn't
    // reported at a later restart.
    f &= ~CAPF_FOUL_SEEN;
    break;
  }
  default:
    return;
  }
  Caption_update();
}

void Caption_requestFullTime()
{
  ChoreoState &c = cs();
  const int ph = Match_playState()->phase;
  if (ph == 18 || (c.flags & CHF_ABANDONED)) {
    c.captionFlags |= CAPF_RESET;
    Caption_update();
    Caption_request(21, nullptr);
    Caption_update();
    return;
  }
  if (ph == 14)
    return;
  // The reset has to be carried out before the requests below, since it empties the queue and
  // would wipe them too. Their order is the order in which they are shown.
  c.captionFlags |= CAPF_RESET;
  Caption_update();
  const MatchRecord &rec = *MatchRecord_get();
  if (c.featureOn && tournamentOpening())
    Caption_request(26, nullptr);
  // The indexes cross over: no goals for team 1 means that team 0's goalkeeper kept them out, and
  // kind 34 names him.
  if (rec.score[1] == 0)
    Caption_request(34, nullptr);
  if (rec.score[0] == 0)
    Caption_request(35, nullptr);
  Caption_request(23, nullptr);
  if (c.featureOn)
    Caption_request(24, nullptr);
  const MatchSettings &s = *Match_settings();
  const int n = std::min(int(s.otherGoals.count), int(OTHER_GOALS_MAX));
  // Only goals of minute 90 are announced here. The index i is used both for these minutes and,
  // through the request, for the event list that Caption_build reads.
  for (int i = 0; i < n; i++)
    if (s.otherGoals.minutes[i] == 90) {
      requestWithIndex(28, i);
      int32_t payload = i;
      Event_broadcast(EV_CHOREO_136, &payload, sizeof payload);
    }
  Caption_update();
}

namespace {

// The entry just past the counted ones is filled in before it counts; it joins them when kind 12
// is requested. Null when all entries are taken.
SubstitutionEntry *nextEntry()
{
  ChoreoState &c = cs();
  return c.substitutionCount < CAPTION_SUBS ? &c.substitutions[c.substitutionCount] : nullptr;
}

// The match state names the player of the change; the leaving player's
// event also carries him.
const PlayerObject *substitutionPlayer(const void *fallback)
{
  const PlayerObject *p = Match_playState()->substitutionPlayer;
  return p ? p : asPlayer(fallback);
}

} // namespace

// Has to run before Caption_noteSubstitution for the same change: both write the same entry, and
// the count rises only in the second call. With no free entry or no player nothing is stored.
void Caption_noteLeaving(const void *player)
{
  SubstitutionEntry *e = nextEntry();
  const PlayerObject *p = substitutionPlayer(player);
  if (!e || !p)
    return;
  e->team = teamOf(p);
  e->slotOff = slotOf(p);
  const PlayerInfo *info = infoOf(e->team, e->slotOff);
  e->shirtOff = info ? info->shirt : 0;
  if (info)
    copyName(e->nameOff, sizeof e->nameOff, Caption_formatPlayerName(info), CAPTION_NAME);
}

// Completes the entry that Caption_noteLeaving began and then counts it through the request.
// Without a player in the match state the change is still requested, with the entry's incoming
// player left as it was. A full list drops the change.
void Caption_noteSubstitution(const void *player)
{
  (void)player;
  SubstitutionEntry *e = nextEntry();
  const PlayerObject *p = substitutionPlayer(nullptr);
  if (!e)
    return;
  if (p) {
    e->slotOn = slotOf(p);
    if (const PlayerInfo *info = infoOf(teamOf(p), e->slotOn))
      copyName(e->nameOn, sizeof e->nameOn, Caption_formatPlayerName(info), CAPTION_NAME);
  }
  Caption_request(12, nullptr);
}
