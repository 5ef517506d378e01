// The 3D engine's records: vertices, normals, bones, materials, elements,
// faces and objects as they live in memory once a model is loaded. The
// model file's byte layout is the parser's business (t3dmodel.cpp); these
// keep its fields, their order and meaning, with references in place of
// indices where the engine resolves them on load.
#pragma once
#include <cstdint>

#include "drivers/ploxen_abi.h"

// One projected vertex, handed to the driver as it is.
using T3D_TargetVertex = PloxenVertex;

struct T3D_Normal {
  float x, y, z;
  int32_t bone;
  float intensity; // recomputed every frame by the lighting
};

enum { T3D_VERTEX_BLENDED = 2 };

struct T3D_Vertex {
  float p1[3]; // position relative to the first bone
  float w1;
  int32_t bone1;
  float p2[3]; // position relative to the second bone
  float w2;
  int32_t bone2;
  uint8_t flags;
  int32_t normalIndex;
  T3D_Normal *normal;
  float r, g, b;  // lit colour, 0..255
  uint32_t base;  // 0x00RRGGBB added to the lit colour
  int32_t spare;  // kept for callers (the goal net's pin state)
};

struct T3D_Bone {
  float m[16];      // rows of 4, translation in the fourth row
  int32_t supplied; // 1: set from outside, not rebuilt
  float pos[3];
  float rot[3];     // radians
  float pose[3];    // stored for callers
  uint8_t data[16]; // spare bytes for callers
  int32_t parent;   // -1 for a root bone
};

enum {
  T3D_MAT_AMBIENT = 0x40,
  T3D_MAT_TEXTURED = 0x80,
  T3D_MAT_FITTED = 0x200,
  T3D_MAT_FITTING = 0x400,
  T3D_MAT_TRANS_A = 0x800,
  T3D_MAT_ALPHATEST = 0x1000,
  T3D_MAT_TRANS_B = 0x2000,
};

struct T3D_Material {
  uint32_t colour;    // 0x00RRGGBB
  uintptr_t texture;  // set at run time
  float u0, v0;       // slot origin in its page
  int32_t slotW, slotH, pageW, pageH;
  char name[16];      // not necessarily terminated
  uint32_t flags;
  float diffuse[3];   // 0..255
};

struct T3D_Corner {
  T3D_Vertex *vertex;
  float u, v;
  int32_t index;
};

struct T3D_Face {
  T3D_Corner c[3];
  int32_t material;   // index into the material array, negative for none
  uintptr_t texture;  // written by texture fitting
};

enum {
  T3D_ELEM_HIDDEN = 1,
  T3D_ELEM_DOUBLE = 4,
  T3D_ELEM_CULL = 0x40,
  T3D_ELEM_VOLUME = 0x100,
};

struct T3D_Element {
  uint32_t flags;
  int32_t visible; // -1 not visible, 0 visible and needs clipping, 1 wholly on screen
  int32_t bone;    // places the bounding box
  float box[6];    // x min, x max, y min, y max, z min, z max in bone space
  uint8_t *processList;
  int32_t word56;
  uint32_t *vertexMask;
  uint32_t *normalMask;
  uint16_t *faceOrder; // 0, face count, then the face numbers
  T3D_Face *faces;
  int32_t faceCount;
  char name[20];
};

struct T3D_Object {
  float pos[3];
  float rot[3];
  T3D_Vertex *vertices;
  T3D_Normal *normals;
  T3D_Bone *bones;
  T3D_Material *materials;
  T3D_Element *elements;
  int32_t vertexCount, normalCount, boneCount, materialCount, elementCount;
  T3D_TargetVertex *target;
  uint32_t *vertexBits;
  uint32_t *normalBits;
  int32_t processCount;
  uint32_t *softList; // one entry per face of all elements, plus 5 spare
  uint32_t flags;     // bit 0 lit, bits 2-3 blend mode
  int32_t depthSort;
  T3D_Object *attached;
  int32_t attachedSlot;
  T3D_Object *cloneParent;
  int32_t cloneCount;
  T3D_Face *faceBlock;
  int32_t faceTotal; // faces in the face block
  const uint8_t *palette8;
  char name[16];
};

enum { T3D_OBJ_LIT = 1 };

// A colour channel held as a float (0..255 in sound data) as an integer
// 0..255: values from outside may be anything, NaN included.
inline int T3D_channel(float v) { return v >= 0 ? (v <= 255 ? int(v) : 255) : 0; }
// A depth key's float as an integer within the key's range (NaN counts as 0).
inline int64_t T3D_keyInt(double v) { return v >= 0 ? (v <= 1e12 ? int64_t(v) : int64_t(1e12)) : 0; }
