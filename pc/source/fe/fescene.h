// The backdrop chooser: which backdrop scene, camera, sky, light and still
// picture stand behind a front-end screen, from the screen, the game mode
// and, in competitions, where the user's team stands in its fixtures (the
// airport before an away game, the approach to the stadium on match day, a
// darker sky after the match). Also the fixed tables behind it (28 sky
// presets, 27 scene definitions) and the seed of the match conditions.
#pragma once
#include <cstdint>

struct SkyPreset {
  const char *name;  // "sk00" .. "sk27"
  int32_t index;     // the sky image number
  int32_t skyClass;  // 0 day, 1 sunset and night
  int32_t minimumLevel;
  int32_t weatherMask;  // 1 clear, 2 hot, 4 rain, sleet or snow
  int32_t dayDiffuse[3], dayAmbient[3], nightDiffuse[3], nightAmbient[3];
};

struct BackdropSceneDef {
  char tag[4];
  const char *name;
  float headings[3];  // light headings by day, sunset, night (radians)
};

struct BackdropChoice {
  int32_t size;       // 44
  char firstSky[5];   // the front-end scene's sky
  char secondSky[5];  // the sky the match renderer loads
  int32_t lightPhase; // 0 day, 1 sunset, 2 night
  int32_t cameraVariant;
  int32_t weather;    // 0 clear, 1 hot, 2 rain, 3 sleet, 4 snow
  char sceneTag[4];
  uint32_t objectId;  // filled in by the opener
  char still[4];      // "S%02d%c", W wet or D dry
  int32_t sceneFlags; // bit 0 always; bit 1 random camera changes
};
static_assert(sizeof(BackdropChoice) == 44);

enum { FESCENE_SKIES = 28, FESCENE_SCENES = 27, FESCENE_STILLS = 82 };

int FESCENEskyCount();
const SkyPreset *FESCENEgetSky(int index);
int FESCENEskyIndex(const SkyPreset *preset);
const SkyPreset *FESCENEfindSky(const char *name);
int FESCENEsceneCount();
const BackdropSceneDef *FESCENEgetSceneDef(int index);
int FESCENEsceneDefIndex(const BackdropSceneDef *def);
const BackdropSceneDef *FESCENEfindSceneDef(const char *tag);
float FESCENEdefaultLightElevation(int lightPhase);
// The n-th (0 top .. 2 bottom) sky colour of the phase as 0x00RRGGBB.
uint32_t FESCENEskyColours(int lightPhase, int n);

// A weather outside 0..4 (none from the match set-up) counts as clear.
int FESCENEchooseSky(int weather, int lightPhase, int level, int firstOnly);
int FESCENEmodeForScreen(const char *screen);
void FESCENEchooseBackdrop(BackdropChoice *out);
void FESCENEchooseCurrent(BackdropChoice *out);
void FESCENEgetBackdropChoice(BackdropChoice *out);
int FESCENEgetSkyNumber(int *weather);
// The still picture id of a still position and weather (4 characters).
uint32_t FESCENEstillPictureId(int position, int weather);
// Which versions of a still exist: bit 0 dry, bit 1 wet, bit 2 either at random.
int FESCENEstillFlags(int position);

void FESCENEsetWeatherSeed(uint32_t value);
uint32_t FESCENEgetWeatherSeed();

// Tests: the screen the chooser reads (nullptr: the screen system's) and
// the after-match flag it remembers.
void FESCENEsetScreenForTest(const char *screen);
void FESCENEsetAfterMatch(int flag);
