// The simulator's side of the match journal; see the header.
#include "tools/matchsim/journal_capture.h"

#include "host/host_file.h"
#include "mosk/pc/file.h"
#include "pc/source/data/kitchoice.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The referee's and the flow's decisions, and the ball's notable moments:
// what the viewer's strip names as the last decision.
const int kListened[] = {EV_PLAY_RESUMED,     EV_KICK_OFF_AWARDED, EV_FOUL_WHISTLE,      EV_RESTART_READY,
                         EV_GOAL_SCORED,      EV_SHOT_WIDE,        EV_THROW_IN_AWARDED,  EV_CORNER_AWARDED,
                         EV_GOAL_KICK_AWARDED, EV_BALL_FRAME_HIT_A, EV_BALL_FRAME_HIT_B, EV_ATTEMPT_ON_GOAL,
                         EV_CARD_SHOWN,       EV_PERIOD_END,       EV_MATCH_OVER,        EV_FOUL_PUNISHED,
                         EV_BALL_DEFLECTED,   EV_PERIOD_START,
                         // The presentation: replays, fades, the replay's end.
                         EV_REPLAY_STARTED,   EV_REPLAY_STOPPED,   EV_SCREEN_FADE_OUT,   EV_SCREEN_FADE_IN,
                         EV_REPLAY_REQUEST,   EV_SCENE_SEQUENCE_STEP,
                         // The cut-scenes: prepared, first frame, last frame, ended.
                         EV_SCENE_STARTED,    EV_SCENE_SCRIPT_DONE, EV_SCENE_SKIPPED,     EV_SCENE_ENDED};

// State of the one journal being written. JournalWriter_prepare resets it and opens the temporary,
// JournalWriter_begin sets begun, JournalWriter_tick adds frames, and JournalWriter_close or
// JournalWriter_abandon ends it. previous is kept because a frame is encoded against the one
// before it; failed stays set after a short write until the close reports it.
struct WriterState {
  std::FILE *file = nullptr;
  std::string path, tmp; // the journal and the temporary written first
  bool begun = false;    // the header is written
  std::vector<uint8_t> buffer;
  JournalFrame previous;
  bool hasPrevious = false;
  bool listening = false;
  bool failed = false;
  uint32_t frames = 0;
  uint32_t checksum = 2166136261u;
  std::vector<int32_t> events;
};

WriterState ws;

// Cursor and verdict of the replay check. next moves forward only, so ticks must be given in
// rising order. The first mismatch is kept and later ones do not replace it. expected and seen
// stay zero when the tick was absent from the journal.
struct ReplayState {
  const Journal *journal = nullptr;
  size_t next = 0;
  uint64_t firstMismatch = 0;
  uint32_t expected = 0, seen = 0;
  bool mismatch = false;
  uint64_t ticks = 0;
};

ReplayState rp;

void onEvent(int code, const void *)
{
  // Codes beyond the limit are dropped until JournalCapture_frame empties the list, so one busy
  // tick cannot grow a frame without bound.
  if (ws.events.size() < JOURNAL_MAX_EVENTS)
    ws.events.push_back(code);
}

int32_t indexOf(const PlayerObject *p)
{
  if (!p)
    return -1;
  const std::ptrdiff_t i = p - Team_allPlayers();
  return i >= 0 && i < JOURNAL_PLAYERS ? int32_t(i) : -1;
}

void flush()
{
  if (ws.buffer.empty() || !ws.file)
    return;
  // A short write only marks the journal as failed. The buffer is emptied all the same, and
  // JournalWriter_close later returns false and removes the temporary.
  if (std::fwrite(ws.buffer.data(), 1, ws.buffer.size(), ws.file) != ws.buffer.size())
    ws.failed = true;
  ws.buffer.clear();
}

} // namespace

uint32_t JournalCapture_dataIdentity()
{
  // The checksum is chained through h, so the order of the resource list counts as much as the
  // contents. The name that goes in is the one made from the list, not the resolved path.
  uint32_t h = Journal_checksum({});
  for (int i = 0; i < RESLIST_MATCH_ENTRIES; i++) {
    const ResFileEntry *e = RESLISTgetEntry(i);
    if (e->kind != RESLIST_FILE || e->group < 0 || e->group > 2)
      continue;
    char name[SYS_PATHMAX], path[SYS_PATHMAX];
    std::snprintf(name, sizeof name, "%s\\%s", RESLISTgetDirectory(e->folder), e->name);
    if (!SYSmakeDataPath(path, sizeof path, name))
      continue;
    const int32_t size = FILE_sizequiet(path);
    // The name is added before the size is tested: a file whose size is not above zero still
    // leaves its name in the identity, without bytes.
    h = Journal_checksum({reinterpret_cast<const uint8_t *>(name), std::strlen(name)}, h);
    if (size <= 0)
      continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const int32_t got = FILE_loadatquiet(path, bytes.data(), size);
    h = Journal_checksum({bytes.data(), size_t(got > 0 ? got : 0)}, h);
  }
  return h;
}

void JournalCapture_fillTeams(JournalHeader *h)
{
  const MatchSettings &s = *Match_settings();
  h->pitchType = Pitch_geometry()->pitchType;
  if (s.teams[0].teamInfo && s.teams[1].teamInfo) {
    MatchKit kit[2];
    KITchooseTeamKits(s.teams[0].teamInfo, s.teams[1].teamInfo, &kit[0], &kit[1]);
    for (int t = 0; t < 2; t++) {
      h->kitColour[t][0] = kit[t].word[KIT_COLOUR1];
      h->kitColour[t][1] = kit[t].word[KIT_COLOUR2];
    }
  }
  // The number a player wears: his team's number for his squad place, else
  // the one he wants; a number his team already wears (or none) gives way to
  // the lowest free one, so that no two of a side share one.
  const PlayerObject *all = Team_allPlayers();
  // Numbers run 1..99 and index this table directly, one row a side. Example: a player whose team
  // number 10 is taken and who also wants 10 gets the first free one, so 3 when 1 and 2 are in
  // use.
  bool used[2][100] = {};
  for (int i = 0; i < JOURNAL_PLAYERS; i++) {
    const PlayerObject &p = all[i];
    // A player without a team is put on a side by his place in the array: 0..10 is side 0, 11..21
    // is side 1.
    const int t = p.team ? p.team->index & 1 : i / 11;
    const TeamInfo *info = s.teams[t].teamInfo;
    int n = 0;
    if (info && p.squadMember && p.squadIndex >= 0 && p.squadIndex < int(sizeof info->shirt))
      n = info->shirt[p.squadIndex];
    if ((n <= 0 || n > 99 || used[t][n]) && p.squadMember)
      n = p.squadMember->shirt;
    if (n <= 0 || n > 99 || used[t][n])
      for (n = 1; n < 99 && used[t][n]; n++) {
      }
    used[t][n] = true;
    h->shirt[i] = n;
  }
}

void JournalCapture_listen()
{
  for (int code : kListened)
    Event_subscribe(code, 0, onEvent);
}

void JournalCapture_frame(uint32_t hash, JournalFrame *f)
{
  f->tick = uint32_t(Match_ticksRun());
  f->hash = hash;
  const MatchClock &c = *Match_clock();
  f->period = c.periodIndex;
  uint32_t seconds = 0, added = 0;
  Clock_getDisplayTime(&seconds, &added);
  f->clockSeconds = int32_t(seconds);
  f->addedSeconds = int32_t(added);
  const MatchPlayState &p = *Match_playState();
  f->phase = p.phase;
  f->pendingPhase = p.pendingPhase;
  f->restartTeam = p.restartTeam;
  const MatchRecord &r = *MatchRecord_get();
  f->score[0] = r.score[0];
  f->score[1] = r.score[1];
  const BallRecord &b = *Ball_record();
  f->ballX = b.position.x;
  f->ballY = b.position.y;
  f->ballZ = b.position.z;
  f->owner = indexOf(b.owner);
  f->ballFlags = int32_t(b.flags);
  Point3 ref{};
  Referee_figurePosition(&ref);
  f->refereeX = ref.x;
  f->refereeZ = ref.z;
  const PlayerObject *all = Team_allPlayers();
  for (int i = 0; i < JOURNAL_PLAYERS; i++) {
    const PlayerObject &q = all[i];
    JournalPlayer &o = f->players[i];
    o.x = q.loco.posX;
    o.z = q.loco.posZ;
    o.heading = q.loco.heading;
    o.action = q.action;
    o.status = 0;
    const TeamRecord *team = Team_get(i / 11);
    // Presence is tested by pointer against the team's own list, because a place in the whole
    // player array does not show that he is on the pitch.
    for (int k = 0; k < team->playerCount && k < 11; k++)
      if (team->players[k] == &q)
        o.status |= JP_ON_PITCH;
    if (q.control)
      o.status |= JP_CONTROLLED;
    if (q.flags & PF_DOWN)
      o.status |= JP_DOWN;
    if (team->goalkeeper == &q)
      o.status |= JP_KEEPER;
  }
  f->path.clear();
  // Samples every fourth slot of the ball's path: 3, 7, 11 and so on. The first one not available
  // ends the list, so path holds three values a point and may have fewer than JOURNAL_PATH_POINTS
  // points.
  for (int k = 0; k < JOURNAL_PATH_POINTS; k++) {
    const int32_t slot = Ball_pathIndex(&b.path, 4 * k + 3);
    if (slot < 0 || 4 * k + 3 >= b.path.count)
      break;
    const BallSlot &s = b.path.slots[slot];
    // The shift drops the 16 fraction bits: 0x000A8000, ten and a half, is stored as 10.
    for (int32_t v : {s.x, s.y, s.z})
      f->path.push_back(v >> 16);
  }
  // Taking a frame also takes the gathered codes away, so this function is to be called once a
  // tick; a second call would give a frame with no events.
  f->events = ws.events;
  ws.events.clear();
}

bool JournalWriter_prepare(const char *path, std::string *error)
{
  ws = WriterState{};
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = std::string("the journal ") + path + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file");
    return false;
  }
  // A temporary of this run's own beside the file, renamed over it when the
  // journal is whole: an interrupted run leaves the old file as it was.
  for (int tries = 0; !ws.file && tries < 8; tries++) {
    char suffix[48];
    HOST_tempsuffix(suffix, sizeof suffix);
    ws.tmp = std::string(path) + suffix;
    // The x in the mode makes fopen fail when the name exists, so a temporary of another run is
    // not overwritten. That failure alone is worth a new suffix; with another errno the loop
    // stops.
    ws.file = std::fopen(ws.tmp.c_str(), "wbx");
    if (!ws.file && errno != EEXIST)
      break;
  }
  if (!ws.file) {
    *error = std::string("cannot write the journal ") + path + ": " + std::strerror(errno);
    return false;
  }
  ws.path = path;
  return true;
}

void JournalWriter_begin(const JournalHeader &h)
{
  if (!ws.file)
    return;
  Journal_encodeHeader(h, &ws.buffer);
  ws.checksum = Journal_checksum(ws.buffer, ws.checksum);
  flush();
  ws.begun = true;
}

void JournalWriter_abandon()
{
  if (ws.file) {
    std::fclose(ws.file);
    std::remove(ws.tmp.c_str());
  }
  ws.file = nullptr;
  ws.begun = false;
}

bool JournalWriter_isOpen() { return ws.file != nullptr && ws.begun; }

void JournalWriter_tick(uint32_t hash)
{
  if (!ws.listening) {
    JournalCapture_listen();
    ws.listening = true;
  }
  JournalFrame f;
  JournalCapture_frame(hash, &f);
  // The buffer may still hold frames that were not flushed, so the sum takes the new bytes alone:
  // with 40000 bytes waiting and a frame of 300, it covers 40000..40299.
  const size_t start = ws.buffer.size();
  Journal_encodeFrame(f, ws.hasPrevious ? &ws.previous : nullptr, &ws.buffer);
  ws.checksum = Journal_checksum({ws.buffer.data() + start, ws.buffer.size() - start}, ws.checksum);
  ws.previous = std::move(f);
  ws.hasPrevious = true;
  ws.frames++;
  if (ws.buffer.size() > 65536)
    flush();
}

bool JournalWriter_close(std::string *error)
{
  if (!ws.file)
    return true;
  Journal_encodeTrailer(ws.frames, ws.checksum, &ws.buffer);
  flush();
  // The data must reach the disk before the rename below. Otherwise a crash could leave the final
  // name on an incomplete file in place of the old journal.
  bool ok = std::fflush(ws.file) == 0 && fsync(fileno(ws.file)) == 0;
  // fclose comes first in the condition so that the file is closed even when the flush failed.
  ok = std::fclose(ws.file) == 0 && ok && !ws.failed;
  ws.file = nullptr;
  ws.begun = false;
  if (ok && std::rename(ws.tmp.c_str(), ws.path.c_str()) != 0)
    ok = false;
  if (!ok) {
    std::remove(ws.tmp.c_str());
    *error = "writing the journal " + ws.path + " failed: " + std::strerror(errno);
  }
  return ok;
}

// Keeps the pointer and copies nothing, so the journal must outlive the replay.
void JournalReplay_begin(const Journal *journal) { rp = ReplayState{journal}; }

void JournalReplay_tick(uint64_t tick, uint32_t hash)
{
  if (!rp.journal)
    return;
  rp.ticks = tick;
  // Frames older than this tick are skipped. With journal ticks 5, 6 and 8, a run at tick 7 stops
  // at frame 8 and counts as a mismatch. Past the last frame nothing is marked, so a run may go on
  // longer than its journal.
  while (rp.next < rp.journal->frames.size() && rp.journal->frames[rp.next].tick < tick)
    rp.next++;
  if (rp.next >= rp.journal->frames.size() || rp.journal->frames[rp.next].tick != tick) {
    if (!rp.mismatch && rp.next < rp.journal->frames.size()) {
      rp.mismatch = true;
      rp.firstMismatch = tick;
    }
    return;
  }
  const uint32_t want = rp.journal->frames[rp.next].hash;
  if (want != hash && !rp.mismatch) {
    rp.mismatch = true;
    rp.firstMismatch = tick;
    rp.expected = want;
    rp.seen = hash;
  }
  rp.next++;
}

bool JournalReplay_end(std::string *line)
{
  char text[160];
  const size_t total = rp.journal ? rp.journal->frames.size() : 0;
  if (rp.mismatch)
    std::snprintf(text, sizeof text, "replay differs at tick %" PRIu64 ": journal %08x run %08x", rp.firstMismatch,
                  rp.expected, rp.seen);
  else if (rp.next < total)
    std::snprintf(text, sizeof text, "replay ended at tick %" PRIu64 " before the journal's %zu frames", rp.ticks,
                  total);
  else
    std::snprintf(text, sizeof text, "replay matches %zu ticks", total);
  *line = text;
  // Both tests are needed: a run that stopped early has no mismatch but leaves frames unread. With
  // no journal, total is 0 and the result is true.
  return !rp.mismatch && rp.next >= total;
}
