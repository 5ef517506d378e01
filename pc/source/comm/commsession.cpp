// The session services: events, the match handshake, the notice, the shared
// random sequence.
#include "pc/source/comm/commsession.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/kitchoice.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fesys.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Carries session events between linked machines and runs the exchanges a match starts with.
// COMMsession dispatches commands over one shared Services record, while COMMonSessionEvent turns
// the layer's callbacks into posted events. A posted code waits in the posted list; poll sends it
// as a token, take_event puts the returning token into the delivered list, and SESSION_GET_EVENT
// removes it from there. An event therefore moves only while the caller keeps issuing SESSION_POLL
// and SESSION_TAKE_EVENT. The handshake reads player records and version texts between barriers,
// and a version mismatch goes out as an event like the others.
constexpr uint32_t NOTICE_BOX_ID = 0x5345; // the one-button box of a lost game
constexpr int TEXT_LEFT = 2005, TEXT_OK = 72, TEXT_VERSION = 5100;

struct Services {
  // The event records: each index is in exactly one list. The lists are
  // touched by the connection and timer threads (posting) and the main
  // thread, so one lock guards them.
  std::mutex lock;
  // Indexed by the numbers in the three lists. Freeing a record leaves its code here, so a value
  // means something only while its index is in posted or delivered.
  uint32_t code[SESSION_EVENTS] = {};
  std::deque<int> freeList, posted, delivered;
  bool open = false;
  uint8_t myPlayer[SESSION_PLAYER] = {};
  uint8_t table[SESSION_TABLE][SESSION_PLAYER] = {};
  uint8_t stamp = 0;
  uint32_t nextPoll = 0;
  // Keeps later polls from opening the notice again while the same event is still posted;
  // SESSION_OPEN and COMMclearDisconnectNotice clear it.
  int noticeShown = 0;
  int versionOk = 1;
  uint32_t shared = 1;
  Services()
  {
    for (int i = 0; i < SESSION_EVENTS; i++)
      freeList.push_back(i);
  }
};

Services &sv()
{
  // Built on the first call, whichever thread makes it; the language makes that initialisation
  // happen once.
  static Services s;
  return s;
}

int comm(int command, void *p = nullptr, intptr_t v = 0) { return COMMcommand(command, p, v); }

// Callers hold the lock. All three lists are emptied before the refill, otherwise an index could
// end up in two of them.
void reset_lists(Services &s)
{
  s.freeList.clear();
  s.posted.clear();
  s.delivered.clear();
  for (int i = 0; i < SESSION_EVENTS; i++)
    s.freeList.push_back(i);
}

// A record for a new event: free, else the oldest delivered, else the
// oldest posted; -1 when there is none. Called with the lock held.
int take_record(Services &s)
{
  // The index returned is in no list, so the caller must push it onto one before releasing the
  // lock. With all 16 records in use, a new event overwrites the oldest delivered one even if
  // nobody has read it; posted events, which have yet to come back, are given up last.
  for (std::deque<int> *l : {&s.freeList, &s.delivered, &s.posted}) {
    if (!l->empty()) {
      int i = l->front();
      l->pop_front();
      return i;
    }
  }
  return -1;
}

void player_exchange(Services &s)
{
  if (!comm(COMM_IS_CONNECTED))
    return;
  const bool host = comm(COMM_IS_HOST) != 0;
  const bool network = comm(COMM_GET_LINK_TYPE) == COMM_LINK_NETWORK;
  if (network && host) {
    // Filled locally first, then copied, so the host keeps the same 8 x 70 = 560 bytes that it
    // sends to the guests.
    SessionPlayer table[SESSION_TABLE] = {};
    LOBBYfillPlayerTable(table);
    std::memcpy(s.table, table, sizeof s.table);
    comm(COMM_SEND_WAIT, s.table, sizeof s.table);
    return;
  }
  // A cable or modem pair: each sends its own record and keeps the other's
  // under the other's machine number. A network guest takes the host's table.
  if (!network)
    comm(COMM_SEND_WAIT, s.myPlayer, SESSION_PLAYER);
  // Sized for the larger of the two forms, the 560-byte table; a pair's record takes 70 bytes of
  // it. SESSIONreadPlayers checks the real length, and a failed receive leaves the stored table as
  // it was.
  uint8_t in[SESSION_TABLE * SESSION_PLAYER];
  if (comm(COMM_RECEIVE_WAIT, in, sizeof in))
    SESSIONreadPlayers(in, COMMlastLength(), COMMlastSender(), network, comm(COMM_GET_MY_MACHINE),
                       comm(COMM_GET_HOST_MACHINE));
}

// The argument of an event code is 16 bits wide, so it can name machines up to 65535; this limits
// it to 0..7 before a name is looked up.
bool event_machine_ok(int machine) { return machine >= 0 && machine < COMM_MACHINES; }

// Takes the name of the machine that left before the link is dropped, then leaves the match, and
// opens the box last.
void show_notice(Services &s, uint32_t code)
{
  const int machine = int(code & 0xFFFF);
  s.noticeShown = 1;
  BEMENU_setLeaverName(event_machine_ok(machine) ? COMMgetPlayerName(machine) : "");
  if (comm(COMM_IS_LINK_OPEN) && !FESYSisQuitting()) {
    Match_disconnectLink();
    if (Match_isInBackend()) {
      Match_requestContinue();
      Match_drainLinkMessages();
    }
  }
  Match_disconnectHook();
  // The notice needs a screen system to show in; a run without one (a
  // headless tool) has the session's printed line alone.
  if (!FESYSisOpen())
    return;
  FEBOXopen(1, NOTICE_BOX_ID);
  FEBOXsetLine(0, BESC60_formatText(TEXT_LEFT, BEMENU_getLeaverName()));
  FEBOXsetButtonId(0, TEXT_OK);
  FEBOXsetCallback(BESC60_onDisconnectBox);
}

void poll(Services &s)
{
  // 0 stands for "nothing posted", which works because codes from SESSIONeventCode have bit 31
  // set.
  uint32_t first = 0;
  {
    // Held only for the copy. A session callback raised during the sends below would post an event
    // and need this same lock, which is not recursive.
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.posted.empty())
      first = s.code[s.posted.front()];
  }
  const uint32_t now = TIMER_gettick();
  // The signed difference keeps working when the tick counter wraps. With nextPoll at 1100, a call
  // at tick 1100 returns and one at 1101 goes on, setting nextPoll to 1201.
  if (int32_t(now - s.nextPoll) <= 0)
    return;
  // The event stays in posted, so it is sent again on later polls until take_event sees its token
  // come back.
  if (first)
    comm(COMM_SEND_TOKEN, nullptr, intptr_t(first));
  // The link is open but nobody is connected: the last other machine has gone, and the event is
  // handled here without waiting for its token.
  if (first && !comm(COMM_IS_CONNECTED) && comm(COMM_IS_LINK_OPEN) &&
      SESSIONeventKind(first) == SESSION_EVENT_LEFT) {
    if (!s.noticeShown)
      show_notice(s, first);
    FECONTRL_reset();
  }
  s.nextPoll = now + 100;
}

// Machines whose versions differ cannot play one match: every machine says
// so when the event comes back, and the guests leave the link, which ends
// the host's when the last has gone (a host leaving first could take the
// event away from a guest that had not yet read it).
void version_differs()
{
  PRINT_alert("session: the machines run different versions of the game: the session is closed\n");
  if (comm(COMM_IS_LINK_OPEN) && !comm(COMM_IS_HOST))
    comm(COMM_DISCONNECT);
  if (!FESYSisOpen())
    return;
  FEBOXopen(1, NOTICE_BOX_ID);
  FEBOXsetLineId(0, TEXT_VERSION);
  FEBOXsetButtonId(0, TEXT_OK);
}

void take_event(Services &s)
{
  // The stamp goes out on every call, before the early return below, whether or not an event is
  // waiting.
  comm(COMM_STAMP_FRAME, nullptr, s.stamp);
  // Only peeked at first: a token without bit 31 is not a session event and stays in the queue.
  const uint32_t token = uint32_t(comm(COMM_PEEK_TOKEN));
  if (!(token & 0x80000000u))
    return;
  comm(COMM_TAKE_TOKEN, nullptr, intptr_t(token));
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Finds a match only on a machine that posted this code, and ends the resending there. One
    // record goes per token, so a code posted twice needs two tokens. The break is required, since
    // erase invalidates the iterator.
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it)
      if (s.code[*it] == token) {
        s.freeList.push_back(*it);
        s.posted.erase(it);
        break;
      }
    // On the raising machine the loop has just freed a record, so this cannot push out another
    // event. A token 0x80040001 ends up delivered once there and once on each machine that reads
    // it.
    int r = take_record(s);
    if (r < 0)
      return;
    s.code[r] = token;
    s.delivered.push_back(r);
  }
  // Runs after the lock is released, because version_differs calls back into the session layer.
  if (SESSIONeventKind(token) == SESSION_EVENT_VERSION)
    version_differs();
  else if (SESSIONeventKind(token) == SESSION_EVENT_LOST)
    PRINT_alert("session: the machines' matches have drifted apart: the session is lost\n");
}

} // namespace

// Sends nothing itself, so the connection and timer threads can call it; the next due poll on the
// main thread sends the code.
void SESSIONpost(uint32_t code)
{
  Services &s = sv();
  std::lock_guard<std::mutex> g(s.lock);
  int r = take_record(s);
  if (r < 0)
    return;
  s.code[r] = code;
  s.posted.push_back(r);
}

void SESSIONdeliver(uint32_t code)
{
  Services &s = sv();
  std::lock_guard<std::mutex> g(s.lock);
  int r = take_record(s);
  if (r < 0)
    return;
  s.code[r] = code;
  s.delivered.push_back(r);
}

int SESSIONstamp() { return sv().stamp; }

int SESSIONversionOk() { return sv().versionOk; }

int COMMonSessionEvent(int type, int, int b)
{
  switch (type) {
  case 0:
    return 0;
  case 1:
  case 5:
    return 1;
  // Outside a match every leaver is posted. In a match, b = 2 posts nothing, while b = 0 posts
  // 0x80040000.
  case 2:
    if (comm(COMM_IS_CONNECTED))
      MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
    // In a match only the host's going is an event: a guest that leaves
    // simply stops sending inputs.
    if (!(Match_isInBackend() && b != 0))
      SESSIONpost(SESSIONeventCode(SESSION_EVENT_LEFT, b));
    return 1;
  case 3:
    MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
    FECONTRL_reset();
    SESSIONpost(SESSIONeventCode(SESSION_EVENT_LOST, 0));
    return 1;
  case 4:
    // Four machines is the limit: a count of 3 lets one more join, a count of 4 does not.
    return comm(COMM_COUNT_MACHINES) < 4 ? 1 : 0;
  default:
    return 0;
  }
}

// The spaces at the end of these three texts are compared too, so changing even one makes two
// builds count as different versions.
const char *VERSION_getTournamentStamp() { return "$QORVVER$TOURNAMENTV4-0-0         "; }
const char *VERSION_getDatabaseStamp() { return "$QORVVER$KQDBV3-0-9         "; }
const char *VERSION_getAiStamp() { return "$QORVVER$AIV18-0-12       "; }

namespace {
std::string g_versionText; // empty: this build's
}

void SESSIONsetVersionText(const char *text) { g_versionText = text ? text : ""; }

// snprintf returns the length the full text would have had, so a cut text is reported as size - 1:
// 200 characters into a 160-byte buffer give 159.
int COMMversionText(char *out, int size)
{
  if (!g_versionText.empty()) {
    int n = std::snprintf(out, size_t(size), "%s", g_versionText.c_str());
    return n < size ? n : size - 1;
  }
  int n = std::snprintf(out, size_t(size), "COMM Tavo2000 Version 1.1%s%s%s", VERSION_getAiStamp(),
                        VERSION_getDatabaseStamp(), VERSION_getTournamentStamp());
  return n < size ? n : size - 1;
}

// The length is tested first, so memcmp never reads past what was received. If this program's text
// has 100 characters, a message of 99 fails, and one of 130 passes when its first 100 agree.
int SESSIONversionMatches(const char *text, int length)
{
  char own[160];
  const int n = COMMversionText(own, sizeof own);
  return text && length >= n && std::memcmp(text, own, size_t(n)) == 0;
}

int COMMcheckVersion()
{
  Services &s = sv();
  char own[160];
  const int n = COMMversionText(own, sizeof own);
  s.versionOk = 1;
  if (!comm(COMM_IS_CONNECTED))
    return 1;
  // A guest gets 1 without learning the result; it hears of a mismatch through the event the host
  // posts.
  if (!comm(COMM_IS_HOST)) {
    comm(COMM_SEND_WAIT, own, n);
    return 1;
  }
  // One deadline for all guests together, not one for each.
  const uint32_t deadline = TIMER_gettick() + SESSION_VERSION_WAIT;
  int got = 0;
  // The peers are counted afresh on each pass, so a guest that leaves is no longer waited for.
  while (got < comm(COMM_COUNT_PEERS)) {
    char text[1024] = {};
    if (comm(COMM_RECEIVE_MESSAGE, text, sizeof text)) {
      got++;
      // A longer text that starts with ours passes.
      if (!SESSIONversionMatches(text, COMMlastLength())) {
        PRINT_alert("session: machine %d runs another version of the game\n", COMMlastSender());
        s.versionOk = 0;
        SESSIONpost(SESSIONeventCode(SESSION_EVENT_VERSION, 0));
        break;
      }
      continue;
    }
    if (int32_t(TIMER_gettick() - deadline) > 0)
      break;
    TIMER_wait(1);
  }
  return s.versionOk;
}

// The machines stay in step only if they start from the same seed and draw equally often. Seed 1
// gives state 1103527590, and bits 16..30 of that are 16838.
uint32_t COMMsharedRandom()
{
  Services &s = sv();
  s.shared = s.shared * 1103515245u + 12345u;
  return (s.shared >> 16) & 0x7FFF;
}

void COMMseedSharedRandom(uint32_t seed) { sv().shared = seed; }

// Names and identification texts come from peers: each is ended inside its
// field and anything that is not printable shows as "?".
void SESSIONcleanPlayer(uint8_t *p)
{
  // The last byte is zeroed first, which guarantees that the loop ends inside the field. Bytes of
  // 128 and above are kept, and whatever follows the first zero is left alone.
  auto clean = [](uint8_t *f, int n) {
    f[n - 1] = 0;
    for (int i = 0; i < n && f[i]; i++)
      if (f[i] < 32 || f[i] == 127)
        f[i] = '?';
  };
  clean(p, SESSION_PLAYER_NAME);
  clean(p + SESSION_PLAYER_NAME, SESSION_PLAYER - SESSION_PLAYER_NAME);
}

int SESSIONreadPlayers(const uint8_t *in, int length, int sender, int network, int me, int host)
{
  Services &s = sv();
  const int want = network ? int(sizeof s.table) : SESSION_PLAYER;
  const char *why = nullptr;
  // On a pair this also proves sender is 0 or 1 before it is used as a row of the table below.
  if (network ? sender != host : sender == me || sender < 0 || sender > 1)
    why = network ? "a player table not from the host" : "a player record not from the other machine";
  else if (length != want)
    why = network ? "a player table of the wrong length" : "a player record of the wrong length";
  if (why) {
    COMMrefuseMessage(sender, why);
    return 0;
  }
  // Cleaned in a local copy, so the shared table never holds raw text from a peer. A network
  // message replaces all 8 rows, a pair's record only the sender's row.
  uint8_t taken[SESSION_TABLE][SESSION_PLAYER];
  std::memcpy(taken, in, size_t(want));
  const int records = network ? SESSION_TABLE : 1;
  for (int i = 0; i < records; i++)
    SESSIONcleanPlayer(taken[i]);
  std::memcpy(network ? s.table[0] : s.table[sender], taken, size_t(want));
  return 1;
}

const char *COMMgetPlayerName(int n)
{
  // Shared by all calls: the next call overwrites the text, so copy a name before asking for
  // another.
  static char name[SESSION_PLAYER_NAME + 1];
  SessionPlayer *p = COMMplayer(n);
  if (!p)
    return "";
  // The default is written into the table entry itself, so later readers of that entry see it too.
  if (!p->bytes[0])
    std::snprintf(reinterpret_cast<char *>(p->bytes), SESSION_PLAYER_NAME, "%s", "Tavo2000");
  std::memcpy(name, p->bytes, SESSION_PLAYER_NAME);
  name[SESSION_PLAYER_NAME] = 0;
  return name;
}

void COMMclearDisconnectNotice() { sv().noticeShown = 0; }

int COMMsession(int command, void *pointer, intptr_t value)
{
  Services &s = sv();
  uint8_t *bytes = static_cast<uint8_t *>(pointer);
  const int n = int(value);
  switch (command) {
  case SESSION_OPEN: {
    std::lock_guard<std::mutex> g(s.lock);
    reset_lists(s);
    s.open = true;
    s.noticeShown = 0;
    comm(COMM_SET_CALLBACK, reinterpret_cast<void *>(COMMonSessionEvent));
    return 0;
  }
  case SESSION_CLOSE: {
    std::lock_guard<std::mutex> g(s.lock);
    reset_lists(s);
    s.open = false;
    return 0;
  }
  case SESSION_CLEAR_EVENTS: {
    std::lock_guard<std::mutex> g(s.lock);
    reset_lists(s);
    return 0;
  }
  case SESSION_GET_MY_PLAYER:
    if (bytes)
      std::memcpy(bytes, s.myPlayer, SESSION_PLAYER);
    return 0;
  case SESSION_SET_MY_PLAYER:
    if (bytes)
      std::memcpy(s.myPlayer, bytes, SESSION_PLAYER);
    return 0;
  case SESSION_SET_PLAYER:
    if (bytes && n >= 0 && n < SESSION_TABLE)
      std::memcpy(s.table[n], bytes, SESSION_PLAYER);
    return 0;
  case SESSION_GET_PLAYER:
    if (bytes && n >= 0 && n < SESSION_TABLE)
      std::memcpy(bytes, s.table[n], SESSION_PLAYER);
    return 0;
  // Every machine must run the same steps with the same number of barriers; a step added or
  // removed here changes what the peers have to do at the same point.
  case SESSION_HANDSHAKE:
    comm(COMM_SYNC);
    comm(COMM_SYNC);
    player_exchange(s);
    comm(COMM_SYNC);
    COMMcheckVersion();
    comm(COMM_SYNC);
    comm(COMM_SYNC);
    KITresetKeeperCycle();
    comm(COMM_SYNC);
    comm(COMM_SYNC);
    return 0;
  case SESSION_IS_MENU_OWNER:
    return comm(COMM_GET_MY_MACHINE) == MPLYcommand(MPLY_GET_MENU_OWNER, nullptr, 0) ? 1 : 0;
  case SESSION_OWNER_OR_HOST: {
    const int owner = MPLYcommand(MPLY_GET_MENU_OWNER, nullptr, 0);
    return owner == comm(COMM_GET_MY_MACHINE) || owner == comm(COMM_GET_HOST_MACHINE) ? 1 : 0;
  }
  // Draws from the match's generator, not from the COMMsharedRandom sequence.
  case SESSION_RANDOM:
    return int(Match_random());
  case SESSION_SET_STAMP:
    s.stamp = uint8_t(value);
    return 0;
  case SESSION_POLL:
    poll(s);
    return 0;
  case SESSION_TAKE_EVENT:
    take_event(s);
    return 0;
  case SESSION_PEEK_EVENT: {
    std::lock_guard<std::mutex> g(s.lock);
    return s.delivered.empty() ? 0 : int(s.code[s.delivered.front()]);
  }
  // Includes events still on their way, so a count above 0 does not mean SESSION_GET_EVENT has one
  // to give.
  case SESSION_COUNT_EVENTS: {
    std::lock_guard<std::mutex> g(s.lock);
    return int(s.delivered.size() + s.posted.size());
  }
  case SESSION_GET_EVENT: {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.delivered.empty())
      return 0;
    const int r = s.delivered.front();
    s.delivered.pop_front();
    s.freeList.push_back(r);
    return int(s.code[r]);
  }
  case SESSION_EVENT_NOTICE:
    if (SESSIONeventKind(uint32_t(value)) == SESSION_EVENT_LOST)
      FECONTRL_reset();
    return 1;
  // The same call on both sides: value is the message length on the host and the buffer's capacity
  // on a guest. The answer 1 says only that the machine is linked.
  case SESSION_EXCHANGE:
    if (!comm(COMM_IS_CONNECTED))
      return 0;
    if (comm(COMM_IS_HOST))
      comm(COMM_SEND_WAIT, bytes, value);
    else
      comm(COMM_RECEIVE_WAIT, bytes, value);
    return 1;
  default:
    return 0;
  }
}
