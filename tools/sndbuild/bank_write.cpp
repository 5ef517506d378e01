/*
 * Builds a sound bank in memory: a header and entry table, then the entries, then the sample data.
 * Each entry is assembled in its own buffer, where the offsets to its tables can be settled at
 * once. Sample positions are not known until the last entry is in place, so their fields are
 * reserved, noted in a fix list and filled at the end. Byte order is mixed: the header, entry
 * table and envelope pairs are little-endian, tag values and patched fields big-endian.
 */
#include "tools/sndbuild/bank_write.h"

#include <cstring>

#include "mosk/sound/snd_bankfmt.h"
#include "tools/sndbuild/adpcm_encode.h"

namespace {

void put32le(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
  for (int i = 0; i < 4; i++) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

void put32be(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
  for (int i = 0; i < 4; i++) v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
}

// A tag with its value in the fewest big-endian bytes that keep its sign.
void tag(std::vector<uint8_t> &v, int t, int32_t value)
{
  // Shifting up and back sign-extends the low n bytes; the first n that gives the value back wins.
  // 127 takes one byte, 7F; 128 would read back as -128 and takes two, 00 80; 48000 takes three,
  // 00 BB 80.
  int n = 1;
  while (n < 4) {
    int shift = 32 - 8 * n;
    if ((int32_t(uint32_t(value) << shift) >> shift) == value) break;
    n++;
  }
  v.push_back(uint8_t(t));
  v.push_back(uint8_t(n));
  for (int i = n - 1; i >= 0; i--) v.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// A tag with a 4-byte field; returns the field's place.
size_t tag4(std::vector<uint8_t> &v, int t)
{
  // The length is fixed at 4 so that the value can be patched later without moving what follows.
  // The place is returned as an index, since a pointer would not survive the vector growing.
  v.push_back(uint8_t(t));
  v.push_back(4);
  size_t at = v.size();
  v.insert(v.end(), 4, 0);
  return at;
}

} // namespace

std::vector<uint8_t> BANK_sampledata(const BankSample &s)
{
  std::vector<uint8_t> d;
  switch (s.codec) {
  case BANK_PCM16:
    for (int16_t x : s.pcm) {
      d.push_back(uint8_t(uint16_t(x) & 0xFF));
      d.push_back(uint8_t(uint16_t(x) >> 8));
    }
    break;
  case BANK_PCM8:
    // Keeps the high byte, so the value rounds down: 255 becomes 0 and -1 stays -1.
    for (int16_t x : s.pcm) d.push_back(uint8_t(int8_t(x >> 8)));
    break;
  case BANK_ADPCM: d = s.channels == 2 ? ADPCM_encodestereo(s.pcm) : ADPCM_encode(s.pcm); break;
  }
  return d;
}

std::vector<uint8_t> BANK_write(const std::vector<BankEntry> &entries, const std::vector<BankSample> &samples)
{
  // The table starts out zeroed, and the slot of an entry without zones stays 0.
  std::vector<uint8_t> bank(SND_BANK_TABLE + 4 * entries.size(), 0);
  std::memcpy(bank.data(), SND_BANK_MAGIC, 4);
  bank[4] = SND_BANK_FORM;
  bank[6] = uint8_t(entries.size() & 0xFF);
  bank[7] = uint8_t(entries.size() >> 8);
  struct DataFix {
    size_t at;
    int sample;
    bool stretch;
  };
  std::vector<DataFix> fixes;
  for (size_t e = 0; e < entries.size(); e++) {
    const BankEntry &en = entries[e];
    if (en.zones.empty()) continue;
    while (bank.size() % 4) bank.push_back(SND_TAG_PAD);
    // The bank does not grow again until v is appended below, so start plus a place in v is the
    // final place in the bank. Start is a multiple of 4, so aligning inside v also aligns in the
    // bank.
    size_t start = bank.size();
    put32le(bank, SND_BANK_TABLE + 4 * e, uint32_t(start - (SND_BANK_TABLE + 4 * e)));
    std::vector<uint8_t> v(4, 0); // bytes 0..3: flags 0
    struct TableFix {
      size_t at;
      const std::vector<uint8_t> *bytes;
    };
    std::vector<TableFix> tables;
    std::vector<std::vector<uint8_t>> envs;
    // The tables list keeps pointers to elements of envs. A zone adds at most one, so this reserve
    // rules out a reallocation that would leave them dangling.
    envs.reserve(en.zones.size());
    for (size_t z = 0; z < en.zones.size(); z++) {
      const BankZone &zn = en.zones[z];
      if (z > 0) v.push_back(SND_TAG_NEXT);
      for (auto &[t, val] : zn.tags) tag(v, t, val);
      if (!zn.envelope.empty()) {
        std::vector<uint8_t> eb(zn.envelope.size() * 8);
        for (size_t i = 0; i < zn.envelope.size(); i++) {
          put32le(eb, 8 * i, uint32_t(zn.envelope[i].first));
          put32le(eb, 8 * i + 4, uint32_t(zn.envelope[i].second));
        }
        envs.push_back(std::move(eb));
        tag(v, SND_ZONE_SEGMENTS, int(zn.envelope.size()));
        tables.push_back({tag4(v, SND_ZONE_ENVELOPE), &envs.back()});
      }
      const std::pair<int, const std::vector<uint8_t> *> tabs[] = {{SND_ZONE_LEVELCURVE, &zn.levelcurve},
                                                                   {SND_ZONE_BENDCURVE, &zn.bendcurve},
                                                                   {SND_ZONE_TREMOLO, &zn.tremolo},
                                                                   {SND_ZONE_VIBRATO, &zn.vibrato}};
      for (auto &[t, bytes] : tabs)
        if (!bytes->empty()) tables.push_back({tag4(v, t), bytes});
      if (!zn.tremolo.empty()) tag(v, SND_ZONE_TREMOLOLEN, int(zn.tremolo.size()));
      if (!zn.vibrato.empty()) tag(v, SND_ZONE_VIBRATOLEN, int(zn.vibrato.size()));
      v.push_back(SND_TAG_HEADER);
      const BankSample &s = samples[size_t(zn.sample)];
      // Frames, not values: 44,100 interleaved stereo values count as 22,050.
      int frames = int(s.pcm.size()) / s.channels;
      tag(v, SND_TAG_LAYOUT, 0);
      tag(v, SND_TAG_BITS, s.codec == BANK_PCM8 ? 8 : 16);
      tag(v, SND_TAG_CHANNELS, s.channels);
      tag(v, SND_TAG_COMPRESSION, s.codec == BANK_ADPCM ? 7 : 0);
      tag(v, SND_TAG_RATE, s.rate);
      tag(v, SND_TAG_COUNT, frames);
      if (s.loopend > 0) {
        tag(v, SND_TAG_LOOPSTART, s.loopstart);
        tag(v, SND_TAG_LOOPEND, s.loopend);
      }
      // Place in the bank, not in v, because the sample data is laid down after v is gone.
      fixes.push_back({start + tag4(v, SND_TAG_DATA0), zn.sample, false});
      if (s.playback) {
        tag(v, SND_TAG_PLAYBACK, s.playback);
        // The field is reserved with zeros and is not in the fix list.
        tag4(v, SND_TAG_HWSAMPLE);
      }
      if (!s.stretch.empty()) fixes.push_back({start + tag4(v, SND_TAG_STRETCH0), zn.sample, true});
      for (int c = 0; c < 4; c++)
        if (s.panoffset[c]) tag(v, SND_TAG_PANOFFSET0 + c, s.panoffset[c]);
    }
    v.push_back(SND_TAG_END);
    for (auto &t : tables) {
      while (v.size() % 4) v.push_back(0);
      // Counted from the field itself: a table at 64 whose field is at 20 stores 44. Moving the
      // whole entry therefore leaves it valid.
      put32be(v, t.at, uint32_t(v.size() - t.at));
      v.insert(v.end(), t.bytes->begin(), t.bytes->end());
    }
    bank.insert(bank.end(), v.begin(), v.end());
  }
  // Sample data (and time-stretch data) after the entries, each once.
  std::vector<int64_t> dataat(samples.size(), -1), stretchat(samples.size(), -1);
  for (auto &f : fixes) {
    // The reference lets the first use record the position, and later zones with the same sample
    // reuse it. A sample that no zone names is not written.
    int64_t &at = f.stretch ? stretchat[size_t(f.sample)] : dataat[size_t(f.sample)];
    if (at < 0) {
      while (bank.size() % 4) bank.push_back(0);
      at = int64_t(bank.size());
      const BankSample &s = samples[size_t(f.sample)];
      std::vector<uint8_t> d = f.stretch ? s.stretch : BANK_sampledata(s);
      bank.insert(bank.end(), d.begin(), d.end());
    }
    // Unlike the table offsets, this one counts from the start of the bank.
    put32be(bank, f.at, uint32_t(at));
  }
  put32le(bank, 8, uint32_t(bank.size()));
  return bank;
}
