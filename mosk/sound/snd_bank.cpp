/*
 * Reads tagged instrument banks and makes them ready to play in place. One tag parser drives the
 * whole file: SND_bankcheck walks every entry read-only, SND_preparebank walks them again to
 * upload mono samples or split interleaved stereo, and SND_zonewalk picks the zones of a note. The
 * walkers after the check test far less, so a bank must pass SND_bankcheck before the others touch
 * it. Preparation writes its results into the sample headers themselves, where SND_releaseentry
 * later finds them. The checker shares its error text and range lists through file-level
 * variables, so checks must run one at a time.
 */
#include "mosk/sound/snd_bank.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mosk/sound/snd.h"
#include "mosk/sound/snd_fx.h"
#include "mosk/sound/snd_hw.h"
#include "mosk/sound/snd_src.h"
#include "mosk/sound/snd_speech.h"

namespace {

char g_error[160] = "";

// Byte ranges met by a check: the bank's own structure (tag lists, zone
// tables, time-stretch data) and the stereo data that attach splits in
// place; a split must not rewrite structure.
struct Range {
  // Half-open byte offsets from the bank's start: a is the first byte, b is one past the last.
  int64_t a, b;
};
std::vector<Range> g_structure, g_splits;

// Stores the reason, cut to 159 characters, and returns the error code, so a check can refuse and
// leave in one statement.
__attribute__((format(printf, 1, 2))) int fail(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(g_error, sizeof g_error, fmt, ap);
  va_end(ap);
  return SND_ERR_BADHANDLE;
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Indexed by zone tag: a zone that sets nothing covers velocities and keys 0..127, has root 60,
// release -1 and one envelope segment.
const int32_t kDefaults[38] = {0, 0, 127, 0, 127, 0, 0, 60, -1, 1, 0, 0, 64, 0, 127, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Checks one zone's tables lie inside the bank.
int checkzone(const SndZone &z, const uint8_t *bank, size_t size)
{
  const uint8_t *end = bank + size;
  // Compares n with the bytes left rather than forming p + n, which could pass the end of the
  // address range for a large n.
  auto inside = [&](const uint8_t *p, size_t n) { return p >= bank && p <= end && size_t(end - p) >= n; };
  static const uint8_t curves[] = {SND_ZONE_LEVELCURVE, SND_ZONE_BENDCURVE};
  for (uint8_t t : curves) {
    if (z.set[t] && !inside(z.addr[t], 256)) return fail("curve of tag %d outside the bank", t);
    // Each accepted table is also recorded as structure, so that SND_bankcheck can later refuse
    // stereo data lying over it.
    if (z.set[t]) g_structure.push_back({z.addr[t] - bank, z.addr[t] - bank + 256});
  }
  int segs = z.value[SND_ZONE_SEGMENTS];
  if (segs < 1 || segs > 255) return fail("envelope segment count %d", segs);
  // Only the upper bound matters here: the default of -1 passes, while with 3 segments the highest
  // release segment is 2.
  if (z.value[SND_ZONE_RELEASE] >= segs) return fail("release segment %d of %d", z.value[SND_ZONE_RELEASE], segs);
  if (z.set[SND_ZONE_ENVELOPE] && !inside(z.addr[SND_ZONE_ENVELOPE], size_t(segs) * 8))
    return fail("envelope of %d segments outside the bank", segs);
  if (z.set[SND_ZONE_ENVELOPE])
    g_structure.push_back({z.addr[SND_ZONE_ENVELOPE] - bank, z.addr[SND_ZONE_ENVELOPE] - bank + segs * 8});
  // A single segment is the default and needs no table; more than one has nowhere to take its
  // steps from.
  if (!z.set[SND_ZONE_ENVELOPE] && segs > 1) return fail("%d segments without an envelope", segs);
  static const uint8_t mods[][2] = {{SND_ZONE_TREMOLO, SND_ZONE_TREMOLOLEN}, {SND_ZONE_VIBRATO, SND_ZONE_VIBRATOLEN}};
  for (auto &m : mods) {
    int len = z.value[m[1]];
    if (len < 0 || len > 255) return fail("modulation table length %d", len);
    // A length of 0 means there is no table to read, so its address is then left unchecked.
    if (z.set[m[0]] && len > 0 && !inside(z.addr[m[0]], size_t(len))) return fail("modulation table outside the bank");
    if (z.set[m[0]] && len > 0) g_structure.push_back({z.addr[m[0]] - bank, z.addr[m[0]] - bank + len});
  }
  return 0;
}

int checkheader(const uint8_t *hp, const uint8_t *bank, size_t size)
{
  SndHeader h;
  const uint8_t *end = bank + size;
  SND_readheader(hp, end, &h);
  // Comes before the channel loop because offset and stretch hold four elements each.
  if (h.channels < 1 || h.channels > 4) return fail("%d channels", h.channels);
  if (h.count < 0) return fail("sample count %d", h.count);
  // A loopend of 0 or less (the default is -1) means no loop. Otherwise loopend must itself be a
  // sample of the sound: with a count of 1000 the highest one allowed is 999.
  if (h.loopend > 0 && (h.loopstart < 0 || h.loopstart > h.loopend || h.loopend >= h.count))
    return fail("loop %d..%d outside the sample", h.loopstart, h.loopend);
  if (h.playback >= 2 && !h.hwfield) return fail("hardware playback without its field");
  // Only the preparation marks a sample uploaded; a file never holds one.
  if (h.playback == 3) return fail("a sample marked uploaded");
  int64_t plane = SND_planebytes(h.mixcodec, h.count);
  for (int c = 0; c < h.channels; c++) {
    // Layout 1 gives each channel its own offset; otherwise the channels follow one another from
    // offset 0. With planes of 3000 bytes at offset 500, channel 1 starts at 3500.
    int64_t off = h.layout == 1 ? h.offset[c] : int64_t(h.offset[0]) + plane * c;
    if (off < 0 || off > int64_t(size) || plane > int64_t(size) - off)
      return fail("channel %d data outside the bank (offset %d)", c, int(off));
    if (h.mixcodec == 4 && SND_spcsize(bank + off, size - size_t(off), h.count, true) < 0)
      return fail("speech frames of channel %d outside the bank", c);
    // The file holds this stereo interleaved, so both planes are tested as one block while channel
    // 0 is handled. This must precede the ADPCM scan below, which already reads both planes in
    // that pass. The range is kept because SND_splitstereo will rewrite it.
    if (c == 0 && h.layout == 0 && h.channels == 2) {
      if (2 * plane > int64_t(size) - off) return fail("stereo data outside the bank (offset %d)", int(off));
      g_splits.push_back({off, off + 2 * plane});
    }
    if (h.mixcodec == 10) {
      const uint8_t *d = bank + off;
      if (h.layout == 0 && h.channels == 2) {
        // Interleaved stereo carries both channels' block headers nibble by
        // nibble in the first byte of every 30-byte pair.
        if (c == 0)
          for (int64_t pos = 0; pos + 1 < 2 * plane; pos += 30) {
            int f0 = d[pos] >> 4, f1 = d[pos] & 15;
            if (f0 > 3 || f1 > 3) return fail("ADPCM filter %d at byte %d", std::max(f0, f1), int(off + pos));
          }
      } else {
        // Plain ADPCM blocks are 15 bytes, with the filter in the high nibble of the first.
        for (int64_t b = 0; b < plane; b += 15)
          if ((d[b] >> 4) > 3) return fail("ADPCM filter %d at byte %d", d[b] >> 4, int(off + b));
      }
    }
    if (h.stretch[c]) {
      int64_t so = h.stretch[c];
      // A size of 0 stands for failure, so an offset outside the bank and data SND_stretchbytes
      // rejects end in the same refusal.
      size_t sb = so < 0 || so >= int64_t(size) ? 0 : SND_stretchbytes(bank + so, size - size_t(so));
      if (sb == 0) return fail("time-stretch data of channel %d outside the bank", c);
      g_structure.push_back({so, so + int64_t(sb)});
    }
  }
  return 0;
}

} // namespace

void SND_taginit(SndTagParser *p, const uint8_t *list, const uint8_t *end)
{
  *p = SndTagParser{};
  p->cur = list;
  p->end = end;
}

// Sign-extends from the length actually stored: the single byte 0xC8 gives -56, while 0x00 0xC8
// gives 200. Values above 127 therefore need a second byte in the file.
int32_t SND_readbe(const uint8_t *b, int n)
{
  if (n <= 0) return 0;
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | b[i];
  if (n < 4) {
    int shift = 32 - 8 * n;
    return int32_t(v << shift) >> shift;
  }
  return int32_t(v);
}

// Returns 1 with a tag read, or 0 at the end mark or when the list is cut short; only bad tells
// these two apart. The cursor moves past what was read, except that it stays on the end mark.
int SND_tagnext(SndTagParser *p)
{
  while (p->cur < p->end && *p->cur == SND_TAG_PAD) p->cur++;
  if (p->cur >= p->end) {
    p->bad = true;
    return 0;
  }
  if (*p->cur == SND_TAG_END) return 0;
  p->tag = *p->cur++;
  // Markers carry no length byte, so value, data and length still hold those of the tag before.
  // After 0xFD the cursor stands on the first item of the sample header.
  if (p->tag == SND_TAG_HEADER || p->tag == SND_TAG_NEXT) return 1;
  if (p->cur >= p->end) {
    p->bad = true;
    return 0;
  }
  uint32_t len = *p->cur++;
  if (len == 0xFF) {
    if (p->end - p->cur < 4) {
      p->bad = true;
      return 0;
    }
    len = uint32_t(SND_readbe(p->cur, 4));
    p->cur += 4;
  }
  // Compared as unsigned 64-bit, so a huge length cannot wrap and move the cursor backwards.
  if (uint64_t(p->end - p->cur) < len) {
    p->bad = true;
    return 0;
  }
  p->data = p->cur;
  p->length = len;
  // Longer data leaves value as the previous tag set it; users of such tags must go by data and
  // length.
  if (len <= 4) p->value = SND_readbe(p->cur, int(len));
  p->cur += len;
  return 1;
}

int SND_codecof(int compression, int bits)
{
  switch (compression) {
  case 0: return bits == 8 ? 2 : 0;
  case 5: return 6;
  case 7: return 3;
  case 9: return 4;
  default: return 0;
  }
}

// Folds the header's codecs into the mixer's few: uncompressed 16-bit sound is codec 0 and becomes
// 8, its 8-bit form is 2 and becomes 9. Codes without a case, such as 4, pass through unchanged.
static int mixcode(int codec)
{
  switch (codec) {
  case 0: case 7: case 8: return 8;
  case 2: case 9: case 6: return 9;
  case 3: case 10: return 10;
  default: return codec;
  }
}

// Starts from defaults, so absent tags leave a mono 16-bit sound at 22050 without a loop. The
// returned cursor is past a 0xFE, but still on a 0xFF. The pointers put into h lead into the bank
// itself, which is how preparation can change the header in place.
const uint8_t *SND_readheader(const uint8_t *p, const uint8_t *end, SndHeader *h)
{
  *h = SndHeader{};
  h->bits = 16;
  h->channels = 1;
  h->rate = 22050;
  h->loopstart = -1;
  h->loopend = -1;
  h->codec = 10;
  SndTagParser tp;
  SND_taginit(&tp, p, end);
  while (SND_tagnext(&tp)) {
    if (tp.tag == SND_TAG_NEXT) break;
    if (tp.tag == SND_TAG_HEADER) continue;
    switch (tp.tag) {
    case SND_TAG_LAYOUT: h->layout = tp.value; break;
    case SND_TAG_BITS: h->bits = tp.value; break;
    case SND_TAG_CHANNELS: h->channels = tp.value; break;
    case SND_TAG_COMPRESSION: h->compression = tp.value; break;
    case SND_TAG_RATE: h->rate = tp.value; break;
    case SND_TAG_COUNT: h->count = tp.value; break;
    case SND_TAG_LOOPSTART: h->loopstart = tp.value; break;
    case SND_TAG_LOOPEND: h->loopend = tp.value; break;
    case SND_TAG_DATA0: h->offset[0] = tp.value; break;
    case SND_TAG_DATA1: h->offset[1] = tp.value; break;
    case SND_TAG_DATA2: h->offset[2] = tp.value; break;
    case SND_TAG_DATA3: h->offset[3] = tp.value; break;
    case SND_TAG_PLAYBACK:
      h->playback = tp.value;
      // The value is big-endian, so its last byte is the low one; writing 3 there turns a stored 2
      // into 3 without changing the list's length.
      h->playbackbyte = tp.length >= 1 ? const_cast<uint8_t *>(tp.data + tp.length - 1) : nullptr;
      break;
    case SND_TAG_HWSAMPLE: h->hwfield = tp.length == 4 ? const_cast<uint8_t *>(tp.data) : nullptr; break;
    case SND_TAG_CODEC: h->codec = tp.value; break;
    default:
      if (tp.tag >= SND_TAG_STRETCH0 && tp.tag < SND_TAG_STRETCH0 + 4) h->stretch[tp.tag - SND_TAG_STRETCH0] = tp.value;
      if (tp.tag >= SND_TAG_PANOFFSET0 && tp.tag < SND_TAG_PANOFFSET0 + 4)
        h->panoffset[tp.tag - SND_TAG_PANOFFSET0] = tp.value;
      break;
    }
  }
  // Layout 0 derives its codec from compression and bits, overriding any codec tag; other layouts
  // keep the tag's value, or 10 without one.
  if (h->layout == 0) h->codec = SND_codecof(h->compression, h->bits);
  h->mixcodec = mixcode(h->codec);
  return tp.cur;
}

int SND_headerchannels(const uint8_t *header, const uint8_t *end)
{
  SndHeader h;
  SND_readheader(header, end, &h);
  return h.channels;
}

const uint8_t *SND_banktable(const uint8_t *bank) { return bank + (bank[4] == SND_BANK_FORM ? 20 : 12); }
int SND_bankcount(const uint8_t *bank) { return bank[6] | bank[7] << 8; }

// Offsets count from the slot, not from the bank: in form 4, entry 2 has its slot at 20 + 8 = 28,
// so an offset of 100 leads to byte 128. A null bank, an index out of range and an empty slot all
// give null.
uint8_t *SND_bankentry(uint8_t *bank, int index)
{
  if (!bank || index < 0 || index >= SND_bankcount(bank)) return nullptr;
  const uint8_t *slot = SND_banktable(bank) + 4 * index;
  uint32_t off = le32(slot);
  if (off == 0) return nullptr;
  return const_cast<uint8_t *>(slot) + off;
}

const char *SND_bankerror() { return g_error; }

int SND_bankcheck(const uint8_t *bank, size_t size)
{
  g_error[0] = 0;
  g_structure.clear();
  g_splits.clear();
  if (!bank || size < 12) return fail("too short (%d bytes)", int(size));
  if (std::memcmp(bank, SND_BANK_MAGIC, 4) != 0) return fail("not a bank");
  size_t table = bank[4] == SND_BANK_FORM ? 20 : 12;
  int count = SND_bankcount(bank);
  if (table + size_t(count) * 4 > size) return fail("entry table of %d entries past the end", count);
  for (int i = 0; i < count; i++) {
    size_t slot = table + size_t(i) * 4;
    uint32_t off = le32(bank + slot);
    if (off == 0) continue;
    // The extra 4 covers the bytes before the tag list, as the flags in byte 3 are read next. The
    // sum is 64-bit so that a large offset cannot wrap.
    if (uint64_t(slot) + off + 4 > size) return fail("entry %d outside the bank", i);
    const uint8_t *e = bank + slot + off;
    if (e[3] & 2) return fail("entry %d has its list behind a pointer", i);
    SndTagParser tp;
    SND_taginit(&tp, e + 4, bank + size);
    // The same walk a note makes: every header a 0xFD marks is checked with
    // the zone its tags built.
    SndZone z;
    SND_zonedefaults(&z);
    bool inheader = false;
    while (SND_tagnext(&tp)) {
      if (tp.tag == SND_TAG_HEADER) {
        inheader = true;
        int r = checkzone(z, bank, size);
        if (r == 0) r = checkheader(tp.cur, bank, size);
        if (r) {
          // The text is copied first because snprintf must not read from the buffer it writes to.
          char why[120];
          std::snprintf(why, sizeof why, "%.119s", g_error);
          std::snprintf(g_error, sizeof g_error, "entry %d: %s", i, why);
          return r;
        }
        // The cursor is not moved past the header, so the loop meets the header's items next;
        // inheader keeps them out of the zone until 0xFE.
        continue;
      }
      if (tp.tag == SND_TAG_NEXT) {
        inheader = false;
        SND_zonedefaults(&z);
        continue;
      }
      if (!inheader && tp.tag < 38) {
        z.value[tp.tag] = tp.value;
        z.addr[tp.tag] = tp.data;
        z.set[tp.tag] = true;
        if (tp.tag == SND_ZONE_LEVELCURVE || tp.tag == SND_ZONE_BENDCURVE || tp.tag == SND_ZONE_ENVELOPE ||
            tp.tag == SND_ZONE_TREMOLO || tp.tag == SND_ZONE_VIBRATO) {
          // Any other length is refused: beyond 4 bytes value would be left over from an earlier
          // tag, and the address would be built from it.
          if (tp.length != 4) return fail("entry %d: table tag %d not a 4-byte offset", i, tp.tag);
          z.addr[tp.tag] = tp.data + tp.value;
        }
      }
    }
    if (tp.bad) return fail("entry %d: tag list runs past the end", i);
    // The cursor rests on the 0xFF, so the added 1 takes the end mark into the range.
    g_structure.push_back({int64_t(slot + off), int64_t(tp.cur - bank) + 1});
  }
  g_structure.push_back({0, int64_t(table + size_t(count) * 4)});
  // Waits until all entries are walked, since a later entry's list may lie inside an earlier one's
  // stereo data. Ranges that merely touch, such as 100..200 and 200..300, pass.
  for (const Range &sp : g_splits)
    for (const Range &st : g_structure)
      if (sp.a < st.b && st.a < sp.b) return fail("stereo data at %d overlaps the bank's lists or tables", int(sp.a));
  return 0;
}

// Turns interleaved stereo into channel 0's plane followed by channel 1's, in the same bytes;
// samples counts one channel. Codecs other than 8, 9 and 10 are left as they are.
void SND_splitstereo(uint8_t *data, int samples, int codec)
{
  if (samples <= 0) return;
  if (codec == 8 || codec == 9) {
    int w = codec == 8 ? 2 : 1;
    size_t plane = size_t(samples) * size_t(w);
    std::vector<uint8_t> tmp(plane);
    // L0 R0 L1 R1 becomes L0 L1 R0 R1. Channel 0 closes up towards the front while channel 1 waits
    // in tmp; the write position i never passes the read position 2i, so no unread sample is
    // overwritten.
    for (int i = 0; i < samples; i++) {
      std::memcpy(tmp.data() + size_t(i) * w, data + size_t(2 * i + 1) * w, size_t(w));
      std::memmove(data + size_t(i) * w, data + size_t(2 * i) * w, size_t(w));
    }
    std::memcpy(data + plane, tmp.data(), plane);
  } else if (codec == 10) {
    // A block holds 28 samples and a started one counts whole: 29 samples take 2 blocks, or 30
    // bytes a channel.
    size_t blocks = (size_t(samples) + 27) / 28;
    size_t plane = blocks * 15;
    std::vector<uint8_t> a(plane), b(plane);
    // The channels alternate by nibble, the high one belonging to channel 0: the pair 0x12 0x34
    // gives 0x13 for channel 0 and 0x24 for channel 1.
    for (size_t m = 0; m < plane; m++) {
      uint8_t x = data[2 * m], y = data[2 * m + 1];
      a[m] = uint8_t((x >> 4) << 4 | (y >> 4));
      b[m] = uint8_t((x & 15) << 4 | (y & 15));
    }
    std::memcpy(data, a.data(), plane);
    std::memcpy(data + plane, b.data(), plane);
  }
}

namespace {

struct Prep {
  uint8_t *base;
  std::vector<const uint8_t *> split; // stereo data already split, sized to the bank
};

void prepareheader(uint8_t *hp, const uint8_t *end, Prep &prep)
{
  SndHeader h;
  SND_readheader(hp, end, &h);
  uint8_t *d0 = prep.base + h.offset[0];
  bool uploaded = false;
  // Only mono samples are uploaded. The handle is stored big-endian, as SND_releaseentry reads it
  // back with SND_readbe; if it is 0, playback stays 2 and nothing is marked for release.
  if (h.playback == 2 && h.channels == 1 && h.hwfield) {
    int n = SND_hwsamplemake(h.mixcodec, h.rate, h.count, h.loopstart, h.loopend, d0);
    h.hwfield[0] = uint8_t(n >> 24);
    h.hwfield[1] = uint8_t(n >> 16);
    h.hwfield[2] = uint8_t(n >> 8);
    h.hwfield[3] = uint8_t(n);
    if (n && h.playbackbyte) {
      *h.playbackbyte = 3;
      uploaded = true;
    }
  }
  if (h.layout != 0 || h.channels != 2 || uploaded) return;
  // Several headers may name the same data, and splitting it a second time would scramble it.
  if (std::find(prep.split.begin(), prep.split.end(), d0) != prep.split.end()) return;
  prep.split.push_back(d0);
  SND_splitstereo(d0, h.count, h.mixcodec);
}

} // namespace

// Sample offsets count from base, while the lists are read from bank. Call it once for a loaded
// bank: the record of split data lasts for one call, so a second would split the same planes
// again. The result is 8 if the table has slots, even empty ones, and 7 if it has none.
int SND_preparebank(uint8_t *bank, uint8_t *base, size_t size)
{
  int count = SND_bankcount(bank);
  const uint8_t *end = bank + size;
  Prep prep{base, {}};
  prep.split.reserve(size_t(count));
  for (int i = 0; i < count; i++) {
    uint8_t *e = SND_bankentry(bank, i);
    if (!e) continue;
    SndTagParser tp;
    SND_taginit(&tp, e + 4, end);
    while (SND_tagnext(&tp))
      if (tp.tag == SND_TAG_HEADER) prepareheader(const_cast<uint8_t *>(tp.cur), end, prep);
  }
  return count > 0 ? 8 : 7;
}

// Undoes the uploads of one entry. Setting playback back to 2 means a repeated call finds nothing
// marked 3 and frees no handle twice. Split stereo stays split.
void SND_releaseentry(uint8_t *entry, uint8_t *, const uint8_t *end)
{
  SndTagParser tp;
  SND_taginit(&tp, entry + 4, end);
  while (SND_tagnext(&tp)) {
    if (tp.tag != SND_TAG_HEADER) continue;
    SndHeader h;
    SND_readheader(tp.cur, end, &h);
    if (h.playback == 3 && h.playbackbyte && h.hwfield) {
      *h.playbackbyte = 2;
      SND_hwsamplefree(int(SND_readbe(h.hwfield, 4)));
    }
  }
}

void SND_zonedefaults(SndZone *z)
{
  std::memcpy(z->value, kDefaults, sizeof z->value);
  std::memset(z->addr, 0, sizeof z->addr);
  std::memset(z->set, 0, sizeof z->set);
}

// Zones are tested when they end, once all their tags are known, and fn's record is reset right
// after the call, so fn must copy what it wants to keep.
int SND_zonewalk(const uint8_t *list, const uint8_t *end, int key, int vel,
                 int (*fn)(const SndZone *, const uint8_t *, void *), void (*detune)(int, void *), void *ctx)
{
  SndZone z;
  SND_zonedefaults(&z);
  const uint8_t *header = nullptr;
  bool inheader = false;
  SndTagParser tp;
  SND_taginit(&tp, list, end);
  auto test = [&]() -> int {
    int r = 0;
    // Both ranges include their ends. Without a header there is nothing to play, so a stray 0xFE
    // passes silently.
    if (header && vel >= z.value[1] && vel <= z.value[2] && key >= z.value[3] && key <= z.value[4])
      r = fn(&z, header, ctx);
    SND_zonedefaults(&z);
    return r;
  };
  while (SND_tagnext(&tp)) {
    if (tp.tag == SND_TAG_HEADER) {
      header = tp.cur;
      inheader = true;
    } else if (tp.tag == SND_TAG_NEXT) {
      int r = test();
      if (r < 0) return r;
      inheader = false;
      header = nullptr;
    } else if (!inheader && tp.tag < 38) {
      z.value[tp.tag] = tp.value;
      z.addr[tp.tag] = tp.data;
      z.set[tp.tag] = true;
      // The tables' values are offsets from the value's own byte.
      if (tp.tag == SND_ZONE_LEVELCURVE || tp.tag == SND_ZONE_BENDCURVE || tp.tag == SND_ZONE_ENVELOPE ||
          tp.tag == SND_ZONE_TREMOLO || tp.tag == SND_ZONE_VIBRATO)
        z.addr[tp.tag] = tp.data + tp.value;
      // Runs as the tag is read, before the key and velocity test, and so also for zones that turn
      // out not to sound.
      if (tp.tag == SND_ZONE_DETUNE && detune) detune(tp.value, ctx);
    }
  }
  // The last zone ends at 0xFF with no 0xFE after it, so it is tested here.
  int r = test();
  return r < 0 ? r : 0;
}

// Finds the lowest slot without data but does not reserve it; the same slot comes back until its
// data is set.
int SND_freebankslot()
{
  for (int i = 0; i < SND_bankslots(); i++)
    if (!SND_bankslot(i)->data) return i;
  return SND_ERR_NOSLOT;
}

int SND_checkbankslot(int slot)
{
  if (slot < 0 || slot >= SND_bankslots()) return SND_ERR_BADHANDLE;
  if (!SND_bankslot(slot)->data) return SND_ERR_BADHANDLE;
  return 0;
}

int SND_releasebankentry(int slot, int entry)
{
  if (SND_checkbankslot(slot) != 0) return SND_ERR_BADHANDLE;
  SndBankSlot *b = SND_bankslot(slot);
  uint8_t *e = SND_bankentry(b->data, entry);
  if (!e) return SND_ERR_BADHANDLE;
  SND_releaseentry(e, b->base, b->data + b->size);
  // The table is changed only in a bank the slot owns; there the zeroed offset makes SND_bankentry
  // return null for this entry from now on. The entry's own bytes stay where they are.
  if (b->owns) {
    uint8_t *t = const_cast<uint8_t *>(SND_banktable(b->data)) + 4 * entry;
    std::memset(t, 0, 4);
  }
  return 0;
}
