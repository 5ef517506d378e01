// The set-play preview: a track walking its legs, the lift and the clamp,
// the rest after a routine and page A's variants, the wall set-up, and the
// files that are refused while the last play's tracks stay.
#include "tests/screens/screen_fixture.h"

#include "pc/source/fe/fesc04.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/hifile.h"
#include "tests/support/test_support.h"

using namespace screentest;

namespace {

struct Track {
  std::vector<std::array<int, 2>> waypoints;
  int leg = 0, step = 0;
};

std::vector<uint8_t> stpFile(const std::vector<Track> &tracks, int count = -2)
{
  std::vector<uint8_t> b{uint8_t(count == -2 ? int(tracks.size()) : count)};
  auto put = [&](int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(unsigned(v) >> 8));
  };
  for (const Track &t : tracks) {
    b.push_back(uint8_t(t.leg));
    b.push_back(uint8_t(t.step));
    b.push_back(0);
    put(1234), put(1234);  // replaced by waypoint 0 on loading
    for (int w = 0; w < 5; w++) {
      const bool used = w < int(t.waypoints.size());
      put(used ? t.waypoints[size_t(w)][0] : -1);
      put(used ? t.waypoints[size_t(w)][1] : 0);
      put(0);
    }
    b.push_back(0);  // the track's last byte is spare
  }
  return b;
}

void registerPlay(int n, const std::vector<uint8_t> &bytes)
{
  void *block = MEM_alloc("test play", int32_t(bytes.size()), MEM_defaultflags);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  HIFILEregister(("stp\\play" + std::to_string(n) + ".stp").c_str(), block, int32_t(bytes.size()));
}

class Preview : public ShellTest {
protected:
  SetPlayPreview *p = fesc04_preview();
  void SetUp() override
  {
    ShellTest::SetUp();
    std::string src = "layout SC04\n";
    for (int i = 1; i <= 11; i++)
      src += "object nothing\n  id " + std::string(FEUTILidToText(FEUTILmakeId("kt", i))) + "\n";
    src += "object nothing\n  id ball\nobject nothing\n  id shad\n";
    addLayout(src);
    FESYSopen(0);
    FESYSgotoScreen("SC04");
    *p = SetPlayPreview{};
    p->pageState = 1;
  }
  std::array<int, 2> at(int t)
  {
    int x, y;
    SetPlay_trackPosition(p, t, &x, &y);
    return {x, y};
  }
  static FEobj *kit(int i) { return FEOBJgetById(FEUTILmakeId("kt", i)); }
};

TEST_F(Preview, ATrackWalksItsLegsThenTheRoutineRestsAndTheNextVariantLoads)
{
  registerPlay(0, stpFile({{{{100, 100}, {140, 200}, {140, 600}}}}));
  registerPlay(45, stpFile({}));
  ASSERT_EQ(fesc04_loadPlay(0), 1);
  EXPECT_EQ(p->trackCount, 1);
  EXPECT_EQ(at(0), (std::array<int, 2>{100, 100}));  // waypoint 0 on loading
  fesc04_advancePreview();
  EXPECT_EQ(at(0), (std::array<int, 2>{100, 92}));  // the position of step 0, lifted 8
  for (int i = 1; i < 20; i++)
    fesc04_advancePreview();
  EXPECT_EQ(at(0), (std::array<int, 2>{138, 187}));  // step 19 of the first leg
  fesc04_advancePreview();
  EXPECT_EQ(at(0), (std::array<int, 2>{140, 192}));
  for (int i = 1; i < 20; i++)
    fesc04_advancePreview();
  EXPECT_EQ(at(0)[1], 524);  // a position below the diagram's foot is held at 524
  // the track is finished: 20 frames of rest, then it plays again on the
  // next variant, play 45
  for (int i = 0; i < 19; i++)
    fesc04_advancePreview();
  EXPECT_EQ(p->subtype, 0);
  fesc04_advancePreview();
  EXPECT_EQ(p->subtype, 1);
  EXPECT_EQ(fesc04_previewPlayNumber(), 45);
  EXPECT_EQ(p->trackCount, 0);
  // an empty routine counts as played every 20 frames
  for (int i = 0; i < 20; i++)
    fesc04_advancePreview();
  EXPECT_EQ(p->subtype, 2);
  EXPECT_EQ(fesc04_previewPlayNumber(), 21);
}

TEST_F(Preview, PageBNeitherCyclesNorShowsTheWall)
{
  registerPlay(0, stpFile({}));
  fesc04_loadPlay(0);
  p->subtype = 1;
  fesc04_placeBallAndWall();
  const FEobj *ball = FEOBJgetById(FE4CC("ball"));
  EXPECT_EQ(ball->x, 450);
  EXPECT_EQ(ball->y, 430);
  const int wall[4][2] = {{405, 470}, {422, 472}, {439, 474}, {456, 476}};
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(kit(j + 1)->x, wall[j][0]);
    EXPECT_EQ(kit(j + 1)->y, wall[j][1]);
    EXPECT_EQ(kit(j + 1)->alpha, 255);
  }
  p->pageB = 1;
  p->pageState = 2;
  for (int j = 1; j <= 4; j++)
    kit(j)->alpha = 0;
  SetPlay_drawTracks(p);
  EXPECT_EQ(ball->x, 565);
  EXPECT_EQ(ball->y, 541);
  for (int j = 1; j <= 11; j++)
    EXPECT_EQ(kit(j)->alpha, 0);
  EXPECT_EQ(fesc04_previewPlayNumber(), 0);
  for (int i = 0; i < 40; i++)
    fesc04_advancePreview();
  EXPECT_EQ(p->subtype, 1);  // only page A steps through the variants
}

TEST_F(Preview, TracksDrawOnTheMarkersAfterTheWall)
{
  std::vector<Track> tracks;
  for (int t = 0; t < 7; t++)
    tracks.push_back({{{300 + t, 200 + t}, {310, 210}}});
  registerPlay(5, stpFile(tracks));
  fesc04_loadPlay(5);
  SetPlay_drawTracks(p);
  for (int t = 0; t < 7; t++) {
    EXPECT_EQ(kit(t + 5)->x, 300 + t);
    EXPECT_EQ(kit(t + 5)->alpha, 255);
  }
  EXPECT_EQ(kit(1)->alpha, 0);
}

TEST_F(Preview, BadFilesAreRefusedAndTheLastPlayStays)
{
  registerPlay(3, stpFile({{{{10, 20}, {30, 40}}}, {{{50, 60}}}}));
  ASSERT_EQ(fesc04_loadPlay(3), 1);
  const std::vector<uint8_t> kept(p->buffer, p->buffer + SETPLAY_BUFFER);
  std::vector<Track> eight(8, Track{{{1, 1}}});
  std::vector<uint8_t> long7 = stpFile(std::vector<Track>(7, Track{{{1, 1}}}));
  long7.push_back(0);
  std::vector<uint8_t> cut = stpFile({{{{1, 1}}}, {{{2, 2}}}});
  cut.pop_back();
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"eight tracks", stpFile(eight)},
      {"one byte past seven tracks", long7},
      {"count 8 in a short file", stpFile({}, 8)},
      {"count -1", stpFile({}, 0xFF)},
      {"shorter than its tracks", cut},
  };
  int n = 10;
  for (const auto &r : rows) {
    registerPlay(n, r.bytes);
    EXPECT_EQ(fesc04_loadPlay(n), 0) << r.what;
    EXPECT_EQ(p->trackCount, 2) << r.what;
    EXPECT_EQ(std::vector<uint8_t>(p->buffer, p->buffer + SETPLAY_BUFFER), kept) << r.what;
    n++;
  }
  EXPECT_EQ(fesc04_loadPlay(44), 0);  // a missing file reads nothing
  EXPECT_EQ(p->trackCount, 2);
  // a stored leg past the last waypoint is a finished track, never a read
  // past it
  registerPlay(20, stpFile({{{{1, 1}, {2, 2}}, 200, 250}}));
  ASSERT_EQ(fesc04_loadPlay(20), 1);
  fesc04_advancePreview();
  EXPECT_EQ(at(0), (std::array<int, 2>{1, 1}));
}

TEST_F(Preview, EveryBuiltPlayLoadsAndWalksOnTheDiagram)
{
  HIFILEaddSearchPath((tavotest::build_dir() + "/game/data/cmn/fe").c_str());
  p->pageState = 3;  // no variant steps: each play walks alone
  // a walker stays inside the drawn pitch; one who never walks may stand at
  // the corner, where the ball is
  for (int n = 0; n < SETPLAY_PLAYS; n++) {
    ASSERT_EQ(fesc04_loadPlay(n), 1) << "play " << n;
    EXPECT_GE(p->trackCount, n == 0 ? 1 : 0) << "play " << n;
    for (int frame = 0; frame < 100; frame++) {
      fesc04_advancePreview();
      for (int t = 0; t < p->trackCount; t++) {
        const auto [x, y] = at(t);
        EXPECT_TRUE(x >= 0 && x < 928 && y >= 0 && y <= 541) << "play " << n << " track " << t << " at " << x << "," << y;
      }
    }
  }
}

} // namespace
