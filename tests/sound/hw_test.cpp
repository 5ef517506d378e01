// Hardware 3D voices and the card's reverb, against a fake card.
#include "tests/sound/snd_fixture.h"

#include <map>

#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_hw.h"
#include "mosk/sound/snd_voice.h"

using namespace sndtest;

namespace {

// A table of captureless lambdas plays the part of a sound card and writes what the library asks
// of it into globals: g_bufs holds the state of each buffer by id, g_props the listener and reverb
// properties. A test installs the table with SND_setcard, starts the library, plays notes through
// the normal calls and then compares the globals with what a real card should have been told. The
// first test installs nothing and looks at the card already in place. The globals live as long as
// the program, so buffer ids go on counting from one test to the next.
struct FakeBuffer {
  int frames = 0;
  std::vector<int16_t> data;
  bool playing = false, loop = false;
  int volume = 0, freq = 0;
  float x = 0, y = 0, z = 0;
  bool duplicate = false;
};

// Ids come from g_next, which only rises, so a released id is never handed out again and count()
// tells whether a buffer was freed. Indexing a std::map inserts a missing id; the is-playing entry
// therefore asks count() first, or a query on a freed buffer would bring it back.
std::map<int, FakeBuffer> g_bufs;
int g_next = 1;
// The number of free buffers the card reports. A test that lowers it has to put 8 back, since the
// value outlives the test.
int g_free = 8;
// Keyed by property set and property number. Reading a pair through the card's get entry also
// inserts it with 0, so a count of 0 means the pair was neither read nor written.
std::map<std::pair<int, int>, float> g_props;

const SndCard kFake = {
    [](int *h, int *r, int *v) {
      *h = 8;
      *r = 1;
      *v = 1;
      return 0;
    },
    []() { return g_free; },
    [](int, int frames, bool) {
      g_bufs[g_next].frames = frames;
      g_bufs[g_next].data.assign(size_t(frames), 0);
      return g_next++;
    },
    [](int id) {
      // The copy takes the sample data along, so a duplicate owns its own vector. The playing flag
      // is cleared because the source may be sounding when it is duplicated.
      FakeBuffer b = g_bufs[id];
      b.duplicate = true;
      b.playing = false;
      g_bufs[g_next] = b;
      return g_next++;
    },
    [](int id) { g_bufs.erase(id); },
    [](int id, int *frames) {
      *frames = g_bufs[id].frames;
      // The pointer stays good until the buffer is released: map nodes do not move, and the vector
      // keeps the size it got at creation.
      return g_bufs[id].data.data();
    },
    [](int) { return true; },
    [](int id, bool loop) {
      g_bufs[id].playing = true;
      g_bufs[id].loop = loop;
      return true;
    },
    [](int id) { g_bufs[id].playing = false; },
    [](int id) { return g_bufs.count(id) && g_bufs[id].playing; },
    [](int id, int v) {
      g_bufs[id].volume = v;
      return true;
    },
    [](int id, int f) {
      g_bufs[id].freq = f;
      return true;
    },
    [](int id, float x, float y, float z) {
      g_bufs[id].x = x;
      g_bufs[id].y = y;
      g_bufs[id].z = z;
      return true;
    },
    [](int, int) { return true; },
    [](int, float) { return true; },
    [](int, int) { return 3; },
    [](int set, int prop, float *v) {
      *v = g_props[{set, prop}];
      return true;
    },
    [](int set, int prop, float v) {
      g_props[{set, prop}] = v;
      return true;
    },
};

} // namespace

TEST(SndHw, OurCardOffersNothing)
{
  // Starting from 9 shows that probe writes its results even when it has nothing to offer.
  int h = 9, r = 9, v = 9;
  EXPECT_EQ(SND_card()->probe(&h, &r, &v), 0);
  EXPECT_EQ(h + r + v, 0);
  SndSettings s;
  SND_getsettings(&s);
  EXPECT_EQ(s.set.listener, 0);
  EXPECT_EQ(s.maxchannels, 2);
  EXPECT_EQ(SND_hwsamplemake(10, 22050, 100, -1, -1, nullptr), 0);
}

TEST(SndHw, SamplesVoicesAndDuplicatesOnAFakeCard)
{
  // The card must be in place before the Library is built, because the constructor starts the
  // library, and the listener setting and the mode property are checked straight after it.
  SND_setcard(&kFake);
  Library lib;
  ASSERT_EQ(lib.r, 0);
  EXPECT_EQ(SND_settings()->set.listener, 1);
  EXPECT_TRUE(SND_voicemanagerusable());
  EXPECT_EQ(g_props[std::make_pair(0, 0)], 2.0f) << "voice manager mode 2";
  // Both loop ends are inclusive: 100 to 599 gives 599 - 100 + 1 = 500 frames, the size expected
  // of the card's buffer below.
  BankSample s = pcm16(sine(1000, 441, 22050, 9000), 1, 100, 599);
  s.playback = 2;
  std::vector<uint8_t> b = bank({s});
  int slot;
  ASSERT_EQ(lib.attach(&slot, b), 8);
  const std::vector<uint8_t> &kept = lib.keep.back();
  SndHeader h;
  {
    // The header is read from the copy in lib.keep, the memory that attach handed to the library.
    // The bank was built with playback 2 and reads 3 there afterwards.
    uint8_t *e = SND_bankentry(const_cast<uint8_t *>(kept.data()), 0);
    SndTagParser p;
    SND_taginit(&p, e + 4, kept.data() + kept.size());
    // Stops with p.cur at the header's data, which SND_readheader needs.
    while (SND_tagnext(&p) && p.tag != SND_TAG_HEADER) {}
    SND_readheader(p.cur, kept.data() + kept.size(), &h);
  }
  EXPECT_EQ(h.playback, 3) << "uploaded";
  int number = SND_readbe(h.hwfield, 4);
  ASSERT_GE(number, 1);
  int sbuf = SND_hwsamplebuffer(number);
  EXPECT_EQ(g_bufs[sbuf].frames, 500) << "a looped sample holds only its loop";
  EXPECT_EQ(g_bufs[sbuf].data[0], int16_t(std::lround(9000 * std::sin(2 * 3.14159265358979 * 441 * 100 / 22050)))) << "it starts at the loop start";
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  // Both notes start before either buffer is looked up, so the sample's own buffer is still taken
  // when the second note needs one and a duplicate has to be made.
  int h1 = SND_playsample(slot, 0, &p), h2 = SND_playsample(slot, 0, &p);
  ASSERT_GE(h1, 0);
  ASSERT_GE(h2, 0);
  int v1 = SND_voiceindex(h1), v2 = SND_voiceindex(h2);
  EXPECT_EQ(SND_link(v1)->kind, 3);
  EXPECT_EQ(SND_hwvoicebuffer(v1), sbuf) << "the first note plays the sample's own buffer";
  int dup = SND_hwvoicebuffer(v2);
  EXPECT_NE(dup, sbuf);
  EXPECT_TRUE(g_bufs[dup].duplicate);
  SND_voicehalt(h1);
  EXPECT_TRUE(g_bufs.count(sbuf)) << "stopping the first keeps the sample's buffer";
  // The card's volume is an attenuation, so 0 is the loudest; the table in the next test gives 0
  // for level 127 and -10000 for level 0.
  EXPECT_EQ(g_bufs[dup].volume, 0) << "full level";
  // The poll ends a voice whose buffer stopped playing.
  g_bufs[dup].playing = false;
  for (int i = 0; i < 4; i++) SND_hwpoll();
  EXPECT_EQ(SND_voiceindex(h2), SND_ERR_BADHANDLE);
  SND_bankdetach(slot);
  EXPECT_FALSE(g_bufs.count(sbuf)) << "released with the bank";
  // Type 30 with no decay or damping: environment 0 at full volume.
  SND_setfxbus(0, 60, 30, reinterpret_cast<const void *>(-1), -1);
  EXPECT_EQ(g_props[std::make_pair(1, 1)], 0.0f);
  EXPECT_EQ(g_props[std::make_pair(1, 2)], 1.0f);
  // count() and not indexing, which would insert the pair and read 0.
  EXPECT_EQ(g_props.count(std::make_pair(1, 3)), 0u);
}

TEST(SndHw, TwoFreeBuffersAreTooFewAndTheTables)
{
  SND_setcard(&kFake);
  Library lib;
  g_free = 2;
  EXPECT_EQ(SND_hwsamplemake(8, 22050, 100, -1, -1, nullptr), 0);
  g_free = 8;
  float x, y, z;
  // A full turn is 0x10000, so 0x4000 is a quarter turn, along +x, and 0x8000 a half turn, along
  // -z.
  SND_direction(0x4000, 0, &x, &y, &z);
  EXPECT_NEAR(x, 1.0f, 1e-6);
  EXPECT_NEAR(y, 0.0f, 1e-6);
  EXPECT_NEAR(z, 0.0f, 1e-4);
  SND_direction(0x8000, 0, &x, &y, &z);
  EXPECT_NEAR(x, 0.0f, 1e-4);
  EXPECT_NEAR(z, -65535.0f / 65536.0f, 2e-5);
  struct Row {
    int level, att;
  } rows[] = {{0, -10000}, {1, -4200}, {8, -2353}, {64, -601}, {126, -7}, {127, 0}};
  for (auto &r : rows) EXPECT_EQ(SND_hwvolume(r.level), r.att) << r.level;
  float vol;
  struct Env {
    // Volume, not the environment number, tells that there is no reverb: types 0 and 1 give
    // environment 1 at volume 0, while type 30 gives environment 0 at volume 1, the pair the
    // previous test finds on the card.
    int type, env;
    float vol;
  } envs[] = {{0, 1, 0}, {1, 1, 0}, {3, 11, 1}, {30, 0, 1}, {110, 10, 1}, {76, 25, 1}, {99, 9, 1}};
  for (auto &e : envs) {
    EXPECT_EQ(SND_environmentof(e.type, &vol), e.env) << e.type;
    EXPECT_EQ(vol, e.vol) << e.type;
  }
}
