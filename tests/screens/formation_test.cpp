// The formation diagram: shirt places on a fixed band set for three
// formations, role markers, the stacked strikers, which preset gives the
// counts and which the players, shirt pictures by cards, and the screens
// that hide the drawing's two lines.
#include "tests/screens/screen_fixture.h"
#include "tests/data/kqdb_fixture.h"

#include "pc/source/data/kqdbstat.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/shell/feobj.h"

#include <array>

using namespace screentest;

namespace {

// Bands: attack (300, 100) h 80, midfield (260, 180) h 100, defence
// (200, 280) h 120, so the slope is 60 / 120 = 0.5; shirts 30 x 40, the
// keeper laid out at (400, 600).
std::string diagramLayout(const char *screen)
{
  std::string src = std::string("layout ") + screen + "\n";
  auto object = [&](const char *id, int x, int y, int w, int h) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "object nothing\n  id %s\n  x %d\n  y %d\n  width %d\n  height %d\n", id, x, y, w, h);
    src += buf;
  };
  object("pit1", 300, 100, 290, 80);
  object("pit2", 260, 180, 358, 100);
  object("pit3", 200, 280, 435, 120);
  for (int i = 1; i <= 11; i++)
    object(FEUTILidToText(FEUTILmakeId("kt", i)), i == 1 ? 400 : 0, i == 1 ? 600 : 0, 30, 40);
  for (const char *id : {"ro00", "ro01", "ro02", "ro03", "ro04", "ro05", "ro06", "ln00", "ln01"})
    object(id, 0, 0, 10, 10);
  return src;
}

// Preset `preset` with the given line counts and codes; preset 0's first
// `used` slots hold club A's players 2.. (shirt numbers 3..).
TeamSetup makeSetup(int used, std::array<int, 3> counts, std::array<int, 3> codes, int preset = 0)
{
  TeamSetup setup{};
  for (int s = 0; s < used && s < 16; s++) {
    setup.presets[0].slots[s].used = 1;
    setup.presets[0].slots[s].squad = kqdbtest::playerOf(kqdbtest::A, s + 2);
  }
  TacticPreset &t = setup.presets[preset];
  t.lineCounts[0] = 1;
  for (int l = 0; l < 3; l++) {
    t.lineCounts[l + 1] = uint8_t(counts[l]);
    t.lineShapes[l + 1] = uint8_t(codes[l]);
  }
  return setup;
}

class Diagram : public ShellTest {
protected:
  kqdbtest::Fixture db = kqdbtest::makeFixture();
  void open(const char *screen)
  {
    kqdbtest::attach(db);
    addLayout(diagramLayout(screen));
    FESYSopen(0);
    FESYSgotoScreen(screen);
  }
  static FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
  static FEobj *kit(int i) { return FEOBJgetById(FEUTILmakeId("kt", i)); }
  static std::string shown(const char *const *ids, int n)
  {
    std::string s;
    for (int i = 0; i < n; i++)
      if (FEobj *o = get(ids[i]); o && o->alpha == 255)
        s += std::string(ids[i]) + "@" + std::to_string(o->x) + "," + std::to_string(o->y) + " ";
    return s;
  }
};

TEST_F(Diagram, ShirtPlacesOfThreeFormations)
{
  open("SC03");
  const struct {
    const char *name;
    std::array<int, 3> counts, codes;
    std::array<std::array<int, 2>, 10> places;  // kt02..kt11
    const char *markers;
  } rows[] = {
      {"4-4-2", {4, 4, 2}, {2, 4, 1},
       {{{572, 300}, {471, 300}, {370, 300}, {269, 300}, {563, 190}, {480, 190}, {397, 190}, {314, 190},
         {512, 100}, {377, 100}}},
       "ro05@0,0 "},
      // five across the back with both wing backs marked, a dropped centre
      // of midfield, and two strikers stacked in one column
      {"5-3-2", {5, 3, 2}, {7, 2, 2},
       {{{582, 300}, {501, 300}, {420, 300}, {339, 300}, {258, 300}, {551, 190}, {432, 206}, {329, 190},
         {430, 113}, {456, 87}}},
       "ro04@278,281 ro05@0,0 ro06@591,281 "},
      {"4-3-3", {4, 3, 3}, {4, 1, 4},
       {{{572, 300}, {471, 300}, {370, 300}, {269, 300}, {551, 190}, {440, 190}, {329, 190}, {533, 100},
         {423, 113}, {353, 100}}},
       "ro04@289,281 ro05@0,0 ro06@581,281 "},
  };
  // the layout's marker 5 is never touched
  const char *markers[] = {"ro00", "ro01", "ro02", "ro03", "ro04", "ro05", "ro06"};
  for (const auto &r : rows) {
    fesc01_layoutFormationDiagram(makeSetup(11, r.counts, r.codes), 0);
    EXPECT_EQ(kit(1)->x, 400) << r.name;  // the keeper keeps his place
    EXPECT_EQ(kit(1)->y, 600) << r.name;
    for (int i = 0; i < 10; i++) {
      EXPECT_EQ(kit(i + 2)->x, r.places[i][0]) << r.name << " kt" << i + 2;
      EXPECT_EQ(kit(i + 2)->y, r.places[i][1]) << r.name << " kt" << i + 2;
    }
    EXPECT_EQ(shown(markers, 7), r.markers) << r.name;
    for (int i = 1; i <= 11; i++) {
      EXPECT_EQ(kit(i)->alpha, 255);
      EXPECT_TRUE(kit(i)->flags & FEF_NUMBER);
      EXPECT_EQ(kit(i)->textId, i + 2) << "kt" << i << " shows its player's shirt number";
    }
  }
  EXPECT_EQ(get("ln00")->alpha, 255);  // the formation editor keeps the two lines
}

TEST_F(Diagram, PresetGivesShapesButPresetZeroGivesPlayers)
{
  open("SC01");
  // preset 1 plays 5-3-2; preset 0's slots are the players
  TeamSetup setup = makeSetup(11, {4, 4, 2}, {2, 4, 1});
  TacticPreset &one = setup.presets[1];
  one.lineCounts[0] = 1;
  one.lineCounts[1] = 5, one.lineCounts[2] = 3, one.lineCounts[3] = 2;
  one.lineShapes[1] = 7, one.lineShapes[2] = 2, one.lineShapes[3] = 2;
  fesc01_layoutFormationDiagram(setup, 1);
  EXPECT_EQ(kit(6)->x, 258);  // the fifth defender
  EXPECT_EQ(kit(6)->textId, 8);
  EXPECT_EQ(get("ln00")->alpha, 0);  // hidden on the team screens
  EXPECT_EQ(get("ln01")->alpha, 0);
}

TEST_F(Diagram, FewPlayersHideEveryShirtAndMoreThanElevenShowEleven)
{
  open("SC08");
  fesc01_layoutFormationDiagram(makeSetup(13, {4, 4, 2}, {2, 4, 1}), 0);
  for (int i = 1; i <= 11; i++)
    EXPECT_EQ(kit(i)->alpha, 255);
  fesc01_layoutFormationDiagram(makeSetup(6, {4, 4, 2}, {2, 4, 1}), 0);
  for (int i = 1; i <= 11; i++)
    EXPECT_EQ(kit(i)->alpha, 0) << "kt" << i;
}

TEST_F(Diagram, ABookedPlayerWearsTheCardShirt)
{
  open("SC02");
  PlayerStatus st{};
  st.yellow = 1;
  ASSERT_EQ(KQDBstorePlayerStats(&st, kqdbtest::playerOf(kqdbtest::A, 4), -1), 1);
  st.yellow = 0;
  st.red = 1;  // two card points: even
  ASSERT_EQ(KQDBstorePlayerStats(&st, kqdbtest::playerOf(kqdbtest::A, 5), -1), 1);
  fesc01_layoutFormationDiagram(makeSetup(11, {4, 4, 2}, {2, 4, 1}), 0);
  EXPECT_EQ(kit(3)->shape, FE4CC("shcd"));
  EXPECT_EQ(kit(4)->shape, FE4CC("shir"));
  EXPECT_EQ(kit(1)->shape, FE4CC("shir"));
}

TEST_F(Diagram, CodesOutsideTheTablePlaceNoOneAndDoNotCrash)
{
  open("SC03");
  // attack code 11 reaches an empty entry and 40 none; midfield code 12 is
  // the table's last entry
  fesc01_layoutFormationDiagram(makeSetup(11, {4, 5, 1}, {2, 12, 11}), 0);
  EXPECT_EQ(kit(6)->y, 190 - 16);  // midfield entry 12 pushes its first forward
  EXPECT_EQ(kit(11)->x, 0);        // the striker of the empty shape stays where he was
  fesc01_layoutFormationDiagram(makeSetup(11, {4, 5, 1}, {2, 12, 40}), 0);
  EXPECT_EQ(kit(11)->x, 0);        // the striker of the unknown shape stays where he was
}

} // namespace
