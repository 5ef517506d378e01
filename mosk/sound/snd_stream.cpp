// Stream players, their rings and the mixer's streamed sources.
#include "mosk/sound/snd_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/host_audio.h"
#include "host/host_time.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_out.h"
#include "mosk/sound/snd_mem.h"
#include "mosk/sound/snd_src.h"
#include "mosk/sound/snd_speech.h"
#include "mosk/sound/snd_voice.h"

namespace {

// Bounds both the players and the rings, as each player owns one ring.
constexpr int MAXPLAYERS = 16;
constexpr int MAXVOICES = 64;

struct RingEntry {
  int32_t sequence;
  int32_t count;
  uint8_t *data[4];
  uint8_t *chunk; // the block's chunk, back to the stream when passed
};

// A queue of sample blocks between the pump, which writes, and the channel voices, which each read
// at their own index. The sample data stays inside the stream's chunks; entries hold pointers into
// them.
struct Ring {
  bool used;
  int player;
  int voice; // handle, -1 none
  int32_t writeseq;
  // Per channel: the entry read last (-1 before the first read) and the number of entries still to
  // read.
  int16_t readidx[4], unread[4];
  // lastreleased is the entry the master channel took last and may still be reading, -1 for none.
  // Its chunk goes back when the master takes the next one or the ring stops.
  int16_t capacity, master, lastreleased, writeidx;
  // Samples per channel: written counts those in blocks the master has not taken yet, taken those
  // it has taken but not reported as consumed. Their sum is what is still buffered.
  int64_t written, taken;
  RingEntry *entries;
  SndStreamFormat format;
  uint8_t *stretch[4];
};

// One queued sound. It stays listed from the queue call until its samples have been consumed, or
// until its end chunk if it was refused or gave no samples.
struct Item {
  uint32_t request;
  int32_t id;
  // Ring entries of its first and last block. first stays -1 until a block is written, which
  // SND_streamstatus reports as state 0.
  int16_t first, last;
  // Bytes per second, 0 until the header is parsed; the pump tests the delay only once this is
  // known.
  int32_t bps;
  int64_t played, count, queued;
  int32_t blocks, chunkcount;
  int16_t delay;
  char name[64];
  bool bad;
};

// Lives at the start of the caller's buffer. items[0] is the one being heard and items[current]
// the one being read from the stream; items before current are fully read and still playing out.
// current equals itemcount when nothing is left to read.
struct Player {
  Item *items;
  StreamHandle stream;
  int voice;
  int ring;
  int32_t sequence;
  // state is 0 before the first start, 1 while the ring runs and 2 while it drains ahead of a
  // format change. external marks a stream owned by the caller, which is neither killed nor
  // destroyed here.
  uint8_t state, maxitems, itemcount, current, external;
  // cur is what the ring plays, next what the latest header asks for. A rate of 0 in cur means
  // that no header has been accepted yet.
  SndStreamFormat cur, next;
  SndStreamPlay curplay, nextplay;
  // Keeps volume changes made between starts, so that the next ringstart begins with them.
  SndVoiceParams params;
  int starts;
};

Player *g_players[MAXPLAYERS];
Ring g_rings[MAXPLAYERS];
int g_open;
// Maps a mixer voice to its ring and channel. ringstart fills both tables, and makestream looks
// them up through SND_voicering.
int8_t g_voicering[MAXVOICES];
int8_t g_voicechan[MAXVOICES];
char g_error[160];

void seterror(const char *msg)
{
  // Callers may pass SND_streamerror()'s own buffer back in; snprintf must not read and write the
  // same memory.
  if (msg != g_error) std::snprintf(g_error, sizeof g_error, "%s", msg);
}

// Folds the numbers that stand for the same coding into one. Others pass through unchanged, so the
// caller has to reject what it cannot play.
int mixcodec(int codec)
{
  switch (codec) {
  case 0:
  case 8: return 8;
  case 2:
  case 9: return 9;
  case 3:
  case 10: return 10;
  default: return codec;
  }
}

Player *player_of(int n)
{
  if (n < 0 || n >= MAXPLAYERS) return nullptr;
  return g_players[n];
}

void freestretch(uint8_t **s)
{
  for (int c = 0; c < 4; c++)
    if (s[c]) {
      SND_memfree(s[c]);
      s[c] = nullptr;
    }
}

void playdefaults(SndStreamPlay *p)
{
  // This wipes the stretch pointers without freeing them, so their owner must have freed them or
  // handed them on first.
  std::memset(p, 0, sizeof *p);
  p->level = 127;
  p->pan = 64;
}

bool sameplay(const SndStreamPlay &a, const SndStreamPlay &b)
{
  // Stretch data is left out on purpose: onheader tests for it separately, and its presence forces
  // a restart.
  return a.cents == b.cents && a.level == b.level && a.pan == b.pan && a.send == b.send &&
         a.bendrange == b.bendrange && a.layout == b.layout &&
         std::memcmp(a.panoffset, b.panoffset, sizeof a.panoffset) == 0;
}

// Ring routines.

void releaseblock(const Ring &g, RingEntry &e)
{
  Player *p = player_of(g.player);
  // The entry's data pointers lead into this chunk and die with it. Clearing chunk afterwards
  // keeps a second call from releasing it again.
  if (p && p->stream && e.chunk) STREAM_release(p->stream, e.chunk);
  e.chunk = nullptr;
}

void removeitem(Player *p, int i)
{
  for (int k = i; k + 1 < p->itemcount; k++) p->items[k] = p->items[k + 1];
  p->itemcount--;
  // Keeps current on the same item: with current 1, removing item 0 makes it 0. When the item
  // being read is itself removed, current stays and now names the one after it.
  if (p->current > i) p->current--;
  if (p->current > p->itemcount) p->current = p->itemcount;
}

void consumed(int ring, int64_t n)
{
  // Books n played samples against the items in order. If the first has 400 queued and completes
  // its count with them, a call with 1000 removes it and charges the other 600 to the next.
  Player *p = player_of(g_rings[ring].player);
  if (!p) return;
  while (p->itemcount > 0) {
    Item &it = p->items[0];
    int64_t c = std::min(n, it.queued);
    it.played += c;
    it.queued -= c;
    n -= c;
    // current above 0 means the first item's end chunk has been read, so no further block can join
    // it.
    if (it.played >= it.count && (it.queued == 0 || it.count == 0) && p->current > 0) {
      removeitem(p, 0);
      if (n > 0) continue;
    }
    break;
  }
}

void ringstop(int r)
{
  Ring &g = g_rings[r];
  // The voice is halted first, so that nothing reads the blocks while they go back to the stream.
  if (g.voice >= 0) SND_voicehalt(g.voice);
  if (g.lastreleased >= 0) {
    releaseblock(g, g.entries[g.lastreleased]);
    g.lastreleased = -1;
  }
  // Blocks written and never read go back too, so the stream keeps no chunk.
  for (int k = 0; k < g.unread[0]; k++) {
    // Unread entries begin just after the last one read; with readidx -1 that is entry 0.
    int idx = (g.readidx[0] + 1 + k) % g.capacity;
    releaseblock(g, g.entries[idx]);
  }
  g.unread[0] = 0;
  for (int v = 0; v < MAXVOICES; v++)
    if (g_voicering[v] == r) g_voicering[v] = -1;
  g.voice = -1;
  freestretch(g.stretch);
  g.written = g.taken = 0;
}

// Starts the ring's voices: one per channel at priority 101.
int ringstart(int r, const SndStreamFormat &f, SndStreamPlay *play, const SndVoiceParams *vp)
{
  Ring &g = g_rings[r];
  g.writeseq = 0;
  g.written = g.taken = 0;
  g.writeidx = 0;
  g.lastreleased = -1;
  for (int c = 0; c < 4; c++) {
    g.readidx[c] = -1;
    g.unread[c] = 0;
  }
  g.format = f;
  for (int c = 0; c < 4; c++) {
    // Ownership of the stretch data moves to the ring and ringstop frees it. The pointer left
    // behind is cleared so that it has one owner.
    g.stretch[c] = play->stretch[c];
    play->stretch[c] = nullptr;
  }
  int handle;
  int vi = SND_voicealloc(f.channels, 101, &handle);
  if (vi < 0) {
    freestretch(g.stretch);
    return vi;
  }
  SndVoice &v = *SND_voice(vi);
  v.state = 1;
  v.bank = 255;
  v.cents = play->cents;
  // Limited before narrowing: a level of 200 would otherwise turn negative in an int8_t.
  v.vellevel = int8_t(play->level > 127 ? 127 : play->level);
  v.basepan = play->pan;
  v.send = play->send;
  v.bendrange = int16_t(play->bendrange * 100);
  v.volume = int32_t(vp->volume) << 16;
  v.fadetarget = v.volume;
  v.fadestep = 0;
  v.bend = vp->bend;
  v.sendlevel = vp->send;
  v.panctl = vp->pan;
  // 4096 is a ratio of 1, as the step computation below divides by it; a pitch of 0 counts as
  // unchanged.
  v.baseratio = vp->pitch ? vp->pitch : 4096;
  v.ratio = 0;
  v.envlevel = 127 << 16;
  // Streams carry no envelope, so the level is set to 127 with 16 fraction bits and the segment
  // gets the largest tick count.
  v.segticks = 0x7FFFFFFF;
  v.envelope = nullptr;
  v.levelcurve = v.bendcurve = v.tremolo = v.vibrato = nullptr;
  v.tremlen = v.viblen = 0;
  // Both calls need the fields set above, and the channel loop below reads v.level and
  // v.stepratio, so this order matters.
  SND_updatepitch(vi);
  SND_updatelevel(vi);

  int chans[4] = {vi, -1, -1, -1};
  for (int c = 1; c < f.channels; c++) chans[c] = v.linked[c - 1];
  // The master channel is the one mixed last: the highest voice index.
  g.master = 0;
  for (int c = 1; c < f.channels; c++)
    if (chans[c] > chans[g.master]) g.master = int16_t(c);

  uint16_t base;
  if (vp->anglesgiven)
    base = vp->azimuth;
  else
    base = uint16_t(((int(vp->pan) - 64) * 256) & 0xFFFF);
  int out = SND_mixrate() ? SND_mixrate() : 22050;
  // 16129 is 127 * 127, which brings the product of three levels back to one scale: 127 in all
  // three gives 127.
  int send = int(play->send) * vp->send * SND_fxlevel(0) / 16129;
  SndChannelLink *l = SND_link(vi);
  if (!l) {
    SND_voicestopindex(vi);
    return SND_ERR_NOTSTARTED;
  }
  l->channels = f.channels;
  l->rate = f.rate;
  l->kind = 0;
  l->master = 255;
  std::memset(l->linked, 255, 4);
  for (int c = 0; c < f.channels; c++) {
    int cv = chans[c];
    if (cv < 0 || cv >= MAXVOICES) {
      SND_voicestopindex(vi);
      return SND_ERR_NOSLOT;
    }
    SndChannelLink *cl = SND_link(cv);
    if (c > 0) {
      // The links run both ways: the first voice lists the others by channel, and each of them
      // names the first as its master.
      l->linked[c] = uint8_t(cv);
      cl->master = uint8_t(vi);
      cl->channels = 1;
      cl->rate = f.rate;
      cl->kind = 0;
    }
    // A channel's angle is its layout angle plus the header's offset, added
    // once whatever the channel count (never twice for streams that are not
    // stereo).
    uint16_t a = f.channels == 1 ? base : uint16_t((SND_layoutangle(f.channels, c) + play->panoffset[c]) & 0xFFFF);
    cl->angle = a;
    uint8_t gains[4];
    SND_pangains(a, gains);
    for (int k = 0; k < 4; k++) cl->pangains[k] = float(gains[k]) / 127.0f;
    cl->level = float(v.level) / 127.0f;
    // Set before the mixer voice starts, so that a streamed source built for it finds its ring and
    // channel.
    g_voicering[cv] = int8_t(r);
    g_voicechan[cv] = int8_t(c);
    SND_mixvoicestart(cv, mixcodec(f.codec), SND_MODE_STREAM, nullptr, g.stretch[c], 0, 0, 0, cl->level,
                      cl->pangains, vp->stretch);
    SND_mixsetsend(cv, float(send) / 127.0f);
    // Source samples per output sample in 16.16 form: an 11025 Hz stream on a 22050 Hz mixer at
    // ratio 1 steps by 32768.
    SND_mixsetstep(cv, int32_t(double(v.stepratio) / 4096.0 * double(f.rate) / double(out) * 65536.0));
  }
  g.voice = handle;
  return 0;
}

// Returns the entry's index, or an error when full. On success the ring owns the chunk; on failure
// it stays with the caller, who must release it.
int ringwrite(int r, int32_t count, uint8_t *const *data, uint8_t *chunk)
{
  Ring &g = g_rings[r];
  // One entry stays out of use for writing because the block read last may still be playing;
  // filling it would overwrite that block's chunk pointer.
  if (g.unread[0] >= g.capacity - 1) return SND_ERR_FULL;
  RingEntry &e = g.entries[g.writeidx];
  e.sequence = g.writeseq++;
  e.count = count;
  for (int c = 0; c < 4; c++) e.data[c] = data[c];
  e.chunk = chunk;
  for (int c = 0; c < 4; c++) g.unread[c]++;
  // Counted once per block, not once per channel.
  g.written += count;
  int idx = g.writeidx;
  g.writeidx = int16_t((g.writeidx + 1) % g.capacity);
  return idx;
}

// Header and data parsing.

bool badchunk(Player *p, const char *why)
{
  Item *it = p->current < p->itemcount ? &p->items[p->current] : nullptr;
  // Bad data silences this item only: reported, never fatal.
  std::fprintf(stderr, "%s: bad sound stream: %s\n", it && it->name[0] ? it->name : "(memory block)", why);
  seterror(why);
  // From here on ondata releases the item's blocks unplayed, and its end chunk removes it from the
  // list.
  if (it) it->bad = true;
  return false;
}

} // namespace

const char *SND_streamerror() { return g_error; }

int32_t SND_formatbytes(const SndStreamFormat &f)
{
  // Bytes per sample in 256ths: 512 is two bytes, and 136 is close to ADPCM's 15 bytes for 28
  // samples. Mono ADPCM at 22050 Hz comes to 11714 bytes a second.
  int factor = 0;
  switch (f.codec) {
  case 0:
  case 8: factor = 512; break;
  case 2:
  case 9: factor = 256; break;
  case 3:
  case 10: factor = 136; break;
  case 4: factor = 51; break;
  case 64: factor = 21; break;
  default: factor = 0;
  }
  return int32_t(int64_t(f.rate) * f.channels * factor / 256);
}

bool SND_parsestreamheader(const uint8_t *payload, uint32_t size, SndStreamFormat *f, SndStreamPlay *p,
                           int32_t *count)
{
  playdefaults(p);
  *f = SndStreamFormat{22050, 1, 10};
  *count = 0;
  int bits = 16, compression = 0, layout = 0, codec = -1;
  const uint8_t *end = payload + size;
  if (size < 4) return seterror("header shorter than its word"), false;
  const uint8_t *q = payload + 4;
  // This flag says that a second word stands before the tag list. onheader repeats the test to
  // find the same list, so the two must agree.
  if (payload[3] & 2) {
    if (size < 8) return seterror("header shorter than its words"), false;
    q += 4;
  }
  SndTagParser t;
  SND_taginit(&t, q, end);
  int32_t rate = 22050, channels = 1;
  for (;;) {
    int more = SND_tagnext(&t);
    // Tested before the end of the list, so that a list cut off by the chunk's end is refused and
    // not taken as complete.
    if (t.bad) return seterror("header's tag list runs past its chunk"), false;
    if (!more) break;
    int tag = t.tag;
    switch (tag) {
    case 0x80: layout = t.value; break;
    case 0x81: bits = t.value; break;
    case 0x82: channels = t.value; break;
    case 0x83: compression = t.value; break;
    case 0x84: rate = t.value; break;
    case 0x85: *count = t.value; break;
    case 0xA0: codec = t.value; break;
    case 0x0A: p->bendrange = int8_t(t.value); break;
    case 0x13: p->send = uint8_t(t.value); break;
    default:
      if (tag >= 0x9C && tag <= 0x9F) p->panoffset[tag - 0x9C] = int16_t(t.value);
      break;
    }
    if (tag == SND_TAG_NEXT || tag == SND_TAG_HEADER) break;
  }
  if (channels < 1 || channels > 4) return seterror("channel count outside 1..4"), false;
  // The range checks come before the narrowing below: the rate must fit 16 bits, and the channel
  // count must fit the arrays of four.
  if (rate < 1000 || rate > 65535) return seterror("sample rate outside 1000..65535"), false;
  if (*count < 0) return seterror("negative sample count"), false;
  f->rate = uint16_t(rate);
  f->channels = uint8_t(channels);
  // Layout 0 derives the codec from the compression and bit tags. Other layouts name it in their
  // own tag, with 10 as the default.
  if (layout == 0) {
    int c = SND_codecof(compression, bits);
    f->codec = uint8_t(c);
  } else {
    f->codec = uint8_t(codec < 0 ? 10 : codec);
  }
  int mc = mixcodec(f->codec);
  if (mc != 8 && mc != 9 && mc != 10 && mc != 4 && mc != 64) return seterror("codec the player cannot play"), false;
  if ((mc == 4 || mc == 64) && channels != 1) return seterror("speech codings are mono"), false;
  if (layout == 0 && channels > 2) return seterror("more than two channels in layout 0"), false;
  p->layout = uint8_t(layout);
  return true;
}

// Gives one pointer per channel into the payload, rearranging the payload in place where channels
// are interleaved. The chunk must therefore outlive the pointers, and each block may be parsed
// once only.
bool SND_parsestreamdata(uint8_t *payload, uint32_t size, const SndStreamFormat &f, int layout, int32_t *count,
                         uint8_t *chan[4])
{
  for (int c = 0; c < 4; c++) chan[c] = nullptr;
  if (size < 4) return seterror("data block without its count"), false;
  uint32_t n;
  std::memcpy(&n, payload, 4);
  if (n == 0 || n > 0x100000) return seterror("data block count out of range"), false;
  *count = int32_t(n);
  uint8_t *d = payload + 4;
  uint64_t avail = size - 4;
  int mc = mixcodec(f.codec);
  uint64_t plane = uint64_t(SND_planebytes(mc, n));
  int ch = f.channels;
  if (layout != 0) {
    uint64_t table = uint64_t(ch) * 4;
    if (avail < table) return seterror("offset table past its chunk"), false;
    // An ADPCM plane starts with a 4-byte word holding its two history samples, which
    // SND_planebytes does not count.
    uint64_t need = mc == 10 ? plane + 4 : plane;
    for (int c = 0; c < ch; c++) {
      uint32_t off;
      std::memcpy(&off, d + 4 * c, 4);
      // Done in 64 bits, so a huge offset cannot wrap round and pass. Offsets count from the end
      // of the table.
      if (uint64_t(off) + need > avail - table) return seterror("channel data past its chunk"), false;
      chan[c] = d + table + off;
    }
    return true;
  }
  if (mc == 4) {
    // A first byte not 0 says a header follows: then the frames are
    // measured; otherwise the source's reader stops at the chunk's end.
    if (avail < 1) return seterror("speech block without its first byte"), false;
    if (d[0] != 0 && SND_spcsize(d + 1, uint32_t(avail - 1), int(n), true) < 0)
      return seterror("speech frames past their chunk"), false;
    for (int c = 0; c < 4; c++) chan[c] = d;
    return true;
  }
  if (mc == 10) {
    uint64_t blocks = (uint64_t(n) + 27) / 28;
    if (avail < 8 + blocks * 15 * uint64_t(ch)) return seterror("sample count past its chunk"), false;
    if (ch == 1) {
      // The second channel's word is dropped; every channel starts here.
      std::memmove(d + 4, d + 8, size_t(blocks * 15));
      for (int c = 0; c < 4; c++) chan[c] = d;
      return true;
    }
    // Words of both channels, then bytes holding one code of each: made
    // into per-channel planes {word, packed codes}.
    std::vector<uint8_t> tmp(size_t(8 + blocks * 30));
    uint8_t *w0 = tmp.data(), *w1 = tmp.data() + 4 + blocks * 15;
    std::memcpy(w0, d, 4);
    std::memcpy(w1, d + 4, 4);
    const uint8_t *codes = d + 8;
    for (uint64_t b = 0; b < blocks * 15; b++) {
      uint8_t x0 = codes[2 * b], x1 = codes[2 * b + 1];
      // High nibbles belong to the first channel and low ones to the second: bytes 0xAB and 0xCD
      // become 0xAC for the first and 0xBD for the second.
      w0[4 + b] = uint8_t((x0 & 0xF0) | (x1 >> 4));
      w1[4 + b] = uint8_t((x0 & 0x0F) << 4 | (x1 & 0x0F));
    }
    // Goes back into the chunk so that the channel pointers live as long as it does; the size
    // equals the bytes checked above.
    std::memcpy(d, tmp.data(), tmp.size());
    chan[0] = d;
    chan[1] = w1 - tmp.data() + d;
    return true;
  }
  if (avail < plane * uint64_t(ch)) return seterror("sample count past its chunk"), false;
  if (ch == 2) SND_splitstereo(d, int32_t(n), mc == 8 ? 0 : 2);
  for (int c = 0; c < ch; c++) chan[c] = d + plane * uint64_t(c);
  return true;
}

namespace {

// Chunk handlers: 0 stops this update's reading.
int onheader(Player *p, uint8_t *chunk)
{
  uint32_t size;
  std::memcpy(&size, chunk + 4, 4);
  int32_t count = 0;
  // The chunk's size includes its own 8-byte head; testing it first keeps size - 8 from wrapping.
  bool ok = size >= 8 && SND_parsestreamheader(chunk + 8, size - 8, &p->next, &p->nextplay, &count);
  // Stretch data is copied out of the chunk before it goes back.
  if (ok) {
    SndTagParser t;
    const uint8_t *q = chunk + 8 + ((chunk[8 + 3] & 2) ? 8 : 4);
    SND_taginit(&t, q, chunk + size);
    for (;;) {
      if (!SND_tagnext(&t)) break;
      int tag = t.tag;
      if (tag == SND_TAG_NEXT || tag == SND_TAG_HEADER) break;
      if (tag >= 0x98 && tag <= 0x9B && t.length > 0) {
        int c = tag - 0x98;
        uint8_t *m = static_cast<uint8_t *>(SND_memalloc(t.length));
        if (m) {
          std::memcpy(m, t.data, t.length);
          // A repeated tag replaces the earlier copy, which would otherwise leak.
          if (p->nextplay.stretch[c]) SND_memfree(p->nextplay.stretch[c]);
          p->nextplay.stretch[c] = m;
          p->nextplay.stretchlen[c] = int32_t(t.length);
        }
      }
    }
  }
  STREAM_release(p->stream, chunk);
  if (!ok) {
    badchunk(p, SND_streamerror());
    freestretch(p->nextplay.stretch);
    // A refused header must leave no trace, so next goes back to the running format. Returning 1
    // lets the pump read on through the bad item.
    p->next = p->cur;
    p->nextplay = p->curplay;
    for (int c = 0; c < 4; c++) p->nextplay.stretch[c] = nullptr;
    return 1;
  }
  if (p->current < p->itemcount) {
    Item &it = p->items[p->current];
    it.count = count;
    it.bps = SND_formatbytes(p->next);
  }
  bool hasstretch = false;
  for (int c = 0; c < 4; c++) hasstretch |= p->nextplay.stretch[c] != nullptr;
  // The same format with no stretch data lets the next item run on in the same ring without a
  // restart.
  if (p->next == p->cur && sameplay(p->nextplay, p->curplay) && !hasstretch) return 0;
  if (p->cur.rate != 0) {
    // Blocks of the old format are still in the ring, so the pump drains it before switching to
    // the new one.
    p->state = 2;
    return 0;
  }
  p->cur = p->next;
  p->curplay = p->nextplay;
  for (int c = 0; c < 4; c++) p->nextplay.stretch[c] = nullptr;
  if (p->state != 1) {
    if (ringstart(p->ring, p->cur, &p->curplay, &p->params) == 0) {
      p->voice = g_rings[p->ring].voice;
      p->starts++;
    }
    // Set even when no voice could be had. The ring's voice is then -1, ondata drops the blocks,
    // and the item leaves at its end chunk.
    p->state = 1;
  }
  // Ending this update's reading here lets the next one test the item's delay, now that bps is
  // known, before any data is taken.
  return 0;
}

// The chunk passes to the ring when the block is written; the other paths release it here.
int ondata(Player *p, uint8_t *chunk)
{
  uint32_t size;
  std::memcpy(&size, chunk + 4, 4);
  Item *it = p->current < p->itemcount ? &p->items[p->current] : nullptr;
  if (!it || it->bad || p->cur.rate == 0 || g_rings[p->ring].voice < 0) {
    STREAM_release(p->stream, chunk);
    return 1;
  }
  int32_t n = 0;
  uint8_t *chan[4];
  if (!SND_parsestreamdata(chunk + 8, size - 8, p->cur, p->curplay.layout, &n, chan)) {
    badchunk(p, SND_streamerror());
    STREAM_release(p->stream, chunk);
    return 1;
  }
  it->queued += n;
  it->blocks++;
  int e = ringwrite(p->ring, n, chan, chunk);
  if (e < 0) {
    it->queued -= n;
    it->blocks--;
    STREAM_release(p->stream, chunk);
    return 0;
  }
  it->last = int16_t(e);
  if (it->first < 0) it->first = int16_t(e);
  return 1;
}

int onchunk(Player *p, uint8_t *chunk)
{
  uint32_t tag;
  std::memcpy(&tag, chunk, 4);
  uint32_t size;
  std::memcpy(&size, chunk + 4, 4);
  if (tag == SND_TAG_SCHL) return onheader(p, chunk);
  if (tag == SND_TAG_SCDL) return ondata(p, chunk);
  if (tag == SND_TAG_SCCL) {
    // 12 is the 8-byte head plus the 4-byte count that is read.
    if (p->current < p->itemcount && size >= 12) std::memcpy(&p->items[p->current].chunkcount, chunk + 8, 4);
    STREAM_release(p->stream, chunk);
    return 1;
  }
  STREAM_release(p->stream, chunk);
  if (tag == SND_TAG_SCEL && p->current < p->itemcount) {
    Item &it = p->items[p->current];
    // An item refused or without samples leaves at once.
    if (it.bad || it.queued + it.played == 0) {
      removeitem(p, p->current);
      return 1;
    }
    // Reading moves to the next item, while this one stays listed until consumed has counted its
    // samples.
    p->current++;
  }
  return 1;
}

void closeall()
{
  for (int i = 0; i < MAXPLAYERS; i++)
    if (g_players[i]) SND_streamclose(i);
}

int openplayer(StreamHandle tap, const SndVoiceParams *vp, int maxitems, int blocks, void *buffer, int32_t size)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  if (maxitems < 1 || maxitems > 255 || blocks < 2 || !buffer) return SND_ERR_REFUSED;
  // The buffer holds the Player, its items, the ring entries and then, for an own stream, that
  // stream's memory. SND_streamworksize must follow the same layout.
  int32_t work = SND_streamworksize(maxitems, blocks);
  if (size < work) return SND_ERR_REFUSED;
  int slot = -1;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (!g_players[i]) {
      slot = i;
      break;
    }
  if (slot < 0) return SND_ERR_NOSLOT;
  int ring = -1;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (!g_rings[i].used) {
      ring = i;
      break;
    }
  if (ring < 0) return SND_ERR_NOSLOT;
  uint8_t *b = static_cast<uint8_t *>(buffer);
  std::memset(b, 0, size_t(work));
  Player *p = new (b) Player{};
  p->items = reinterpret_cast<Item *>(b + ((sizeof(Player) + 15) & ~size_t(15)));
  Ring &g = g_rings[ring];
  g = Ring{};
  g.used = true;
  g.player = slot;
  g.voice = -1;
  g.lastreleased = -1;
  // With blocks 4 there are 5 entries: 4 can wait while 1 is being played.
  g.capacity = int16_t(blocks + 1);
  g.entries = reinterpret_cast<RingEntry *>(reinterpret_cast<uint8_t *>(p->items) + sizeof(Item) * size_t(maxitems));
  if (tap) {
    p->stream = tap;
    p->external = 1;
  } else {
    int32_t ssize = size - work;
    p->stream = STREAM_create(maxitems + 1, 1, 1, b + work, ssize);
    if (!p->stream) {
      g.used = false;
      return SND_ERR_REFUSED;
    }
    STREAM_setgreedylevel(p->stream, ssize / 3);
  }
  p->ring = ring;
  p->voice = -1;
  p->maxitems = uint8_t(maxitems);
  p->params = *vp;
  SND_enter();
  // The first player installs the pump and the close hook; SND_streamclose takes them out with the
  // last.
  if (g_open++ == 0) {
    SND_addupdate(SND_streampump);
    SND_setclosehook(SND_CLOSE_STREAMS, closeall);
  }
  g_players[slot] = p;
  SND_leave();
  // Gives the new player its empty state and default play settings. It must be listed by now, as
  // the stop looks it up by number.
  SND_streamstop(slot);
  return slot;
}

int32_t queue(int n, int delay, uint32_t request, const char *name)
{
  Player *p = player_of(n);
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  if (!p) return SND_ERR_BADHANDLE;
  if (p->itemcount >= p->maxitems) {
    // The request was already made on the stream; left there, its chunks would arrive with no item
    // to take them.
    if (request) STREAM_cancelrequest(p->stream, request);
    return SND_ERR_FULL;
  }
  if (!request) return SND_ERR_REFUSED;
  SND_enter();
  p->sequence += 256;
  if (p->sequence < 0) p->sequence = 0;
  Item &it = p->items[p->itemcount];
  it = Item{};
  it.request = request;
  // The sequence moves in steps of 256, so the low byte holds the player: the third item on player
  // 2 gets 768 + 2 = 770, and SND_streamstatus takes the player from id & 0xFF.
  it.id = p->sequence | n;
  it.first = it.last = -1;
  it.delay = int16_t(std::clamp(delay, -32768, 32767));
  if (name) std::snprintf(it.name, sizeof it.name, "%s", name);
  p->itemcount++;
  SND_leave();
  return it.id;
}

} // namespace

int32_t SND_streamworksize(int maxitems, int blocks)
{
  // Must cover what openplayer lays out; the ring uses blocks + 1 of the entries counted here.
  size_t s = ((sizeof(Player) + 15) & ~size_t(15)) + sizeof(Item) * size_t(maxitems) +
             sizeof(RingEntry) * size_t(blocks + 2);
  return int32_t((s + 15) & ~size_t(15));
}

int32_t SND_streambuffersize(int maxitems, int blocks, int32_t streamring)
{
  return SND_streamworksize(maxitems, blocks) + STREAM_overhead(maxitems + 1, 1, 1) + streamring;
}

int SND_streamopen(const SndVoiceParams *p, int maxitems, int blocks, void *buffer, int32_t size)
{
  return openplayer(nullptr, p, maxitems, blocks, buffer, size);
}

int SND_streamopenonstream(StreamHandle tap, const SndVoiceParams *p, int maxitems, int blocks, void *buffer,
                           int32_t size)
{
  if (!tap) return SND_ERR_REFUSED;
  return openplayer(tap, p, maxitems, blocks, buffer, size);
}

int SND_streamstop(int n)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  Player *p = player_of(n);
  if (!p) return SND_ERR_BADHANDLE;
  SND_enter();
  // The ring stops before the stream is killed, because it gives its chunks back to that stream.
  if (g_rings[p->ring].voice >= 0) ringstop(p->ring);
  p->voice = -1;
  if (!p->external) STREAM_kill(p->stream);
  freestretch(p->nextplay.stretch);
  p->itemcount = p->current = p->state = 0;
  // With the rate back at 0, the next header counts as a first start and not as a format change.
  p->cur = p->next = SndStreamFormat{};
  playdefaults(&p->curplay);
  playdefaults(&p->nextplay);
  SND_leave();
  return 0;
}

int SND_streamclose(int n)
{
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  Player *p = player_of(n);
  if (!p) return SND_ERR_BADHANDLE;
  SND_streamstop(n);
  SND_enter();
  // Unlisted before its stream goes: destroying the stream waits for its
  // file to close, and the pump that runs meanwhile must not meet it.
  g_players[n] = nullptr;
  if (--g_open == 0) {
    SND_removeupdate(SND_streampump);
    SND_setclosehook(SND_CLOSE_STREAMS, nullptr);
  }
  g_rings[p->ring].used = false;
  // A caller's stream is left running. The player's buffer is not freed either, as it came from
  // the caller.
  if (!p->external) STREAM_destroy(p->stream);
  SND_leave();
  return 0;
}

int32_t SND_streamqueuefile(int n, int delay, const char *path, int32_t offset)
{
  Player *p = player_of(n);
  if (!p) return SND_started() ? SND_ERR_BADHANDLE : SND_ERR_NOTSTARTED;
  // Checked before the file is queued, so that a full list costs no stream request.
  if (p->itemcount >= p->maxitems) return SND_ERR_FULL;
  return queue(n, delay, STREAM_queuefile(p->stream, path, offset, SND_TAG_SCEL), path);
}

int32_t SND_streamqueueaddr(int n, int delay, const void *address, int32_t offset)
{
  Player *p = player_of(n);
  if (!p) return SND_started() ? SND_ERR_BADHANDLE : SND_ERR_NOTSTARTED;
  if (p->itemcount >= p->maxitems) return SND_ERR_FULL;
  return queue(n, delay, STREAM_queuemem(p->stream, static_cast<const uint8_t *>(address) + offset, 0, SND_TAG_SCEL),
               nullptr);
}

// For a request the caller has already made on the player's stream; queue cancels it when the list
// is full.
int32_t SND_streamqueuemem(int n, int delay, uint32_t request) { return queue(n, delay, request, nullptr); }

int32_t SND_streamrequeuefile(int n, int delay, const char *path, int32_t offset)
{
  int r = SND_streamstop(n);
  return r < 0 ? r : SND_streamqueuefile(n, delay, path, offset);
}

int32_t SND_streamrequeueaddr(int n, int delay, const void *address, int32_t offset)
{
  int r = SND_streamstop(n);
  return r < 0 ? r : SND_streamqueueaddr(n, delay, address, offset);
}

int SND_streamstatus(int32_t id, SndStreamStatus *out)
{
  *out = SndStreamStatus{};
  if (!SND_started()) return SND_ERR_NOTSTARTED;
  Player *p = player_of(id & 0xFF);
  if (!p) return SND_ERR_BADHANDLE;
  SND_enter();
  // 3 is the answer for an item no longer listed. 2 means first in the list with blocks written, 1
  // further back with blocks written, and 0 no block yet.
  out->state = 3;
  for (int i = 0; i < p->itemcount; i++) {
    Item &it = p->items[i];
    if (it.id != id) continue;
    if (it.first < 0) {
      out->state = 0;
      break;
    }
    int rate = i == 0 ? p->cur.rate : p->next.rate;
    out->state = i == 0 ? 2 : 1;
    if (rate > 0) {
      // Samples to milliseconds: 11025 played at 22050 Hz is 500.
      out->position = int32_t(it.played * 1000 / rate);
      out->remaining = int32_t(std::max<int64_t>(0, it.count - it.played) * 1000 / rate);
      out->ahead = int32_t(int32_t(it.queued) * 1000 / rate);
    }
    break;
  }
  SND_leave();
  return 0;
}

int SND_streamvolume(int n, int volume)
{
  Player *p = player_of(n);
  if (!p) return SND_ERR_BADHANDLE;
  // Stored even without a voice, so that it applies when the ring starts.
  p->params.volume = uint8_t(std::clamp(volume, 0, 127));
  if (p->voice >= 0) SND_voicesetvolume(p->voice, p->params.volume);
  return 0;
}

int SND_streamfade(int n, int ms, int volume)
{
  Player *p = player_of(n);
  if (!p) return SND_ERR_BADHANDLE;
  p->params.volume = uint8_t(std::clamp(volume, 0, 127));
  // The time is passed on in hundredths of a second, 250 ms as 25.
  if (p->voice >= 0) SND_voicefadevolume(p->voice, ms / 10, p->params.volume);
  return 0;
}

int SND_streamsetgreedy(int n, int32_t level)
{
  Player *p = player_of(n);
  if (!p) return SND_ERR_BADHANDLE;
  STREAM_setgreedylevel(p->stream, level);
  return 0;
}

void SND_streampump()
{
  SndSettings *s = SND_settings();
  if (s && s->busytest && s->busytest()) return;
  // The clocked sink runs faster than real time: the players' reads in
  // flight complete first (at most five seconds, for a read that never
  // ends), so what a player does with its data never hangs on how far a
  // read has come, and every run is the same.
  if (SND_outkind() == HOST_AUDIO_CLOCKED) SND_streamsettle(5000);
  SND_enter();
  for (int n = 0; n < MAXPLAYERS; n++) {
    Player *p = g_players[n];
    if (!p || p->itemcount == 0) continue;
    Ring &g = g_rings[p->ring];
    if (p->state == 2) {
      // Nothing is read for this player until the old format has played out; the new header is
      // already held in next.
      if (SND_ringbuffered(p->ring) > 0) continue;
      freestretch(p->curplay.stretch);
      p->cur = p->next;
      p->curplay = p->nextplay;
      for (int c = 0; c < 4; c++) p->nextplay.stretch[c] = nullptr;
      ringstop(p->ring);
      if (ringstart(p->ring, p->cur, &p->curplay, &p->params) == 0) p->starts++;
      p->voice = g.voice;
      p->state = 1;
    }
    if (p->current < p->itemcount) {
      Item &it = p->items[p->current];
      if (it.bps != 0 && it.delay != 0) {
        if (it.delay < 0) continue;
        int64_t have = std::min<int64_t>(STREAM_gettable(p->stream), 4000000);
        // Waits until enough is buffered: at 11714 bytes a second a delay of 500 ms needs 5857
        // bytes. At the end of the stream no more will come, so the item starts with what there
        // is.
        if (have * 1000 / it.bps < it.delay && !STREAM_isendofstream(p->stream)) continue;
        it.delay = 0;
      }
    }
    // A chunk fills at most one entry, so reading stops before the ring overflows: 5 entries with
    // 1 unread allow 3 chunks. The rest waits in the stream.
    int budget = p->state == 1 ? g.capacity - g.unread[0] - 1 : 10;
    if (budget <= 0) continue;
    for (int k = 0; k < budget; k++) {
      uint8_t *c = STREAM_get(p->stream);
      if (!c) break;
      if (!onchunk(p, c)) break;
    }
  }
  SND_leave();
}

StreamHandle SND_streamhandle(int n) { return player_of(n) ? player_of(n)->stream : nullptr; }
int SND_streamstate(int n) { return player_of(n) ? player_of(n)->state : -1; }
int SND_streamitems(int n) { return player_of(n) ? player_of(n)->itemcount : -1; }

void SND_streamsettle(int ms)
{
  for (int w = 0; w < ms && SND_streamsreading(); w++) HOST_sleepms(1);
}

int SND_streamsreading()
{
  // The library's lock: a player closed on another thread meanwhile must
  // not be read half destroyed.
  SND_enter();
  int n = 0;
  // A caller's stream is not counted, since its reads are not this player's to wait for.
  for (Player *p : g_players)
    if (p && !p->external && p->stream && STREAM_state(p->stream) == STREAM_READING) n++;
  SND_leave();
  return n;
}
int SND_streamvoicehandle(int n) { return player_of(n) ? player_of(n)->voice : -1; }
int SND_streamstarts(int n) { return player_of(n) ? player_of(n)->starts : -1; }

const uint8_t *SND_ringread(int r, int c, int *samples)
{
  if (r < 0 || r >= MAXPLAYERS || c < 0 || c > 3) return nullptr;
  Ring &g = g_rings[r];
  if (!g.used || g.unread[c] <= 0) return nullptr;
  g.readidx[c] = int16_t((g.readidx[c] + 1) % g.capacity);
  RingEntry &e = g.entries[g.readidx[c]];
  if (c == g.master) {
    // Taking a new block proves that the master is done with the one before. The other channels
    // are mixed earlier, so they have passed it too.
    if (g.lastreleased >= 0) releaseblock(g, g.entries[g.lastreleased]);
    g.lastreleased = g.readidx[c];
    // Moves the block from one count to the other, so the buffered total does not change until the
    // samples are reported as consumed.
    g.written -= e.count;
    g.taken += e.count;
  }
  g.unread[c]--;
  *samples = e.count;
  return e.data[c];
}

const uint8_t *SND_ringblockend(int r, int c)
{
  if (r < 0 || r >= MAXPLAYERS || c < 0 || c > 3 || !g_rings[r].used) return nullptr;
  // Needs an earlier successful SND_ringread on this channel, as readidx is -1 before that.
  const RingEntry &e = g_rings[r].entries[g_rings[r].readidx[c]];
  if (!e.chunk) return nullptr;
  uint32_t size;
  std::memcpy(&size, e.chunk + 4, 4);
  return e.chunk + size;
}

void SND_ringconsumed(int r, int c, int n)
{
  if (r < 0 || r >= MAXPLAYERS) return;
  Ring &g = g_rings[r];
  // Channels advance together, so only the master reports; otherwise a stereo block would count
  // twice.
  if (!g.used || c != g.master) return;
  g.taken -= n;
  consumed(r, n);
}

int64_t SND_ringbuffered(int r)
{
  if (r < 0 || r >= MAXPLAYERS) return 0;
  return g_rings[r].written + g_rings[r].taken;
}

int SND_voicering(int voice, int *channel)
{
  if (voice < 0 || voice >= MAXVOICES) return -1;
  *channel = g_voicechan[voice];
  return g_voicering[voice];
}

// Streamed sources.

namespace {

struct StreamSrc {
  SndStage head;
  int ring, channel;
  const uint8_t *block;
  int count, pos;
  // Samples used since the last report to the ring.
  int taken;
  int kind; // 0 8-bit, 1 16-bit, 2 ADPCM
  float s1, s2;
  float left[28];
  int nleft, leftpos;
};

int streampull(SndStage *st, int frames, float *, float *out)
{
  StreamSrc *s = reinterpret_cast<StreamSrc *>(st);
  // The previous call's samples are reported now, when the chain comes back for more, and not
  // while they were being made.
  if (s->taken) {
    SND_ringconsumed(s->ring, s->channel, s->taken);
    s->taken = 0;
  }
  int made = 0;
  while (made < frames) {
    if (s->kind == 2 && s->leftpos < s->nleft) {
      int k = std::min(frames - made, s->nleft - s->leftpos);
      std::memcpy(out + made, s->left + s->leftpos, sizeof(float) * size_t(k));
      s->leftpos += k;
      made += k;
      continue;
    }
    if (!s->block || s->pos >= s->count) {
      int n = 0;
      const uint8_t *b = SND_ringread(s->ring, s->channel, &n);
      if (!b) {
        // 0 means that nothing was ready. A partial result is padded with silence and its true
        // length returned: 40 samples for a request of 64 leave 24 zeros.
        if (made == 0) return 0;
        std::fill(out + made, out + frames, 0.0f);
        return made;
      }
      s->block = b;
      s->count = n;
      s->pos = 0;
      if (s->kind == 2) {
        int16_t h1, h2;
        // Each ADPCM block brings its own history, the latest sample first, so decoding does not
        // depend on the block before. These 4 bytes explain the + 4 below.
        std::memcpy(&h1, b, 2);
        std::memcpy(&h2, b + 2, 2);
        s->s1 = h1;
        s->s2 = h2;
      }
    }
    int k = std::min(frames - made, s->count - s->pos);
    if (s->kind == 0) {
      SND_pcm8tofloat(k, s->block + s->pos, out + made);
    } else if (s->kind == 1) {
      SND_pcm16tofloat(k, s->block + 2 * size_t(s->pos), out + made);
    } else {
      // One 28-sample block at a time; what the request does not need waits.
      int b = s->pos / 28;
      SND_adpcmblock(s->block + 4 + 15 * size_t(b), &s->s1, &s->s2, s->left);
      // The last block may be partly filled: with count 100, block 3 holds 16 samples.
      int valid = std::min(28, s->count - b * 28);
      s->nleft = valid;
      s->leftpos = 0;
      s->pos = b * 28 + valid;
      s->taken += valid;
      // Nothing has been copied out yet; the next turn of the loop serves the request from left.
      continue;
    }
    s->pos += k;
    s->taken += k;
    made += k;
  }
  return made;
}

SndStage *makestream(const void *params, SndCtor ctor, int kind)
{
  const SndSrcParams *sp = static_cast<const SndSrcParams *>(params);
  StreamSrc *s = reinterpret_cast<StreamSrc *>(SND_stagealloc(sizeof(StreamSrc), ctor, streampull, SND_ORDER_SOURCE));
  if (!s) return nullptr;
  // A voice without a ring gets -1, for which SND_ringread returns no block and the pull returns
  // 0.
  s->ring = SND_voicering(sp->voice, &s->channel);
  s->kind = kind;
  return &s->head;
}

} // namespace

SndStage *SND_pcmstream(const void *params) { return makestream(params, SND_pcmstream, 0); }
SndStage *SND_pcm16stream(const void *params) { return makestream(params, SND_pcm16stream, 1); }
SndStage *SND_adpcmstream(const void *params) { return makestream(params, SND_adpcmstream, 2); }
