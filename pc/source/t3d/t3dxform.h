// Transforms, vertex lighting and visibility: bone matrices (row vectors,
// translation in the fourth row), projection of the vertices visible
// elements use, their colours from the light, element culling against the
// view, point projections, the sphere test and the view volume.
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3dtypes.h"

struct T3D_Projection {
  float sx, sy, cx, cy, hw, hh, d, nearZ, farZ;
  float view[16];
  float inverse[16];
  float camPos[3];
  float camAngles[3];
};
T3D_Projection &T3D_projection();

void T3D_matIdentity(float m[16]);
// out = a x b (using a first, then b); a with m15 0 counts as a translation.
void T3D_matMul(const float a[16], const float b[16], float out[16]);
void T3D_matPlacement(const float pos[3], const float rot[3], float out[16]);
void T3D_transformPoint(const float m[16], const float p[3], float out[3]);
void T3D_rotateVector(const float m[16], const float v[3], float out[3]);

void T3D_setShading(int on);
int T3D_getShading();
void T3D_buildBoneMatrices(T3D_Object *object, const float view[16]);
void T3D_buildObjectBones(const float *matrix);
void T3D_transformVertices(T3D_Object *object);
void T3D_transformLitVertices(T3D_Object *object);
void T3D_lightVertices(T3D_Object *object, int lightSlot);
void T3D_computeFlatColours(uint32_t colour);
void T3D_computeFlatColoursOf(T3D_Object *object, uint32_t colour);
void T3D_resetFlatColours();
void T3D_cullElement(T3D_Object *object, T3D_Element *element);
void T3D_toView(const float p[3], float out[3]);
void T3D_toViewN(const float *points, float *out, int count);
void T3D_projectViewPoint(const float p[3], float out[3]);
void T3D_projectViewPoints(const float *points, float *out, int count);
void T3D_projectPoint(const float p[3], float out[3]);
void T3D_projectPoints(const float *points, float *out, int count);
void T3D_objectToView(float out[3]);
float T3D_sphereTest(float radius, const float centre[3], float *projected, int *clipState);
void T3D_setStadiumOcclusion(int flag);
int T3D_pointsOutside(int count, const float *const *points);
void T3D_buildViewVolume();
int T3D_pointsInViewVolume(int count, const float *const *points);
int T3D_boxOutsideViewVolume(const float box[6]);
int T3D_cameraInBox(const float box[6]);
