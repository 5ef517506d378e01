// The network lobby "SC82": host a game under a name, or pick one on offer
// and join it; while hosting or joined the list shows the game's players
// and the chat runs in the screen's twelve lines. See fesc82.h.
#include "pc/source/fe/fesc82.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/comm/fechat.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/comm/mply.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fename.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kCharMessage = 258;
constexpr uint32_t kList = FE4CC("BF00");
constexpr uint32_t kJoinBox = FE4CC("MJ82");
constexpr char kDefaultGame[] = "Tavo 2000 game";

// The text ids refer to strings inside this block, so they have to be removed before the names are
// overwritten or the block is freed.
struct Sc82Data {
  int32_t selected;
  char games[LOBBY_GAMES][LOBBY_NAME];
  int32_t counts[LOBBY_GAMES];
  uint16_t gameTexts[LOBBY_GAMES];
  uint16_t playerTexts[LOBBY_GAMES];
  char players[LOBBY_GAMES][51];  // the added texts point here
  int16_t nameGiven;
  int16_t startPressed;
  int16_t previousState;
  int16_t resendTicks;
};

// The state, counters and refresh marks below are kept outside the block and outlive it, so
// FEMSG_INIT_SCREEN has to reset those that must not carry over.
Sc82Data *s_data = nullptr;
int s_state = FESC82_IDLE;
int s_joinTicks = 0;
uint32_t s_gamesRefreshed = 0, s_playersRefreshed = 0;
bool s_gamesListed = false, s_playersListed = false;
// Filled by LOBBYexchangePlayerTable. It decides whether a join may begin and whether start may
// leave the screen.
int s_players = 0;

bool is(uint32_t id, const char *name) { return FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(name)); }
FEobj *get(const char *id) { return FEOBJfindById(FE4CC(id)); }

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = get(id))
    o->alpha = uint8_t(alpha);
}

void setTextId(const char *id, int text)
{
  if (FEobj *o = get(id)) {
    FEOBJclearText(o);
    o->textId = uint16_t(text);
  }
}

int comm(int command, void *pointer = nullptr, intptr_t value = 0) { return COMMcommand(command, pointer, value); }

void giveLobbyPlayerName()
{
  char name[52] = {};
  std::memcpy(name, COMMnames()->name, sizeof name - 1);
  LOBBYsetPlayerName(name);
}

// Fills the list with max(names, 4) rows of the given ids, quiet, clamped.
void fillList(const uint16_t *ids)
{
  FEobj *list = FEOBJfindById(kList);
  if (!list)
    return;
  int shown = 0;
  // Which array was passed decides what is counted: named games for gameTexts, otherwise named
  // players. Two names still give 4 rows, six give 6.
  for (int i = 0; i < LOBBY_GAMES; i++)
    if (ids == s_data->gameTexts ? s_data->games[i][0] != 0 : COMMplayer(i) && COMMplayer(i)->bytes[0] != 0)
      shown++;
  FEOBJfillList(list, 0, std::max(shown, 4), const_cast<uint16_t *>(ids), 1);
  list->flags |= FELIST_CLAMPED;
}

void removeTexts(uint16_t *ids, bool clear)
{
  // A zero id stands for a text that could not be added, so there is nothing to remove for it.
  for (int i = 0; i < LOBBY_GAMES; i++)
    if (ids[i]) {
      TEXTremoveString(ids[i]);
      if (clear)
        ids[i] = 0;
    }
}

// Tells whether a list may be refreshed now, and if so records the time. Clearing the listed flag
// makes the next call answer true whatever the time.
bool due(uint32_t &last, bool &listed)
{
  const uint32_t now = TIMER_gettick();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it is
  // 32, so the list still waits. A difference of 200 waits, 201 refreshes.
  if (listed && now - last < 201)
    return false;
  last = now;
  listed = true;
  return true;
}

} // namespace

int fesc82_lobbyState() { return s_state; }
int fesc82_lobbySelectedGame() { return s_data ? s_data->selected : -1; }

void fesc82_showSelection()
{
  const FEobj *list = FEOBJfindById(kList);
  if (!list || !s_data)
    return;
  // The list's value is the index shown in its first row. With value 3 and game 5 selected, row 2
  // is marked; a game scrolled out of view leaves all four rows unmarked.
  for (int i = 0; i < 4; i++) {
    const uint32_t id = FEUTILmakeId("BF", i);
    if (list->value + i == s_data->selected)
      FEOBJselectButton(id);
    else
      FEOBJunselectButton(id);
  }
}

void fesc82_refreshGames()
{
  if (!s_data || !due(s_gamesRefreshed, s_gamesListed))
    return;
  // The old texts go first because they point into the games array, which is cleared and refilled
  // next.
  removeTexts(s_data->gameTexts, true);
  std::memset(s_data->games, 0, sizeof s_data->games);
  LOBBYlistGames(s_data->games, s_data->counts);
  for (int i = 0; i < LOBBY_GAMES; i++) {
    // The last byte is forced to zero before the name is used as a string.
    s_data->games[i][LOBBY_NAME - 1] = 0;
    const int32_t id = TEXTaddString(s_data->games[i]);
    // A failed add is stored as 0, the value removeTexts skips.
    s_data->gameTexts[i] = uint16_t(id > 0 ? id : 0);
  }
  fillList(s_data->gameTexts);
  fesc82_showSelection();
}

void fesc82_refreshPlayers()
{
  if (!s_data || !due(s_playersRefreshed, s_playersListed))
    return;
  removeTexts(s_data->playerTexts, true);
  removeTexts(s_data->gameTexts, false);
  // The exchange brings the player table and s_players up to date, so it has to run before the
  // names are copied out of the table.
  LOBBYexchangePlayerTable(COMMplayer(0), &s_players);
  for (int i = 0; i < LOBBY_GAMES; i++) {
    char *name = s_data->players[i];
    std::memset(name, 0, sizeof s_data->players[i]);
    // At most 50 bytes go into a zeroed field of 51, so the name is always terminated; a missing
    // player leaves it empty.
    if (const SessionPlayer *p = COMMplayer(i))
      std::memcpy(name, p->bytes, 50);
    const int32_t id = TEXTaddString(name);
    s_data->playerTexts[i] = uint16_t(id > 0 ? id : 0);
  }
  fillList(s_data->playerTexts);
}

// Besides opening the link this puts the buttons and the state back to idle, so a caller that
// wants another state must set it afterwards.
void fesc82_enableNetwork()
{
  LOBBYselectService(0);
  comm(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_NETWORK);
  comm(COMM_OPEN_LINK);
  setAlpha("BN00", 255);
  setAlpha("BN03", 0);
  setAlpha("BN01", 255);
  setTextId("BN02", FESC82_HOST_TEXT);
  s_state = FESC82_IDLE;
}

int fesc82_startHosting()
{
  fesc82_enableNetwork();
  MplyNames *names = COMMnames();
  // Success on the first try returns 5 and on the last 1, so any nonzero result means a game was
  // created.
  for (int tries = 5; tries > 0; tries--) {
    if (!names->second[0])
      std::snprintf(names->second, sizeof names->second, "%s", kDefaultGame);
    char game[LOBBY_NAME] = {};
    // The session name is cut to LOBBY_NAME - 1 characters, leaving room for the terminator.
    std::snprintf(game, sizeof game, "%.*s", LOBBY_NAME - 1, names->second);
    LOBBYsetSessionName(game);
    giveLobbyPlayerName();
    if (LOBBYcreateSession()) {
      setAlpha("BN01", 0);
      giveLobbyPlayerName();
      return tries;
    }
  }
  return 0;
}

namespace {

void leaveGame()
{
  FECHATsetEntryOpen(0);
  FECHATclearLines();
  // fillList counts a player by the first byte of the entry, so wiped entries no longer take up
  // rows.
  for (int i = 0; i < 10; i++)
    if (SessionPlayer *p = COMMplayer(i))
      std::memset(p->bytes, 0, sizeof p->bytes);
  setAlpha("BN00", 255);
  setAlpha("BN03", 0);
  setAlpha("BN01", 0);
  setTextId("BN02", FESC82_HOST_TEXT);
  setAlpha("BN01", 255);
  // The host role is asked for before the disconnect, while the session can still tell it.
  if (comm(COMM_IS_HOST))
    LOBBYstartGame();
  comm(COMM_DISCONNECT);
  COMMsession(SESSION_CLEAR_EVENTS, nullptr, 0);
  // The link is opened afresh after the disconnect, so games on offer can be listed again.
  fesc82_enableNetwork();
  s_state = FESC82_IDLE;
}

void host()
{
  std::snprintf(COMMnames()->second, sizeof COMMnames()->second, "%s", FENAMEbuffer());
  giveLobbyPlayerName();
  const int left = fesc82_startHosting();
  PRINT_printf(PRINT_CH_CONNECTION, "lobby screen: hosting \"%.31s\"%s\n", COMMnames()->second,
               left ? "" : ": no game could be created");
  // State and button text are set only after fesc82_startHosting, because that goes through
  // fesc82_enableNetwork, which sets both to idle.
  s_state = FESC82_HOSTING;
  setTextId("BN02", FESC82_LEAVE_TEXT);
  setAlpha("BN00", 0);
  // Clearing these links takes away the way up from BN02 and down from BN03 for the highlight.
  if (FEobj *o = get("BN02"))
    o->linkUp = 0;
  if (FEobj *o = get("BN03"))
    o->linkDown = 0;
}

void joinStep()
{
  // The first ten ticks only count and the eleventh joins, so the box opened by the pick is up
  // before the join is tried.
  if (++s_joinTicks < 11)
    return;
  // Network input is held across the join and released below on both outcomes, so a refusal does
  // not leave it held.
  FEPADholdNetInput();
  const int joined = LOBBYjoinGame(s_data->selected);
  PRINT_printf(PRINT_CH_CONNECTION, "lobby screen: joining game %d \"%.31s\": %s\n", s_data->selected,
               s_data->games[s_data->selected], joined ? "joined" : "refused");
  if (joined) {
    s_state = FESC82_JOINED;
    setTextId("BN02", FESC82_LEAVE_TEXT);
    setAlpha("BN01", 0);
    setAlpha("BN00", 0);
    FESYSsetHiliteAndPointer(FE4CC("BN02"));
    FEPADsetNetworkGame(1);
  } else {
    // A refused join drops the link and opens a new one, which returns the screen to the list of
    // games.
    comm(COMM_DISCONNECT);
    fesc82_enableNetwork();
    s_state = FESC82_IDLE;
    FEPADsetNetworkGame(0);
  }
  FEPADreleaseNetInput();
  FEBOXremove();
  if (s_state == FESC82_JOINED)
    FECHATsetEntryOpen(1);
  s_joinTicks = 0;
}

void tick()
{
  // Runs on guests only. In byte 8 of the owner's record bit 0 shows the pointer and bit 1 the
  // curve bar: 3 shows both, 2 the bar alone.
  if (!comm(COMM_IS_HOST) && comm(COMM_IS_CONNECTED)) {
    // A guest's pointer and curve bar follow the menu owner's.
    uint8_t owner[MPLY_RECORD] = {};
    MPLYcommand(MPLY_GET_OWNER_INPUT, owner, 0);
    DISPOBJshowPointer(owner[8] & 1);
    FESYSshowCurveBar((owner[8] & 2) != 0);
  }
  // The join step precedes the refresh at the end, so a join that succeeds in this tick can list
  // the players at once.
  if (s_state == FESC82_JOINING)
    joinStep();
  if (FENAMEisOpen() && FENAMEstep() == FENAME_CONFIRMED) {
    // An empty confirmed name clears the flag and the stored game name, so BN02 opens the name
    // entry again instead of hosting.
    s_data->nameGiven = FENAMEbuffer()[0] != 0;
    std::snprintf(COMMnames()->second, sizeof COMMnames()->second, "%s", FENAMEbuffer());
  }
  // Catches a return to idle since the last tick. The zeroed block reads as idle, so the first
  // tick does not trigger it.
  if (s_state == FESC82_IDLE && s_data->previousState != FESC82_IDLE)
    fesc82_enableNetwork();
  // The counter reaches 11 and restarts at 0, so the player table is marked as changed on every
  // eleventh tick.
  if (++s_data->resendTicks >= 11) {
    s_data->resendTicks = 0;
    LOBBYsetPlayersChanged(1);
  }
  s_data->previousState = int16_t(s_state);
  // Neither list is refreshed while joining, so the selected index still means the game that was
  // picked when joinStep uses it.
  if (s_state == FESC82_IDLE)
    fesc82_refreshGames();
  else if (s_state == FESC82_HOSTING || s_state == FESC82_JOINED)
    fesc82_refreshPlayers();
}

} // namespace

int32_t SC82_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  if (message != FEMSG_INIT_SCREEN && !s_data)
    return 0;
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    fesc82_saveHostOptions();
    s_state = FESC82_IDLE;
    setAlpha("BN03", 0);
    if (!s_data)
      s_data = static_cast<Sc82Data *>(MEM_alloc("SC82data", int32_t(sizeof(Sc82Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(s_data, 0, sizeof *s_data);
    // These flags survive the block, so they are cleared to let the first refresh through without
    // the 201-tick wait.
    s_gamesListed = s_playersListed = false;
    FENAMEreset();
    if (FEobj *list = FEOBJfindById(kList)) {
      // The ids are all zero at this point, giving eight empty rows; the refresh below puts in the
      // real ones.
      FEOBJfillList(list, 0, 8, s_data->gameTexts, 1);
      list->flags |= FELIST_CLAMPED;
    }
    FEOBJunselectButton(kList);
    std::snprintf(FENAMEbuffer(), FENAME_BUFFER, "%.*s", int(FENAME_CHARS), COMMnames()->second);
    if (FEobj *o = get("BN01")) {
      FEOBJclearText(o);
      o->text = FENAMEbuffer();
    }
    s_data->nameGiven = FENAMEbuffer()[0] != 0;
    fesc82_refreshGames();
    fesc82_enableNetwork();
    fesc82_showSelection();
    giveLobbyPlayerName();
    return 0;
  }
  case FEMSG_POST_INIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, FENAMEcharHook);
    return 0;
  case FEMSG_EXIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, nullptr);
    return 0;
  case FEMSG_TICK_SCREEN:
    tick();
    return 0;
  case FEMSG_PRE_EXIT:
    // Start is refused while the last exchange counted one player or none. Back clears
    // startPressed, so that way out stays open.
    if (s_data->startPressed && s_players <= 1)
      return 1;
    comm(COMM_SAVE_NAMES);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    // Both sets of texts point into the block, so they are removed before it is freed.
    removeTexts(s_data->gameTexts, true);
    removeTexts(s_data->playerTexts, true);
    FENAMEreset();
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  case FEMSG_BACK:
    s_data->startPressed = 0;
    FEPADholdNetInput();
    if (comm(COMM_IS_HOST))
      LOBBYstartGame();
    comm(COMM_DISCONNECT);
    FEPADsetNetworkGame(0);
    FEPADreleaseNetInput();
    FECHATsetEntryOpen(0);
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (is(argument, "BN00")) {
      // A join begins only from idle and with at most 3 players in the last count.
      if (s_state != FESC82_IDLE || s_players > 3)
        return 0;
      LOBBYexchangePlayerTable(COMMplayer(0), &s_players);
      FEBOXopen(1, kJoinBox);
      FEBOXsetLineId(0, 888);
      FEBOXsetButtonId(0, 25);
      // Nothing is joined here; the new state makes the following ticks run joinStep, which counts
      // from zero.
      s_state = FESC82_JOINING;
      s_joinTicks = 0;
    } else if (is(argument, "BN01")) {
      GRAPH_setmsghandler(kCharMessage, FENAMEcharHook);
      FENAMEopen(nullptr);
    } else if (is(argument, "BN02")) {
      // The button leaves, hosts or asks for a name depending on the state. While a join is under
      // way no branch applies and the press is ignored.
      if (s_state == FESC82_HOSTING || s_state == FESC82_JOINED)
        leaveGame();
      else if (s_state == FESC82_IDLE && s_data->nameGiven)
        host();
      else if (s_state == FESC82_IDLE)
        FENAMEopen(nullptr);
    }
    return 0;
  case FEMSG_INIT_LIST:
    if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(kList)) {
      // A list being set up needs its rows now, so the flag is cleared to get past the wait
      // between refreshes.
      s_gamesListed = false;
      fesc82_refreshGames();
      return 9;
    }
    return 0;
  case FEMSG_LIST_PICK:
    for (int i = 0; i < 4; i++)
      if (FEUTILnormaliseId(argument) == FEUTILnormaliseId(FEUTILmakeId("BF", i))) {
        // The clamp keeps the row's value a valid index, as joinStep uses it on the games array
        // unchecked.
        if (const FEobj *row = FEOBJfindById(argument))
          s_data->selected = std::clamp<int>(row->value, 0, LOBBY_GAMES - 1);
        fesc82_showSelection();
      }
    return 0;
  // Scrolling changes which game each row stands for but not the selection, so the mark is worked
  // out again.
  case FEMSG_LIST_OPENED:
  case FEMSG_LIST_CHANGED:
    fesc82_showSelection();
    return 0;
  case FEMSG_START_GOTO:
    s_data->startPressed = 1;
    if (comm(COMM_IS_HOST))
      LOBBYstartGame();
    if (s_state == FESC82_HOSTING || s_state == FESC82_JOINED)
      FEPADsetNetworkGame(1);
    fesc82_syncHostSettings();
    return 0;
  default:
    return 0;
  }
}
