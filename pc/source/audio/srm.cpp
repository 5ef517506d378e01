/*
 * Serves stream and file read requests from a fixed pool of packets. A packet goes from the free
 * list to the waiting list, on to the stream or read list, and back to the free list with its
 * result. SRM_init must come first, and SRM_update has to be called regularly, since requests are
 * started and completed there. Each player counts its waiting packets in pending and its started
 * ones in queued, and whatever moves a stream packet between lists must keep these counts in step.
 */
#include "pc/source/audio/srm.h"

#include <cstdio>
#include <cstring>

#include "host/host_time.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/list.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/stream.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/timer.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/audrecord.h"

namespace {

// Shared by the players and the file reads; when none is free a new request is refused with null.
constexpr int kPackets = 32;
constexpr int kPlayers = 3;
// Stream items start 100 ms after they are queued.
constexpr int kStartDelay = 100;

struct Srm {
  bool init = false;
  SRMreqpkt *packets = nullptr;
  SyncList freelist{}, waiting{}, streams{}, reads{};
  SrmPlayer players[kPlayers] = {};
  SrmPlayer *stack[kPlayers] = {};
  // Number of unused players; the next one to hand out is stack[free - 1].
  int free = 0;
};

Srm g_srm;

// Waiting order: lower priority first; a packet being placed sorts after
// those of its own priority.
uint32_t priokey(void *item, uintptr_t)
{
  const SRMreqpkt *p = static_cast<const SRMreqpkt *>(item);
  // The doubling leaves room for the bias: waiting packets of priority 0 and 1 have keys
  // 0x80000000 and 0x80000002, and a new one of priority 0 goes between them at 0x80000001. Equal
  // priorities are thus served in order of arrival. The offset lets small negative priorities sort
  // before 0.
  return (uint32_t(p->priority) + 0x40000000u) * 2u + uint32_t(p->keybias);
}

// The packet must already be out of its list. Its result can still be read until take() hands the
// packet out again, so a pointer kept for long may show another request.
void release(SRMreqpkt *p, int result)
{
  p->result = result;
  LIST_append(&g_srm.freelist, p);
}

// Works across a wrap of the counter: now 5 and deadline 0xFFFFFFFB differ by 10, so it is due.
bool due(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

SRMreqpkt *take()
{
  if (!g_srm.init) return nullptr;
  SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_pophead(&g_srm.freelist));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof *p);
  // Zero would pass for a started item, as the later tests are for item >= 0.
  p->item = -1;
  return p;
}

// The limit is in ticks and covers the time on the waiting list; a request that has started no
// longer times out. The bias is set just for the insertion, so that later arrivals sort behind
// this packet in turn.
void submit(SRMreqpkt *p, int timelimit)
{
  p->result = SRM_WAITING;
  p->deadline = TIMER_gettick() + uint32_t(timelimit);
  p->keybias = 1;
  LIST_insertsorted(&g_srm.waiting, p);
  p->keybias = 0;
}

// Undoes a packet taken out of its service list.
void undo(SRMreqpkt *p)
{
  if ((p->kind & 0x7F) == SRM_READ) {
    // The read is cancelled before its file is closed.
    if (p->item >= 0) ASYNCFILE_cancel(uint32_t(p->item));
    if (p->fileopen) FILESYS_closewait(p->file, 100);
    p->fileopen = 0;
  } else if (p->player) {
    p->player->queued--;
    // The stop is addressed to the player, not to this one item.
    if (p->player->player >= 0) SND_streamstop(p->player->player);
  }
}

// Step 0 hands the file to the player, step 1 polls it, and step 2 returns the packet. A failure
// or an end reaches step 2 within the same call, and the step stays 2 after the release for
// SRM_update to see.
void streamstep(SRMreqpkt *p)
{
  SrmPlayer *pl = p->player;
  if (p->step == 0) {
    int32_t id = (p->kind & SRM_REPLACE) ? SND_streamrequeuefile(pl->player, kStartDelay, p->path, p->offset)
                                         : SND_streamqueuefile(pl->player, kStartDelay, p->path, p->offset);
    if (id < 0) {
      // A refused item is a line that is never heard: the audio log says so.
      const char *name = p->path;
      for (const char *c = p->path; *c; c++)
        if (*c == '\\' || *c == '/') name = c + 1;
      AudioRecord_note("stream refused by its player: %s at %d (%d)", name, int(p->offset), int(id));
      p->step = 2;
      p->result = SRM_FAILED;
    } else {
      p->item = id;
      p->result = SRM_STARTED;
      p->step = 1;
    }
  } else if (p->step == 1) {
    SndStreamStatus st;
    int r = SND_streamstatus(p->item, &st);
    if (r < 0) {
      p->step = 2;
      p->result = SRM_FAILED;
    } else if (st.state == 3) {
      p->step = 2;
      p->result = SRM_FINISHED;
    }
  }
  if (p->step == 2) {
    // Frees a place, which a waiting packet can take at the next SRM_update.
    pl->queued--;
    LIST_remove(&g_srm.streams, p);
    release(p, p->result);
  }
}

void readstep(SRMreqpkt *p)
{
  if (p->step == 0) {
    int32_t f = -1;
    uint32_t h = 0;
    if (FILESYS_openwait(p->path, FILESYS_MODE_READ, 100, &f)) {
      p->file = f;
      p->fileopen = 1;
      h = ASYNCFILE_read(f, p->offset, p->destination, p->length);
    }
    // Zero covers both a file that did not open and a read that was refused; the file, if open, is
    // closed below.
    if (h == 0) {
      p->step = 2;
      p->result = SRM_FAILED;
    } else {
      p->item = int32_t(h);
      p->result = SRM_STARTED;
      p->step = 1;
    }
  } else if (p->step == 1) {
    int d = ASYNCFILE_isdone(uint32_t(p->item));
    if (d != 0) {
      p->step = 2;
      p->result = d < 0 ? SRM_FAILED : SRM_FINISHED;
    }
  }
  if (p->step == 2) {
    // The item is still -1 when the read did not start, and then there is nothing to release.
    if (p->item >= 0) {
      void *data;
      int32_t size;
      ASYNCFILE_release(uint32_t(p->item), &data, &size);
    }
    if (p->fileopen) FILESYS_closewait(p->file, 100);
    p->fileopen = 0;
    LIST_remove(&g_srm.reads, p);
    release(p, p->result);
  }
}

} // namespace

// Returns 1 just for the call that sets things up; a second call gives 0, like a failed
// allocation.
int SRM_init()
{
  Srm &m = g_srm;
  if (m.init) return 0;
  m.packets = static_cast<SRMreqpkt *>(MEM_alloc("SRMreqpkt", int32_t(sizeof(SRMreqpkt) * kPackets), 16));
  if (!m.packets) return 0;
  std::memset(static_cast<void *>(m.packets), 0, sizeof(SRMreqpkt) * kPackets);
  LIST_init(&m.freelist, nullptr, 0);
  LIST_init(&m.waiting, priokey, 0);
  LIST_init(&m.streams, nullptr, 0);
  LIST_init(&m.reads, nullptr, 0);
  for (int i = 0; i < kPackets; i++) LIST_append(&m.freelist, &m.packets[i]);
  for (int i = 0; i < kPlayers; i++) {
    m.players[i] = SrmPlayer{-1, 0, 0, 0, nullptr, 0};
    m.stack[i] = &m.players[i];
  }
  m.free = kPlayers;
  m.init = true;
  return 1;
}

void SRM_shutdown()
{
  Srm &m = g_srm;
  if (!m.init) return;
  // Cancelling comes first, because undo() still uses the players' handles and the packets; the
  // players, lists and packet memory follow.
  SRM_cancelAll();
  for (auto &pl : m.players)
    if (pl.buffer) SRM_closePlayer(&pl);
  LIST_destroy(&m.freelist);
  LIST_destroy(&m.waiting);
  LIST_destroy(&m.streams);
  LIST_destroy(&m.reads);
  MEM_free(m.packets);
  m.packets = nullptr;
  m.init = false;
}

// Waits up to ms rounds of 1 ms for started reads to end, but does not complete them: SRM_update
// still has to collect the results. Reads not yet started do not hold it up.
void SRM_settleReads(int ms)
{
  Srm &m = g_srm;
  if (!m.init) return;
  for (int w = 0; w < ms; w++) {
    bool busy = false;
    for (int i = 0; i < LIST_count(&m.reads) && !busy; i++) {
      const SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_nth(&m.reads, i));
      busy = p->step == 1 && ASYNCFILE_isdone(uint32_t(p->item)) == 0;
    }
    if (!busy) return;
    HOST_sleepms(1);
  }
}

void SRM_update()
{
  Srm &m = g_srm;
  if (!m.init) return;
  uint32_t now = TIMER_gettick();
  // 1. The waiting list, front to back.
  for (int i = 0; i < LIST_count(&m.waiting);) {
    SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_nth(&m.waiting, i));
    // Tested before the room in the player, so an expired packet is dropped even if it could start
    // now. After a removal the next packet moves to index i, hence no increment.
    if (due(now, p->deadline)) {
      LIST_remove(&m.waiting, p);
      if ((p->kind & 0x7F) == SRM_STREAM && p->player) p->player->pending--;
      release(p, SRM_TIMEDOUT);
      continue;
    }
    if ((p->kind & 0x7F) == SRM_STREAM) {
      // A packet whose player is full stays and the scan goes on, so packets behind it for other
      // players can pass.
      if (p->player->queued < p->player->maxitems) {
        LIST_remove(&m.waiting, p);
        p->step = 0;
        // Both counts change together, so SRM_isBusy does not see a gap.
        p->player->pending--;
        p->player->queued++;
        LIST_append(&m.streams, p);
        continue;
      }
    } else {
      LIST_remove(&m.waiting, p);
      p->step = 0;
      LIST_append(&m.reads, p);
      continue;
    }
    i++;
  }
  // 2. The stream service.
  for (int i = 0; i < LIST_count(&m.streams);) {
    SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_nth(&m.streams, i));
    streamstep(p);
    // The packet has been released by now, but its memory belongs to the pool and the step is
    // still there to read.
    if (p->step != 2) i++;
  }
  // 3. The read service: one read at a time.
  if (SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_nth(&m.reads, 0))) readstep(p);
}

SrmPlayer *SRM_openPlayer(const SndVoiceParams *p, int maxitems, int32_t bufferbytes, int heapflags)
{
  Srm &m = g_srm;
  // A ring below the stream's minimum would stop the program in the
  // stream's error hook: refused here.
  if (!m.init || m.free == 0 || maxitems < 1 || bufferbytes < STREAM_MINRING) return nullptr;
  // A ring of 262144 bytes gives 150 + 6 = 156 blocks.
  int blocks = bufferbytes / 1741 + 6;
  // The library's player needs its work space and the stream's own
  // overhead besides the ring of buffer bytes.
  int32_t total = SND_streambuffersize(maxitems + 1, blocks, bufferbytes);
  // The slot is just looked at here; it leaves the stack after the stream has opened, so the
  // failures below need not put it back.
  SrmPlayer *pl = m.stack[m.free - 1];
  uint8_t *buf = static_cast<uint8_t *>(MEM_alloc("sndstr", total, heapflags));
  if (!buf) return nullptr;
  int n = SND_streamopen(p, maxitems, blocks, buf, total);
  if (n < 0) {
    MEM_free(buf);
    return nullptr;
  }
  m.free--;
  *pl = SrmPlayer{n, maxitems, 0, 0, buf, total};
  return pl;
}

// The stream is closed before its buffer is freed. The null buffer makes a second close harmless
// to the stack. Requests of this player should be cancelled beforehand, as a listed packet keeps
// its pointer to the slot.
void SRM_closePlayer(SrmPlayer *pl)
{
  Srm &m = g_srm;
  if (!pl || !pl->buffer) return;
  if (pl->player >= 0) SND_streamclose(pl->player);
  MEM_free(pl->buffer);
  *pl = SrmPlayer{-1, 0, 0, 0, nullptr, 0};
  if (m.free < kPlayers) m.stack[m.free++] = pl;
}

SRMreqpkt *SRM_queueFile(SrmPlayer *player, const char *path, int32_t offset, int priority, int timelimit,
                         int replace)
{
  if (!player || !path) return nullptr;
  SRMreqpkt *p = take();
  if (!p) return nullptr;
  p->player = player;
  p->priority = priority;
  p->offset = offset;
  // The path is copied, so the caller's buffer may go once the call returns.
  std::snprintf(p->path, sizeof p->path, "%s", path);
  p->kind = uint8_t(SRM_STREAM | (replace ? SRM_REPLACE : 0));
  player->pending++;
  submit(p, timelimit);
  return p;
}

// The destination must stay valid until the request has ended, since the data arrives during later
// updates.
SRMreqpkt *SRM_readFile(const char *path, int32_t offset, void *destination, int32_t length, int timelimit,
                        int priority)
{
  if (!path) return nullptr;
  SRMreqpkt *p = take();
  if (!p) return nullptr;
  p->priority = priority;
  p->offset = offset;
  p->length = length;
  p->destination = destination;
  std::snprintf(p->path, sizeof p->path, "%s", path);
  p->kind = SRM_READ;
  submit(p, timelimit);
  return p;
}

int SRM_result(const SRMreqpkt *p) { return p ? p->result : SRM_UNUSED; }

// LIST_remove tells which list held the packet. A waiting one has started nothing and needs no
// undo(). A packet that has already ended is in none of the three lists and gives 0.
int SRM_cancel(SRMreqpkt *p)
{
  Srm &m = g_srm;
  if (!m.init || !p) return 0;
  if (LIST_remove(&m.waiting, p)) {
    if ((p->kind & 0x7F) == SRM_STREAM && p->player) p->player->pending--;
    release(p, SRM_CANCELLED);
    return 1;
  }
  if (LIST_remove(&m.streams, p) || LIST_remove(&m.reads, p)) {
    undo(p);
    release(p, SRM_CANCELLED);
    return 1;
  }
  return 0;
}

// Takes the packets away without stopping the stream, so callers that want silence also call
// SND_streamstop. Reads have no player and are left alone.
void SRM_cancelPlayer(int player)
{
  Srm &m = g_srm;
  if (!m.init) return;
  for (SyncList *l : {&m.waiting, &m.streams})
    for (int i = 0; i < LIST_count(l);) {
      SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_nth(l, i));
      if ((p->kind & 0x7F) == SRM_STREAM && p->player && p->player->player == player) {
        LIST_remove(l, p);
        if (l == &m.waiting)
          p->player->pending--;
        else
          p->player->queued--;
        release(p, SRM_CANCELLED);
        continue;
      }
      i++;
    }
}

void SRM_cancelAll()
{
  Srm &m = g_srm;
  if (!m.init) return;
  // Emptied before the started requests; these packets hold no file or stream item to undo.
  while (SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_pophead(&m.waiting))) {
    if ((p->kind & 0x7F) == SRM_STREAM && p->player) p->player->pending--;
    release(p, SRM_CANCELLED);
  }
  for (SyncList *l : {&m.reads, &m.streams})
    while (SRMreqpkt *p = static_cast<SRMreqpkt *>(LIST_pophead(l))) {
      undo(p);
      release(p, SRM_CANCELLED);
    }
}

// Nonzero from the moment a request is queued until its last item ends, fails or is cancelled.
int SRM_isBusy(const SrmPlayer *pl) { return pl ? pl->queued + pl->pending : 0; }
