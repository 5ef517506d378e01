// The model file, object creation, clones, removal, the element compile
// step and the memory/file module.
#include "pc/source/t3d/t3dmodel.h"

#include "mosk/cmn/mem.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns a model file image into a live object and keeps the table of such objects. A load first
// walks the image in check(), which records chunk offsets in a Layout; T3D_parseFile then copies
// the records into heap arrays, which T3D_createObject takes over, links by pointer and enters in
// a slot. Creating, cloning or selecting sets the current object that most setters reach through
// cur(), so one must exist first. Clones share vertices, normals and faces with their source and
// must be destroyed before it. Errors go to T3D_fatalIn, and the code relies on that call not
// returning.
const char kCreation[] = "T3D - Object creation module\n";
const char kCompiler[] = "T3D - Script compiler module\n";
const char kMemory[] = "T3D - Memory/File module\n";

// Assembles a little-endian word byte by byte, so p needs no alignment and the host's byte order
// does not matter. The bytes 01 02 00 00 give 0x0201 = 513.
uint32_t rd32(const uint8_t *p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t rdi(const uint8_t *p) { return int32_t(rd32(p)); }
float rdf(const uint8_t *p)
{
  const uint32_t u = rd32(p);
  float f;
  // Copies the bit pattern instead of casting the pointer, which would break the aliasing rules.
  std::memcpy(&f, &u, 4);
  return f;
}

bool tagIs(const uint8_t *p, const char *tag) { return std::memcmp(p, tag, 4) == 0; }

// Where the chunks of a checked image lie.
struct Layout {
  // Zero can stand for "absent" because chunk data starts after the file header, so no real offset
  // is 0. check() also uses a nonzero offset to detect a second chunk of the same kind.
  size_t vert = 0, norm = 0, skel = 0, matr = 0, objt = 0; // data offsets, 0 when absent
  int32_t vertN = 0, normN = 0, skelN = 0, matrN = 0, objtN = 0;
  int32_t faceTotal = 0;
  // Counts the elements that pass the name filter, while objtN counts the ones in the file.
  int32_t kept = 0;
};

// A null list keeps every element. Otherwise the list ends at a null pointer or an empty string,
// so a list that is empty from the start keeps nothing and the load fails with "no element
// loaded".
bool nameKept(const char *elementName, const char *const *names)
{
  if (!names)
    return true;
  for (const char *const *n = names; *n && **n; n++)
    if (T3D_nameEq(elementName, *n, 8))
      return true;
  return false;
}

// 0 sound; 1 a creation-module error; 2 a compiler-module error.
int check(const uint8_t *img, size_t size, const char *const *names, char *why, Layout &L)
{
  // Writes at most 128 bytes, so a non-null why must point to a buffer of at least that size. The
  // kind picks the module named in the fatal message, 1 unless the caller passes 2.
  auto fail = [&](const char *msg, int kind = 1) {
    if (why)
      std::snprintf(why, 128, "%s", msg);
    return kind;
  };
  if (!img || size < T3D_FILE_HEADER || !tagIs(img, "T3d "))
    return fail("not a T3D file\n");
  // The version is compared as raw bits, so float rounding or a NaN in the file cannot affect the
  // match.
  if (rd32(img + 4) != T3D_VERSION_BITS) {
    if (why)
      std::snprintf(why, 128, "wrong T3D file version (found %f, expecting %f), convert it again\n",
                    double(rdf(img + 4)), double(2.56595f));
    return 1;
  }
  size_t pos = T3D_FILE_HEADER;
  bool ended = false;
  // The walk must meet an end marker, which is either of the two tags or a zero count. Running out
  // of bytes without one leaves ended false, and the file is rejected below.
  while (pos + 8 <= size) {
    const uint8_t *h = img + pos;
    const int64_t count = rdi(h + 4);
    if (tagIs(h, "T3d ") || tagIs(h, "T3d!") || count == 0) {
      ended = true;
      break;
    }
    if (count < 0)
      return fail("corrupt file\n");
    pos += 8;
    const size_t left = size - pos;
    auto fixed = [&](size_t &off, int32_t &n, int64_t bytes) {
      // Refuses a repeated chunk and one whose records would pass the end of the image. The
      // product is taken in 64 bits, so a large count cannot wrap round to a small size.
      if (off || uint64_t(count) * uint64_t(bytes) > left)
        return false;
      off = pos;
      n = int32_t(count);
      pos += size_t(count) * size_t(bytes);
      return true;
    };
    if (tagIs(h, "VERT")) {
      if (!fixed(L.vert, L.vertN, T3D_VERTEX_BYTES))
        return fail("corrupt file\n");
    } else if (tagIs(h, "NORM")) {
      if (!fixed(L.norm, L.normN, T3D_NORMAL_BYTES))
        return fail("corrupt file\n");
    } else if (tagIs(h, "SKEL")) {
      if (!fixed(L.skel, L.skelN, T3D_BONE_BYTES))
        return fail("corrupt file\n");
    } else if (tagIs(h, "MATR")) {
      if (!fixed(L.matr, L.matrN, T3D_MATERIAL_BYTES))
        return fail("corrupt file\n");
    } else if (tagIs(h, "OBJT")) {
      if (L.objt || left < 4 || count > 65535)
        return fail("corrupt file\n");
      L.objt = pos;
      L.objtN = int32_t(count);
      // The total is stored ahead of the elements and later sizes the face block. Staying below
      // 65535 also lets T3D_compileElement keep face numbers and counts in 16 bits.
      L.faceTotal = rdi(img + pos);
      if (L.faceTotal < 0 || L.faceTotal >= 65535)
        return fail("corrupt file\n");
      pos += 4;
      int64_t faces = 0;
      for (int32_t e = 0; e < L.objtN; e++) {
        // Each element is a 4-byte tag, a fixed record and then its faces inline, so the next
        // element can be found only by stepping over this one's face count.
        if (size - pos < 4 + T3D_ELEMENT_BYTES || !tagIs(img + pos, "nOBJ"))
          return fail("corrupt file\n");
        const uint8_t *rec = img + pos + 4;
        const int64_t fc = rdi(rec + 76);
        pos += 4 + T3D_ELEMENT_BYTES;
        // The running sum may not pass the declared total, because T3D_parseFile places faces by
        // that same sum in a block of faceTotal entries. A smaller sum is accepted.
        if (fc < 0 || faces + fc > L.faceTotal || uint64_t(fc) * T3D_FACE_BYTES > size - pos)
          return fail("corrupt file\n");
        char name[21] = {};
        std::memcpy(name, rec + 80, 20);
        // An empty element is an error only if it is kept; one that the filter drops may have no
        // faces.
        if (nameKept(name, names)) {
          if (fc == 0)
            return fail("element has no faces in it", 2);
          if (++L.kept > T3D_MAX_ELEMENTS)
            return fail("too many elements\n");
        }
        faces += fc;
        pos += size_t(fc) * T3D_FACE_BYTES;
      }
    }
    // Any other tag: only its header is consumed.
  }
  if (!ended)
    return fail("corrupt file\n");
  if (!L.skel)
    return fail("missing skeleton chunk\n");
  if (!L.matr)
    return fail("missing material chunk\n");
  if (!L.norm)
    return fail("missing normal chunk\n");
  if (!L.vert)
    return fail("missing vertex chunk\n");
  if (!L.objt || L.kept == 0)
    return fail("no element loaded\n");
  // Every index the engine follows must lie in its array.
  for (int32_t b = 0; b < L.skelN; b++) {
    const int32_t parent = rdi(img + L.skel + size_t(b) * T3D_BONE_BYTES + 120);
    // A parent must come earlier in the array than its child, with -1 for a root. This rules out
    // cycles and lets one forward pass reach parents first: bone 3 may name 0, 1, 2 or -1.
    if (parent < -1 || parent >= b)
      return fail("corrupt file\n");
  }
  for (int32_t n = 0; n < L.normN; n++) {
    const int32_t bone = rdi(img + L.norm + size_t(n) * T3D_NORMAL_BYTES + 16);
    if (bone < 0 || bone >= L.skelN)
      return fail("corrupt file\n");
  }
  for (int32_t v = 0; v < L.vertN; v++) {
    const uint8_t *r = img + L.vert + size_t(v) * T3D_VERTEX_BYTES;
    const int32_t b1 = rdi(r + 16), b2 = rdi(r + 36), n = rdi(r + 44);
    if (b1 < 0 || b1 >= L.skelN || n < 0 || n >= L.normN)
      return fail("corrupt file\n");
    // The second bone index is checked only for blended vertices, so for the others bone2 may hold
    // anything and must not be followed.
    if ((r[40] & T3D_VERTEX_BLENDED) && (b2 < 0 || b2 >= L.skelN))
      return fail("corrupt file\n");
  }
  size_t p = L.objt + 4;
  // A second walk over the elements, which needs no size checks because the first has proved that
  // the records fit. It covers dropped elements too, so a bad index in one of them still rejects
  // the file.
  for (int32_t e = 0; e < L.objtN; e++) {
    const uint8_t *rec = img + p + 4;
    const int32_t fc = rdi(rec + 76);
    const int32_t bone = rdi(rec + 8);
    if (bone < 0 || bone >= L.skelN)
      return fail("corrupt file\n");
    p += 4 + T3D_ELEMENT_BYTES;
    for (int32_t f = 0; f < fc; f++) {
      const uint8_t *fr = img + p + size_t(f) * T3D_FACE_BYTES;
      for (int c = 0; c < 3; c++) {
        const int32_t vi = rdi(fr + c * 16 + 12);
        if (vi < 0 || vi >= L.vertN)
          return fail("corrupt file\n");
      }
      // Only the upper bound is tested, since a negative material means "none" and T3D_parseFile
      // turns it into -1.
      if (rdi(fr + 48) >= L.matrN)
        return fail("corrupt file\n");
    }
    p += size_t(fc) * T3D_FACE_BYTES;
  }
  return 0;
}

// The object pointer mirrors slots[current], except that it is null when slot 0 or an empty slot
// is selected.
struct Table {
  T3D_Object *slots[T3D_OBJECT_SLOTS]{};
  int current = 0;
  T3D_Object *object = nullptr;
};
Table tab;
T3D_Object slot0Marker; // slot 0 is never handed out

// Bit i lives in word i / 32 at position i % 32, so bit 37 is bit 5 of word 1. The array must
// reach to the end of that whole word.
void setBit(uint32_t *bits, int i) { bits[i >> 5] |= 1u << (i & 31); }

} // namespace

// Returns a zeroed block or ends in a fatal error, so callers do not test for null. Many of them
// depend on the zeroes, among them the bit masks and the object fields that T3D_createObject
// leaves unset.
void *T3D_alloc(size_t size, const char *tag)
{
  // MEM_alloc takes a signed 32-bit size, so a larger request is treated as out of memory instead
  // of being cut down by the cast.
  void *p = size <= 0x7FFFFFF0u ? MEM_alloc(tag, int32_t(size), 0) : nullptr;
  if (!p) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "out of memory (%s, %zu bytes)", tag, size);
    T3D_fatalIn(kMemory, msg);
  }
  std::memset(p, 0, size);
  return p;
}

void T3D_free(void *block)
{
  if (block)
    MEM_free(block);
}

long T3D_fileSize(const char *path)
{
  std::FILE *f = std::fopen(path, "rb");
  if (!f)
    T3D_fatalIn(kMemory, "file doesn't exist", path);
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// The caller owns the returned buffer and releases it with T3D_free. Passing null for size is
// allowed.
uint8_t *T3D_readFile(const char *path, size_t *size)
{
  const long n = T3D_fileSize(path);
  // Also catches the -1 that ftell returns on failure, before it could be converted to a huge
  // size_t.
  if (n <= 0)
    T3D_fatalIn(kMemory, "file is empty", path);
  auto *buf = static_cast<uint8_t *>(T3D_alloc(size_t(n), "T3D-file"));
  std::FILE *f = std::fopen(path, "rb");
  const size_t got = f ? std::fread(buf, 1, size_t(n), f) : 0;
  if (f)
    std::fclose(f);
  // The file is opened a second time for reading, so this also catches one that has shrunk or
  // vanished since its size was taken.
  if (got != size_t(n))
    T3D_fatalIn(kMemory, "file can't be read", path);
  if (size)
    *size = size_t(n);
  return buf;
}

// Runs the same checks as a load but allocates nothing and reports through why, which may be null,
// so a bad file can be refused without a fatal error.
int T3D_checkFile(const uint8_t *image, size_t size, const char *const *names, char *why)
{
  Layout L;
  return check(image, size, names, why, L) == 0;
}

int T3D_loadObject(const uint8_t *image, size_t size, const char *const *names, const char *fileName)
{
  return T3D_parseFile(image, size, names, fileName);
}

// Returns the new object's slot. The values are copied out of the image and no pointer into it is
// kept, so the caller may free the image afterwards.
int T3D_parseFile(const uint8_t *img, size_t size, const char *const *names, const char *fileName)
{
  Layout L;
  char why[128];
  // Must come first: the loops below read at computed offsets without bounds checks and rely on
  // the ranges proved here.
  if (int kind = check(img, size, names, why, L))
    T3D_fatalIn(kind == 2 ? kCompiler : kCreation, why, fileName);
  const int32_t vn = L.vertN, nn = L.normN, bn = L.skelN, mn = L.matrN;
  auto *normals =
      static_cast<T3D_Normal *>(T3D_alloc(sizeof(T3D_Normal) * size_t(nn + T3D_SPARE_RECORDS), "T3D-normal"));
  for (int32_t i = 0; i < nn; i++) {
    const uint8_t *r = img + L.norm + size_t(i) * T3D_NORMAL_BYTES;
    normals[i] = {rdf(r), rdf(r + 4), rdf(r + 8), rdi(r + 16), rdf(r + 20)};
  }
  auto *vertices =
      static_cast<T3D_Vertex *>(T3D_alloc(sizeof(T3D_Vertex) * size_t(vn + T3D_SPARE_RECORDS), "T3D-vertex"));
  for (int32_t i = 0; i < vn; i++) {
    const uint8_t *r = img + L.vert + size_t(i) * T3D_VERTEX_BYTES;
    T3D_Vertex &v = vertices[i];
    for (int k = 0; k < 3; k++) {
      v.p1[k] = rdf(r + 4 * k);
      v.p2[k] = rdf(r + 20 + 4 * k);
    }
    v.w1 = rdf(r + 12);
    v.bone1 = rdi(r + 16);
    v.w2 = rdf(r + 32);
    v.bone2 = rdi(r + 36);
    v.flags = r[40];
    v.normalIndex = rdi(r + 44);
    v.r = rdf(r + 48);
    v.g = rdf(r + 52);
    v.b = rdf(r + 56);
    v.base = rd32(r + 60);
    v.spare = rdi(r + 64);
  }
  auto *bones = static_cast<T3D_Bone *>(T3D_alloc(sizeof(T3D_Bone) * size_t(bn > 0 ? bn : 1), "T3D-skeleton"));
  for (int32_t i = 0; i < bn; i++) {
    const uint8_t *r = img + L.skel + size_t(i) * T3D_BONE_BYTES;
    T3D_Bone &b = bones[i];
    for (int k = 0; k < 16; k++)
      b.m[k] = rdf(r + 4 * k);
    b.supplied = rdi(r + 64);
    for (int k = 0; k < 3; k++) {
      b.pos[k] = rdf(r + 68 + 4 * k);
      b.rot[k] = rdf(r + 80 + 4 * k);
      b.pose[k] = rdf(r + 92 + 4 * k);
    }
    std::memcpy(b.data, r + 104, 16);
    b.parent = rdi(r + 120);
  }
  auto *materials =
      static_cast<T3D_Material *>(T3D_alloc(sizeof(T3D_Material) * size_t(mn > 0 ? mn : 1), "T3D-material"));
  for (int32_t i = 0; i < mn; i++) {
    const uint8_t *r = img + L.matr + size_t(i) * T3D_MATERIAL_BYTES;
    T3D_Material &m = materials[i];
    m.colour = rd32(r);
    // Starts with no texture; the word at offset 4 of the record is not read.
    m.texture = 0;
    m.u0 = rdf(r + 8);
    m.v0 = rdf(r + 12);
    m.slotW = rdi(r + 16);
    m.slotH = rdi(r + 20);
    m.pageW = rdi(r + 24);
    m.pageH = rdi(r + 28);
    std::memcpy(m.name, r + 48, 16);
    m.flags = rd32(r + 64);
    for (int k = 0; k < 3; k++)
      m.diffuse[k] = rdf(r + 68 + 4 * k);
  }
  // Sized for all elements in the file, so with a name filter the tail beyond kept stays unused.
  auto *elements = static_cast<T3D_Element *>(T3D_alloc(sizeof(T3D_Element) * size_t(L.objtN), "T3D-element"));
  auto *faces = static_cast<T3D_Face *>(
      T3D_alloc(sizeof(T3D_Face) * size_t(L.faceTotal > 0 ? L.faceTotal : 1), "T3D-ptrFaceCurrentPosition"));
  size_t p = L.objt + 4;
  int32_t kept = 0, facePos = 0;
  for (int32_t e = 0; e < L.objtN; e++) {
    const uint8_t *rec = img + p + 4;
    const int32_t fc = rdi(rec + 76);
    p += 4 + T3D_ELEMENT_BYTES;
    char name[21] = {};
    std::memcpy(name, rec + 80, 20);
    if (nameKept(name, names)) {
      T3D_Element &el = elements[kept++];
      el.flags = rd32(rec);
      el.visible = rdi(rec + 4);
      el.bone = rdi(rec + 8);
      for (int k = 0; k < 6; k++)
        el.box[k] = rdf(rec + 28 + 4 * k);
      el.faceCount = fc;
      std::memcpy(el.name, rec + 80, 20);
      // Faces keep the position they have in the file. With elements of 10, 20 and 5 faces and the
      // second one dropped, the kept ones start at 0 and 30, and entries 10 to 29 stay zero.
      el.faces = faces + facePos;
      for (int32_t f = 0; f < fc; f++) {
        const uint8_t *fr = img + p + size_t(f) * T3D_FACE_BYTES;
        T3D_Face &fa = el.faces[f];
        for (int c = 0; c < 3; c++) {
          fa.c[c].u = rdf(fr + c * 16 + 4);
          fa.c[c].v = rdf(fr + c * 16 + 8);
          fa.c[c].index = rdi(fr + c * 16 + 12);
        }
        fa.material = rdi(fr + 48);
        if (fa.material < 0)
          fa.material = -1;
      }
    }
    // Advances for dropped elements as well, as does p, or the next record would be read from the
    // wrong place.
    facePos += fc;
    p += size_t(fc) * T3D_FACE_BYTES;
  }
  char model[9] = {};
  std::memcpy(model, img + 8, 8);
  // Set just around the creation, so that a fatal error inside it can name the file.
  T3D_setErrorFile(fileName);
  const int slot = T3D_createObject(0, vertices, vn, normals, nn, bones, bn, materials, mn, elements, kept, faces,
                                    L.faceTotal, nullptr, model);
  T3D_setErrorFile(nullptr);
  return slot;
}

// Takes ownership of the arrays passed in, although a clone only borrows its vertices, normals and
// face block. The new object becomes the current one, and its slot is returned.
int T3D_createObject(int clone, T3D_Vertex *vertices, int vertexCount, T3D_Normal *normals, int normalCount,
                     T3D_Bone *bones, int boneCount, T3D_Material *materials, int materialCount,
                     T3D_Element *elements, int elementCount, T3D_Face *faceBlock, int faceTotal,
                     T3D_TargetVertex *sharedTarget, const char *name)
{
  // Occupying slot 0 makes the search below start at 1 in effect, which leaves 0 free to mean "no
  // object".
  tab.slots[0] = &slot0Marker;
  int slot = -1;
  for (int i = 0; i <= 510; i++)
    if (!tab.slots[i]) {
      slot = i;
      break;
    }
  if (slot < 0)
    T3D_fatalIn(kCreation, "no more objects\n");
  auto *o = static_cast<T3D_Object *>(T3D_alloc(sizeof(T3D_Object), "T3D-Object"));
  // A default position, given to clones too, since T3D_cloneObject does not copy the source's.
  o->pos[2] = 100;
  o->vertices = vertices;
  o->normals = normals;
  o->bones = bones;
  o->materials = materials;
  o->elements = elements;
  o->vertexCount = vertexCount;
  o->normalCount = normalCount;
  o->boneCount = boneCount;
  o->materialCount = materialCount;
  o->elementCount = elementCount;
  o->faceBlock = faceBlock;
  o->faceTotal = faceTotal;
  if (name)
    std::snprintf(o->name, sizeof o->name, "%s", name);
  // In software mode a clone writes its transformed vertices into the source's buffer; otherwise
  // it gets its own. T3D_destroyObject tells the two cases apart by comparing the pointers.
  if (sharedTarget && T3D_isSoftware())
    o->target = sharedTarget;
  else
    o->target = static_cast<T3D_TargetVertex *>(
        T3D_alloc(sizeof(T3D_TargetVertex) * size_t(vertexCount + T3D_SPARE_RECORDS), "T3D-target"));
  // The size is in bytes but the bits are set in 32-bit words, so the spare 16 bytes also cover
  // the last partial word. For 33 vertices, 33 / 8 + 16 = 20 bytes hold the two words needed.
  o->vertexBits = static_cast<uint32_t *>(T3D_alloc(size_t(vertexCount / 8 + 8 + 8), "T3D-vcache"));
  o->normalBits = static_cast<uint32_t *>(T3D_alloc(size_t(normalCount / 8 + 8 + 8), "T3D-ncache"));
  tab.slots[slot] = o;
  // A clone skips this block: its copied elements already point to the source's masks and face
  // orders, and the shared vertices and faces are linked.
  if (!clone) {
    for (int e = 0; e < elementCount; e++) {
      T3D_compileElement(o, elements[e].name);
      elements[e].word56 = 0;
    }
    // Indices become direct pointers here, so the vertex and normal arrays must not be moved or
    // reallocated while the object or a clone of it lives.
    for (int v = 0; v < vertexCount; v++)
      vertices[v].normal = &normals[vertices[v].normalIndex];
    for (int e = 0; e < elementCount; e++)
      for (int f = 0; f < elements[e].faceCount; f++)
        for (auto &c : elements[e].faces[f].c)
          c.vertex = &vertices[c.index];
  }
  // Sized by the faces of the kept elements, which can be fewer than faceTotal.
  o->softList = static_cast<uint32_t *>(T3D_alloc(4 * size_t(T3D_objectFaceCount(o)) + 20, "T3D-ptrsoftwarelist"));
  tab.current = slot;
  tab.object = o;
  T3D_computeFlatColoursOf(o, 0);
  o->processCount = 0;
  return slot;
}

int T3D_objectFaceCount(const T3D_Object *o)
{
  int n = 0;
  for (int e = 0; e < o->elementCount; e++)
    n += o->elements[e].faceCount;
  return n;
}

// Builds the element's lookup data from its faces: a bit for each vertex and normal it uses, and a
// draw order that starts in file order. It reads normalIndex and not the normal pointer, because
// T3D_createObject links the pointers after this step.
void T3D_compileElement(T3D_Object *o, const char *name)
{
  T3D_Element *el = T3D_findElement(o, name);
  if (el->faceCount <= 0)
    T3D_fatalIn(kCompiler, "element has no faces in it");
  el->vertexMask = static_cast<uint32_t *>(T3D_alloc(size_t(o->vertexCount / 8 + 8 + 8), "T3D-scriptvertex"));
  el->normalMask = static_cast<uint32_t *>(T3D_alloc(size_t(o->normalCount / 8 + 8 + 8), "T3D-scriptnormal"));
  el->faceOrder = static_cast<uint16_t *>(T3D_alloc(2 * size_t(el->faceCount + 2), "T3D-scriptface"));
  // Word 0 is 0, word 1 is the face count and the face numbers follow from word 2. Three faces
  // give 0, 3, 0, 1, 2.
  el->faceOrder[0] = 0;
  el->faceOrder[1] = uint16_t(el->faceCount);
  for (int f = 0; f < el->faceCount; f++) {
    el->faceOrder[2 + f] = uint16_t(f);
    for (const auto &c : el->faces[f].c) {
      setBit(el->vertexMask, c.index);
      setBit(el->normalMask, o->vertices[c.index].normalIndex);
    }
  }
}

// Copies bones, elements and materials, so pose, visibility and material changes stay with the
// clone. The clone becomes current, which is why the source pointer is taken first.
int T3D_cloneObject()
{
  T3D_Object *src = tab.object;
  if (!src)
    T3D_fatalIn(kCreation, "no current object\n");
  auto *bones = static_cast<T3D_Bone *>(
      T3D_alloc(sizeof(T3D_Bone) * size_t(src->boneCount > 0 ? src->boneCount : 1), "T3D-cloneskeleton"));
  std::memcpy(bones, src->bones, sizeof(T3D_Bone) * size_t(src->boneCount));
  auto *elements =
      static_cast<T3D_Element *>(T3D_alloc(sizeof(T3D_Element) * size_t(src->elementCount), "T3D-cloneelement"));
  // A shallow copy: the faces, masks and face order inside each element still belong to the
  // source.
  std::memcpy(elements, src->elements, sizeof(T3D_Element) * size_t(src->elementCount));
  auto *materials = static_cast<T3D_Material *>(
      T3D_alloc(sizeof(T3D_Material) * size_t(src->materialCount > 0 ? src->materialCount : 1), "T3D-clonematerial"));
  std::memcpy(materials, src->materials, sizeof(T3D_Material) * size_t(src->materialCount));
  const int srcSlot = tab.current;
  const int slot = T3D_createObject(1, src->vertices, src->vertexCount, src->normals, src->normalCount, bones,
                                    src->boneCount, materials, src->materialCount, elements, src->elementCount,
                                    src->faceBlock, src->faceTotal, src->target, src->name);
  T3D_Object *c = tab.slots[slot];
  // Has to follow the creation, which starts from a zeroed object.
  c->flags = src->flags;
  c->cloneParent = src;
  // Blocks the source's destruction while this clone lives. A clone can be cloned in turn, and the
  // count is kept on the immediate parent.
  src->cloneCount++;
  (void)srcSlot;
  return slot;
}

// An empty slot, slot 0 or a number out of range is ignored, so destroying twice by slot does no
// harm until the slot is reused.
void T3D_destroyObject(int slot)
{
  if (slot <= 0 || slot >= T3D_OBJECT_SLOTS || !tab.slots[slot])
    return;
  T3D_Object *o = tab.slots[slot];
  // The clones still point into this object's arrays and at the object itself through cloneParent,
  // so they have to go first.
  if (o->cloneCount > 0)
    T3D_fatalIn(kCreation, "this object has clones, you have to remove them before\n");
  tab.slots[slot] = nullptr;
  const bool isClone = o->cloneParent != nullptr;
  if (isClone) {
    o->cloneParent->cloneCount--;
  } else {
    // Only the original owns the compiled data, and it must be freed before the elements array
    // that holds the pointers. A process list is left alone, since T3D_setProcessList merely
    // stores the caller's pointer.
    for (int e = 0; e < o->elementCount; e++) {
      T3D_free(o->elements[e].vertexMask);
      T3D_free(o->elements[e].normalMask);
      T3D_free(o->elements[e].faceOrder);
    }
    T3D_free(o->vertices);
    T3D_free(o->normals);
    T3D_free(o->faceBlock);
  }
  // A buffer shared with the parent is still in use there. Reading the parent is valid because its
  // clone count has kept it alive.
  if (!(isClone && o->target == o->cloneParent->target))
    T3D_free(o->target);
  T3D_free(o->vertexBits);
  T3D_free(o->normalBits);
  T3D_free(o->bones);
  T3D_free(o->materials);
  T3D_free(o->elements);
  T3D_free(o->softList);
  // Other objects may be attached to this one, so their links are cleared before they can dangle.
  for (auto *other : tab.slots)
    if (other && other != &slot0Marker && other->attached == o) {
      other->attached = nullptr;
      other->attachedSlot = 0;
    }
  T3D_free(o);
  if (tab.object == o) {
    tab.object = nullptr;
    tab.current = 0;
  }
}

// Does nothing when no object is selected, because current is then 0 or an empty slot.
void T3D_destroyCurrent() { T3D_destroyObject(tab.current); }

// ---------------------------------------------------------------------------
// The object table and the current object
// ---------------------------------------------------------------------------

namespace {
const char kHandling[] = "T3D - Object handling module\n";

// The gate for functions that act on the current object: a missing one is fatal here, so they use
// the reference without a test.
T3D_Object &cur()
{
  if (!tab.object)
    T3D_fatalIn(kHandling, "no current object");
  return *tab.object;
}
} // namespace

// Slot 0 or an empty slot is accepted and leaves no current object; the error then comes from the
// next call that goes through cur(). The return value is the slot passed in, not the previous one.
int T3D_selectObject(int slot)
{
  if (slot < 0 || slot >= T3D_OBJECT_SLOTS)
    T3D_fatalIn(kHandling, "object slot out of range");
  tab.current = slot;
  tab.object = tab.slots[slot] == &slot0Marker ? nullptr : tab.slots[slot];
  return slot;
}

T3D_Object *T3D_getObject() { return tab.object; }
int T3D_getObjectSlot() { return tab.current; }
T3D_Object *T3D_getObjectBySlot(int slot)
{
  // Refusing slot 0 keeps the internal marker from reaching callers as if it were an object.
  if (slot <= 0 || slot >= T3D_OBJECT_SLOTS)
    return nullptr;
  return tab.slots[slot];
}

int T3D_objectCount()
{
  int n = 0;
  for (int i = 1; i < T3D_OBJECT_SLOTS; i++)
    n += tab.slots[i] != nullptr;
  return n;
}

void T3D_setObjectPosition(float x, float y, float z)
{
  T3D_Object &o = cur();
  o.pos[0] = x;
  o.pos[1] = y;
  o.pos[2] = z;
}

void T3D_moveObject(float dx, float dy, float dz)
{
  T3D_Object &o = cur();
  o.pos[0] += dx;
  o.pos[1] += dy;
  o.pos[2] += dz;
}

void T3D_setObjectRotation(float rx, float ry, float rz)
{
  T3D_Object &o = cur();
  o.rot[0] = rx;
  o.rot[1] = ry;
  o.rot[2] = rz;
}

void T3D_rotateObject(float drx, float dry, float drz)
{
  T3D_Object &o = cur();
  o.rot[0] += drx;
  o.rot[1] += dry;
  o.rot[2] += drz;
}

void T3D_setObjectLit(int flag)
{
  T3D_Object &o = cur();
  if (flag)
    o.flags |= T3D_OBJ_LIT;
  else {
    o.flags &= ~uint32_t(T3D_OBJ_LIT);
    // Switching lighting off rebuilds the flat colours at once, while switching it on only sets
    // the flag.
    T3D_computeFlatColoursOf(&o, 0);
  }
}

// The mode occupies bits 2 and 3 of the flags, and the other bits are kept. Flags 0x17 with mode 8
// become 0x13 | 8 = 0x1B, and mode 0 clears the field. Software rendering gets 8 in place of 4.
void T3D_setObjectBlend(int mode)
{
  if (mode == 4 && T3D_isSoftware())
    mode = 8;
  T3D_Object &o = cur();
  o.flags = (o.flags & ~0xCu) | (uint32_t(mode) & 0xCu);
}

void T3D_setObjectDepthSort(int flag) { cur().depthSort = flag; }
// Keeps the pointer without copying, so the table must outlive its use by the object.
void T3D_setObjectPalette(const uint8_t *table) { cur().palette8 = table; }

// Slot 0, a negative slot or an empty one detaches. The pointer and the slot number are set
// together so that they agree.
void T3D_attachObject(int slot)
{
  T3D_Object &o = cur();
  o.attached = slot > 0 ? T3D_getObjectBySlot(slot) : nullptr;
  o.attachedSlot = o.attached ? slot : 0;
}

// Bit 31 of the mask chooses the action: 0x80000003 sets bits 0 and 1, while 0x00000003 clears
// them. A null list picks every element; otherwise the list must end with a null pointer, as an
// empty string does not stop it here.
void T3D_setElementFlags(const char *const *names, uint32_t mask)
{
  T3D_Object &o = cur();
  for (int e = 0; e < o.elementCount; e++) {
    T3D_Element &el = o.elements[e];
    bool chosen = !names;
    for (const char *const *n = names; n && *n && !chosen; n++) {
      // The comparison length comes from the listed name, capped at the 20 bytes an element name
      // has in the file.
      const int len = int(std::strlen(*n));
      chosen = T3D_nameEq(el.name, *n, len > 20 ? 20 : len);
    }
    if (!chosen)
      continue;
    if (mask & 0x80000000u)
      el.flags |= mask & 0x7FFFFFFFu;
    else
      el.flags &= ~mask;
  }
}

void T3D_setElementsState(int value)
{
  T3D_Object &o = cur();
  for (int e = 0; e < o.elementCount; e++)
    o.elements[e].visible = value;
}

// Returns the first match. A null object skips the loop and ends in the same fatal error as an
// unknown name, so callers use the result unchecked.
T3D_Element *T3D_findElement(T3D_Object *o, const char *name)
{
  for (int e = 0; o && e < o->elementCount; e++)
    if (T3D_nameEq(o->elements[e].name, name, 16))
      return &o->elements[e];
  T3D_fatalIn(kHandling, "element not found");
}

T3D_Element *T3D_findCurrentElement(const char *name) { return T3D_findElement(&cur(), name); }

// Each vertex yields two vectors of three floats, so 10 vertices count as 20 vectors and
// T3D_getVertices needs room for 60 floats. An empty slot gives 0.
int T3D_getVertexVectorCount(int slot)
{
  T3D_Object *o = T3D_getObjectBySlot(slot);
  return o ? 2 * o->vertexCount : 0;
}

void T3D_getVertices(int slot, float *out)
{
  T3D_Object *o = T3D_getObjectBySlot(slot);
  for (int v = 0; o && v < o->vertexCount; v++) {
    std::memcpy(out + 6 * v, o->vertices[v].p1, 12);
    std::memcpy(out + 6 * v + 3, o->vertices[v].p2, 12);
  }
}

// Expects the layout that T3D_getVertices writes, p1 then p2 per vertex. Clones share the vertex
// array, so the change shows in the source and its other clones as well.
void T3D_setVertices(int slot, const float *in)
{
  T3D_Object *o = T3D_getObjectBySlot(slot);
  for (int v = 0; o && v < o->vertexCount; v++) {
    std::memcpy(o->vertices[v].p1, in + 6 * v, 12);
    std::memcpy(o->vertices[v].p2, in + 6 * v + 3, 12);
  }
}

namespace {
// Whether face a must come after face b in the material order.
bool after(const T3D_Object &o, const T3D_Face &a, const T3D_Face &b)
{
  const uint32_t fa = a.material >= 0 ? o.materials[a.material].flags : 0;
  const uint32_t fb = b.material >= 0 ? o.materials[b.material].flags : 0;
  // Flag A outweighs flag B, and a face without a material counts as having neither. The resulting
  // order is plain materials, no material, B, A, then A with B.
  if ((fa & T3D_MAT_TRANS_A) != (fb & T3D_MAT_TRANS_A))
    return (fa & T3D_MAT_TRANS_A) != 0;
  if ((fa & T3D_MAT_TRANS_B) != (fb & T3D_MAT_TRANS_B))
    return (fa & T3D_MAT_TRANS_B) != 0;
  if (a.material < 0 || b.material < 0)
    return a.material < b.material;
  return false;
}
} // namespace

// Reorders the face numbers and leaves the faces where they are. The order list is shared between
// an object and its clones, so sorting one reorders them all, by the current object's material
// flags.
void T3D_sortElementFaces()
{
  T3D_Object &o = cur();
  for (int e = 0; e < o.elementCount; e++) {
    T3D_Element &el = o.elements[e];
    if (!el.faceOrder)
      continue;
    uint16_t *list = el.faceOrder + 2;
    const int n = el.faceOrder[1];
    for (int j = 0; j < n; j++)
      for (int k = j; k < n; k++)
        if (after(o, el.faces[list[j]], el.faces[list[k]])) {
          const uint16_t t = list[j];
          list[j] = list[k];
          list[k] = t;
        }
  }
}

void T3D_copyObject()
{
  std::fputs("T3D COPY HAS BEEN TEMPORARY DISABLED\n", stderr);
  T3D_fatalIn(kHandling, "object copy disabled");
}

// The list is stored, not copied, so it must stay allocated while the element uses it. An element
// accepts just one.
void T3D_setProcessList(const char *name, uint8_t *list)
{
  T3D_Object &o = cur();
  T3D_Element *el = T3D_findElement(&o, name);
  if (el->processList)
    T3D_fatalIn(kHandling, "object already have a process list");
  int32_t words[2];
  std::memcpy(words, list, 8);
  // The first two words are the face and vertex counts the list was built for; a mismatch would
  // make its indices and masks refer to another mesh.
  if (words[0] != el->faceCount || words[1] != o.vertexCount)
    T3D_fatalIn(kHandling, "this command buffer is not made for that element");
  el->processList = list;
  o.processCount++;
}

// The face visibility sampler: every face counts as visible from every
// direction, so each cell's list holds every face.
uint8_t *T3D_buildProcessList(T3D_Object *o, const char *name)
{
  T3D_Element *el = T3D_findElement(o, name);
  if (el->faceCount <= 0)
    T3D_fatalIn(kCompiler, "element is empty");
  const int n = el->faceCount;
  const size_t maskBytes = size_t(o->vertexCount / 8 + 8);
  // Header words, then per cell a vertex mask and a face list, stored inline
  // as offsets from the list's start (one block, freed with T3D_free).
  const size_t cellBytes = maskBytes + 2 + size_t(n) * 2;
  auto *list = static_cast<uint8_t *>(T3D_alloc(8 + 900 * 16 + 900 * cellBytes, "T3D-scriptlistofcommands"));
  const int32_t head[2] = {n, o->vertexCount};
  std::memcpy(list, head, 8);
  for (int cell = 0; cell < 900; cell++) {
    // Cells follow the header and the 900 offset pairs. With 3 faces and 8 vertices a mask takes 9
    // bytes and a cell 9 + 2 + 6 = 17, so cell 1 starts at 8 + 14400 + 17 = 14425 and its face
    // list at 14434.
    const uint64_t off = 8 + 900 * 16 + uint64_t(cell) * cellBytes;
    const uint64_t refs[2] = {off, off + maskBytes};
    std::memcpy(list + 8 + cell * 16, refs, 16);
    uint8_t *mask = list + off;
    for (int f = 0; f < n; f++)
      for (const auto &c : el->faces[f].c)
        mask[c.index >> 3] |= uint8_t(1u << (c.index & 7));
    uint8_t *faces = list + off + maskBytes;
    // The count and the face numbers are single bytes, so the list holds at most 255 faces and
    // ends with a zero byte, while the vertex mask above covers them all.
    faces[0] = uint8_t(n > 255 ? 255 : n);
    for (int f = 0; f < n && f < 255; f++)
      faces[1 + f] = uint8_t(f);
    faces[1 + (n > 255 ? 255 : n)] = 0;
  }
  return list;
}

// Prints the objects still in the table, clones included, and returns their number without freeing
// them. An object is identified by its first element's name.
int T3D_reportLeaks()
{
  int n = 0;
  for (int i = 1; i < T3D_OBJECT_SLOTS; i++) {
    const T3D_Object *o = tab.slots[i];
    if (!o)
      continue;
    std::printf("object %d not freed : %.20s\n", i, o->elementCount ? o->elements[0].name : "");
    n++;
  }
  if (n)
    std::printf("%d errors\n", n);
  return n;
}
