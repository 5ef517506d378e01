// Bone poses and materials of the current object.
#include "pc/source/t3d/t3dpose.h"

#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"

#include <cctype>
#include <cstring>

namespace {

// Edits the current object's bone and material records in place. The bone setters just store
// values and choose, through supplied, whether the next bone build starts from the stored matrix
// or makes one from pos and rot. Materials follow a fixed order: T3D_setMaterialSlot records the
// page and slot sizes, then T3D_fitTexCoords scales the faces' coordinates by them and marks the
// material fitted. New material colours reach the vertices when t3d_updatematerialrgb averages
// them.
const char kMotion[] = "T3D - Object motion module\n";

// Stops with a fatal error when no object is selected, so the functions below use the reference
// without a null test.
T3D_Object &cur()
{
  T3D_Object *o = T3D_getObject();
  if (!o)
    T3D_fatalIn(kMotion, "no current object");
  return *o;
}

// With 3 bones, n 0 to 2 passes; 3 or -1 is fatal.
T3D_Bone &bone(int n)
{
  T3D_Object &o = cur();
  if (n < 0 || n >= o.boneCount)
    T3D_fatalIn(kMotion, "the requested bone doesn't exist");
  return o.bones[n];
}

} // namespace

// The bound n is what lets a 16-byte name without a terminator be compared. If one name ends first
// they differ: "ab" does not match "abc".
bool T3D_nameEq(const char *a, const char *b, int n)
{
  for (int i = 0; i < n; i++) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return false;
    if (!ca)
      return true;
  }
  return true;
}

int T3D_getBoneCount() { return cur().boneCount; }
uint8_t *T3D_getBoneData(int n) { return bone(n).data; }

// With supplied set, the next T3D_buildBoneMatrices takes m as the bone's local matrix and then
// writes its composed result over m, so a supplied matrix must be handed in again before each
// build.
void T3D_setBoneMatrix(int n, const float m[16])
{
  T3D_Bone &b = bone(n);
  std::memcpy(b.m, m, sizeof b.m);
  b.supplied = 1;
}

// Expects 16 floats per bone, in bone order.
void T3D_setBoneMatrices(const float *matrices)
{
  const int n = cur().boneCount;
  for (int i = 0; i < n; i++)
    T3D_setBoneMatrix(i, matrices + 16 * i);
}

// Clearing supplied makes the next build drop an earlier matrix and use pos and rot.
void T3D_setBonePose(int n, const float pose[3], const float rot[3], const float pos[3])
{
  T3D_Bone &b = bone(n);
  std::memcpy(b.pose, pose, sizeof b.pose);
  std::memcpy(b.rot, rot, sizeof b.rot);
  std::memcpy(b.pos, pos, sizeof b.pos);
  b.supplied = 0;
}

void T3D_setBoneRotation(int n, float rx, float ry, float rz)
{
  T3D_Bone &b = bone(n);
  b.rot[0] = rx;
  b.rot[1] = ry;
  b.rot[2] = rz;
  b.supplied = 0;
}

// The search goes on after a match, so textured materials sharing a name all get the slot.
void T3D_setMaterialSlot(const char *name, const T3D_SlotDesc *s)
{
  T3D_Object &o = cur();
  for (int i = 0; i < o.materialCount; i++) {
    T3D_Material &m = o.materials[i];
    if (!(m.flags & T3D_MAT_TEXTURED) || !T3D_nameEq(m.name, name, 16))
      continue;
    // Fitted coordinates hold the old slot size. They are undone here so that the next
    // T3D_fitTexCoords can apply the new one.
    if ((m.flags & T3D_MAT_FITTED) && (s->slotW != m.slotW || s->slotH != m.slotH)) {
      // Back to slot-relative coordinates with the old sizes.
      for (int e = 0; e < o.elementCount; e++)
        for (int f = 0; f < o.elements[e].faceCount; f++) {
          T3D_Face &fa = o.elements[e].faces[f];
          if (fa.material != i)
            continue;
          for (auto &c : fa.c) {
            // Inverse of the fitting: with slot width 65 and page width 256, 0.125 goes back to
            // 256 * 0.125 / 64 = 0.5. A slot one texel wide would divide by zero, so it gives 0.
            c.u = m.slotW > 1 ? float(m.pageW) * c.u / float(m.slotW - 1) : 0;
            c.v = m.slotH > 1 ? float(m.pageH) * c.v / float(m.slotH - 1) : 0;
          }
          fa.texture = 0;
        }
      m.flags &= ~uint32_t(T3D_MAT_FITTED);
    }
    m.texture = s->texture;
    m.pageW = s->pageW;
    m.pageH = s->pageH;
    m.slotW = s->slotW;
    m.slotH = s->slotH;
    // The half texel puts the origin on a texel's centre: u 64 in a 256 page gives 64.5 / 256.
    m.u0 = s->pageW ? (float(s->u) + 0.5f) / float(s->pageW) : 0;
    m.v0 = s->pageH ? (float(s->v) + 0.5f) / float(s->pageH) : 0;
    if (s->blend & 1)
      m.flags |= T3D_MAT_TRANS_B;
    if (s->blend & 2)
      m.flags |= T3D_MAT_TRANS_A;
    if (s->state13)
      m.flags |= T3D_MAT_ALPHATEST;
  }
}

void T3D_fitTexCoords()
{
  T3D_Object &o = cur();
  for (int e = 0; e < o.elementCount; e++)
    for (int f = 0; f < o.elements[e].faceCount; f++) {
      T3D_Face &fa = o.elements[e].faces[f];
      if (fa.material < 0)
        continue;
      T3D_Material &m = o.materials[fa.material];
      // Skips materials with no page bound yet and those already fitted, which would otherwise be
      // scaled twice.
      if (!(m.flags & T3D_MAT_TEXTURED) || m.pageW + m.pageH == 0 || (m.flags & T3D_MAT_FITTED))
        continue;
      for (auto &c : fa.c) {
        c.u = float(m.slotW - 1) * c.u / float(m.pageW);
        c.v = float(m.slotH - 1) * c.v / float(m.pageH);
      }
      fa.texture = m.texture;
      // A separate mark while the loop runs: setting T3D_MAT_FITTED here would make the material's
      // remaining faces be skipped.
      m.flags |= T3D_MAT_FITTING;
    }
  for (int i = 0; i < o.materialCount; i++)
    if (o.materials[i].flags & T3D_MAT_FITTING)
      o.materials[i].flags = (o.materials[i].flags & ~uint32_t(T3D_MAT_FITTING)) | T3D_MAT_FITTED;
}

void T3D_setMaterialColour(const char *name, uint32_t colour, uint32_t diffuse)
{
  T3D_Object &o = cur();
  for (int i = 0; i < o.materialCount; i++) {
    T3D_Material &m = o.materials[i];
    if (!T3D_nameEq(m.name, name, 16))
      continue;
    m.colour = colour;
    m.diffuse[0] = float(diffuse >> 16 & 255);
    m.diffuse[1] = float(diffuse >> 8 & 255);
    m.diffuse[2] = float(diffuse & 255);
  }
}

// Averages over face corners, not over materials: a vertex used by two corners with red 200 and
// 100 gets 150, and a material used by more corners weighs more.
void t3d_updatematerialrgb()
{
  T3D_Object &o = cur();
  const size_t n = size_t(o.vertexCount > 0 ? o.vertexCount : 1);
  auto *uses = static_cast<int32_t *>(T3D_alloc(n * 4, "t3d_updatematerialrgb"));
  auto *sums = static_cast<int32_t *>(T3D_alloc(n * 12, "ambient avg"));
  for (int v = 0; v < o.vertexCount; v++) {
    T3D_Vertex &vx = o.vertices[v];
    vx.r = vx.g = vx.b = 0;
    vx.base = 0;
  }
  for (int e = 0; e < o.elementCount; e++)
    for (int f = 0; f < o.elements[e].faceCount; f++) {
      const T3D_Face &fa = o.elements[e].faces[f];
      if (fa.material < 0 || !(o.materials[fa.material].flags & T3D_MAT_AMBIENT))
        continue;
      const T3D_Material &m = o.materials[fa.material];
      for (const auto &c : fa.c) {
        T3D_Vertex &vx = o.vertices[c.index];
        vx.r += float(T3D_channel(m.diffuse[0]));
        vx.g += float(T3D_channel(m.diffuse[1]));
        vx.b += float(T3D_channel(m.diffuse[2]));
        sums[3 * c.index] += int32_t(m.colour >> 16 & 255);
        sums[3 * c.index + 1] += int32_t(m.colour >> 8 & 255);
        sums[3 * c.index + 2] += int32_t(m.colour & 255);
        uses[c.index]++;
      }
    }
  for (int v = 0; v < o.vertexCount; v++) {
    T3D_Vertex &vx = o.vertices[v];
    // A vertex no ambient face uses is divided by 1 and stays black instead of becoming NaN.
    const int k = uses[v] ? uses[v] : 1;
    vx.r /= float(k);
    vx.g /= float(k);
    vx.b /= float(k);
    int rgb[3];
    for (int c = 0; c < 3; c++) {
      rgb[c] = sums[3 * v + c] / k;
      if (rgb[c] > 255)
        rgb[c] = 255;
    }
    vx.base = 0xFF000000u + (uint32_t(rgb[0]) << 16) + (uint32_t(rgb[1]) << 8) + uint32_t(rgb[2]);
  }
  T3D_free(uses);
  T3D_free(sums);
  // Lit objects get their target colours in T3D_transformLitVertices; unlit ones need them written
  // now.
  if (!(o.flags & T3D_OBJ_LIT))
    T3D_computeFlatColoursOf(&o, 0);
}
