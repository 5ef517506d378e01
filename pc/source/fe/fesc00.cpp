// The main menu; see the header.
#include "pc/source/fe/fesc00.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/fesc40.h"
#include "pc/source/fe/fescene.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/standins.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs the menu off the screen system's messages. Init settles the mode, the saved state and the
// teams, and allocates the text buffer; ticks collect save results, refresh the labels and compare
// the idle clock with the limit; exit backs up the options, and destroy frees the buffer. The
// static state carries the buffer and the reload flag from one message to the next. The match
// length line needs init first, because refreshLabels skips it while there is no buffer.
enum { kBufferBytes = 100, kIdleMs = 30000 };

struct {
  // Owned here from init to destroy. TX00 points straight into it, so the text on show changes
  // with the buffer.
  char *buffer;
  int previousMode;
  // Starts at 1 so that the first visit reloads the saved state. Exit clears it, and from then on
  // the mode left behind decides.
  int reloadPending = 1;
  uint32_t (*clock)();
} s;

const int kMinutes[7] = {4, 8, 12, 16, 20, 40, 90};

bool networkGame() { return FETMglobals()->networkGame != 0; }

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = FEOBJfindById(FE4CC(id)))
    o->alpha = uint16_t(alpha);
}

void refreshLabels()
{
  if (s.buffer) {
    // Three bits can hold 7 but the table ends at index 6, so 7 is clamped to the last entry: 2
    // gives 12, while 6 and 7 both give 90.
    const int minutes = kMinutes[std::min<uint32_t>(FEOPTgetWord(0) & 7, 6)];
    const std::string line = FETMformat(TEXTget(911), nullptr, 0, &minutes, 1);
    std::snprintf(s.buffer, kBufferBytes, "%s", line.c_str());
    if (FEobj *tx = FEOBJfindById(FE4CC("TX00"))) {
      FEOBJclearText(tx);
      tx->text = s.buffer;
    }
  }
  if (FEobj *tx = FEOBJfindById(FE4CC("TX01"))) {
    FEOBJclearText(tx);
    // Two bits choose among four consecutive texts, so a stored 3 shows text 915.
    tx->textId = uint16_t(912 + (FEOPTgetWord(4) & 3));
  }
  // Level 0 hides the button and its companion. Once a level is reached they show in full, or at
  // 127 in a network game.
  const int level = FEOPTgetProgressLevel();
  const int alpha = level ? (networkGame() ? 127 : 255) : 0;
  setAlpha("BN05", alpha);
  setAlpha("COL5", alpha);
}

void reloadSavedState()
{
  // Language and level are noted before the tables are cleared and the options restored, since
  // both are compared with the restored values below.
  const int language = FEOPTgetLanguage();
  const int level = FEOPTgetProgressLevel();
  for (int t : {int(KQDB_EDITTEAMS), int(KQDB_EDITPLAYERS), int(KQDB_LINKS), int(KQDB_MANAGE)})
    KQDBclearTable(KQDBtable(t));
  KQDBclearStats();
  SAVEloadDatabaseEdits();
  FEOPTrestore();
  const int now = FEOPTgetLanguage();
  if (now != language) {
    // The old language is put back while the title archive closes, then the new one is set before
    // the matching archive opens. Swapping these steps would close under the wrong language.
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, uint32_t(language));
    DISPOBJcloseTitleArchive();
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, uint32_t(now));
    DISPOBJopenTitleArchive(now);
    FESYSchangeLanguage();
  }
  FESYSsetVolumes();
  SAVEloadConfigOptions();
  if (FEOPTgetProgressLevel() < level) {
    // Progress does not drop below its level on entry: levels are unlocked until it is regained,
    // then written out. The loop ends because an unlock raises the level.
    while (FEOPTgetProgressLevel() < level)
      FEOPTunlockNextLevel();
    SAVEwriteConfigOptions();
    FEBOXopen(1, FE4CC("CLAS"));
    FEBOXsetLineId(0, 915);
    FEBOXsetButtonId(0, 72);
  }
}

// Screen-system ticks are library ticks: milliseconds through the timer's rate.
uint32_t idleMs()
{
  const uint32_t since = FESYSgetIdleSince();
  if (since == 0)
    return 0;
  if (s.clock)
    return s.clock() - since;
  const int rate = TIMER_rate.load();
  // Unsigned subtraction stays right when the tick counter wraps.
  const uint32_t ticks = FESYSgetTick() - since;
  // The 64-bit product keeps ticks times 1000 from overflowing. At a rate of 100, 1500 ticks
  // become 15000 ms; without a positive rate the ticks count as milliseconds.
  return rate > 0 ? uint32_t(uint64_t(ticks) * 1000u / uint32_t(rate)) : ticks;
}

uint32_t nowTick() { return s.clock ? s.clock() : TIMER_gettick(); }

} // namespace

int32_t fesc00_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    // Read before FETMopen(22), so that the reload test below sees the mode the player came from.
    s.previousMode = FETMglobals()->gameMode;
    if (networkGame())
      for (const char *id : {"BN01", "BN02", "BN03", "BN04", "BN05"})
        setAlpha(id, 127);
    fesc40_setFirstVisit();
    FETMclearOneOffMatch();
    FESYShistoryInit();
    FESYSsetAskBeforeMainMenu(0);
    FETMopen(22);
    if (s.reloadPending || s.previousMode == 4 || s.previousMode == 5 || s.previousMode == 24)
      reloadSavedState();
    SAVEloadAllSlots(1);
    FESCGLOB_set_current_teams(FESCGLOB_get_match_team(0), FESCGLOB_get_match_team(1));
    FESCGLOB_set_team_management_team(FESCGLOB_get_match_team(0));
    if (!s.buffer) {
      s.buffer = static_cast<char *>(MEM_alloc("FESC00 STRING 1", kBufferBytes, MEM_defaultflags));
      if (s.buffer)
        s.buffer[0] = 0;
    }
    refreshLabels();
    return 0;
  case FEMSG_TICK_SCREEN: {
    if (const int r = SAVEtakeResult(); r && SAVEshowWriteError(r) == 3) {
      const int language = FEOPTgetLanguage();
      if (const int w = SAVEwriteConfigOptions())
        SAVEshowWriteError(w);
      if (FEOPTgetLanguage() != language)
        refreshLabels();
    }
    refreshLabels();
    // An open box keeps restarting the idle count. Zero means that no count is running, so a clock
    // reading of 0 is stored as 1.
    if (FEBOXget())
      FESYSsetIdleSince(nowTick() ? nowTick() : 1);
    if (!networkGame() && FESYSgetIdleSince() != 0 && idleMs() > kIdleMs)
      FESCGLOB_start_demo_match();
    return 0;
  }
  case FEMSG_EXIT_SCREEN:
    FEOPTbackup();
    s.reloadPending = 0;
    FESCENEsetWeatherSeed(RANDOM_get());
    return 0;
  case FEMSG_DESTROY_SCREEN:
    SAVEonScreenExit();
    if (s.buffer)
      MEM_free(s.buffer);
    // Null makes the next init allocate again and FESC00matchLengthText return an empty string.
    s.buffer = nullptr;
    return 0;
  case FEMSG_BOX_BUTTON0:
  case FEMSG_BOX_BUTTON1:
    if (SAVEfailureBoxOpen())
      SAVEsetErrorAnswer(message == FEMSG_BOX_BUTTON0 ? 0 : 1);
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 0) {
      FESYSleaveCurveBar();
      const uint32_t remembered = FESYSgetCurveReturnHilite();
      FESYSinitRelease(40, remembered);
      FEMSGsend(screen, FEMSG_SELECT, remembered);
      return 3;
    }
    return 0;
  default:
    return 0;
  }
}

const char *FESC00matchLengthText() { return s.buffer ? s.buffer : ""; }
void FESC00setClock(uint32_t (*clock)()) { s.clock = clock; }
