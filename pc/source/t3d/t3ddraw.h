// Drawing: prepared objects turned into triangles for the driver. The
// hardware path batches opaque triangles by texture and draws translucent
// faces from a depth tree, farthest first; the software path lists the
// object's faces (depth-sorted on request, with an attached object drawn
// among them) and draws them one by one. Objects can be queued with a depth
// and drawn together; 2D quads serve screen fills and overlays.
#pragma once
#include <cstdint>

void T3D_initDraw();
void T3D_freeDraw();
void T3D_drawObject(const float *matrix);
void T3D_drawObjectUnlit();
void T3D_queueObject(float depth);
void T3D_flushQueue();
void T3D_clearQueue();
int T3D_queueCount();
void T3D_drawQuad2D(float x, float y, float z, float width, float height, uintptr_t texture, const uint32_t colours[4],
                    const float uv[8]);
void T3D_drawSlotQuad2D(float x, float y, float z, float width, float height, int slot, float left, float top,
                        float right, float bottom);
void T3D_fillRect2D(float x, float y, float z, float width, float height, uint32_t colour);
void T3D_drawQuad2DColours(float x, float y, float z, float width, float height, const uint32_t colours[4]);
void T3D_drawFrame2D(float x, float y, float unused, float width, float height, uint32_t colour);
// Whether the player lighting flag of the detail settings switches state 6
// off for the queue's batch (set by the detail settings).
void T3D_setPlayerLightingFlag(int flag);
// Draw counters (tests): triangles sent to the driver or the clipper, 2D quads.
struct T3D_DrawCounts {
  long triangles, clipped, quads, textureSelects;
};
const T3D_DrawCounts &T3D_drawCounts();
void T3D_resetDrawCounts();
