// The players' models: boxes tapered along each bone of the match skeleton.
#include "tools/data/player_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The match skeleton in clip space (facing +z, y up, bones 4-6 and 10-12 on
// the +x side): each rig bone's offset from its parent.
constexpr float kRig[16][3] = {
    {0, 0, 0},    {0, 14, 0},  {0, 26, 0},  {0, 8, 0},   {11, 22, 0}, {0, -18, 0}, {0, -16, 0}, {-11, 22, 0},
    {0, -18, 0},  {0, -16, 0}, {6, -3, 0},  {0, -27, 0}, {0, -26, 0}, {-6, -3, 0}, {0, -27, 0}, {0, -26, 0}};
constexpr int kRigParent[16] = {-1, 0, 1, 2, 1, 4, 5, 1, 7, 8, 0, 10, 11, 0, 13, 14};
// Model bone k draws rig bone kRigBone[k] (the wrists are not drawn: the
// hands hang from the forearms).
constexpr int kRigBone[14] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13, 14, 15};
constexpr int kParent[14] = {-1, 0, 1, 2, 1, 4, 1, 6, 0, 8, 9, 0, 11, 12};
constexpr float kFaceRest[10][3] = {
    {0.867579f, -0.543397f, 0.007463f}, {0.020002f, -0.913262f, 0.011348f},
    {0.336513f, 1.479267f, 0.006333f},  {1.254222f, 1.754012f, -0.017674f},
    {0.540666f, 1.40691f, 0.385656f},   {0.537552f, 1.405645f, -0.414337f},
    {0.54976f, 1.167342f, 0.566001f},   {0.545401f, 1.165571f, -0.553989f},
    {1.358881f, 1.637798f, 0.122104f},  {1.357868f, 1.637387f, -0.137894f},
};
constexpr const char *kPrefix[5] = {"sl", "l", "md", "hi", "sh"};
constexpr const char *kHair[10] = {"hair_bald",     "hair_receding", "hair_short_no", "hair_short_fr",
                                   "hair_med_no_f", "hair_med_frin", "hair_med_part", "hair_long_no_",
                                   "hair_long_fri", "hair_big"};

struct V3 {
  float x, y, z;
};
// Clip space to a bone's local frame (the root's: x forward, y up, z
// towards -x).
V3 local(V3 c) { return {c.z, c.y, -c.x}; }

// Where a model bone's joint sits in clip space at rest.
V3 restJoint(int rigBone)
{
  V3 p{0, 80, 0};
  for (int b = rigBone; b > 0; b = kRigParent[b]) {
    p.x += kRig[b][0];
    p.y += kRig[b][1];
    p.z += kRig[b][2];
  }
  return p;
}

struct Builder {
  T3wModel m;
  int level;
  char texLevel; // '2' minus the texture level the materials name
  uint32_t colour = 0xFFFFFF; // the vertex colour of the limb being made
  std::vector<V3> clip;       // each vertex's clip-space place (for the texture coordinates)
  std::vector<V3> clipNormal; // and its normal there
  // The texture coordinates of the next limbs: v runs vFrom..vTo from end a
  // to end b around a cylinder; a planar limb (the shirt) maps x across
  // [x0, x1] and y down from yTop to yBottom, its back faces (z below the
  // limb's centre) taking backMat with u mirrored.
  float vFrom = 0, vTo = 1;
  bool planar = false;
  float x0 = 0, x1 = 1, yTop = 1, yBottom = 0;
  int backMat = -1;

  static uint32_t flat(const T3wMaterial &mat)
  {
    uint32_t c = 0;
    for (int k = 0; k < 3; k++)
      c |= std::min(255u, ((mat.colour >> (16 - 8 * k)) & 255) + uint32_t(mat.diffuse[k])) << (16 - 8 * k);
    return c;
  }
  int material(const char *row, uint32_t colour)
  {
    std::string name = row;
    name[3] = texLevel;
    for (size_t i = 0; i < m.materials.size(); i++)
      if (m.materials[i].name == name) return int(i);
    T3wMaterial mat;
    mat.name = name;
    // The ambient and diffuse parts add up to the flat colour (an
    // untextured part's colour is their sum).
    mat.colour = (colour >> 1) & 0x7F7F7F;
    mat.flags = 0x80 | 0x40;
    mat.diffuse[0] = float(((colour >> 16) & 255) - ((colour >> 17) & 127));
    mat.diffuse[1] = float(((colour >> 8) & 255) - ((colour >> 9) & 127));
    mat.diffuse[2] = float((colour & 255) - ((colour >> 1) & 127));
    m.materials.push_back(mat);
    return int(m.materials.size()) - 1;
  }
  T3wElement &element(const std::string &name, int bone)
  {
    T3wElement e;
    e.name = name;
    e.flags = 0x40;
    e.bone = bone;
    m.elements.push_back(e);
    return m.elements.back();
  }
  int vertex(int bone, V3 clipPoint, V3 normal)
  {
    const V3 j = restJoint(kRigBone[bone]);
    const V3 l = local({clipPoint.x - j.x, clipPoint.y - j.y, clipPoint.z - j.z});
    const V3 n = local(normal);
    T3wVertex v;
    v.bone1 = bone;
    v.p1[0] = l.x;
    v.p1[1] = l.y;
    v.p1[2] = l.z;
    v.normal = int(m.normals.size());
    m.normals.push_back({{n.x, n.y, n.z}, bone});
    v.rgb[0] = float((colour >> 16) & 255);
    v.rgb[1] = float((colour >> 8) & 255);
    v.rgb[2] = float(colour & 255);
    m.vertices.push_back(v);
    clip.push_back(clipPoint);
    clipNormal.push_back(normal);
    return int(m.vertices.size()) - 1;
  }
  void tri(T3wElement &e, int a, int b, int c, int mat, const float uv[6])
  {
    T3wFace f;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.material = mat;
    for (int i = 0; i < 6; i++) f.uv[i] = std::clamp(uv[i], 0.0f, 1.0f);
    // The corners run counter-clockwise seen from the side the normals
    // face, whichever way the limb runs (a limb drawn downwards, as the
    // legs and arms are, would otherwise turn its inside out to the
    // viewer once back faces are culled).
    const V3 pa = clip[size_t(a)], pb = clip[size_t(b)], pc = clip[size_t(c)];
    const V3 e1{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, e2{pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
    const V3 g{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float facing = 0;
    for (int k : {a, b, c}) {
      const V3 n = clipNormal[size_t(k)];
      facing += g.x * n.x + g.y * n.y + g.z * n.z;
    }
    if (facing < 0) {
      std::swap(f.v[1], f.v[2]);
      std::swap(f.uv[2], f.uv[4]);
      std::swap(f.uv[3], f.uv[5]);
    }
    e.faces.push_back(f);
  }
  // A triangle mapped flat onto the shirt: front or back by its centre.
  void planarTri(T3wElement &e, int a, int b, int c, int mat, float centreZ)
  {
    const int k[3] = {a, b, c};
    const bool back = clip[size_t(a)].z + clip[size_t(b)].z + clip[size_t(c)].z < 3 * centreZ;
    float uv[6];
    for (int i = 0; i < 3; i++) {
      const V3 p = clip[size_t(k[i])];
      const float u = (p.x - x0) / (x1 - x0);
      uv[2 * i] = back ? 1 - u : u;
      uv[2 * i + 1] = (yTop - p.y) / (yTop - yBottom);
    }
    const int m = back && backMat >= 0 ? backMat : mat;
    colour = flat(this->m.materials[size_t(m)]);
    tri(e, a, b, c, m, uv);
  }
  // A prism of `sides` from centre a (half sizes ra) to centre b (rb) on one
  // bone, closed at both ends; a round limb with 6+ sides, a box with 4.
  void limb(T3wElement &e, int bone, V3 a, V3 b, float rax, float raz, float rbx, float rbz, int sides, int mat)
  {
    const float kPi = 3.14159265f;
    colour = flat(m.materials[size_t(mat)]);
    int ra[8], rb[8];
    for (int s = 0; s < sides; s++) {
      const float t = 2 * kPi * (float(s) + 0.5f) / float(sides);
      const float cx = std::cos(t), cz = std::sin(t);
      ra[s] = vertex(bone, {a.x + rax * cx, a.y, a.z + raz * cz}, {cx, 0, cz});
      rb[s] = vertex(bone, {b.x + rbx * cx, b.y, b.z + rbz * cz}, {cx, 0, cz});
    }
    const int ca = vertex(bone, a, {0, a.y > b.y ? 1.0f : -1.0f, 0});
    const int cb = vertex(bone, b, {0, a.y > b.y ? -1.0f : 1.0f, 0});
    if (planar) {
      const float cz = (a.z + b.z) / 2;
      for (int s = 0; s < sides; s++) {
        const int n = (s + 1) % sides;
        planarTri(e, ra[s], rb[s], rb[n], mat, cz);
        planarTri(e, ra[s], rb[n], ra[n], mat, cz);
        planarTri(e, ca, ra[n], ra[s], mat, cz);
        planarTri(e, cb, rb[s], rb[n], mat, cz);
      }
      return;
    }
    for (int s = 0; s < sides; s++) {
      const int n = (s + 1) % sides;
      // Around the limb with the front (+z) in the middle of the image.
      float uc = 0.5f + (2 * kPi * float(s + 1) / float(sides) - kPi / 2) / (2 * kPi);
      uc -= std::floor(uc);
      const float us = std::max(0.0f, uc - 0.5f / float(sides)), un = std::min(1.0f, uc + 0.5f / float(sides));
      const float side1[6] = {us, vFrom, us, vTo, un, vTo};
      const float side2[6] = {us, vFrom, un, vTo, un, vFrom};
      tri(e, ra[s], rb[s], rb[n], mat, side1);
      tri(e, ra[s], rb[n], ra[n], mat, side2);
      const float capA[6] = {0.5f, vFrom, un, vFrom, us, vFrom};
      const float capB[6] = {0.5f, vTo, us, vTo, un, vTo};
      tri(e, ca, ra[n], ra[s], mat, capA);
      tri(e, cb, rb[s], rb[n], mat, capB);
    }
  }
  V3 joint(int bone) { return restJoint(kRigBone[bone]); }
};

constexpr uint32_t kShirt = 0xC8202A, kShorts = 0xF2F2F2, kSocks = 0xC8202A, kSkin = 0xD9A07A,
                   kHairDark = 0x3A2A1E, kBoot = 0x1A1A1A, kGlove = 0x30A040, kCardRed = 0xE01010,
                   kCardYellow = 0xF0D020;

void skeleton(T3wModel &m)
{
  for (int b = 0; b < 14; b++) {
    T3wBone bone;
    bone.parent = kParent[b];
    V3 off = restJoint(kRigBone[b]);
    if (b > 0) {
      const V3 p = restJoint(kRigBone[kParent[b]]);
      off = {off.x - p.x, off.y - p.y, off.z - p.z};
    }
    const V3 l = local(off);
    bone.pos[0] = l.x;
    bone.pos[1] = l.y;
    bone.pos[2] = l.z;
    m.bones.push_back(bone);
  }
  // The face bones hang from the head at their rest places.
  for (const auto &f : kFaceRest) {
    T3wBone bone;
    bone.parent = 3;
    bone.pos[0] = f[0] * 6.9139f;
    bone.pos[1] = f[1] * 6.9139f;
    bone.pos[2] = f[2] * 6.9139f;
    m.bones.push_back(bone);
  }
}

// Limbs: sleeves/arms, legs with socks and boots.
void body(Builder &B, T3wElement &torso, int sides, bool sleevesInTorso, bool armsInTorso)
{
  // The lowest texture level shows the shorts, legs and socks in one image.
  const bool low = B.texLevel == '2';
  const int shirt = B.material("shf0", kShirt), shirtBack = B.material(low ? "shb0" : "shb0", kShirt);
  const int leg = B.material("leg0", kSkin), arm = B.material("arm0", kSkin);
  const int shorts = low ? leg : B.material("sho0", kShorts);
  const int sock = low ? leg : B.material("soc0", kSocks), boot = B.material("boo0", kBoot);
  // The chest (spine to neck) and the belly (pelvis to spine): one shirt
  // image on the front, the shirt back (with its number) behind.
  const V3 pelvis = B.joint(0), spine = B.joint(1), neck = B.joint(2);
  B.planar = true;
  B.backMat = shirtBack;
  B.x0 = -13.5f;
  B.x1 = 13.5f;
  B.yTop = neck.y - 1;
  B.yBottom = pelvis.y + 1;
  // The two overlap at the spine so that no gap opens when the body bends.
  B.limb(torso, 1, {spine.x, spine.y - 3, spine.z}, {neck.x, neck.y - 2, neck.z}, 10, 6, 13, 6.5f, sides,
         shirt);
  B.limb(torso, 0, {pelvis.x, pelvis.y + 2, pelvis.z - 0.5f}, {spine.x, spine.y + 3, spine.z}, 10, 6, 10.2f, 6.1f,
         sides, shirt);
  B.planar = false;
  B.limb(torso, 2, {neck.x, neck.y - 3, neck.z}, {neck.x, neck.y + 6, neck.z}, 3, 3, 3, 3, sides, arm);
  // Shorts over the hips.
  const float hipTop = pelvis.y + 3, ankleY = B.joint(10).y + 1;
  auto legV = [&](float y) { return low ? (hipTop - y) / (hipTop - ankleY) : 0.0f; };
  B.vFrom = legV(pelvis.y - 6);
  B.vTo = low ? legV(hipTop) : 1;
  B.limb(torso, 0, {pelvis.x, pelvis.y - 6, pelvis.z}, {pelvis.x, pelvis.y + 3, pelvis.z}, 10.5f, 6.5f,
         10.5f, 6.5f, sides, shorts);
  for (int s = 0; s < 2; s++) {
    const int hip = s ? 11 : 8, knee = hip + 1, ankle = hip + 2;
    const V3 h = B.joint(hip), k = B.joint(knee), a = B.joint(ankle);
    B.vFrom = legV(h.y - 3);
    B.vTo = low ? legV(h.y - 12) : 1;
    B.limb(torso, hip, {h.x, h.y - 3, h.z}, {h.x, h.y - 12, h.z}, 5, 5.5f, 4.8f, 5, sides, shorts);
    B.vFrom = legV(h.y - 12);
    B.vTo = low ? legV(k.y) : 1;
    B.limb(torso, hip, {h.x, h.y - 12, h.z}, {k.x, k.y - 2, k.z}, 4.4f, 4.6f, 3.6f, 3.8f, sides, leg);
    B.vFrom = legV(k.y - 1);
    B.vTo = low ? legV(a.y + 1) : 1;
    B.limb(torso, knee, {k.x, k.y - 1, k.z}, {a.x, a.y + 1, a.z}, 3.6f, 3.8f, 2.4f, 2.6f, sides, sock);
    B.vFrom = 0;
    B.vTo = 1;
    // The boot: from the ankle forward to the toe.
    B.limb(torso, ankle, {a.x, a.y + 1, a.z - 1.5f}, {a.x, a.y - 3, a.z + 2}, 2.6f, 3.5f, 2.8f, 5.5f, 4,
           boot);
    if (armsInTorso) {
      const int sh = s ? 6 : 4, el = sh + 1;
      const V3 p = B.joint(sh), e = B.joint(el);
      const V3 hand{e.x, e.y - 16, e.z};
      if (sleevesInTorso)
        B.limb(torso, sh, {p.x, p.y + 1, p.z}, {p.x, p.y - 9, p.z}, 3.6f, 3.6f, 3.2f, 3.2f, sides,
               B.material(s ? "ssl0" : "ssr0", kShirt));
      B.limb(torso, sh, {p.x, p.y - 9, p.z}, e, 2.8f, 2.8f, 2.4f, 2.4f, sides, arm);
      B.limb(torso, el, e, {hand.x, hand.y + 2, hand.z}, 2.4f, 2.4f, 1.9f, 1.9f, sides, arm);
      B.limb(torso, el, {hand.x, hand.y + 2, hand.z}, {hand.x, hand.y - 4, hand.z}, 1.8f, 2.2f, 1.6f, 2.0f, 4,
             B.material("hdc0", kSkin));
    }
  }
}

void head(Builder &B, T3wElement &face, int sides, int headMat)
{
  const V3 h = B.joint(3);
  // One face image over the whole head: its bottom rows at the chin, its
  // top at the crown.
  B.vFrom = 1.0f;
  B.vTo = 0.45f;
  B.limb(face, 3, {h.x, h.y - 2, h.z}, {h.x, h.y + 5, h.z + 0.5f}, 4.2f, 4.6f, 4.6f, 5.0f, sides, headMat);
  B.vFrom = 0.45f;
  B.vTo = 0.0f;
  B.limb(face, 3, {h.x, h.y + 5, h.z + 0.5f}, {h.x, h.y + 10, h.z}, 4.6f, 5.0f, 3.4f, 3.8f, sides, headMat);
  B.vFrom = 0;
  B.vTo = 1;
}

void hair(Builder &B, const char *prefix, int sides)
{
  const int mat = B.material("hai0", kHairDark);
  const V3 h = B.joint(3);
  for (int style = 0; style < 10; style++) {
    T3wElement &e = B.element(std::string(prefix) + "_" + kHair[style], 3);
    // Cap height and length by style: bald a thin crown, long hair to the neck.
    const float top = style == 0 ? 10.3f : style == 9 ? 13.5f : 11.0f;
    const float low = style == 0 ? 8.5f : style >= 7 ? 4.0f : style == 1 ? 7.0f : 5.0f;
    const float wide = style == 9 ? 6.0f : 5.2f;
    B.limb(e, 3, {h.x, h.y + low, h.z - 0.8f}, {h.x, h.y + top, h.z - 0.3f}, wide - 0.2f, wide + 0.1f,
           style == 0 ? 2.0f : 3.0f, style == 0 ? 2.2f : 3.4f, sides, mat);
    // Long hair falls behind the face to the neck.
    if (style == 7 || style == 8)
      B.limb(e, 3, {h.x, h.y - 1, h.z - 2.6f}, {h.x, h.y + low + 0.5f, h.z - 1.8f}, wide - 0.3f, 2.6f, wide - 0.1f,
             3.2f, sides, mat);
  }
}

} // namespace

int PM_triangleLimit(int level)
{
  static const int kLimit[5] = {400, 700, 1100, 1600, 1800};
  return kLimit[level < 0 ? 0 : level > 4 ? 4 : level];
}

T3wModel PM_playerModel(int level)
{
  Builder B;
  B.level = level;
  B.texLevel = char('2' - (level >= 3 ? 2 : level == 2 ? 1 : 0));
  char name[16];
  std::snprintf(name, sizeof name, "plyr_%s", level == 2 ? "m" : level == 3 ? "h" : kPrefix[level]);
  B.m.name = name;
  skeleton(B.m);
  const std::string p = kPrefix[level];
  const int sides = level <= 1 ? 4 : level == 2 ? 5 : 6;
  if (level <= 1) {
    // One element for the whole body.
    T3wElement torso;
    torso.name = level == 0 ? "SL_TORSO_AVRG" : "l_torso_avrg";
    torso.flags = 0x40;
    B.m.elements.push_back(torso);
    body(B, B.m.elements.back(), sides, true, true);
    head(B, B.m.elements.back(), sides, B.material("hea0", kSkin));
    return B.m;
  }
  {
    T3wElement &torso = B.element(p + "_torso_avrg", 0);
    body(B, torso, sides, level == 2, level == 2);
  }
  {
    T3wElement &face = B.element(p + (level == 2 ? "_face_no_anim" : level == 4 ? "_face_anim" : "_face"), 3);
    head(B, face, sides, B.material("f000", kSkin));
  }
  hair(B, level == 2 ? "md" : "sh", sides);
  if (level == 2) return B.m;
  // Pants, sleeves and hands as their own elements at levels 3 and 4.
  {
    T3wElement &pants = B.element(p + "_pants_short", 0);
    const V3 pelvis = B.joint(0);
    B.limb(pants, 0, {pelvis.x, pelvis.y - 7, pelvis.z}, {pelvis.x, pelvis.y - 4, pelvis.z}, 10.8f, 6.8f,
           10.8f, 6.8f, sides, B.material("sho0", kShorts));
  }
  for (int s = 0; s < 2; s++) {
    const char side = s ? 'l' : 'r';
    const int sh = s ? 6 : 4, el = sh + 1;
    const V3 a = B.joint(sh), e = B.joint(el);
    const V3 hand{e.x, e.y - 16, e.z};
    for (int longSleeve = 0; longSleeve < 2; longSleeve++) {
      T3wElement &slv = B.element(p + (longSleeve ? "_slv_long_" : "_slv_short_") + side, sh);
      const int shirt = B.material(longSleeve ? "slg0" : (s ? "ssl0" : "ssr0"), longSleeve ? kGlove : kShirt);
      B.limb(slv, sh, {a.x, a.y + 1, a.z}, {a.x, a.y - 9, a.z}, 3.6f, 3.6f, 3.2f, 3.2f, sides, shirt);
      const int lower = longSleeve ? shirt : B.material("arm0", kSkin);
      B.limb(slv, sh, {a.x, a.y - 9, a.z}, e, 2.9f, 2.9f, 2.5f, 2.5f, sides, lower);
      B.limb(slv, el, e, {hand.x, hand.y + 2, hand.z}, 2.5f, 2.5f, 2.0f, 2.0f, sides,
             longSleeve ? shirt : B.material("arm0", kSkin));
    }
    for (int open = 0; open < 2; open++) {
      T3wElement &hd = B.element(p + (open ? "_hand_open_" : "_hand_close_") + side, el);
      const int mat = B.material(open ? "hdo0" : "hdc0", kSkin);
      if (open)
        B.limb(hd, el, {hand.x, hand.y + 2, hand.z}, {hand.x, hand.y - 6, hand.z}, 0.9f, 2.6f, 0.8f, 2.4f, 4, mat);
      else
        B.limb(hd, el, {hand.x, hand.y + 2, hand.z}, {hand.x, hand.y - 3, hand.z}, 1.9f, 2.2f, 1.9f, 2.2f, 4, mat);
    }
  }
  if (level == 4) {
    const char *cards[4] = {"sh_card_red_l", "sh_card_red_r", "sh_card_yel_l", "sh_card_yel_r"};
    for (int c = 0; c < 4; c++) {
      const int el = (c & 1) ? 5 : 7; // the right hand hangs from bone 5
      const V3 e = B.joint(el);
      T3wElement &card = B.element(cards[c], el);
      const int mat = B.material(c < 2 ? "crd0" : "crd1", c < 2 ? kCardRed : kCardYellow);
      B.m.materials[mat].name = c < 2 ? "crd0" : "crd1"; // the cards keep their row names
      B.limb(card, el, {e.x, e.y - 19, e.z + 1}, {e.x, e.y - 25, e.z + 1}, 0.3f, 2.0f, 0.3f, 2.0f, 4, mat);
    }
  }
  return B.m;
}

T3wModel PM_shadowModel(int shadow)
{
  const int level = shadow == 0 ? 1 : shadow == 1 ? 2 : 3;
  T3wModel m = PM_playerModel(level);
  static const char *kNames[3] = {"lshadow", "mshadow", "hshadow"};
  m.name = kNames[shadow < 0 ? 0 : shadow > 2 ? 2 : shadow];
  // One flat dark material; every element shown (the hair kept to one
  // short style, the sleeves and hands to one of each).
  m.materials.clear();
  T3wMaterial mat;
  mat.name = "shad";
  mat.colour = 0x000000;
  mat.flags = 0x80;
  mat.diffuse[0] = mat.diffuse[1] = mat.diffuse[2] = 0;
  m.materials.push_back(mat);
  std::vector<T3wElement> kept;
  for (T3wElement &e : m.elements) {
    const std::string &n = e.name;
    const bool extra = (n.find("_hair_") != std::string::npos && n.find("hair_short_no") == std::string::npos) ||
                       n.find("_slv_long_") != std::string::npos || n.find("_hand_open_") != std::string::npos ||
                       n.find("_card_") != std::string::npos;
    if (extra) continue;
    for (T3wFace &f : e.faces) f.material = 0;
    kept.push_back(e);
  }
  m.elements = kept;
  return m;
}
