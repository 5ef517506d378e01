// Model files, objects, clones and the object table; damaged files refused.
#include "tests/t3d/t3d_fixture.h"

using namespace t3t;

namespace {

// Builds small models in memory, writes them out as file images and feeds these to the checker and
// the loader. Sound images must load into the expected tables; damaged or oversized ones must be
// refused. The checker returns false with a reason, while the loader ends the process with code 3,
// so fatal cases run under EXPECT_EXIT in a child process and leave this process's objects as they
// were. Calls that name no object work on the current one, which a load sets.
class Model : public Engine {};

// Stores v low byte first, so 100000 (0x186A0) becomes A0 86 01 00. The vector isn't grown: at + 4
// must not pass its end.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Offsets of the cube's chunks as the writer lays them out.
struct CubeLayout {
  // Each offset points at a chunk's first record, past an 8-byte head whose last four bytes are
  // the count. With the 16-byte file header vert is 24, so the vertex count is at vert - 4 = 20.
  size_t vert, norm, skel, matr, objt;
};
// Adds up record sizes chunk by chunk: 24 vertices of 68 bytes put norm at 24 + 1632 + 8 = 1664.
// If the writer's record sizes or chunk order change, these sums must follow.
CubeLayout cubeLayout(const T3wModel &m)
{
  CubeLayout L;
  L.vert = 16 + 8;
  L.norm = L.vert + m.vertices.size() * 68 + 8;
  L.skel = L.norm + m.normals.size() * 24 + 8;
  L.matr = L.skel + m.bones.size() * 128 + 8;
  L.objt = L.matr + m.materials.size() * 80 + 8;
  return L;
}

TEST_F(Model, CubeLoads)
{
  bindRecorder(false);
  const int slot = load(T3W_cube());
  EXPECT_GE(slot, 1);
  const T3D_Object *o = T3D_getObject();
  EXPECT_EQ(T3D_getObjectSlot(), slot);
  // Four vertices for each of the six sides, and two triangles a side, give 24 and 12.
  EXPECT_EQ(o->vertexCount, 24);
  EXPECT_EQ(o->normalCount, 6);
  EXPECT_EQ(o->elementCount, 1);
  EXPECT_EQ(o->elements[0].faceCount, 12);
  EXPECT_STREQ(o->name, "cube");
  EXPECT_FLOAT_EQ(o->pos[2], 100);
  EXPECT_FLOAT_EQ(o->elements[0].box[0], -50);
  EXPECT_FLOAT_EQ(o->elements[0].box[5], 50);
  // Besides the vertex number, each corner must hold a pointer into the object's own vertex array.
  EXPECT_EQ(o->elements[0].faces[3].c[1].vertex, &o->vertices[o->elements[0].faces[3].c[1].index]);
}

TEST_F(Model, EveryCutOfTheCubeIsRefused)
{
  const std::vector<uint8_t> b = image(T3W_cube());
  char why[128];
  ASSERT_TRUE(T3D_checkFile(b.data(), b.size(), nullptr, why));
  for (size_t n = 0; n < b.size(); n += 4)
    EXPECT_FALSE(T3D_checkFile(b.data(), n, nullptr, why)) << n;
  // One through the game's loader: the banner, the message and the file's name, exit code 3.
  EXPECT_EXIT(T3D_loadObject(b.data(), b.size() / 2, nullptr, "cube.t3d"), testing::ExitedWithCode(3),
              "Object creation module\nERROR - corrupt file\nin cube.t3d");
}

TEST_F(Model, DamagedFieldsAreRefused)
{
  const T3wModel cube = T3W_cube();
  const std::vector<uint8_t> good = image(cube);
  const CubeLayout L = cubeLayout(cube);
  // Four bytes come before the first entry's tag, and a 100-byte head follows the tag, so face0 is
  // at objt + 108.
  const size_t element = L.objt + 4;          // "nOBJ"
  const size_t face0 = element + 4 + 100;     // first face
  struct Case {
    const char *what;
    size_t at;
    // Index cases use the lowest number out of range, such as 24 with 24 vertices, so a check that
    // is off by one fails here.
    uint32_t value;
    const char *message;
  } cases[] = {
      {"magic", 0, 0x21643354, "not a T3D file"},
      {"version's last bit", 4, 0x40243887, "wrong T3D file version"},
      {"vertex count past the end", L.vert - 4, 100000, "corrupt file"},
      {"face vertex index", face0 + 12, 24, "corrupt file"},
      {"normal index", L.vert + 44, 6, "corrupt file"},
      {"material index", face0 + 48, 1, "corrupt file"},
      {"entry without nOBJ", element, 0x4A424F6F, "corrupt file"},
      {"element face count past the total", element + 4 + 76, 13, "corrupt file"},
      {"bone index", L.vert + 16, 1, "corrupt file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    put32(b, c.at, c.value);
    char why[128] = {};
    EXPECT_FALSE(T3D_checkFile(b.data(), b.size(), nullptr, why));
    EXPECT_NE(std::strstr(why, c.message), nullptr) << why;
  }
  // A parent after its child.
  T3wModel bar = T3W_bar();
  // Bone 0 now hangs from bone 1, which comes later in the table; parents must come first.
  bar.bones[0].parent = 1;
  bar.bones[1].parent = -1;
  const std::vector<uint8_t> b = image(bar);
  char why[128];
  EXPECT_FALSE(T3D_checkFile(b.data(), b.size(), nullptr, why));
  EXPECT_EXIT(T3D_loadObject(b.data(), b.size(), nullptr, "bar.t3d"), testing::ExitedWithCode(3),
              "corrupt file\nin bar.t3d");
}

TEST_F(Model, ChunkListsAndFilters)
{
  bindRecorder(false);
  // A list ending with a zero count (no closing tag) is accepted.
  std::vector<uint8_t> b = image(T3W_cube());
  // The last eight bytes are the closing chunk. Only its tag is overwritten, so its zero count is
  // what ends the list.
  std::memcpy(&b[b.size() - 8], "ZERO", 4);
  EXPECT_GE(T3D_loadObject(b.data(), b.size(), nullptr, "zero"), 1);
  // Kept elements keep their file order; none kept is fatal.
  const char *const names[] = {"T005", "t002", ""};
  // Case is ignored: T005 keeps t005.
  load(T3W_many(10), names);
  ASSERT_EQ(T3D_getObject()->elementCount, 2);
  EXPECT_STREQ(T3D_getObject()->elements[0].name, "t002");
  EXPECT_STREQ(T3D_getObject()->elements[1].name, "t005");
  const char *const none[] = {"zz", ""};
  const std::vector<uint8_t> m = image(T3W_many(3));
  EXPECT_EXIT(T3D_loadObject(m.data(), m.size(), none, "many.t3d"), testing::ExitedWithCode(3),
              "no element loaded");
}

TEST_F(Model, ElementLimit)
{
  bindRecorder(false);
  EXPECT_GE(load(T3W_many(350)), 1);
  EXPECT_EQ(T3D_getObject()->elementCount, 350);
  const std::vector<uint8_t> b = image(T3W_many(351));
  EXPECT_EXIT(T3D_loadObject(b.data(), b.size(), nullptr, "many.t3d"), testing::ExitedWithCode(3),
              "too many elements");
}

TEST_F(Model, TheObjectTableHolds510)
{
  bindRecorder(false);
  const std::vector<uint8_t> b = image(T3W_guest());
  // Slots are handed out from 1 in order, so the last load returns 510; one more finds the table
  // full.
  for (int i = 0; i < 510; i++)
    ASSERT_EQ(T3D_loadObject(b.data(), b.size(), nullptr, "guest"), i + 1);
  EXPECT_EXIT(T3D_loadObject(b.data(), b.size(), nullptr, "guest"), testing::ExitedWithCode(3), "no more objects");
}

TEST_F(Model, ClonesShareGeometryAndGoFirst)
{
  bindRecorder(false);
  const int cube = load(T3W_cube());
  const int clone = T3D_cloneObject();
  T3D_Object *a = T3D_getObjectBySlot(cube), *c = T3D_getObjectBySlot(clone);
  EXPECT_EQ(a->cloneCount, 1);
  EXPECT_EQ(c->vertices, a->vertices);
  EXPECT_NE(c->bones, a->bones);
  // The refusal happens in the child process, so the cube still exists here and can be destroyed
  // once its clone is gone.
  EXPECT_EXIT(T3D_destroyObject(cube), testing::ExitedWithCode(3), "this object has clones");
  T3D_destroyObject(clone);
  EXPECT_EQ(a->cloneCount, 0);
  T3D_destroyObject(cube);
  EXPECT_EQ(T3D_objectCount(), 0);
}

TEST_F(Model, CurrentObjectOperations)
{
  bindRecorder(false);
  load(T3W_many(4));
  T3D_rotateObject(0, 0, 0.5f);
  EXPECT_FLOAT_EQ(T3D_getObject()->rot[0], 0);
  EXPECT_FLOAT_EQ(T3D_getObject()->rot[2], 0.5f);
  const char *const prefix[] = {"t00", nullptr};
  // The top bit asks for the other bits to be set; without it, as in the later call, they are
  // cleared. A null list means every element.
  T3D_setElementFlags(prefix, 0x80000001u);
  for (int e = 0; e < 4; e++)
    EXPECT_EQ(T3D_getObject()->elements[e].flags & 1, 1u);
  T3D_setElementFlags(nullptr, 1);
  for (int e = 0; e < 4; e++)
    EXPECT_EQ(T3D_getObject()->elements[e].flags & 1, 0u);
  // Clearing the lit flag puts the flat colours back.
  T3D_Object *o = T3D_getObject();
  // A marker colour, so the check can't pass on a value left from loading.
  o->target[0].colour = 0x12345678;
  T3D_setObjectLit(0);
  EXPECT_EQ(o->target[0].colour & 0xFFFFFFu, uint32_t(int(o->vertices[0].r)) << 16 |
                                                 uint32_t(int(o->vertices[0].g)) << 8 | uint32_t(int(o->vertices[0].b)));
  EXPECT_EQ(T3D_getVertexVectorCount(T3D_getObjectSlot()), 2 * o->vertexCount);
  EXPECT_EXIT(T3D_findCurrentElement("nothing"), testing::ExitedWithCode(3), "element not found");
}

TEST_F(Model, LeakReport)
{
  bindRecorder(false);
  load(T3W_guest());
  load(T3W_cube());
  testing::internal::CaptureStdout();
  EXPECT_EQ(T3D_reportLeaks(), 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("object 1 not freed : guest\n"), std::string::npos);
  EXPECT_NE(out.find("object 2 not freed : cube\n"), std::string::npos);
  EXPECT_NE(out.find("2 errors\n"), std::string::npos);
}

TEST_F(Model, FacesOrderedByMaterial)
{
  bindRecorder(false);
  T3wModel m = T3W_quads();
  m.materials.push_back({"solid", 0x808080, 0, {1, 1, 1}});
  m.elements[0].faces[4].material = 1;
  m.elements[0].faces[5].material = -1;
  load(m);
  T3D_sortElementFaces();
  const T3D_Element &e = T3D_getObject()->elements[0];
  // The opaque face first, the face without a material after it, the translucent ones last.
  EXPECT_EQ(e.faceOrder[2], 4);
  EXPECT_EQ(e.faceOrder[3], 5);
}

} // namespace

namespace {

class Lists : public t3t::Engine {};

// Every face counts as seen from every direction: each cell lists every face
// and every vertex; a list is attached once, and only to its own element.
TEST_F(Lists, ProcessLists)
{
  t3t::bindRecorder(false);
  t3t::load(T3W_cube());
  T3D_Object *o = T3D_getObject();
  uint8_t *list = T3D_buildProcessList(o, "cube");
  int32_t head[2];
  std::memcpy(head, list, 8);
  EXPECT_EQ(head[0], 12);
  EXPECT_EQ(head[1], 24);
  uint64_t refs[2];
  // Cell records of 16 bytes follow the 8-byte head. Each holds two 64-bit offsets from the start
  // of the list: first to a bit per vertex, then to a face list that begins with its count.
  std::memcpy(refs, list + 8 + 17 * 16, 16);
  EXPECT_EQ(list[refs[1]], 12);                // faces seen from this cell
  EXPECT_EQ(list[refs[0]], 0xFF);              // vertices 0..7 used
  T3D_setProcessList("cube", list);
  EXPECT_EQ(o->processCount, 1);
  EXPECT_EXIT(T3D_setProcessList("cube", list), testing::ExitedWithCode(3), "object already have a process list");
  t3t::load(T3W_guest());
  head[0] = 11;
  std::memcpy(list, head, 8);
  EXPECT_EXIT(T3D_setProcessList("guest", list), testing::ExitedWithCode(3),
              "this command buffer is not made for that element");
  // The list is detached before it is freed, or the cube's element would keep a pointer to freed
  // memory. The cube is reached through o because the guest is the current object by now.
  T3D_Element *el = T3D_findElement(o, "cube");
  el->processList = nullptr;
  T3D_free(list);
}

} // namespace
