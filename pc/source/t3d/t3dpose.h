// Bone poses and materials of the current object: bone matrices handed in
// from outside or local rotations, texture slots bound by material name,
// texture coordinates fitted into their pages, material colours and their
// average into vertex colours.
#pragma once
#include <cstdint>

#include "pc/source/t3d/t3dtypes.h"

// A texture slot as the page manager hands it over.
struct T3D_SlotDesc {
  uintptr_t texture;
  int32_t pageW, pageH;
  int32_t pageType, pageMips;
  int32_t slotW, slotH;
  int32_t u, v; // slot position in the page
  int32_t blend; // bit 0 and bit 1
  int32_t state13;
};

int T3D_getBoneCount();
uint8_t *T3D_getBoneData(int bone);
void T3D_setBoneMatrix(int bone, const float m[16]);
void T3D_setBoneMatrices(const float *matrices);
void T3D_setBonePose(int bone, const float pose[3], const float rot[3], const float pos[3]);
void T3D_setBoneRotation(int bone, float rx, float ry, float rz);

void T3D_setMaterialSlot(const char *name, const T3D_SlotDesc *slot);
void T3D_fitTexCoords();
void T3D_setMaterialColour(const char *name, uint32_t colour, uint32_t diffuse);
void t3d_updatematerialrgb();
// Names compared case-insensitively over n characters (either may end first).
bool T3D_nameEq(const char *a, const char *b, int n);
