// Clipped drawing: triangles, quads, meshes, strips and lines are classified
// by outcodes against the viewport and the near and far depth limits; those
// that straddle an active limit are cut by the polygon clipper of the current
// clip mode and drawn as triangle fans, the rest go to the driver unchanged.
// Everything leaves through the five raw draws, which call the installed
// hooks or else the driver's entry points. Main thread only.
#pragma once
#include <cstdint>

#include "drivers/ploxen_abi.h"

// Outcode bits.
enum {
  CLIP_NEAR = 0x01,
  CLIP_FAR = 0x02,
  CLIP_ABOVE = 0x04,
  CLIP_BELOW = 0x08,
  CLIP_LEFT = 0x10,
  CLIP_RIGHT = 0x20,
};

enum { CLIP_WORK_SLOTS = 100, CLIP_INDEX_BUFFER = 2000 };

// Replacements of the driver's draw entries; a null member leaves the
// driver's entry in use.
struct ClipDrawHooks {
  PloxenQuadFn quad;
  PloxenMeshFn quadmesh;
  PloxenTriFn tri;
  PloxenMeshFn trimesh;
  PloxenLineFn line;
};

// Settings.
void CLIP_setviewport(float x, float y, float width, float height, float nearw, float farw);
// High 16 bits 1: software rasterizer (u and v are cut without perspective
// weighting); low 16 bits 1: z is recomputed from w after clipping.
void CLIP_setflags(uint32_t word);
void CLIP_setmode(int mode);
// 0: 32-byte vertices; 1: 40-byte vertices with a second u, v pair.
void CLIP_setvertexformat(int format);
void CLIP_sethooks(const ClipDrawHooks *hooks);

// Raw draws (no clipping).
void CLIP_rawtri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c);
void CLIP_rawtrimesh(int32_t count, PloxenVertex *vertices, const uint32_t *indices);
void CLIP_rawquad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d);
void CLIP_rawquadmesh(int32_t count, PloxenVertex *vertices, const uint32_t *indices);
void CLIP_rawline(PloxenVertex *a, PloxenVertex *b);

// Outcodes; each also stores the code in out when out is not null.
uint8_t CLIP_outcode(const PloxenVertex *v, uint8_t *out);
uint8_t CLIP_outcodez(const PloxenVertex *v, uint8_t *out);
uint8_t CLIP_outcodexy(const PloxenVertex *v, uint8_t *out);
uint8_t CLIP_outcodenear(const PloxenVertex *v, uint8_t *out);

// Clipped draws. Mesh records are 32-bit vertex indices (three a triangle,
// four a quad, two a line); outcodes hold one byte per vertex index.
void CLIP_drawtri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c);
void CLIP_drawquad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d);
void CLIP_drawtrimesh(int32_t count, PloxenVertex *vertices, const uint32_t *triangles, const uint8_t *outcodes);
void CLIP_drawquadmesh(int32_t count, PloxenVertex *vertices, const uint32_t *quads, const uint8_t *outcodes);
void CLIP_drawtristrip(int32_t count, PloxenVertex *vertices, const uint32_t *indices, const uint8_t *outcodes);
void CLIP_drawtrimeshbatched(int32_t count, PloxenVertex *vertices, const uint32_t *triangles,
                             const uint8_t *outcodes);
void CLIP_drawquadmeshbatched(int32_t count, PloxenVertex *vertices, const uint32_t *quads,
                              const uint8_t *outcodes);
void CLIP_drawlinelist(int32_t count, PloxenVertex *vertices, const uint32_t *lines, const uint8_t *outcodes);
void CLIP_drawline(PloxenVertex *a, PloxenVertex *b, uint8_t code0, uint8_t code1);

// The clipper of the current clip mode: 0 drawn (or dropped in mode 5), -1
// when fewer than three vertices remained or the mode is unsupported.
int CLIP_clippoly(PloxenVertex **vertices, const uint8_t *outcodes, int active, int count);

// Tests: the initial clip state, no hooks.
void CLIP_reset();
