// The backdrop chooser; see the header.
#include "pc/source/fe/fescene.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns the current front-end screen, the game mode and the user's standing in a competition into
// one BackdropChoice. FESCENEchooseBackdrop drives the work: it derives a screen number and a
// mode, takes a Record either directly or, in competitions, from tables whose column is a class
// 0..2, and then settles light, weather and two skies before packing the result.
// FESCENEchooseCurrent keeps that result in s, where the getters read it without choosing again.
// The after-match flag is also kept in s: four results screens compute it and later screens reuse
// it, so the order in which screens are visited matters.
#define SKY(n, c, l, m, d0, d1, d2, a0, a1, a2) \
  {"sk" #n, 1##n - 100, c, l, m, {d0, d1, d2}, {a0, a1, a2}, {100, 90, 75}, {220, 240, 235}}
// The macro pastes a 1 before the two digits and subtracts 100, so 08 becomes 108 - 100 = 8
// instead of a malformed octal number. Row order matters: within each weather group three day
// skies are followed by three level 0 and three level 1 dark skies, and FESCENEchooseBackdrop
// steps between them by adding 3 or 6.
const SkyPreset kSkies[FESCENE_SKIES] = {
    SKY(00, 0, 0, 1, 240, 235, 170, 80, 95, 95),  SKY(01, 0, 0, 1, 240, 235, 170, 80, 100, 90),
    SKY(02, 0, 0, 1, 240, 240, 180, 75, 95, 80),  SKY(03, 1, 0, 1, 205, 195, 160, 40, 55, 35),
    SKY(04, 1, 0, 1, 205, 200, 165, 30, 55, 35),  SKY(05, 1, 0, 1, 230, 225, 170, 45, 45, 40),
    SKY(06, 1, 1, 1, 205, 195, 135, 35, 50, 30),  SKY(07, 1, 1, 1, 235, 190, 125, 40, 45, 30),
    SKY(08, 1, 1, 1, 230, 180, 130, 40, 45, 35),  SKY(09, 0, 0, 2, 230, 240, 170, 75, 95, 90),
    SKY(10, 0, 0, 2, 240, 235, 175, 90, 100, 90), SKY(11, 0, 0, 2, 235, 230, 180, 90, 100, 90),
    SKY(12, 1, 0, 2, 200, 195, 150, 35, 55, 35),  SKY(13, 1, 0, 2, 200, 185, 155, 35, 55, 30),
    SKY(14, 1, 0, 2, 230, 175, 130, 15, 50, 30),  SKY(15, 1, 1, 2, 220, 165, 140, 30, 55, 35),
    SKY(16, 1, 1, 2, 200, 180, 115, 10, 20, 5),   SKY(17, 1, 1, 2, 215, 160, 120, 20, 30, 15),
    SKY(18, 0, 0, 4, 220, 200, 170, 65, 90, 85),  SKY(19, 0, 0, 4, 245, 225, 190, 65, 85, 80),
    SKY(20, 0, 0, 4, 220, 235, 180, 65, 95, 80),  SKY(21, 1, 0, 4, 135, 115, 90, 20, 45, 25),
    SKY(22, 1, 0, 4, 160, 150, 125, 20, 35, 20),  SKY(23, 1, 0, 4, 135, 135, 110, 20, 30, 15),
    SKY(24, 1, 1, 4, 175, 170, 115, 25, 50, 30),  SKY(25, 1, 1, 4, 200, 165, 105, 5, 30, 20),
    SKY(26, 1, 1, 4, 140, 140, 90, 5, 20, 0),     SKY(27, 1, 2, 1, 250, 165, 95, 5, 20, 10),
};
#undef SKY

// The index equals the scene number only up to 25; scene 83 sits at index 26, so look scenes up by
// tag. The tags fill their four bytes and have no terminator.
const BackdropSceneDef kScenes[FESCENE_SCENES] = {
    {{'b', 'm', '0', '0'}, "00 Cup", {6.17847f, 0.610865f, 0.0f}},
    {{'b', 'm', '0', '1'}, "01 Stadium Exterior", {6.02139f, 5.75959f, 5.75959f}},
    {{'b', 'm', '0', '2'}, "02 Flapping Flag", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '0', '3'}, "03 Draped National Flags", {0.523599f, 0.523599f, 0.523599f}},
    {{'b', 'm', '0', '4'}, "04 Stadium Interior Ball", {2.79253f, 2.79253f, 2.79253f}},
    {{'b', 'm', '0', '5'}, "05 Stadium Interior", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '0', '6'}, "06 Mower", {5.75959f, 5.67232f, 5.67232f}},
    {{'b', 'm', '0', '7'}, "07 Stadium Interior Flags", {3.49066f, 3.49066f, 3.49066f}},
    {{'b', 'm', '0', '8'}, "08 Training Ground", {0.174533f, 0.0f, 0.0f}},
    {{'b', 'm', '0', '9'}, "09 Training Cones & Balls", {1.91986f, 1.91986f, 1.91986f}},
    {{'b', 'm', '1', '0'}, "10 Hotel Training Ground", {0.436332f, 5.8294f, 5.8294f}},
    {{'b', 'm', '1', '1'}, "11 Airport", {0.872665f, 0.349066f, 0.349066f}},
    {{'b', 'm', '1', '2'}, "12 Aeroplane", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '1', '3'}, "13 Snowy Countryside", {3.92699f, 2.0944f, 2.0944f}},
    {{'b', 'm', '1', '4'}, "14 Countryside", {0.698132f, 1.0472f, 1.0472f}},
    {{'b', 'm', '1', '5'}, "15 City Outskirts", {5.74213f, 0.820305f, 4.88692f}},
    {{'b', 'm', '1', '6'}, "16 Coach", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '1', '7'}, "17 Approch to Stadium", {5.77704f, 0.785398f, 3.83972f}},
    {{'b', 'm', '1', '8'}, "18 Locker Room & Tunnel", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '1', '9'}, "19 Hotel Exterior", {5.75959f, 4.97419f, 4.2586f}},
    {{'b', 'm', '2', '0'}, "20 Trophy Room", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '2', '1'}, "21 Ad Boards", {5.23599f, 5.23599f, 5.23599f}},
    {{'b', 'm', '2', '2'}, "22 Skyline: Hills", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '2', '3'}, "23 Skyline: Snowy Hills", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '2', '4'}, "24 Skyline: Airport", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '2', '5'}, "25 Skyline: Countryside", {0.0f, 0.0f, 0.0f}},
    {{'b', 'm', '8', '3'}, "83 Classic Stadium Interior", {1.0472f, 1.0472f, 1.0472f}},
};

const uint32_t kSkyColours[3][3] = {{0xCDD7B1, 0xDAD3B1, 0xDCD2B1},
                                    {0xD7CEA9, 0xD7CEA9, 0xD7CEA9},
                                    {0x100F40, 0x104F77, 0x46506E}};
const float kElevations[3] = {1.0472f, 0.523389f, 0.523389f};

// A scene record: the scene (its number), the camera variant, the still position.
struct Record {
  int scene, camera, still;
};
constexpr Record R(int scene, int camera, int still) { return {scene, camera, still}; }

// Rows are home, then away. The column here and in the tables below is the class 0..2; class 3 is
// answered before any table is read.
const Record kHomeAway[2][3] = {{R(17, 8, 58), R(21, 4, 20), R(21, 5, 24)},
                                {R(1, 6, 1), R(21, 4, 20), R(21, 6, 24)}};
// The row is the position of the current fixture in the user team's group, held to 0..2.
const Record kFinalGroup[3][3] = {{R(19, 0, 76), R(17, 9, 62), R(19, 1, 74)},
                                  {R(14, 6, 49), R(21, 7, 16), R(19, 2, 71)},
                                  {R(1, 7, 4), R(18, 1, 69), R(21, 8, 20)}};
// Rows are for round kind 3, kind 4 and the remaining kinds above 2.
const Record kKnockOut[3][3] = {{R(19, 2, 71), R(1, 8, 1), R(14, 7, 45)},
                                {R(19, 3, 74), R(17, 10, 65), R(17, 11, 58)},
                                {R(18, 2, 69), R(7, 0, 19), R(19, 4, 71)}};
const Record kQualFirst[2][3] = {{R(15, 0, 56), R(17, 0, 62), R(17, 1, 58)},
                                 {R(11, 0, 38), R(17, 2, 62), R(17, 3, 58)}};
const Record kQualLast[3] = {R(18, 0, 69), R(21, 2, 24), R(21, 3, 24)};
// Even rows are home and odd rows away. Each further pair of rows serves one more earlier fixture
// of the same kind, up to three.
const Record kQualMiddle[8][3] = {
    {R(15, 1, 54), R(1, 0, 1), R(1, 1, 1)},   {R(11, 1, 35), R(14, 2, 45), R(17, 4, 65)},
    {R(1, 3, 4), R(21, 0, 20), R(17, 5, 58)}, {R(17, 6, 65), R(1, 3, 4), R(21, 1, 20)},
    {R(14, 3, 49), R(17, 7, 62), R(1, 4, 1)}, {R(11, 2, 38), R(1, 5, 8), R(11, 3, 35)},
    {R(14, 4, 45), R(15, 2, 51), R(15, 3, 51)}, {R(11, 4, 35), R(14, 5, 45), R(15, 4, 56)}};
// Row 0 serves round kind 4, and also an earlier round once the match has been played; row 1
// serves the rest.
const Record kCup[2][3] = {{R(14, 9, 45), R(83, 0, 28), R(14, 10, 45)},
                           {R(14, 11, 45), R(83, 1, 28), R(20, 1, 81)}};

// A null testScreen means the screen system is asked. When set, it points into testScreenBuf.
struct {
  BackdropChoice current;
  uint32_t weatherSeed = 0x5EA50000u;
  int afterMatch;
  const char *testScreen;
  char testScreenBuf[8];
} s;

int screenNumber(const char *screen)
{
  // The tests run left to right and stop at the first mismatch, so a short or empty id is not read
  // past its terminator. "SC07" gives 7; characters after the two digits are ignored.
  if (!screen || screen[0] != 'S' || screen[1] != 'C' || screen[2] < '0' || screen[2] > '9' || screen[3] < '0' ||
      screen[3] > '9')
    return -1;
  return (screen[2] - '0') * 10 + (screen[3] - '0');
}

const char *currentScreen()
{
  if (s.testScreen)
    return s.testScreen;
  // With no screen the id is empty, which screenNumber turns into -1.
  FEscreen *sc = FESYSgetScreen();
  return sc ? sc->id : "";
}

bool in(int n, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), n) != list.end(); }

bool isPrematch(int n) { return in(n, {9, 19, 39, 49, 59, 69, 79}); }

bool userTeamSet()
{
  // Both 0 and 0xFFFF stand for no team chosen.
  const uint16_t t = FETMglobals()->userTeams[0];
  return t != 0 && t != 0xFFFF;
}

// The after-match flag X, computed on the results screens, remembered for the others.
int afterMatch(int n)
{
  // Only these screens recompute the flag; the others get whatever was stored last. Without a cup
  // the flag becomes 0.
  if (in(n, {24, 25, 33, 72})) {
    FetmGlobals &g = *FETMglobals();
    Cup *cup = FETMcup();
    int x = 0;
    if (cup) {
      CupFixture *f = TOURNgetNextUserFixture(cup);
      if (f) {
        const uint32_t key = uint32_t(f->number & 0xFFF) + 1024u * uint32_t(f->group & 63);
        // The match counts as over when the user's next fixture is no longer the stored one, or is
        // the stored one but already played.
        x = key != g.nextMatchIndex || f->played;
      }
      // In group rounds a changed fixture is not enough: the user's standings row must show a
      // played match and the group must have played fixtures, or the flag falls back to 0. Mode 24
      // and round kinds 3 to 5 skip this test.
      if (g.gameMode != 24 && !in(g.roundKind, {3, 4, 5})) {
        const int team = g.userTeams[0];
        const int group = TOURNfindTeamGroup(cup, 0, team);
        CupGroup *cg = TOURNgetGroup(cup, 0, group);
        bool played = false;
        for (int r = 0; cg && r < cg->teamCount; r++)
          if (StandingsRow *row = TOURNgetStandingsRow(cup, 0, group, r); row && row->teamId == team)
            played = row->played != 0;
        if (!played || !cg || cg->fixturesPlayed == 0)
          x = 0;
      }
    }
    s.afterMatch = x;
    if (!x)
      FETMstoreNextMatchDate();
  }
  return s.afterMatch;
}

int tournamentClass(int n, int x)
{
  // Class 0 is before the user's match, 2 after it, 1 the match-day screens and 3 everything else.
  // Screens 90 and 93 join the first group only while a user team is set.
  if (in(n, {24, 25, 26, 27, 28, 33, 98}) || (in(n, {90, 93}) && userTeamSet()))
    return x ? 2 : 0;
  if (in(n, {30, 31, 92}) || (n >= 14 && n <= 18) || isPrematch(n))
    return 1;
  if (n == 34)
    return 2;
  return 3;
}

int cupClass(int n, int x)
{
  // The classes mean the same as in tournamentClass, but the screen numbers differ.
  if (in(n, {72, 74, 75, 28, 98}) || (in(n, {90, 93}) && userTeamSet()))
    return x ? 2 : 0;
  if (in(n, {73, 92}) || (n >= 14 && n <= 18) || isPrematch(n))
    return 1;
  return 3;
}

Record trainingRecord(int level) { return level >= 1 ? R(10, 0, 33) : R(8, 0, 30); }

Record tournamentRecord(int n, int c, int *level)
{
  if (c == 3)
    return n >= 1 && n <= 9 ? trainingRecord(*level) : R(14, 0, 45);
  Cup *cup = FETMcup();
  const int team = FETMglobals()->userTeams[0];
  const int group = cup ? TOURNfindTeamGroup(cup, 0, team) : 0;
  const int kind = FETMgetRoundKind();
  // Round kind 1 needs only the next fixture. With no cup or no fixture the away row is used.
  if (kind == 1) {
    CupFixture *f = cup ? TOURNgetNextTeamFixture(cup, 0, group, team) : nullptr;
    return kHomeAway[f && f->home == team ? 0 : 1][c];
  }
  // the user team's group fixtures, walked in order
  const int count = cup ? TOURNlistTeamFixtures(cup, 0, group, team) : 0;
  // After a match (class 2) this finds the fixture just played, the first whose successor is
  // missing or unplayed; otherwise it finds the first unplayed one. With played, played, unplayed,
  // class 2 gives 1 and the others give 2. It stays -1 if nothing fits.
  int current = -1;
  for (int i = 0; i < count && current < 0; i++) {
    CupFixture *f = TOURNgetListedTeamFixture(cup, 0, i);
    if (!f)
      continue;
    if (c == 2) {
      CupFixture *next = i + 1 < count ? TOURNgetListedTeamFixture(cup, 0, i + 1) : nullptr;
      if (!next || !next->played)
        current = i;
    } else if (!f->played)
      current = i;
  }
  // The clamp also turns a -1 from the walk into row 0.
  if (kind == 2)
    return kFinalGroup[std::clamp(current, 0, 2)][c];
  if (kind != 0) {
    // Level 2 lets sky 27 into the random choice and makes it the second sky behind a day sky.
    if (kind == 5)
      *level = 2;
    return kKnockOut[kind == 3 ? 0 : kind == 4 ? 1 : 2][c];
  }
  // When no fixture qualified, the last one is taken. An empty list gives 0, which leads to the
  // away row of kQualFirst.
  if (current < 0)
    current = std::max(count - 1, 0);
  CupFixture *f = count ? TOURNgetListedTeamFixture(cup, 0, current) : nullptr;
  const bool home = f && f->home == team;
  // Tested before the last fixture, so a team with a single fixture gets the first-match record.
  if (current == 0)
    return kQualFirst[home ? 0 : 1][c];
  if (current == count - 1)
    return kQualLast[c];
  // earlier fixtures of the same kind, less the first when it was of that kind too
  int same = 0;
  // For a home match at index 4 with home matches at 0 and 2, the count is 2, less 1 for the first
  // fixture, giving 1 and so row 0 + 2 * 1 = 2.
  for (int i = 0; i < current; i++)
    if (CupFixture *e = TOURNgetListedTeamFixture(cup, 0, i); e && (e->home == team) == home)
      same++;
  CupFixture *first = TOURNgetListedTeamFixture(cup, 0, 0);
  if (first && (first->home == team) == home)
    same--;
  // kQualMiddle has four home and away pairs, so later fixtures share the last pair.
  same = std::clamp(same, 0, 3);
  return kQualMiddle[(home ? 0 : 1) + 2 * same][c];
}

Record cupRecord(int n, int c, int x, int *level)
{
  if (c == 3)
    return n >= 1 && n <= 9 ? trainingRecord(*level) : R(20, 0, 80);
  const int kind = FETMgetRoundKind();
  int row = 1;
  if (kind == 4)
    row = 0;
  else if (kind == 5)
    *level = 2;
  // After the match the backdrop moves on to the row of the next stage. Round kind 5 has no next
  // stage and keeps row 1.
  if (x && kind != 5 && row > 0)
    row--;
  return kCup[row][c];
}

void matchLightAndWeather(bool refresh, int *light, int *weather)
{
  // The settings must be rebuilt from the temporary option copy before light and weather are read,
  // and the user's copy put back only after both reads.
  if (refresh) {
    FEOPTuseTempCopy();
    MATCHSETUPfromOptions();
  }
  *light = WEATHERgetLightPhase();
  // A weather outside 0..4 is passed on as -1, which FESCENEchooseSky treats as clear and
  // FESCENEstillPictureId as dry.
  const int w = Match_settings()->weatherKind;
  *weather = w >= 0 && w <= 4 ? w : -1;
  if (refresh)
    FEOPTuseUserCopy();
}

int adjustLight(int light, int c)
{
  // Classes 0 and 3 are shown by day. Match-day screens are one phase lighter than the match and
  // after-match screens one darker, so a sunset match (1) gives 0 and then 2.
  if (c == 0 || c == 3)
    return 0;
  if (c == 1)
    return std::max(light - 1, 0);
  return std::min(light + 1, 2);
}

// Indexed by still position; the bits are explained at FESCENEstillFlags in the header.
const uint8_t kStillFlags[FESCENE_STILLS] = {
    4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 3, 3, 3,
    3, 3, 3, 3, 3, 1, 1, 1};

} // namespace

int FESCENEskyCount() { return FESCENE_SKIES; }
const SkyPreset *FESCENEgetSky(int index) { return index >= 0 && index < FESCENE_SKIES ? &kSkies[index] : nullptr; }
// The index is the distance from the start of the table, so the preset must be a non-null pointer
// into it, as FESCENEgetSky and FESCENEfindSky return.
int FESCENEskyIndex(const SkyPreset *preset) { return int(preset - kSkies); }

const SkyPreset *FESCENEfindSky(const char *name)
{
  for (const SkyPreset &p : kSkies)
    if (name && std::strcmp(p.name, name) == 0)
      return &p;
  return nullptr;
}

int FESCENEsceneCount() { return FESCENE_SCENES; }
const BackdropSceneDef *FESCENEgetSceneDef(int index)
{
  return index >= 0 && index < FESCENE_SCENES ? &kScenes[index] : nullptr;
}
int FESCENEsceneDefIndex(const BackdropSceneDef *def) { return int(def - kScenes); }

const BackdropSceneDef *FESCENEfindSceneDef(const char *t)
{
  // Compares exactly four characters because the stored tags are not terminated.
  for (const BackdropSceneDef &d : kScenes)
    if (t && std::strncmp(d.tag, t, 4) == 0)
      return &d;
  return nullptr;
}

float FESCENEdefaultLightElevation(int lightPhase) { return kElevations[std::clamp(lightPhase, 0, 2)]; }
uint32_t FESCENEskyColours(int lightPhase, int n) { return kSkyColours[std::clamp(lightPhase, 0, 2)][std::clamp(n, 0, 2)]; }

int FESCENEchooseSky(int weather, int lightPhase, int level, int firstOnly)
{
  if (weather < 0 || weather > 4)
    weather = 0;  // no weather from the match set-up: clear
  const int bit = weather == 0 ? 1 : weather == 1 ? 2 : 4;
  int matches[FESCENE_SKIES], count = 0;
  for (int i = 0; i < FESCENE_SKIES; i++) {
    const SkyPreset &p = kSkies[i];
    // Sunset and night share sky class 1. Hot weather at night on level 0, for example, matches
    // skies 12, 13 and 14.
    const bool phase = p.skyClass == lightPhase || (p.skyClass == 1 && lightPhase == 2);
    if (phase && p.minimumLevel <= level && (p.weatherMask & bit))
      matches[count++] = i;
  }
  if (count == 0)
    return 0;
  // Returning early also means that no random number is drawn.
  if (firstOnly)
    return matches[0];
  return matches[RANDOM_get() % uint32_t(count)];
}

int FESCENEmodeForScreen(const char *screen)
{
  const int mode = FETMglobals()->gameMode;
  // Mode 22 is resolved further by screen number; any other mode stands as it is.
  if (mode != 22)
    return mode;
  switch (screenNumber(screen)) {
  case 10: return 0;
  case 20: return 5;
  case 40: case 41: return 23;
  case 50: return 3;
  case 60: return 25;
  case 70: return 24;
  default: return 22;
  }
}

int FESCENEstillFlags(int position) { return position >= 0 && position < FESCENE_STILLS ? kStillFlags[position] : 3; }

uint32_t FESCENEstillPictureId(int position, int weather)
{
  const bool wet = weather >= 2 && weather <= 4;
  const int flags = FESCENEstillFlags(position);
  char letter;
  // Bit 2 overrides the weather and draws a random number, so repeated calls may differ. Otherwise
  // the letter follows the weather if that version exists and switches to the other if not:
  // position 19 has only a dry version, so rain still gives "S19D".
  if (flags & 4)
    letter = (RANDOM_get() & 1) ? 'W' : 'D';
  else if ((flags & 1) && !wet)
    letter = 'D';
  else if ((flags & 2) && wet)
    letter = 'W';
  else
    letter = wet ? 'D' : 'W';
  char id[8];
  std::snprintf(id, sizeof id, "S%02d%c", std::clamp(position, 0, 99), letter);
  return FE4CC(id);
}

void FESCENEchooseBackdrop(BackdropChoice *out)
{
  const char *screen = currentScreen();
  const int n = screenNumber(screen);
  const int m = FESCENEmodeForScreen(screen);
  // Scene -1 means no scene was chosen and leaves the scene tag zeroed.
  Record rec{-1, 0, 0};
  int light = 0, weather = 0, level = 0, sky = -1;
  // The screen number is tested before the mode, so these screens look the same in all modes. The
  // sky is left at -1 and picked further down.
  if ((n >= 1 && n <= 9) || n == 90) {
    rec = R(8, 0, 30);
  } else if (n == 0 || (n >= 80 && n <= 84) || n == 94 || n == 97 || m == 22 || m == 18) {
    rec = n == 0 ? R(0, 0, 0) : R(1, 0, 1);
    sky = 2;
    light = n == 95 ? 0 : 1;
  } else if (m == 1 || m == 2 || m == 25) {
    rec = R(9, 1, 32);
    sky = FESCENEchooseSky(0, 0, 0, 0);
  } else if (m == 4 || m == 5 || (m >= 6 && m <= 15) || m == 24) {
    const bool tournament = m == 4 || m == 5;
    const int x = afterMatch(n);
    // Mode 5 starts at level 0, mode 4 and the cups at 1. The record functions may raise it to 2,
    // so they must run before the sky is chosen.
    level = tournament && m != 4 ? 0 : 1;
    const int c = tournament ? tournamentClass(n, x) : cupClass(n, x);
    rec = tournament ? tournamentRecord(n, c, &level) : cupRecord(n, c, x, &level);
    matchLightAndWeather(true, &light, &weather);
    light = adjustLight(light, c);
    // A kick-off hour of 20 or later overrides the adjusted phase: sunset on match-day screens,
    // night afterwards.
    if (m == 4 && FETMglobals()->nextHour >= 20) {
      if (c == 1)
        light = 1;
      else if (c == 2)
        light = 2;
    }
    // These screens show clear weather. Elsewhere sleet or snow replaces scene 14 with 13, except
    // at night.
    const bool noWeather = tournament ? c == 3 : in(n, {70, 71, 74});
    if (noWeather)
      weather = 0;
    else if (rec.scene == 14 && (weather == 3 || weather == 4) && light != 2)
      rec.scene = 13;
  } else {
    // Prematch screens in mode 26 read the match settings as they are, without rebuilding them
    // from the options.
    matchLightAndWeather(!(m == 26 && isPrematch(n)), &light, &weather);
    light = std::max(light - 1, 0);
    if (m == 0 || m == 26)
      rec = R(2, 0, 10);
    else if (m == 3)
      rec = R(4, 0, 14);
    else if (m == 23)
      rec = R(3, 0, 12);
    sky = FESCENEchooseSky(weather, light, level, 1);
  }
  if (sky < 0)
    sky = FESCENEchooseSky(weather, light, level, 0);
  // These two scenes force a clear night, whatever was worked out above. This has to come before
  // the still is picked, since the weather decides its letter.
  if (rec.scene == 18 || rec.scene == 20) {
    light = 2;
    weather = 0;
    sky = FESCENEchooseSky(0, 2, 0, 1);
  }
  // Stills 45 and 49 have sleet and snow counterparts. The phase is not consulted here, unlike in
  // the scene swap above.
  if (weather == 3 || weather == 4) {
    if (rec.still == 45)
      rec.still = 41;
    else if (rec.still == 49)
      rec.still = 43;
  }
  int second = sky;
  // A day sky gets a dark partner from its own weather group: sky 10 gives 13 at level 0 and 16 at
  // level 1. A dark sky serves as both, and modes 1, 2 and 25 keep the day sky.
  if (kSkies[sky].skyClass == 0 && m != 1 && m != 2 && m != 25)
    second = level >= 2 ? 27 : sky + (level == 1 ? 6 : 3);
  BackdropChoice c{};
  c.size = int32_t(sizeof c);
  // Five bytes take in the terminator of the four-letter name.
  std::memcpy(c.firstSky, kSkies[sky].name, 5);
  std::memcpy(c.secondSky, kSkies[second].name, 5);
  c.lightPhase = light;
  c.cameraVariant = rec.camera;
  c.weather = weather;
  if (rec.scene >= 0) {
    char t[16];
    std::snprintf(t, sizeof t, "bm%02d", std::clamp(rec.scene, 0, 99));
    std::memcpy(c.sceneTag, t, 4);
  }
  c.objectId = 0;
  const uint32_t still = FESCENEstillPictureId(rec.still, weather);
  std::memcpy(c.still, &still, 4);
  // Screen 95 alone goes without random camera changes.
  c.sceneFlags = 1 | (n == 95 ? 0 : 2);
  *out = c;
}

void FESCENEchooseCurrent(BackdropChoice *out)
{
  // The choice draws random numbers, so callers who need the same backdrop again should read the
  // stored one.
  FESCENEchooseBackdrop(&s.current);
  if (out)
    *out = s.current;
}

void FESCENEgetBackdropChoice(BackdropChoice *out) { *out = s.current; }

int FESCENEgetSkyNumber(int *weather)
{
  if (weather)
    *weather = s.current.weather;
  // The number comes from the stored second sky. Before any choice the name is empty and the
  // result is 0.
  const char *k = s.current.secondSky;
  if (k[0] != 's' || k[2] < '0' || k[2] > '9' || k[3] < '0' || k[3] > '9')
    return 0;
  return (k[2] - '0') * 10 + (k[3] - '0');
}

void FESCENEsetWeatherSeed(uint32_t value) { s.weatherSeed = value; }
// A network game gets the fixed value 3, whatever was set.
uint32_t FESCENEgetWeatherSeed() { return FETMglobals()->networkGame ? 3u : s.weatherSeed; }

void FESCENEsetScreenForTest(const char *screen)
{
  if (!screen) {
    s.testScreen = nullptr;
    return;
  }
  // The id is copied, up to seven characters, so the caller's string need not outlive the call.
  std::snprintf(s.testScreenBuf, sizeof s.testScreenBuf, "%s", screen);
  s.testScreen = s.testScreenBuf;
}

// In competition modes the next choice on screen 24, 25, 33 or 72 overwrites this value.
void FESCENEsetAfterMatch(int flag) { s.afterMatch = flag; }
