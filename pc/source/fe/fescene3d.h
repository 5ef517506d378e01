// The front end's 3D backdrop scenes: a scene file's models placed and
// moved by their keys, cameras that look at their targets and cut from one
// to another, a sky preset with its light, and the models' day and night
// versions. A scene is drawn as one display object of model type "FESC".
// One scene at most is current.
//
// The render detail settles which scenes and layouts the front end may
// use: the 3D backdrops need the front-end viewer flag (hardware driver at
// 350 MHz or more; never the software driver, which keeps the stills), and
// the high-detail layout (felayout.tpl, else felaymed.tpl) and the player
// viewer's high-detail level take the high-end machine flag (60 MiB and
// 350 MHz). The option row flag is not read by the front end.
#pragma once
#include <cstdint>

#include "pc/source/fe/fescene.h"
#include "pc/source/fe/fmpfile.h"

struct Dispobj;
struct FEobj;
struct SPL_Spline;

// The render detail's flags as the front end reads them (see above).
int FE3DbackdropDetail();
int FE3DhighDetail();
int FE3DhighPlayerLevel();

enum {
  FESCENE_UNLIT = 1,
  FESCENE_NO_DEPTH = 2,
  FESCENE_HIDDEN = 8,
  FESCENE_DISTANT = 0x10,
  FESCENE_CULL_DAY = 1,
  FESCENE_CULL_NIGHT = 2,
  FESCENE_PHASE_NIGHT = 2,
  FESCENE_MAX_RANGE = 100,
  FESCENE_CAMERA_TRIES = 16,
};

struct FESceneCull {
  char modelId[4];
  uint16_t flags;  // FESCENE_CULL_DAY, FESCENE_CULL_NIGHT
};

struct FESceneObject {
  Dispobj *model;  // null for dummies and cameras
  char modelId[5];
  Dispobj **models;  // a range of models only
  int32_t modelCount;
  int32_t frameCount;
  int32_t frame;
  float frameFraction;
  float animRate;  // frames per scene second, 0 still
  const FMP_Object *fmp;
  FESceneCull *cull;  // cameras: ended by an all-zero entry
  float position[3];
  float rotation[3];
  SPL_Spline *spline;
  int32_t flags;
};

struct FESCENE_SCENE_DYN_DEF {
  BackdropChoice choice;
  const BackdropSceneDef *def;
  Dispobj *display;
  const SkyPreset *sky;
  FEobj *feObject;
  int32_t lightPhase;
  FESceneObject *objects;
  int32_t objectCount;
  int32_t objectCapacity;
  int32_t firstFrame;
  float lightHeading, lightElevation;
  FMP_Sequence *sequence;
  int32_t camera;
  float time;
  float timeRate;
  uint32_t lastTick;
  int32_t manualOn;
  float animated[7];  // fov (degrees), x, y, z, elevation, heading, roll
  float manual[7];
  int32_t *firstCameras;
  int32_t *nextCameras;
  int32_t firstCameraCount;
  int32_t nextCameraCount;
  int32_t cameraChanges;
  int32_t sceneFlags;  // bit 0 each camera its own range, bit 1 random changes
};

// Opens the chosen scene and makes it current: its display object, or null
// when its file or its models are missing or damaged (the still shows).
Dispobj *FESCENEopenScene(const BackdropChoice *choice);
void FESCENEcloseScene(int keepDisplay);
FESCENE_SCENE_DYN_DEF *FESCENEgetCurrent();
int FESCENEhasScene();
Dispobj *FESCENEsceneDisplay();
const BackdropChoice *FESCENEsceneChoice();

// A scene from a parsed sequence (taken over) without opening it as the
// current one; with makeModels 0 no model display objects are made (tests).
FESCENE_SCENE_DYN_DEF *FESCENEbuild(const BackdropChoice *choice, FMP_Sequence *sequence, int makeModels);
FESCENE_SCENE_DYN_DEF *FESCENEload(const BackdropChoice *choice);
void FESCENEfree(FESCENE_SCENE_DYN_DEF *scene);
void FESCENEupdate(FESCENE_SCENE_DYN_DEF *scene);
void FESCENEdraw(FESCENE_SCENE_DYN_DEF *scene);
void FESCENEapplySky(FESCENE_SCENE_DYN_DEF *scene, const char *sky, int lightPhase, int parts);
// Elevation is kept within 89 degrees of the horizon, so the light's
// height stays finite.
void FESCENEsetLight(FESCENE_SCENE_DYN_DEF *scene, float heading, float elevation);
int FESCENEcountCameras(const FESCENE_SCENE_DYN_DEF *scene);
int FESCENEselectCamera(FESCENE_SCENE_DYN_DEF *scene, int camera);
int FESCENEgetCameraIndex(const FESCENE_SCENE_DYN_DEF *scene);
int FESCENEchooseCamera(FESCENE_SCENE_DYN_DEF *scene);
void FESCENEenableManualCamera(FESCENE_SCENE_DYN_DEF *scene, int on);
void FESCENEsetManualCamera(FESCENE_SCENE_DYN_DEF *scene, float x, float y, float z, float elevation, float heading,
                            float roll);
void FESCENEgetManualCamera(const FESCENE_SCENE_DYN_DEF *scene, float *x, float *y, float *z, float *elevation,
                            float *heading, float *roll);
// The clock's range: the current camera's own frames with scene flag bit 0
// and the manual camera off, else the whole sequence.
void FESCENEclockRange(const FESCENE_SCENE_DYN_DEF *scene, int32_t *first, int32_t *last);

// Command strings: the arguments of the first call NAME(...) from `from`
// on, each cut at 15 characters; the count of arguments, -1 without the
// call. *next (when given) is where the call ended.
int FESCENEcommandArgs(const char *command, const char *name, char args[4][16], const char **next = nullptr);
// A model id for the light phase: its second character 'm' by day and at
// sunset, 'n' at night, in the id's case.
void FESCENEphaseModelId(const char *id, int lightPhase, char out[5]);
// Heading and elevation in degrees of a direction.
void FESCENEdirectionAngles(float x, float y, float z, float *heading, float *elevation);

// Tests: the clock (null: the library timer) and the random numbers
// (null: the standard library's).
void FESCENEsetClockForTest(uint32_t (*ticks)(), int rate);
void FESCENEsetRandomForTest(int (*random)());
// Tests: the screen treated as current for the camera rule of SC07/SC90
// (null: the screen system's).
void FESCENEsetScreenIdForTest(const char *screen);
