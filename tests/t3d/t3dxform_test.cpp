// Bones, projection, lighting, visibility, poses and materials.
#include "tests/t3d/t3d_fixture.h"

#include <cmath>

using namespace t3t;

namespace {

class Xform : public Engine {};

void all(T3D_Object *o)
{
  std::memset(o->vertexBits, 0xFF, size_t(o->vertexCount / 8 + 4));
  std::memset(o->normalBits, 0xFF, size_t(o->normalCount / 8 + 4));
}

TEST_F(Xform, TheBentBarsJointsFollowTheMatrixProduct)
{
  bindRecorder(false);
  camera();
  load(T3W_bar());
  T3D_setObjectPosition(10, -80, 300);
  T3D_setObjectRotation(0.2f, 0.4f, 0);
  T3D_setBoneRotation(1, 0, 0, 1.5707964f);
  T3D_buildObjectBones(nullptr);
  T3D_Object *o = T3D_getObject();
  // In the test: placement of bone 0 x view, then bone 1's placement x bone 0.
  float b0[16], b1[16], t[16];
  const float p0[3] = {10, -80, 300}, r0[3] = {0.2f, 0.4f, 0};
  T3D_matPlacement(p0, r0, t);
  T3D_matMul(t, T3D_projection().view, b0);
  const float p1[3] = {0, 100, 0}, r1[3] = {0, 0, 1.5707964f};
  T3D_matPlacement(p1, r1, t);
  T3D_matMul(t, b0, b1);
  const float tip[3] = {0, 100, 0}, joint[3] = {0, 0, 0};
  float want[3], got[3];
  T3D_transformPoint(b1, tip, want);
  T3D_transformPoint(o->bones[1].m, tip, got);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(got[k], want[k], 0.01) << k;
  T3D_transformPoint(b1, joint, want);
  T3D_transformPoint(o->bones[1].m, joint, got);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(got[k], want[k], 0.01) << k;
  // A supplied matrix is not rebuilt; a rotation after it is.
  float m[16];
  T3D_matIdentity(m);
  m[13] = 40;
  T3D_setBoneMatrix(1, m);
  T3D_setBoneRotation(1, 0, 0, 0);
  EXPECT_EQ(o->bones[1].supplied, 0);
  T3D_buildObjectBones(nullptr);
  T3D_transformPoint(o->bones[1].m, joint, got);
  T3D_transformPoint(o->bones[0].m, p1, want);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(got[k], want[k], 0.01);
  EXPECT_EXIT(T3D_setBoneMatrix(2, m), testing::ExitedWithCode(3),
              "Object motion module\nERROR - the requested bone doesn't exist");
}

TEST_F(Xform, BlendedVertexWithWeightsOneAndZeroFollowsItsFirstBone)
{
  bindRecorder(false);
  camera();
  T3wModel bar = T3W_bar();
  for (auto &v : bar.vertices)
    if (v.blended) {
      v.w1 = 1;
      v.w2 = 0;
    }
  load(bar);
  T3D_setBoneRotation(1, 0, 0, 1.0f);
  T3D_buildObjectBones(nullptr);
  T3D_Object *o = T3D_getObject();
  all(o);
  T3D_transformVertices(o);
  const T3D_Vertex &v = o->vertices[8]; // the joint ring
  ASSERT_TRUE(v.flags & 2);
  float p[3];
  T3D_transformPoint(o->bones[0].m, v.p1, p);
  EXPECT_FLOAT_EQ(o->target[8].x, 160 + T3D_projection().sx * p[0] / p[2]);
  EXPECT_FLOAT_EQ(o->target[8].w, 1.0f / p[2]);
}

TEST_F(Xform, LitColoursSaturateAndShadingOffIsFull)
{
  bindRecorder(false);
  camera();
  T3wModel cube = T3W_cube();
  for (auto &v : cube.vertices) {
    v.rgb[0] = 100;
    v.rgb[1] = 50;
    v.rgb[2] = 10;
    v.base = 0xC80000;
  }
  load(cube);
  T3D_Object *o = T3D_getObject();
  T3D_buildObjectBones(nullptr);
  all(o);
  T3D_setShading(0);
  T3D_lightVertices(o, 0);
  T3D_transformLitVertices(o);
  EXPECT_EQ(o->target[0].colour, 0xFFFF320Au); // 200 + 100 saturates at 255
  T3D_setShading(1);
}

// The players' light (it gives its colours) shines from its position
// towards its target in the camera's frame: the cube's side facing the
// camera and its top are lit alike from either touchline, where a light
// held on the pitch leaves one touchline's view of the side in the ambient
// only. A tinting light lights the stored normals towards the light.
TEST_F(Xform, AColourGivingLightTurnsWithTheCamera)
{
  bindRecorder(false);
  load(T3W_cube());
  T3D_Object *o = T3D_getObject();
  T3D_resetLight();
  T3D_setLightPosition(60, 150, 110);
  T3D_setLightIntensity(1.9f, 0);
  T3D_setLightAmbient(84, 100, 120);
  T3D_setLightDiffuse(255, 255, 220);
  T3D_useMainLight(1);
  T3D_setShading(1);
  const float len = std::sqrt(60.0f * 60 + 150 * 150 + 110 * 110);
  auto intensityOf = [&](float nx, float ny, float nz) {
    for (int i = 0; i < o->normalCount; i++) {
      const T3D_Normal &n = o->normals[i];
      if (std::fabs(n.x - nx) < 0.01f && std::fabs(n.y - ny) < 0.01f && std::fabs(n.z - nz) < 0.01f)
        return n.intensity;
    }
    ADD_FAILURE() << "no normal " << nx << " " << ny << " " << nz;
    return -1.0f;
  };
  T3D_setLightReplaceColours(1);
  for (float side : {-1.0f, 1.0f}) {
    SCOPED_TRACE(side);
    // At (side x 1000, 0, 0), looking across x at the cube.
    T3D_selectCamera(0);
    T3D_setCameraPosition(side * 1000, 0, 0);
    T3D_setCameraAngles(0, side < 0 ? 4.712389f : 1.5707964f, 0);
    T3D_setCameraViewport(320, 240, 0, 0);
    T3D_applyCamera();
    T3D_buildObjectBones(nullptr);
    all(o);
    T3D_lightVertices(o, 0);
    EXPECT_NEAR(intensityOf(side, 0, 0), 0.95f * 110 / len, 0.002f);
    EXPECT_NEAR(intensityOf(0, 1, 0), 0.95f * 150 / len, 0.002f);
    EXPECT_FLOAT_EQ(intensityOf(-side, 0, 0), 0); // the side away from the camera
    EXPECT_EQ(o->vertices[0].base, 0x546478u);   // the light's ambient colour
  }
  T3D_setLightReplaceColours(0);
  T3D_lightVertices(o, 0);
  EXPECT_NEAR(intensityOf(0, 1, 0), 0.95f * 150 / len, 0.002f);
  EXPECT_FLOAT_EQ(intensityOf(0, -1, 0), 0);
  EXPECT_NEAR(intensityOf(1, 0, 0), 0.95f * 60 / len, 0.002f);
}

TEST_F(Xform, VisibilityOfBoxesAndSpheres)
{
  bindRecorder(false);
  camera();
  load(T3W_cube());
  T3D_Object *o = T3D_getObject();
  struct Case {
    float x, y, z;
    int want;
  } cases[] = {{0, 0, 400, 1}, {0, 0, -400, -1}, {0, 0, 10, 0}, {0, 0, -40, -1}, {0, 0, 60000 + 100, -1}, {300, 0, 400, 0},
               {2000, 0, 400, -1}};
  for (const Case &c : cases) {
    T3D_setObjectPosition(c.x, c.y, c.z);
    T3D_buildObjectBones(nullptr);
    T3D_cullElement(o, &o->elements[0]);
    EXPECT_EQ(o->elements[0].visible, c.want) << c.x << " " << c.z;
  }
  int clip = 5;
  const float right[3] = {-3000, 0, 400}; // world -x is screen right
  EXPECT_LT(T3D_sphereTest(20, right, nullptr, &clip), 0);
  EXPECT_EQ(clip, -1);
  const float mid[3] = {0, 0, 400};
  EXPECT_GT(T3D_sphereTest(20, mid, nullptr, &clip), 0);
  EXPECT_EQ(clip, 1);
}

TEST_F(Xform, MaterialSlotsAndFitting)
{
  bindRecorder(false);
  load(T3W_cube());
  T3D_Object *o = T3D_getObject();
  const float u0 = o->elements[0].faces[0].c[0].u, u1 = o->elements[0].faces[0].c[1].u;
  T3D_SlotDesc big{0x1234, 256, 256, 7, 0, 64, 64, 32, 16, 1, 0};
  T3D_SlotDesc small{0x1234, 256, 256, 7, 0, 32, 32, 0, 0, 0, 1};
  T3D_setMaterialSlot("CUBE", &big);
  EXPECT_FLOAT_EQ(o->materials[0].u0, 32.5f / 256);
  EXPECT_TRUE(o->materials[0].flags & 0x2000);
  T3D_fitTexCoords();
  EXPECT_FLOAT_EQ(o->elements[0].faces[0].c[1].u, 63.0f * u1 / 256);
  T3D_fitTexCoords(); // fitted once only
  EXPECT_FLOAT_EQ(o->elements[0].faces[0].c[1].u, 63.0f * u1 / 256);
  T3D_setMaterialSlot("cube", &small);
  T3D_fitTexCoords();
  EXPECT_NEAR(o->elements[0].faces[0].c[1].u, 31.0f * u1 / 256, 1e-5);
  EXPECT_NEAR(o->elements[0].faces[0].c[0].u, 31.0f * u0 / 256, 1e-5);
  EXPECT_TRUE(o->materials[0].flags & 0x1000);
}

TEST_F(Xform, AmbientAveraging)
{
  bindRecorder(false);
  T3wModel m = T3W_many(2);
  m.materials[0].diffuse[0] = 100;
  m.materials.push_back({"two", 0x00FF00, 0x40, {200, 0, 0}});
  m.elements[1].faces[0].material = 1;
  m.elements[1].faces[0].v[0] = 1; // shares vertex 1 (one corner of element 0) with element 0
  load(m);
  t3d_updatematerialrgb();
  const T3D_Vertex &v = T3D_getObject()->vertices[1];
  EXPECT_FLOAT_EQ(v.r, 150);
  EXPECT_EQ(v.base, 0xFF40BF40u); // (128 + 0) / 2, (128 + 255) / 2, (128 + 0) / 2
}

} // namespace
