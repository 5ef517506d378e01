// Tag lists, the bank's layout, stereo splitting, zones, and banks refused
// at attach.
#include "tests/sound/snd_fixture.h"

#include <cstring>
#include <functional>

#include "mosk/sound/snd_bank.h"
#include "tools/sndbuild/adpcm_encode.h"

using namespace sndtest;

namespace {

// Returns a copy of the parser after each item and then its final state, so a list of one item
// gives two entries. The copies point into a static buffer that the next call replaces: tags and
// values stay usable, but cur and data must be read before items() is called again.
std::vector<SndTagParser> items(std::vector<uint8_t> bytes)
{
  static std::vector<uint8_t> keep;
  keep = std::move(bytes);
  SndTagParser p;
  SND_taginit(&p, keep.data(), keep.data() + keep.size());
  std::vector<SndTagParser> out;
  while (SND_tagnext(&p)) out.push_back(p);
  out.push_back(p); // the final state
  return out;
}

// The place of a tag's first value byte in the bank's first entry.
size_t findtag(const std::vector<uint8_t> &b, int tag)
{
  // The cast only satisfies the parameter type, as the bytes are just read. The tag list starts 4
  // bytes into the entry.
  uint8_t *e = SND_bankentry(const_cast<uint8_t *>(b.data()), 0);
  SndTagParser p;
  SND_taginit(&p, e + 4, b.data() + b.size());
  while (SND_tagnext(&p))
    if (p.tag == tag) return size_t(p.data - b.data());
  // 0 means not found. It cannot be a real place, because the bank starts with its magic.
  return 0;
}

} // namespace

TEST(SndTags, TheItemsOfAList)
{
  // An item is a tag, a length and the value with its high byte first: 0x5622 is 22050. 0xFF in
  // the place of a tag ends the list.
  auto a = items({0x84, 0x02, 0x56, 0x22, 0xFF});
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].tag, 0x84);
  EXPECT_EQ(a[0].value, 22050);
  // The first 0xFF is the value, a single byte read as signed, and the second one ends the list.
  auto b = items({0x86, 0x01, 0xFF, 0xFF});
  EXPECT_EQ(b[0].value, -1);
  EXPECT_EQ(*b.back().cur, 0xFF) << "the cursor stays on the end";
  // A length byte of 0xFF announces a four-byte length, here 0x00000100 = 256. The value 5 comes
  // from the short item before it.
  std::vector<uint8_t> big = {0x81, 0x01, 0x05, 0x30, 0xFF, 0x00, 0x00, 0x01, 0x00};
  big.insert(big.end(), 256, 0x11);
  big.push_back(0xFF);
  auto c = items(big);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].length, 256u);
  EXPECT_EQ(c[1].value, 5) << "a long item keeps the previous value";
  // The 0xFC bytes give no items of their own, so 0xFE is the first one reported.
  auto d = items({0xFC, 0xFC, 0xFE, 0xFF});
  EXPECT_EQ(d[0].tag, 0xFE);
  // The item claims 4 bytes and just one is left.
  auto e = items({0x84, 0x04, 0x01});
  EXPECT_TRUE(e.back().bad) << "an item running past the end";
  // The top bit of the first byte is the sign whatever the width: 0x800000 in three bytes is
  // -2^23.
  EXPECT_EQ(SND_readbe((const uint8_t *)"\x80\x00\x00", 3), -8388608);
  EXPECT_EQ(SND_readbe(nullptr, 0), 0);
}

TEST(SndBank, FormAndStereoSplit)
{
  std::vector<uint8_t> b = bank({pcm16({1, 2, 3, 4, 5, 6, 7, 8}, 2)});
  EXPECT_EQ(SND_banktable(b.data()), b.data() + 20);
  // Byte 4 decides where the entry table starts: 20 bytes in as the writer makes it, 12 bytes in
  // when it is 3.
  b[4] = 3;
  EXPECT_EQ(SND_banktable(b.data()), b.data() + 12);
  uint8_t d[16];
  int16_t lr[8] = {10, 20, 11, 21, 12, 22, 13, 23};
  std::memcpy(d, lr, 16);
  // Works in place on 4 frames: the left samples move to the front half and the right ones behind
  // them. The last argument is 8 for this 16-bit data and 10 for the ADPCM below.
  SND_splitstereo(d, 4, 8);
  int16_t got[8];
  std::memcpy(got, d, 16);
  EXPECT_EQ(std::vector<int16_t>(got, got + 8), (std::vector<int16_t>{10, 11, 12, 13, 20, 21, 22, 23}));
  // ADPCM: the interleaved form splits into the two channels' own blocks.
  std::vector<int16_t> st = sine(100, 300, 22050, 9000, 2);
  // The right channel is turned over and halved, so swapped or mixed channels cannot pass the
  // comparison.
  for (size_t i = 1; i < st.size(); i += 2) st[i] = int16_t(-st[i] / 2);
  std::vector<int16_t> l(100), r(100);
  for (int i = 0; i < 100; i++) {
    l[size_t(i)] = st[2 * size_t(i)];
    r[size_t(i)] = st[2 * size_t(i) + 1];
  }
  std::vector<uint8_t> inter = ADPCM_encodestereo(st), a = ADPCM_encode(l), c = ADPCM_encode(r);
  SND_splitstereo(inter.data(), 100, 10);
  EXPECT_EQ(std::vector<uint8_t>(inter.begin(), inter.begin() + std::ptrdiff_t(a.size())), a);
  EXPECT_EQ(std::vector<uint8_t>(inter.begin() + std::ptrdiff_t(a.size()), inter.end()), c);
}

TEST(SndBank, ZonesByKeyAndVelocity)
{
  // The first zone takes keys 60 to 72 at velocities 1 to 127, limits included. The second has
  // only a lower key, so key 80 matches it even at velocity 0.
  BankZone z;
  z.tags[SND_ZONE_KEYLO] = 60;
  z.tags[SND_ZONE_KEYHI] = 72;
  z.tags[SND_ZONE_VELLO] = 1;
  z.tags[SND_ZONE_VELHI] = 127;
  BankZone z2;
  z2.tags[SND_ZONE_KEYLO] = 73;
  std::vector<BankEntry> e = {{{z, z2}}};
  std::vector<uint8_t> b = BANK_write(e, {pcm16(sine(100, 300, 22050, 9000))});
  uint8_t *en = SND_bankentry(b.data(), 0);
  struct Case {
    int key, vel, zones;
  } cases[] = {{60, 1, 1}, {72, 127, 1}, {59, 100, 0}, {66, 0, 0}, {80, 0, 1}, {80, 64, 1}};
  for (auto &c : cases) {
    int n = 0;
    SND_zonewalk(en + 4, b.data() + b.size(), c.key, c.vel,
                 [](const SndZone *, const uint8_t *, void *ctx) {
                   ++*static_cast<int *>(ctx);
                   return 0;
                 },
                 nullptr, &n);
    EXPECT_EQ(n, c.zones) << "key " << c.key << " velocity " << c.vel;
  }
}

TEST(SndBank, BadBanksAreRefusedAndLeftAlone)
{
  Library lib;
  // The sample has a loop and a playback field and the zone an envelope, so that every case below
  // finds the field it spoils.
  BankSample ad;
  ad.codec = BANK_ADPCM;
  ad.pcm = sine(560, 300, 22050, 9000);
  ad.loopstart = 10;
  ad.loopend = 500;
  ad.playback = 2;
  BankZone z;
  z.envelope = {{5, 127}, {-1, 127}};
  std::vector<uint8_t> good = BANK_write({{{z}}}, {ad});
  SndHeader h;
  {
    uint8_t *e = SND_bankentry(good.data(), 0);
    SndTagParser p;
    SND_taginit(&p, e + 4, good.data() + good.size());
    // Stops just behind the header tag, where the header itself is read. The cases need its data
    // offset to reach the sample's bytes.
    while (SND_tagnext(&p) && p.tag != SND_TAG_HEADER) {}
    SND_readheader(p.cur, good.data() + good.size(), &h);
  }
  size_t table = 20;
  struct Case {
    const char *name;
    // A case may change the bytes or only the size passed to attach. Two bytes before a value is
    // the item's tag, so writing there turns the field into another one and the original counts as
    // missing.
    std::function<void(std::vector<uint8_t> &, size_t &)> spoil;
  } cases[] = {
      {"magic", [](auto &b, size_t &) { b[0] = 'X'; }},
      {"short", [](auto &, size_t &n) { n = 16; }},
      {"entry table past the end", [](auto &b, size_t &) { b[6] = 0xFF; }},
      {"entry outside", [&](auto &b, size_t &) { b[table + 2] = 0x7F; }},
      {"list behind a pointer", [&](auto &b, size_t &) { SND_bankentry(b.data(), 0)[3] = 2; }},
      {"list without its end", [&](auto &b, size_t &n) { n = size_t(SND_bankentry(b.data(), 0) - b.data()) + 12; }},
      {"channels", [](auto &b, size_t &) { b[findtag(b, SND_TAG_CHANNELS)] = 5; }},
      {"data outside", [&](auto &, size_t &n) { n = size_t(h.offset[0]) + 100; }},
      {"loop past the end", [](auto &b, size_t &) { b[findtag(b, SND_TAG_LOOPEND)] = 0x7F; }},
      {"ADPCM filter", [&](auto &b, size_t &) { b[size_t(h.offset[0]) + 15 * 3] = 0x52; }},
      {"envelope outside", [](auto &b, size_t &) { b[findtag(b, SND_ZONE_ENVELOPE)] = 0x7F; }},
      {"segments without their table", [](auto &b, size_t &) { b[findtag(b, SND_ZONE_ENVELOPE) - 2] = 0x50; }},
      {"a sample marked uploaded", [](auto &b, size_t &) { b[findtag(b, SND_TAG_PLAYBACK)] = 3; }},
      {"hardware field missing", [](auto &b, size_t &) { b[findtag(b, SND_TAG_HWSAMPLE) - 2] = 0x70; }},
  };
  int slot;
  {
    // Attach works in the caller's buffer, so it gets a copy and good stays as written for the
    // cases.
    std::vector<uint8_t> ok = good;
    ASSERT_EQ(SND_bankattach(&slot, ok.data(), ok.size()), 8) << SND_bankerror();
    SND_bankdetach(slot);
  }
  for (auto &c : cases) {
    std::vector<uint8_t> b = good;
    size_t n = b.size();
    c.spoil(b, n);
    // Taken after the spoiling, so that a difference can only come from attach.
    std::vector<uint8_t> before = b;
    // Preset so that a refused attach which still wrote a slot number would show.
    slot = -1;
    EXPECT_EQ(SND_bankattach(&slot, b.data(), n), SND_ERR_BADHANDLE) << c.name;
    EXPECT_EQ(slot, -1) << c.name;
    EXPECT_EQ(b, before) << c.name << ": the bank is left as it was";
    EXPECT_STRNE(SND_bankerror(), "") << c.name;
  }
}

TEST(SndBank, StereoDataOverTheListsIsRefused)
{
  Library lib;
  std::vector<uint8_t> b = bank({pcm16(sine(200, 300, 22050, 9000, 2), 2)});
  // The data offset pointed at the bank's own entry: the split would rewrite its list.
  size_t at = findtag(b, SND_TAG_DATA0);
  uint32_t entry = uint32_t(SND_bankentry(b.data(), 0) - b.data());
  // The new offset goes in with its high byte first, as values stand in the tag lists.
  b[at] = uint8_t(entry >> 24);
  b[at + 1] = uint8_t(entry >> 16);
  b[at + 2] = uint8_t(entry >> 8);
  b[at + 3] = uint8_t(entry);
  std::vector<uint8_t> before = b;
  int slot;
  EXPECT_EQ(SND_bankattach(&slot, b.data(), b.size()), SND_ERR_BADHANDLE);
  // Equal bytes show that the overlap is found before the split has moved anything.
  EXPECT_EQ(b, before);
}

TEST(SndBank, LoaderReportNamesTheFile)
{
  std::vector<uint8_t> b = bank({pcm16(sine(100, 300, 22050, 9000))});
  b[findtag(b, SND_TAG_CHANNELS)] = 9;
  std::string path = tavotest::temp_root() + "/broken.bnk";
  tavotest::write_file(path, b);
  // The error stream is joined to the output so that the report can be searched in run.out.
  auto run = tavotest::run_command(tavotest::build_dir() + "/tools/sndtool info " + path + " 2>&1");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find(path), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("9 channels"), std::string::npos) << run.out;
}

TEST(SndBank, TheTestBankAttachesAndEveryEntryPlays)
{
  std::vector<uint8_t> b = tavotest::read_file(tavotest::build_dir() + "/audio/test.bnk");
  ASSERT_GT(b.size(), 1000u);
  Library lib;
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8) << SND_bankerror();
  // All entries are started before anything is mixed, so the one mix afterwards holds them
  // together.
  for (int i = 0; i < SND_bankcount(b.data()); i++) {
    SndVoiceParams p;
    SND_initvoiceparams(&p);
    EXPECT_GE(SND_playsample(slot, i, &p), 0) << i;
  }
  std::vector<int16_t> out = mix(4096);
  EXPECT_GT(energy(out), 1e9);
}
