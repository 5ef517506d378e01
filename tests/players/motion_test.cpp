// The motion-state pool, the clip registry and animation layers: advance,
// wrap, end, window and tick events, cross-fades, sampling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mosk/cmn/print.h"
#include "pc/source/players/motion.h"
#include "tests/players/anim_fixture.h"

namespace {

TEST(MotionRegistry, Log2CeilAndProbeCoverage) {
  EXPECT_EQ(Motion_log2Ceil(4000), 12);
  EXPECT_EQ(Motion_log2Ceil(20), 5);
  EXPECT_EQ(Motion_log2Ceil(1), 0);
  for (int n = 0; n <= 15; ++n) {
    Motion_createHash(1 << n, 0);
    std::vector<int> seen((size_t)1 << n, 0);
    int slot = 0;
    for (int i = 0; i < (1 << n); ++i) {
      ASSERT_GE(slot, 0);
      ASSERT_LT(slot, 1 << n);
      seen[(size_t)slot]++;
      slot = Motion_hashProbe(slot);
    }
    for (int v : seen) ASSERT_EQ(v, 1) << "slots " << (1 << n);
  }
  Motion_createHash(4000, 0);
  EXPECT_EQ(Motion_pool().probeStep, 4041);
  EXPECT_EQ(Motion_hashProbe(4095), 4040);
  Motion_destroyHash();
}

TEST(MotionRegistry, NamesIgnoreCaseAndStopAtNine) {
  Motion_createHash(4000, 0);
  std::vector<ClipRecord> t(4);
  std::memcpy(t[0].name, "RunFast", 8);
  std::memcpy(t[1].name, "ABCDEFGHI", 9);
  t[1].name[9] = 7;  // the face track byte is not part of the name
  std::memcpy(t[2].name, "kick01", 7);
  Motion_registerClips(t.data(), 4);
  EXPECT_EQ(Motion_pool().clipCount, 3);
  EXPECT_EQ(Motion_findClip("runfast"), &t[0]);
  EXPECT_EQ(Motion_findClip("RUNFAST"), &t[0]);
  EXPECT_EQ(Motion_findClip("abcdefghi"), &t[1]);
  EXPECT_EQ(Motion_findClip("ABCDEFGHIJ"), &t[1]);  // only nine characters count
  EXPECT_EQ(Motion_findClip("KICK01"), &t[2]);
  EXPECT_EQ(Motion_findClip("kick02"), nullptr);
  EXPECT_EQ(t[2].clipIndex, 2);
  EXPECT_EQ(t[2].dataState, -1);
  Motion_destroyHash();
}

// More clips than the hash has slots: registration stops at a full table
// (with an alert) instead of probing for ever, and lookups still end.
TEST(MotionRegistry, FullTableStopsRegistration) {
  Motion_createHash(20, 0);  // 32 slots
  ASSERT_EQ(Motion_pool().hashSlots, 32);
  std::vector<ClipRecord> t(41);
  for (int i = 0; i < 40; ++i) std::snprintf(t[i].name, sizeof t[i].name, "clip%d", i);
  Motion_registerClips(t.data(), 41);
  EXPECT_EQ(Motion_pool().clipCount, 32);
  EXPECT_EQ(Motion_findClip("clip31"), &t[31]);
  EXPECT_EQ(Motion_findClip("clip35"), nullptr);
  EXPECT_EQ(Motion_findClip("nothere"), nullptr);
  Motion_destroyHash();
}

TEST(MotionBank, WalkStaysInsideTheBank) {
  std::vector<uint8_t> bank = animbuild::writeBig({{"one", {1, 2, 3}}, {"two", {4}}});
  const uint8_t *d;
  uint32_t n;
  Bank_startWalk(bank.data(), (uint32_t)bank.size());
  EXPECT_STREQ(Bank_nextEntry(&d, &n), "one");
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(d[2], 3);
  EXPECT_STREQ(Bank_nextEntry(&d, &n), "two");
  EXPECT_EQ(Bank_nextEntry(&d, &n), nullptr);
  // A directory ending at byte 16 has no entries; a short image none either.
  std::vector<uint8_t> empty = animbuild::writeBig({});
  Bank_startWalk(empty.data(), (uint32_t)empty.size());
  EXPECT_EQ(Bank_nextEntry(&d, &n), nullptr);
  Bank_startWalk(bank.data(), 20);
  EXPECT_EQ(Bank_nextEntry(&d, &n), nullptr);
  // An entry whose data lies outside the image gives no data.
  std::vector<uint8_t> bad = bank;
  bad[16] = 0x7F;
  Bank_startWalk(bad.data(), (uint32_t)bad.size());
  EXPECT_STREQ(Bank_nextEntry(&d, &n), "one");
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(Bank_nameCompare("abc", "ABD", 3), 'c' - 'd');
  EXPECT_EQ(Bank_nameCompare("ab", "AB", 9), 0);
}

std::vector<std::string> g_alerts;
int captureAlert(int channel, const char *text) {
  if (channel == PRINT_CH_ALERT) g_alerts.emplace_back(text);
  return 1;
}

// A bank whose clip has a key rotation far from unit length (a damaged
// bank): the clip is refused at load with a report and stays unloaded; the
// sound clip beside it is taken.
TEST(MotionBank, ClipWithADamagedRotationIsRefusedAtLoad) {
  Motion_createPool(8, 0);
  animbuild::ClipSpec bad = animtest::simpleClip(6);
  bad.keys[4].channels[3 + 4 * 2] = 32767;  // bone 2's x in a packed key
  animtest::Bank bank = animtest::makeBank(
      {{"good", animbuild::encodeClip(animtest::simpleClip(6))}, {"bad", animbuild::encodeClip(bad)}});
  g_alerts.clear();
  PRINT_adddevice(3, "capture", captureAlert);
  PRINT_setdevice(3, 1);
  animtest::attach(bank);
  PRINT_setdevice(3, 0);
  EXPECT_NE(Motion_findClip("good")->header, nullptr);
  ClipRecord *b = Motion_findClip("bad");
  EXPECT_EQ(b->header, nullptr);
  EXPECT_TRUE(b->clipFlags & 0x8000);
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_EQ(g_alerts[0], "Motion_loadBankClips - clip bad refused: key rotation far from unit length\n");
  Motion_destroyPool();
}

struct Events {
  std::vector<std::pair<uint32_t, int32_t>> seen;  // (event bits, time)
};
Events *g_events = nullptr;
MotionState **g_chain = nullptr;
MotionStartRequest g_next{};
int g_action = 0;  // 1: cross-fade from the callback (frees the running layer)

void recordEvents(MotionState *l) {
  uint32_t ev = l->flags & (MF_EV_WINDOW | MF_EV_RELEASE | MF_EV_WRAP | MF_EV_TICK | MF_ENDED);
  if (g_events) g_events->seen.push_back({ev, l->time});
  l->flags &= ~(MF_EV_WINDOW | MF_EV_RELEASE | MF_EV_WRAP | MF_EV_TICK);
  if (g_action == 1 && (ev & MF_EV_WRAP)) {
    g_action = 0;
    Motion_crossFade(g_chain, &g_next, 1024);
  }
}

class Layers : public ::testing::Test {
protected:
  void SetUp() override {
    Motion_createPool(8, 0);
    animbuild::ClipSpec loop = animtest::simpleClip(5);  // length 2048
    animbuild::ClipSpec kick = animtest::simpleClip(11);  // length 5120
    kick.windowStart = 6;
    kick.windowEnd = 10;
    bank = animtest::makeBank({{"loop", animbuild::encodeClip(loop)}, {"kick", animbuild::encodeClip(kick)},
                               {"long", animbuild::encodeClip(animtest::simpleClip(41))}});
    animtest::attach(bank);
    loopClip = Motion_findClip("loop");
    kickClip = Motion_findClip("kick");
    longClip = Motion_findClip("long");
    ASSERT_NE(loopClip->header, nullptr);
    g_events = &events;
    g_chain = &chain;
  }
  void TearDown() override {
    g_events = nullptr;
    g_action = 0;
    Motion_destroyPool();
  }
  MotionStartRequest req(ClipRecord *c, uint32_t flags, MotionEventFn fn = recordEvents) {
    MotionStartRequest r{};
    r.clip = c;
    r.reqFlags = flags;
    r.eventFn = fn;
    return r;
  }
  void tick(int32_t d) {
    Motion_advanceClock(d);
    Motion_advanceChain(&chain);
  }
  animtest::Bank bank;
  ClipRecord *loopClip, *kickClip, *longClip;
  MotionState *chain = nullptr;
  Events events;
};

TEST_F(Layers, SpeedClampAndSmallSteps) {
  MotionStartRequest r = req(loopClip, MF_LOOP, nullptr);
  MotionState *l = Motion_start(&chain, &r);
  const int32_t cases[][2] = {{0, 3276}, {3275, 3276}, {3277, 3277}, {0x10000, 0x10000}};
  for (auto &c : cases) {
    Motion_setSpeed(l, c[0]);
    EXPECT_EQ(l->speed, c[1]);
  }
  Motion_setSpeed(l, 3276);
  tick(10);  // rounds to no time: the delta keeps accumulating
  EXPECT_EQ(l->time, 0);
  EXPECT_EQ(l->lastClock, 0);
  tick(1);
  EXPECT_EQ(l->time, 1);
  Motion_setSpeed(l, 0x10000);
  int32_t before = l->time;
  tick(5120);  // at most twelve frames a step
  EXPECT_EQ(l->time, (before + 3072) % 2048);
  EXPECT_EQ(l->lastClock, Motion_pool().clock);
}

TEST_F(Layers, LoopWrapsWithCallbackAtTheEnd) {
  MotionStartRequest r = req(loopClip, MF_LOOP);
  MotionState *l = Motion_start(&chain, &r);
  tick(2000);
  events.seen.clear();
  tick(100);
  EXPECT_EQ(l->time, 52);
  EXPECT_EQ(l->nextEvent, -1);
  ASSERT_GE(events.seen.size(), 1u);
  EXPECT_EQ(events.seen[0].first, MF_EV_WRAP);
  EXPECT_EQ(events.seen[0].second, 2048);
  // The next tick event falls due at 1023.
  events.seen.clear();
  tick(1023 - 52);
  ASSERT_EQ(events.seen.size(), 1u);
  EXPECT_EQ(events.seen[0].first, MF_EV_TICK);
  EXPECT_EQ(events.seen[0].second, 1023);
}

TEST_F(Layers, WindowReleaseAndEndFireOnceInOrder) {
  MotionStartRequest r = req(kickClip, 0);
  Motion_start(&chain, &r);
  events.seen.clear();
  tick(2304);  // frame 9: window (6) and release (8) in one advance
  ASSERT_GE(events.seen.size(), 2u);
  EXPECT_EQ(events.seen[0], std::make_pair((uint32_t)MF_EV_WINDOW, 6 * 256));
  EXPECT_EQ(events.seen[1], std::make_pair((uint32_t)MF_EV_RELEASE, 8 * 256));
  size_t windows = 0, releases = 0, ends = 0;
  for (int i = 0; i < 20 && chain; ++i) tick(256);
  for (auto &e : events.seen) {
    windows += (e.first & MF_EV_WINDOW) != 0;
    releases += (e.first & MF_EV_RELEASE) != 0;
    ends += (e.first & MF_ENDED) != 0;
  }
  EXPECT_EQ(windows, 1u);
  EXPECT_EQ(releases, 1u);
  EXPECT_EQ(ends, 1u);
  EXPECT_EQ(chain, nullptr);  // the ended layer was freed
  EXPECT_EQ(Motion_pool().freeCount, 8);
}

TEST_F(Layers, StartPastWindowRaisesBitsBeforeStartCallback) {
  MotionStartRequest r = req(kickClip, 0);
  r.startTime = 7 * 256;
  Motion_start(&chain, &r);
  ASSERT_EQ(events.seen.size(), 1u);
  EXPECT_TRUE(events.seen[0].first & MF_EV_WINDOW);
  EXPECT_TRUE(chain->flags & MF_IN_WINDOW);
}

TEST_F(Layers, CrossFadeWeightsAndTrim) {
  MotionStartRequest a = req(loopClip, MF_LOOP, nullptr), b = req(longClip, MF_LOOP, nullptr);
  MotionState *old = Motion_start(&chain, &a);
  MotionState *h = Motion_crossFade(&chain, &b, 511);  // too short: a plain start on the same record
  EXPECT_EQ(h, old);
  EXPECT_EQ(h->clip, longClip);
  Motion_start(&chain, &a);
  h = Motion_crossFade(&chain, &b, 1024);
  ASSERT_NE(h, old);
  EXPECT_EQ(h->weight, 16384);
  EXPECT_EQ(h->next, old);
  EXPECT_TRUE(old->flags & MF_FADING_OUT);
  for (int f = 0; f < 2; ++f) tick(256);
  EXPECT_EQ(h->weight, 16384 * 3);
  EXPECT_NE(h->next, nullptr);
  tick(256);
  EXPECT_EQ(h->weight, 0x10000);
  EXPECT_EQ(h->next, nullptr);
  EXPECT_EQ(Motion_pool().freeCount, 7);
  // Trim: at exactly one half the head goes; above it the faded layer goes.
  for (int32_t w : {0x8000, 0x8001}) {
    Motion_start(&chain, &a);
    MotionState *first = chain;
    Motion_crossFade(&chain, &b, 1024);
    MotionState *second = chain;
    second->weight = w;
    Motion_crossFade(&chain, &a, 1024);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->next, w == 0x8000 ? first : second);
    EXPECT_EQ(chain->next->next, nullptr);
    Motion_dropFadedLayers(chain);
  }
  // A non-looping head with too little left: a plain start.
  MotionStartRequest k = req(kickClip, 0, nullptr);
  Motion_start(&chain, &k);
  chain->time = chain->length - 300;
  MotionState *before = chain;
  Motion_crossFade(&chain, &b, 1024);
  EXPECT_EQ(chain, before);
  EXPECT_EQ(chain->next, nullptr);
}

TEST_F(Layers, CallbackThatFreesTheRunningLayerIsSafe) {
  // A looping head still fading in cross-fades from its wrap callback: the
  // trim frees the very layer whose advance is running.
  MotionStartRequest a = req(longClip, MF_LOOP, nullptr), b = req(loopClip, MF_LOOP);
  Motion_start(&chain, &a);
  Motion_crossFade(&chain, &b, 6 * 256);
  MotionState *running = chain;
  g_next = req(kickClip, 0, nullptr);
  g_action = 1;
  chain->time = 2000;
  tick(100);
  EXPECT_EQ(g_action, 0);
  EXPECT_NE(chain, running);
  EXPECT_EQ(chain->clip, kickClip);
  EXPECT_FALSE(running->flags & MF_IN_USE);
  int32_t inChain = 0;
  for (MotionState *s = chain; s; s = s->next) ++inChain;
  EXPECT_EQ(Motion_pool().freeCount + inChain, 8);
  for (int i = 0; i < 40; ++i) tick(256);
}

TEST_F(Layers, ExhaustedPoolRefusesNewLayers) {
  std::vector<MotionState *> chains(8, nullptr);
  MotionStartRequest a = req(loopClip, MF_LOOP, nullptr);
  for (auto &c : chains) ASSERT_NE(Motion_start(&c, &a), nullptr);
  MotionState *extra = nullptr;
  EXPECT_EQ(Motion_start(&extra, &a), nullptr);
  EXPECT_EQ(Motion_crossFade(&chains[0], &a, 1024), chains[0]);  // becomes a plain start
  EXPECT_EQ(chains[0]->next, nullptr);
}

TEST_F(Layers, KeyPairRootTurnAndRootMotion) {
  MotionStartRequest a = req(longClip, 0, nullptr);
  MotionState *l = Motion_start(&chain, &a);
  l->time = 1300;
  l->cacheFlags = 0;
  Motion_updateKeyPair(l);
  EXPECT_EQ(l->keyIndex, 2);
  EXPECT_EQ(l->keyFraction, 35328);
  // Root motion is turned by the facing: at heading 256 forward is +x.
  Motion_start(&chain, &a);
  Motion_setAngle(l, 256);
  tick(512);
  Point3 p;
  Motion_getRootPosition(l, &p);
  EXPECT_NEAR(p.x, 16 << 12, 64);
  EXPECT_NEAR(p.z, 0, 64);
  // No root x motion with flag bit 9.
  MotionStartRequest nx = req(longClip, MF_NO_ROOT_Z, nullptr);
  Motion_start(&chain, &nx);
  tick(512);
  Motion_getRootPosition(chain, &p);
  EXPECT_EQ(p.z, 0);
  Point3 ball;
  Motion_ballPoint(chain, &ball, 0x10000);
  EXPECT_EQ(ball.z, 160 << 12);  // the clip's own motion still counts for the ball point
}

TEST_F(Layers, FadedOneShotEndsTheCrossFadeUnlessItMayRunOn) {
  for (uint32_t extra : {0u, (uint32_t)MF_RUN_PAST_END}) {
    MotionStartRequest k = req(kickClip, extra, nullptr), l = req(longClip, MF_LOOP, nullptr);
    Motion_start(&chain, &k);
    chain->time = chain->length - 1024;
    Motion_crossFade(&chain, &l, 1024);
    MotionState *faded = chain->next;
    ASSERT_NE(faded, nullptr);
    chain->weightRate = 256;  // a slow fade: the faded clip reaches its end first
    tick(1024);
    if (extra) {
      EXPECT_EQ(chain->next, faded);
      EXPECT_GE(faded->time, faded->length);
    } else {
      EXPECT_EQ(chain->next, nullptr);
      EXPECT_EQ(chain->weight, 0x10000);
    }
    Motion_dropFadedLayers(chain);
  }
}

TEST_F(Layers, PhaseAlignedStartAndObjectCache) {
  animbuild::ClipSpec s = animtest::simpleClip(9);
  const int16_t phases[9] = {0, 300, 600, 200, -200, -600, -300, 0, 300};
  for (int i = 0; i < 9; ++i) s.keys[(size_t)i].phase = phases[i];
  animtest::Bank b = animtest::makeBank({{"phase", animbuild::encodeClip(s)}, {"loop", animbuild::encodeClip(animtest::simpleClip(5))}});
  animtest::attach(b);
  MotionStartRequest cur = req(Motion_findClip("phase"), MF_LOOP, nullptr);
  MotionState *l = Motion_start(&chain, &cur);
  l->time = 4 * 512 + 256;  // pair 4-5, half way
  l->cacheFlags = 0;
  MotionStartRequest next = req(Motion_findClip("phase"), MF_LOOP, nullptr);
  Motion_phaseAlignedStart(&next, l);
  EXPECT_EQ(next.startTime, 4 * 512 + 256);
  Motion_phaseAlignedStart(&next, nullptr);
  EXPECT_EQ(next.startTime, 0);
  FrameRing *r = Motion_objectCache(40, 1);  // clamped to object 22
  EXPECT_EQ(r, nullptr);                     // the pool here has only 8 records
  r = Motion_objectCache(-3, 1);
  EXPECT_EQ(r, &Motion_pool().states[1].ring);
  EXPECT_EQ(Motion_pool().states[1].keyIndex, -1);
}

TEST(LayerAngles, RootTurnTakesTheShortWay) {
  animbuild::ClipSpec s = animtest::simpleClip(3);
  const int16_t turns[][3] = {{1000, 20, 1044}, {20, 1000, -4}};
  for (auto &t : turns) {
    Motion_createPool(2, 0);
    s.keys[0].turn = t[0];
    s.keys[1].turn = t[1];
    s.keys[2].turn = t[2];
    animtest::Bank b = animtest::makeBank({{"turn", animbuild::encodeClip(s)}});
    animtest::attach(b);
    MotionStartRequest r{};
    r.clip = Motion_findClip("turn");
    MotionState *chain = nullptr;
    MotionState *l = Motion_start(&chain, &r);
    l->time = 256;
    l->cacheFlags = 0;
    Motion_interpolateAngle(l);
    EXPECT_EQ(l->rootTurn, t[0] == 1000 ? 1022 : -2);
    Motion_destroyPool();
  }
}

TEST_F(Layers, BlendingSwitchAndTopLayer) {
  MotionStartRequest a = req(loopClip, MF_LOOP, nullptr), b = req(longClip, MF_LOOP, nullptr);
  Motion_start(&chain, &a);
  Motion_crossFade(&chain, &b, 1024);
  Pose p{};
  Motion_setBlending(0);
  Motion_evaluatePose(chain, &p);
  Pose only{};
  Motion_evaluateBase(chain, &only);
  EXPECT_EQ(std::memcmp(&p, &only, sizeof p), 0);
  Motion_setBlending(1);
  chain->weight = 0x7FFF;
  Motion_evaluateTopLayer(chain, &p);
  Motion_evaluateBase(chain->next, &only);
  EXPECT_EQ(std::memcmp(&p, &only, sizeof p), 0);
}

} // namespace
