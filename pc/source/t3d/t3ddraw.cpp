// Drawing: the hardware batch and depth tree, the software face list, the
// draw queue and the 2D quads.
#include "pc/source/t3d/t3ddraw.h"

#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The batch's 16-bit triangle numbers hold 65,535 entries; it is flushed then.
constexpr size_t kBatchMax = 65535;
// The depth tree's 16-bit node numbers: it is drawn before it fills.
constexpr size_t kTreeMax = 32767;

// A batched triangle reduced to a sort key and its position in tris. Sorting by key groups equal
// textures and, within a texture, puts unclipped triangles first: texture 3 gives key 6 unclipped
// and 7 clipped.
struct BatchEntry {
  uint16_t key; // bit 0 needs clipping, bits 1-15 texture index
  uint16_t tri;
};
// The corners point into the object's shared target vertices, but the texture coordinates are
// copies, because applyUv overwrites a vertex again for the next face that uses it.
struct BatchTri {
  T3D_TargetVertex *v[3];
  float uv[6];
};
// Children are positions in the tree vector, -1 for none, so links survive its growth. The element
// and object are only pointed at and must last until the tree is drawn.
struct TreeNode {
  int face; // position in the element's face order list
  const T3D_Element *element;
  const T3D_Object *object;
  float key;
  int32_t left, right;
};
struct QueueEntry {
  int slot, light;
  float depth;
};

// State shared by the drawing functions. entries and tris are filled and emptied together, since
// an entry refers to tris by position; textures outlives a batch, so its indices hold until
// T3D_initDraw or T3D_freeDraw.
struct DrawState {
  std::vector<uintptr_t> textures;
  int lastTexture = -1;
  std::vector<BatchEntry> entries;
  std::vector<BatchTri> tris;
  std::vector<TreeNode> tree;
  int32_t root = -1;
  QueueEntry queue[128];
  int queued = 0;
  int playerLighting = 0;
  T3D_DrawCounts counts{};
};

DrawState ds;

void drawTri(T3D_TargetVertex *a, T3D_TargetVertex *b, T3D_TargetVertex *c, bool clip)
{
  if (clip) {
    ds.counts.clipped++;
    CLIP_drawtri(a, b, c);
  } else {
    ds.counts.triangles++;
    if (PLOXEN_entries.drawtri)
      PLOXEN_entries.drawtri(a, b, c);
  }
}

void selectTexture(uintptr_t t)
{
  ds.counts.textureSelects++;
  T3D_setTexture(t);
}

bool facing(const T3D_TargetVertex *a, const T3D_TargetVertex *b, const T3D_TargetVertex *c)
{
  // The sign of the doubled screen area gives the winding: corners (0,0), (0,10), (10,0) give 100
  // and pass, the reverse order gives -100, and a triangle without area gives 0 and fails.
  return (a->x - b->x) * (c->y - a->y) - (a->y - b->y) * (c->x - a->x) > 0;
}

// All three corners beyond one viewport edge.
bool offEdge(const T3D_TargetVertex *a, const T3D_TargetVertex *b, const T3D_TargetVertex *c)
{
  float vp[4];
  T3D_getViewport(vp);
  const float l = vp[0], t = vp[1], r = vp[0] + vp[2], btm = vp[1] + vp[3];
  return (a->x < l && b->x < l && c->x < l) || (a->y < t && b->y < t && c->y < t) ||
         (a->x > r && b->x > r && c->x > r) || (a->y > btm && b->y > btm && c->y > btm);
}

int textureIndex(uintptr_t t)
{
  if (ds.lastTexture >= 0 && ds.textures[size_t(ds.lastTexture)] == t)
    return ds.lastTexture;
  for (size_t i = 0; i < ds.textures.size(); i++)
    if (ds.textures[i] == t)
      return ds.lastTexture = int(i);
  if (ds.textures.size() % 10 == 0)
    ds.textures.reserve(ds.textures.size() + 10);
  ds.textures.push_back(t);
  return ds.lastTexture = int(ds.textures.size() - 1);
}

void flushBatch();

void batchAdd(T3D_TargetVertex *a, T3D_TargetVertex *b, T3D_TargetVertex *c, uintptr_t texture, bool clip)
{
  if (ds.entries.size() >= kBatchMax)
    flushBatch();
  const int ti = textureIndex(texture) & 0x7FFF;
  BatchTri t{{a, b, c}, {a->u, a->v, b->u, b->v, c->u, c->v}};
  if (ds.tris.size() % 1000 == 0)
    ds.tris.reserve(ds.tris.size() + 1000);
  ds.tris.push_back(t);
  ds.entries.push_back({uint16_t(ti << 1 | (clip ? 1 : 0)), uint16_t(ds.tris.size() - 1)});
}

void flushBatch()
{
  // The stable sort keeps triangles with equal keys in the order they were added.
  std::stable_sort(ds.entries.begin(), ds.entries.end(),
                   [](const BatchEntry &x, const BatchEntry &y) { return x.key < y.key; });
  int current = -1;
  for (const BatchEntry &e : ds.entries) {
    const int ti = e.key >> 1;
    if (ti != current) {
      current = ti;
      selectTexture(ds.textures[size_t(ti)]);
    }
    // Puts this triangle's own coordinates back into the shared vertices, which may hold those of
    // a later face.
    BatchTri &t = ds.tris[e.tri];
    for (int k = 0; k < 3; k++) {
      t.v[k]->u = t.uv[2 * k];
      t.v[k]->v = t.uv[2 * k + 1];
    }
    drawTri(t.v[0], t.v[1], t.v[2], e.key & 1);
  }
  ds.entries.clear();
  ds.tris.clear();
}

// Corner coordinates are offsets from the material's u0, v0. A face without a material or texture
// leaves the vertices' old coordinates in place.
void applyUv(const T3D_Object *o, const T3D_Face &f, T3D_TargetVertex *v[3])
{
  if (f.material < 0)
    return;
  const T3D_Material &m = o->materials[f.material];
  if (!m.texture)
    return;
  for (int k = 0; k < 3; k++) {
    v[k]->u = m.u0 + f.c[k].u;
    v[k]->v = m.v0 + f.c[k].v;
  }
}

// Stores the global alpha less one in the corners' alpha byte, so 128 becomes 127; 256 and above
// change nothing. The new colour stays in the shared vertices.
void applyAlpha(T3D_TargetVertex *v[3])
{
  const int alpha = T3D_getAlpha();
  if (alpha >= 256)
    return;
  for (int k = 0; k < 3; k++)
    v[k]->colour = (v[k]->colour & 0x00FFFFFFu) | uint32_t(alpha - 1) << 24;
}

void drawTree();

// Adds a face to an unbalanced binary tree. Equal keys go left, and drawTree visits right, node,
// left, so faces of equal key are drawn in the order they were added.
void treeInsert(const T3D_Object *o, const T3D_Element *el, int face, float key)
{
  if (ds.tree.size() >= kTreeMax)
    drawTree();
  if (ds.tree.size() % 20 == 0)
    ds.tree.reserve(ds.tree.size() + 20);
  ds.tree.push_back({face, el, o, key, -1, -1});
  const int32_t n = int32_t(ds.tree.size() - 1);
  if (ds.root < 0) {
    ds.root = n;
    return;
  }
  int32_t at = ds.root;
  for (;;) {
    TreeNode &v = ds.tree[size_t(at)];
    int32_t &child = v.key >= key ? v.left : v.right;
    if (child < 0) {
      child = n;
      return;
    }
    at = child;
  }
}

void drawTreeNode(const TreeNode &n)
{
  const T3D_Object *o = n.object;
  // Position 1 of faceOrder is the face count, and the face numbers start at position 2.
  const T3D_Face &f = n.element->faces[n.element->faceOrder[2 + n.face]];
  const T3D_Material *m = f.material >= 0 ? &o->materials[f.material] : nullptr;
  T3D_setRenderState13(m && (m->flags & T3D_MAT_ALPHATEST) ? 1 : 0);
  selectTexture(m ? m->texture : 0);
  T3D_TargetVertex *v[3] = {&o->target[f.c[0].index], &o->target[f.c[1].index], &o->target[f.c[2].index]};
  applyUv(o, f, v);
  // The global alpha is meant for this one call; other faces share these vertices, so their
  // colours are put back afterwards.
  const uint32_t saved[3] = {v[0]->colour, v[1]->colour, v[2]->colour};
  applyAlpha(v);
  drawTri(v[0], v[1], v[2], n.element->visible != 1);
  for (int k = 0; k < 3; k++)
    v[k]->colour = saved[k];
}

// In order from the right (larger keys) to the left: farthest first.
void drawTree()
{
  if (ds.root >= 0) {
    T3D_setBlendMode(2);
    // Keys arriving in order make the tree one long chain, which an explicit stack handles without
    // deep recursion. Keys 5, 9 and 2 are drawn as 9, 5, 2.
    std::vector<int32_t> stack;
    int32_t at = ds.root;
    while (at >= 0 || !stack.empty()) {
      while (at >= 0) {
        stack.push_back(at);
        at = ds.tree[size_t(at)].right;
      }
      at = stack.back();
      stack.pop_back();
      drawTreeNode(ds.tree[size_t(at)]);
      at = ds.tree[size_t(at)].left;
    }
  }
  ds.tree.clear();
  ds.root = -1;
}

void orMask(uint32_t *dst, const uint32_t *src, int count)
{
  for (int w = 0; w * 32 < count; w++)
    dst[w] |= src[w];
}

// Clears enough bytes to cover the whole words orMask writes: 33 vertices clear 12 bytes, of which
// orMask uses 8. The bit blocks must be at least this large.
void clearBits(T3D_Object *o)
{
  std::memset(o->vertexBits, 0, size_t(o->vertexCount / 8 + 8));
  std::memset(o->normalBits, 0, size_t(o->normalCount / 8 + 8));
}

// Marks the vertices and normals of the elements that aren't culled, then lights and transforms
// the object; the masks have to be merged before those calls. The drawing code afterwards reads
// el.visible as skip when negative, no clipping when 1 and clip when 0, the value an element
// without the cull flag keeps.
void prepare(T3D_Object *o)
{
  clearBits(o);
  const bool lit = o->flags & T3D_OBJ_LIT;
  for (int e = 0; e < o->elementCount; e++) {
    T3D_Element &el = o->elements[e];
    el.visible = 0;
    if (el.flags & T3D_ELEM_CULL)
      T3D_cullElement(o, &el);
    if (el.visible < 0)
      continue;
    orMask(o->vertexBits, el.vertexMask, o->vertexCount);
    if (lit)
      orMask(o->normalBits, el.normalMask, o->normalCount);
  }
  if (lit) {
    T3D_lightVertices(o, T3D_getLightIndex());
    T3D_transformLitVertices(o);
  } else {
    T3D_transformVertices(o);
  }
}

// Sums the squared distances of the three corners from the camera. Only the order matters, so no
// root is taken: corners 3, 4 and 5 away give 9 + 16 + 25 = 50.
float cornerKey(const T3D_Face &f)
{
  const float *cam = T3D_projection().camPos;
  float key = 0;
  for (const auto &c : f.c) {
    const float *p = c.vertex->p1;
    const float dx = p[0] - cam[0], dy = p[1] - cam[1], dz = p[2] - cam[2];
    key += dx * dx + dy * dy + dz * dz;
  }
  return key;
}

// Splits the object's faces between the tree (translucent) and the batch (the rest), then draws
// both. prepare has to run first, as faces are judged by el.visible and the projected vertices.
void emit(T3D_Object *o)
{
  T3D_setRenderState13(0);
  drawTree();
  ds.entries.clear();
  ds.tris.clear();
  for (int e = 0; e < o->elementCount; e++) {
    const T3D_Element &el = o->elements[e];
    if (el.visible < 0 || (el.flags & T3D_ELEM_HIDDEN))
      continue;
    const bool dbl = el.flags & T3D_ELEM_DOUBLE;
    const int n = el.faceOrder[1];
    for (int i = 0; i < n; i++) {
      const T3D_Face &f = el.faces[el.faceOrder[2 + i]];
      T3D_TargetVertex *v[3] = {&o->target[f.c[0].index], &o->target[f.c[1].index], &o->target[f.c[2].index]};
      const T3D_Material *m = f.material >= 0 ? &o->materials[f.material] : nullptr;
      if (m && (m->flags & (T3D_MAT_TRANS_A | T3D_MAT_TRANS_B))) {
        if (dbl || facing(v[0], v[1], v[2]))
          treeInsert(o, &el, i, cornerKey(f));
        continue;
      }
      if (!dbl && !facing(v[0], v[1], v[2]))
        continue;
      // Screen edges are tested only when all corners have positive z. A face with all z negative
      // is dropped, and one with mixed signs is kept.
      if (v[0]->z > 0 && v[1]->z > 0 && v[2]->z > 0) {
        if (offEdge(v[0], v[1], v[2]))
          continue;
      } else if (v[0]->z < 0 && v[1]->z < 0 && v[2]->z < 0) {
        continue;
      }
      applyUv(o, f, v);
      applyAlpha(v);
      batchAdd(v[0], v[1], v[2], m ? m->texture : 0, el.visible == 0);
    }
  }
  T3D_setRenderState13(1);
  // Opaque triangles are drawn first so that the translucent faces blend over them.
  flushBatch();
  drawTree();
}

// Draws the object face by face, without batch or tree. Visible faces are packed into softList,
// the vertices transformed, and the list turned into sort keys when order matters; an attached
// object gets a key of its own and is drawn when its turn comes.
void softwarePath(T3D_Object *o)
{
  if (o->palette8 && PLOXEN_entries.setstate) {
    PLOXEN_entries.setstate(PLOXEN_STATE_REMAP, reinterpret_cast<intptr_t>(o->palette8));
    PLOXEN_entries.setstate(PLOXEN_STATE_INDEXTABLE, 1);
  }
  clearBits(o);
  int count = 0;
  for (int e = 0; e < o->elementCount; e++) {
    T3D_Element &el = o->elements[e];
    if (el.flags & T3D_ELEM_HIDDEN)
      continue;
    el.visible = 0;
    if (el.flags & T3D_ELEM_CULL)
      T3D_cullElement(o, &el);
    if (el.visible < 0)
      continue;
    orMask(o->vertexBits, el.vertexMask, o->vertexCount);
    // Bits 0 to 15 of an entry are the face number, bit 16 means no clipping and bit 17
    // double-sided. Face 5 of an element with both becomes 0x30005.
    const uint32_t bits = (el.visible == 1 ? 1u << 16 : 0) | ((el.flags & T3D_ELEM_DOUBLE) ? 1u << 17 : 0);
    for (int i = 0; i < el.faceOrder[1]; i++)
      o->softList[count++] = uint32_t(&el.faces[el.faceOrder[2 + i]] - o->faceBlock) | bits;
  }
  for (int e = 0; e < o->elementCount; e++)
    o->elements[e].visible = 0;
  if (count) {
    T3D_transformVertices(o);
    std::vector<int64_t> keys;
    const bool sorted = o->depthSort || o->attached;
    if (sorted) {
      keys.reserve(size_t(count) + 1);
      for (int i = 0; i < count; i++) {
        const T3D_Face &f = o->faceBlock[o->softList[i] & 0xFFFF];
        float w = o->target[f.c[0].index].w;
        w = std::max(w, o->target[f.c[1].index].w);
        w = std::max(w, o->target[f.c[2].index].w);
        // The largest corner w goes above the 18 entry bits, so one integer sort orders the faces
        // and the entry can be masked out again. A w of 0.001 gives about 1000 * 262144 plus the
        // entry.
        keys.push_back(T3D_keyInt(1000000.0 * double(w)) * 262144 + (o->softList[i] & 0x3FFFF));
      }
      if (o->attached) {
        float v[3];
        T3D_toView(o->attached->pos, v);
        const double z = v[2] == 0 ? 0.00001 : double(v[2]);
        // 1 / z puts the attached object on the same scale as the faces' w, with a small value
        // replacing a zero z. The low bits are all ones, so face number 0xFFFF is reserved as its
        // mark.
        keys.push_back(T3D_keyInt(1000000.0 / z) * 262144 + 0x3FFFF);
      }
      std::sort(keys.begin(), keys.end());
    }
    const int total = sorted ? int(keys.size()) : count;
    uintptr_t last = ~uintptr_t(0);
    for (int i = 0; i < total; i++) {
      const uint32_t entry = sorted ? uint32_t(keys[size_t(i)] & 0x3FFFF) : o->softList[i];
      if ((entry & 0xFFFF) == 0xFFFF) {
        T3D_Object *att = o->attached;
        const int host = T3D_getObjectSlot();
        // The link is cut before the nested draw, so an attachment lasts for one draw and has to
        // be made again for the next.
        o->attached = nullptr;
        o->attachedSlot = 0;
        if (att) {
          for (int s = 1; s < T3D_OBJECT_SLOTS; s++)
            if (T3D_getObjectBySlot(s) == att) {
              T3D_selectObject(s);
              T3D_drawObject(nullptr);
              break;
            }
          T3D_selectObject(host);
          // The nested draw may have changed the texture, so the next face has to select its own
          // again.
          last = ~uintptr_t(0);
        }
        continue;
      }
      T3D_Face &f = o->faceBlock[entry & 0xFFFF];
      // A face without a material takes material 0 if the object has one. This is written into the
      // face and outlasts the draw.
      if (f.material < 0 && o->materialCount > 0)
        f.material = 0;
      const T3D_Material *m = f.material >= 0 ? &o->materials[f.material] : nullptr;
      const uintptr_t tex = m ? m->texture : 0;
      if (tex != last) {
        selectTexture(tex);
        last = tex;
      }
      T3D_TargetVertex *v[3] = {&o->target[f.c[0].index], &o->target[f.c[1].index], &o->target[f.c[2].index]};
      applyUv(o, f, v);
      if (!(entry & (1u << 17)) && !facing(v[0], v[1], v[2]))
        continue;
      drawTri(v[0], v[1], v[2], !(entry & (1u << 16)));
    }
    T3D_setTexture(0);
  }
  if (o->palette8 && PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_INDEXTABLE, 0);
}

} // namespace

void T3D_initDraw()
{
  ds.entries.clear();
  ds.tris.clear();
  ds.tree.clear();
  ds.root = -1;
  ds.textures.clear();
  ds.lastTexture = -1;
  ds.queued = 0;
}

void T3D_freeDraw()
{
  ds.entries = {};
  ds.tris = {};
  ds.tree = {};
  ds.textures = {};
  ds.root = -1;
  ds.lastTexture = -1;
  ds.queued = 0;
}

void T3D_setPlayerLightingFlag(int flag) { ds.playerLighting = flag; }
const T3D_DrawCounts &T3D_drawCounts() { return ds.counts; }
void T3D_resetDrawCounts() { ds.counts = {}; }

// Bones are built before either path transforms vertices. Blend bits 4 and 8 select modes 2 and 1;
// neither or both select 0. With no object selected nothing is drawn.
void T3D_drawObject(const float *matrix)
{
  T3D_Object *o = T3D_getObject();
  if (!o)
    return;
  T3D_buildObjectBones(matrix);
  const uint32_t blend = o->flags & 0xC;
  T3D_setBlendMode(blend == 4 ? 2 : blend == 8 ? 1 : 0);
  if (T3D_isSoftware()) {
    softwarePath(o);
  } else {
    prepare(o);
    emit(o);
  }
}

// Draws the faces of all elements with no cull, hidden or facing test. Since no visibility is
// worked out, each triangle goes through the clipper. The blend mode is left as the caller set it.
void T3D_drawObjectUnlit()
{
  T3D_Object *o = T3D_getObject();
  if (!o)
    return;
  T3D_buildObjectBones(nullptr);
  clearBits(o);
  for (int e = 0; e < o->elementCount; e++)
    orMask(o->vertexBits, o->elements[e].vertexMask, o->vertexCount);
  T3D_transformVertices(o);
  for (int e = 0; e < o->elementCount; e++) {
    const T3D_Element &el = o->elements[e];
    for (int i = 0; i < el.faceOrder[1]; i++) {
      const T3D_Face &f = el.faces[el.faceOrder[2 + i]];
      T3D_TargetVertex *v[3] = {&o->target[f.c[0].index], &o->target[f.c[1].index], &o->target[f.c[2].index]};
      applyUv(o, f, v);
      batchAdd(v[0], v[1], v[2], f.material >= 0 ? o->materials[f.material].texture : 0, true);
    }
  }
  flushBatch();
}

// Records the current object and light for T3D_flushQueue. A full queue or a negative depth drops
// the request silently; the negated comparison also catches NaN.
void T3D_queueObject(float depth)
{
  if (ds.queued >= 128 || !(depth >= 0))
    return;
  ds.queue[ds.queued++] = {T3D_getObjectSlot(), T3D_getLightIndex(), depth};
}

int T3D_queueCount() { return ds.queued; }
void T3D_clearQueue() { ds.queued = 0; }

// The software path sorts the queue and draws object by object. The other path ignores the depths
// and gathers all objects into one batch, so objects sharing a texture can share its selection.
// The caller's object is selected again at the end, and its light if there was one.
void T3D_flushQueue()
{
  if (!ds.queued)
    return;
  const int slot = T3D_getObjectSlot(), light = T3D_getLightIndex();
  if (T3D_isSoftware()) {
    // Bubble sort by rising depth; swapping only on strictly greater keeps equal depths in queue
    // order.
    for (int i = 0; i < ds.queued; i++)
      for (int k = 0; k + 1 < ds.queued - i; k++)
        if (ds.queue[k].depth > ds.queue[k + 1].depth)
          std::swap(ds.queue[k], ds.queue[k + 1]);
    for (int i = 0; i < ds.queued; i++) {
      if (ds.queue[i].light >= 0)
        T3D_selectLight(ds.queue[i].light);
      T3D_selectObject(ds.queue[i].slot);
      T3D_drawObject(nullptr);
    }
  } else {
    ds.entries.clear();
    ds.tris.clear();
    for (int i = 0; i < ds.queued; i++) {
      if (ds.queue[i].light >= 0)
        T3D_selectLight(ds.queue[i].light);
      T3D_selectObject(ds.queue[i].slot);
      T3D_Object *o = T3D_getObject();
      if (!o)
        continue;
      T3D_buildObjectBones(nullptr);
      prepare(o);
      for (int e = 0; e < o->elementCount; e++) {
        const T3D_Element &el = o->elements[e];
        if (el.visible < 0 || (el.flags & T3D_ELEM_HIDDEN))
          continue;
        const bool dbl = el.flags & T3D_ELEM_DOUBLE;
        for (int k = 0; k < el.faceOrder[1]; k++) {
          const T3D_Face &f = el.faces[el.faceOrder[2 + k]];
          T3D_TargetVertex *v[3] = {&o->target[f.c[0].index], &o->target[f.c[1].index], &o->target[f.c[2].index]};
          if (!dbl && (!facing(v[0], v[1], v[2]) || offEdge(v[0], v[1], v[2])))
            continue;
          applyUv(o, f, v);
          batchAdd(v[0], v[1], v[2], f.material >= 0 ? o->materials[f.material].texture : 0, el.visible == 0);
        }
      }
    }
    // With the flag set, state 6 is 0 just for this batch; it is set to 1 afterwards in either
    // case.
    if (ds.playerLighting)
      T3D_setRenderState6(0);
    flushBatch();
    T3D_setRenderState6(1);
  }
  ds.queued = 0;
  if (light >= 0)
    T3D_selectLight(light);
  T3D_selectObject(slot);
}

void T3D_drawQuad2D(float x, float y, float z, float width, float height, uintptr_t texture, const uint32_t colours[4],
                    const float uv[8])
{
  float w = 1;
  uint32_t zb;
  // The bits are compared, so one exact z gets a fixed w. Otherwise z = 0 keeps w at 1, and z =
  // 0.5 gives 1 / 8000 = 0.000125.
  std::memcpy(&zb, &z, 4);
  if (zb == 0x3F7FFF00u) {
    const uint32_t wb = 0x37800080u;
    std::memcpy(&w, &wb, 4);
  } else if (z != 0) {
    w = 1.0f / (16000.0f * z);
  }
  // Corners run top left, bottom left, bottom right, top right; colours and uv must follow that
  // order.
  const float px[4] = {x, x, x + width, x + width}, py[4] = {y, y + height, y + height, y};
  PloxenVertex v[4]{};
  for (int i = 0; i < 4; i++) {
    v[i].x = px[i];
    v[i].y = py[i];
    v[i].z = z;
    v[i].w = w;
    v[i].colour = colours[i];
    v[i].u = uv[2 * i];
    v[i].v = uv[2 * i + 1];
  }
  if (Pal8_inUse() && !texture) {
    const uint32_t c = colours[0];
    // In palette mode an untextured quad carries a palette index in the colour's low byte. Only
    // the first corner's colour counts, so a gradient turns flat, and alpha below 0xFF gives index
    // 254.
    const uint32_t index = (c >> 24) < 0xFF ? 254u : uint32_t(Pal8_nearestIndex(c | 0xFF000000u));
    for (auto &p : v)
      p.colour = 0xFF000000u | index;
  }
  selectTexture(texture);
  CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
  ds.counts.quads++;
  T3D_countStat(1);
}

void T3D_drawSlotQuad2D(float x, float y, float z, float width, float height, int slot, float left, float top,
                        float right, float bottom)
{
  const TextureSlot *s = TM_getSlot(slot);
  if (!s || !s->page)
    return;
  const float pw = float(s->page->width), ph = float(s->page->height);
  const float off = T3D_isSoftware() ? 0.0f : 0.5f;
  // right and bottom are measured from left and top, so they act as a width and height. On
  // hardware the edges move in half a texel: a 64 wide piece at the start of a 256 wide page runs
  // from 0.5 / 256 to 63.5 / 256.
  const float l = float(s->uoffset) / pw + (left + off) / pw, t = float(s->voffset) / ph + (top + off) / ph;
  const float r = l + (right - 2 * off) / pw, b = t + (bottom - 2 * off) / ph;
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const float uv[8] = {l, t, l, b, r, b, r, t};
  T3D_drawQuad2D(x, y, z, width, height, reinterpret_cast<uintptr_t>(s->page->texture), white, uv);
}

void T3D_fillRect2D(float x, float y, float z, float width, float height, uint32_t colour)
{
  const uint32_t c[4] = {colour, colour, colour, colour};
  const float uv[8] = {};
  T3D_drawQuad2D(x, y, z, width, height, 0, c, uv);
}

void T3D_drawQuad2DColours(float x, float y, float z, float width, float height, const uint32_t colours[4])
{
  const float uv[8] = {};
  T3D_drawQuad2D(x, y, z, width, height, 0, colours, uv);
}

void T3D_drawFrame2D(float x, float y, float, float width, float height, uint32_t colour)
{
  if (Pal8_inUse())
    colour = uint32_t(Pal8_nearestIndex(colour));
  WINDOW_framerect(x, y, x + width, y + height, colour);
}
