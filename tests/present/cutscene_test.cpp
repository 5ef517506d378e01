#include <gtest/gtest.h>

#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/present/cutscene.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

void put16(std::string &b, size_t at, unsigned v)
{
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

// A script: header, `anims` records, one table word per camera stream, the
// actor stream and the camera streams of the given lengths.
std::string script(int kind, int sub, int frames, int anims = 0, int actorLen = 4,
                   std::vector<unsigned> cams = {6}, unsigned version = 0x71)
{
  std::string b(40, '\0');
  put16(b, 0, unsigned(kind));
  put16(b, 2, unsigned(sub));
  b[12] = char(version);
  put16(b, 16, unsigned(frames));
  put16(b, 20, unsigned(anims));
  put16(b, 22, unsigned(cams.size()));
  put16(b, 24, unsigned(actorLen));
  b.append(size_t(anims) * 20 + cams.size() * 4 + size_t(actorLen), '\0');
  for (unsigned len : cams) {
    std::string s(len, '\0');
    if (len >= 2)
      put16(s, 0, len);
    b += s;
  }
  return b;
}

int add(const std::string &s, int kind = -1) { return CutScene_addScript(kind, s.data(), s.size()); }

} // namespace

TEST(CutScene, RegistrationRefusesScriptsThatCannotPlay)
{
  CutScene_init();
  struct Case {
    const char *what;
    std::string bytes;
    size_t cut;  // bytes dropped from the end
    int result;
  };
  const Case cases[] = {
      {"good", script(8, 2, 10, 1, 4, {6, 10}), 0, 2},
      {"no frames never ends", script(8, 2, 0), 0, -4},
      {"kind 19 has no list", script(19, 0, 5), 0, -4},
      {"sub-kind 11 has no list", script(8, 11, 5), 0, -4},
      {"version 7.2", script(8, 0, 5, 0, 4, {6}, 0x72), 0, -5},
      {"version 6.1", script(8, 0, 5, 0, 4, {6}, 0x61), 0, -5},
      {"camera stream past the end", script(8, 0, 5, 0, 4, {6}), 1, -4},
      {"animation records past the end", script(8, 0, 5, 3, 0, {}), 1, -4},
      {"stream length below its word", script(8, 0, 5, 0, 4, {1}), 0, -4},
      {"header cut", script(8, 0, 5), 30, -4},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CutScene_addScript(-1, c.bytes.data(), c.bytes.size() - c.cut), c.result) << c.what;
  EXPECT_EQ(CutScene_addScript(-1, nullptr, 0), -3);
  EXPECT_EQ(CutScene_get()->lists[8][2].count, 1);

  // The camera streams' addresses follow the actor stream, each after the
  // one before by its length.
  const SceneScript *s = CutScene_get()->lists[8][2].scripts[0];
  const uint8_t *base = reinterpret_cast<const uint8_t *>(cases[0].bytes.data());
  EXPECT_EQ(s->cameraCount, 2);
  EXPECT_EQ(s->actorStream.data(), base + 40 + 20 + 8);
  EXPECT_EQ(s->cameraStreams[0], base + 40 + 20 + 8 + 4);
  EXPECT_EQ(s->cameraStreams[1], s->cameraStreams[0] + 6);
}

TEST(CutScene, ListsHoldFiftyAndRemoveInPlace)
{
  CutScene_init();
  std::vector<std::string> s;
  for (int i = 0; i < 51; i++)
    s.push_back(script(11, 1, 5));
  for (int i = 0; i < 50; i++)
    ASSERT_EQ(add(s[size_t(i)]), 2);
  EXPECT_EQ(add(s[50]), -2);
  EXPECT_EQ(add(s[50], 12), 2);  // an explicit kind takes another list
  EXPECT_EQ(CutScene_removeScript(-1, s[1].data()), 1);
  const ScriptList &l = CutScene_get()->lists[11][1];
  EXPECT_EQ(l.count, 49);
  EXPECT_EQ(l.scripts[1]->bytes, reinterpret_cast<const uint8_t *>(s[2].data()));
  EXPECT_EQ(CutScene_removeScript(-1, s[1].data()), -1);
  EXPECT_EQ(CutScene_removeScript(-1, nullptr), -3);
  EXPECT_EQ(CutScene_removeScript(12, s[50].data()), 1);
}

TEST(CutScene, ScriptsPlayOnceBeforeAnyRepeat)
{
  CutScene_init();
  Match_seedRandom(7);
  std::vector<std::string> goal, kick;
  for (int i = 0; i < 4; i++) {
    goal.push_back(script(8, 1, 5));
    kick.push_back(script(0, 0, 5));
  }
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(add(goal[size_t(i)]), 2);
    ASSERT_EQ(add(kick[size_t(i)]), 2);
  }
  CutSceneState &cs = *CutScene_get();
  cs.kind = 8;
  cs.subKind = 1;
  for (int round = 0; round < 3; round++) {
    std::set<const SceneScript *> seen;
    for (int i = 0; i < 4; i++)
      seen.insert(CutScene_pickScript());
    EXPECT_EQ(seen.size(), 4u) << "round " << round;
  }
  // Kick-off scripts are drawn freely: some run of four repeats one.
  cs.kind = 0;
  cs.subKind = 0;
  bool repeated = false;
  for (int round = 0; round < 20 && !repeated; round++) {
    std::set<const SceneScript *> seen;
    for (int i = 0; i < 4; i++)
      seen.insert(CutScene_pickScript());
    repeated = seen.size() < 4;
  }
  EXPECT_TRUE(repeated);
  cs.subKind = 5;  // an empty list
  EXPECT_EQ(CutScene_pickScript(), nullptr);
}

TEST(CutScene, RemainingTicksOfALiveOrPreparedScene)
{
  CutScene_init();
  CutSceneState &cs = *CutScene_get();
  struct Case {
    uint16_t state, frames, frame;
    uint32_t ticks;
  };
  const Case cases[] = {
      {CS_LIVE, 20, 5, 52}, {CS_PREPARED, 20, 0, 72}, {CS_LIVE, 20, 19, 0},
      {CS_LIVE, 20, 20, 0}, {CS_IDLE, 20, 5, 0},      {CS_ENDING, 20, 5, 0},
  };
  for (const Case &c : cases) {
    cs.state = c.state;
    cs.frameCount = c.frames;
    cs.frame = c.frame;
    EXPECT_EQ(CutScene_getRemainingTicks(), c.ticks) << c.state << " " << c.frame;
  }
  CutScene_init();
  EXPECT_EQ(CutScene_state(), CS_IDLE);
  EXPECT_EQ(cs.mirrorX, 1);
  EXPECT_EQ(cs.cameraPc, 2);
  EXPECT_EQ(cs.faceAll, 0xFFFFFFFFu);
}

namespace {
std::vector<int> heard;
void hear(int code, const void *) { heard.push_back(code); }
} // namespace

// The ending state runs the end on the next match step: back to idle with
// event 45, and 46 when the scene table had offered the scene.
TEST(CutScene, AnEndingSceneEndsOnTheNextStep)
{
  Event_reset();
  Event_subscribe(EV_SCENE_ENDED, 4, hear);
  Event_subscribe(EV_SCENE_ENDED_CHOSEN, 4, hear);
  for (uint32_t found : {0u, 1u}) {
    CutScene_init();
    heard.clear();
    CutSceneState &cs = *CutScene_get();
    cs.found = found;
    cs.trophy = 1;
    cs.mirrorX = -1;
    CutScene_update();
    EXPECT_TRUE(heard.empty());  // idle: nothing happens
    CutScene_setState(CS_ENDING);
    CutScene_update();
    EXPECT_EQ(CutScene_state(), CS_IDLE);
    const std::vector<int> want = found ? std::vector<int>{EV_SCENE_ENDED, EV_SCENE_ENDED_CHOSEN} : std::vector<int>{EV_SCENE_ENDED};
    EXPECT_EQ(heard, want);
    EXPECT_EQ(cs.trophy, 0u);
    EXPECT_EQ(cs.found, 0u);
    EXPECT_EQ(cs.mirrorX, 1);
  }
  Event_reset();
}
