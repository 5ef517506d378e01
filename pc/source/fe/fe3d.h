// Front-end 3D objects: the layout builder hands each picture object with a
// model name here. Five ids get live 3D content in place of the model:
// "BKGR" the screen's backdrop scene, "EMBL" the waving emblem, "CURV" the
// curve slideshow, "PLYR" and "HEAD" the player viewer. Without 3D
// backdrops (or without texture mode) the backdrop is a still picture: the
// "BKGR" object itself shows it, or in texture mode six tiles "BM00" ..
// "BM05" whose picture names begin with "S00D". Also the re-show of a
// backdrop, the close of all 3D content and small model and angle helpers.
#pragma once
#include <cstdint>

struct FEobj;
struct Dispobj;
struct BackdropChoice;

enum { FE3D_MADE = 0, FE3D_NOT_3D = 1, FE3D_PICTURE = 2 };

// FE3D_MADE: 3D content made (the object's display object set);
// FE3D_NOT_3D: not one of the five (the builder makes its own model or
// picture); FE3D_PICTURE: a still picture or nothing.
int FE3DopenObject(FEobj *object);
void FE3DcloseAll();
void FESCENEshowBackdrop(const BackdropChoice *choice);
int FE3DshowStill(FEobj *object);
void FE3DblankObject(FEobj *object);
int FE3DnoTextureMode();
int FE3DstillsInTextureMode();

// The bounds of every second vector (each vertex's position): out[0..2]
// minimum x, y, z, out[3..5] maximum, out[6..8] the sizes.
void FE3DvertexBounds(int count, const float *vectors, float out[9]);
// The engine object's vertex vectors of a model display object (two per
// vertex: its position and its second-bone position), copied out or back.
int FE3DgetVertexCount(Dispobj *display);
void FE3DgetVertices(Dispobj *display, float *vectors);
void FE3DsetVertices(Dispobj *display, const float *vectors);
void FE3DuseFrontEndCamera(int on);
float FE3DcameraFov();
void FE3DrotateRadians(float *x, float *y, float angle);
uint32_t FE3DpackArgb(int a, int r, int g, int b);

// The 3D content and the 3D backdrops setting.
#include "pc/source/fe/fe3d_standin.h"
#include "pc/source/fe/fecurve.h"
#include "pc/source/fe/feemblem.h"
#include "pc/source/fe/feplayer.h"
