// Models: the ".t3d" file parser (given the image's size, every count,
// index and tag checked before use), object creation from arrays, clones
// sharing geometry, removal, the element compile step, the object table and
// the operations on the current object, and the engine's memory/file module.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/source/t3d/t3dtypes.h"

enum {
  T3D_OBJECT_SLOTS = 512,
  T3D_MAX_ELEMENTS = 350,
  T3D_FILE_HEADER = 16,
  T3D_VERTEX_BYTES = 68,
  T3D_NORMAL_BYTES = 24,
  T3D_BONE_BYTES = 128,
  T3D_MATERIAL_BYTES = 80,
  T3D_ELEMENT_BYTES = 100,
  T3D_FACE_BYTES = 64,
  T3D_SPARE_RECORDS = 32,
};
// The version word every model file carries (2.56595).
inline constexpr uint32_t T3D_VERSION_BITS = 0x40243886u;

// Memory/file module. A refused block is fatal "out of memory" with the tag and size.
void *T3D_alloc(size_t size, const char *tag);
void T3D_free(void *block);
long T3D_fileSize(const char *path);
// The whole file in one block tagged "T3D-file"; its size in *size.
uint8_t *T3D_readFile(const char *path, size_t *size);

// Checks an image as the parser will read it: 1 when sound, else 0 with
// the parser's message in why (at least 128 bytes).
int T3D_checkFile(const uint8_t *image, size_t size, const char *const *names, char *why);
// Parses an image and creates an object; returns its slot. A damaged image
// is fatal, naming fileName.
int T3D_loadObject(const uint8_t *image, size_t size, const char *const *names, const char *fileName);
int T3D_parseFile(const uint8_t *image, size_t size, const char *const *names, const char *fileName);
int T3D_createObject(int clone, T3D_Vertex *vertices, int vertexCount, T3D_Normal *normals, int normalCount,
                     T3D_Bone *bones, int boneCount, T3D_Material *materials, int materialCount,
                     T3D_Element *elements, int elementCount, T3D_Face *faceBlock, int faceTotal,
                     T3D_TargetVertex *sharedTarget, const char *name);
int T3D_cloneObject();
void T3D_destroyObject(int slot);
void T3D_destroyCurrent();
void T3D_compileElement(T3D_Object *object, const char *name);

// Object table and the current object.
int T3D_selectObject(int slot);
T3D_Object *T3D_getObject();
int T3D_getObjectSlot();
T3D_Object *T3D_getObjectBySlot(int slot);
int T3D_objectCount();
void T3D_setObjectPosition(float x, float y, float z);
void T3D_moveObject(float dx, float dy, float dz);
void T3D_setObjectRotation(float rx, float ry, float rz);
void T3D_rotateObject(float drx, float dry, float drz);
void T3D_setObjectLit(int flag);
void T3D_setObjectBlend(int mode);
void T3D_setObjectDepthSort(int flag);
void T3D_setObjectPalette(const uint8_t *table);
void T3D_attachObject(int slot);
void T3D_setElementFlags(const char *const *names, uint32_t mask);
void T3D_setElementsState(int value);
T3D_Element *T3D_findElement(T3D_Object *object, const char *name);
T3D_Element *T3D_findCurrentElement(const char *name);
int T3D_getVertexVectorCount(int slot);
void T3D_getVertices(int slot, float *out);
void T3D_setVertices(int slot, const float *in);
void T3D_sortElementFaces();
[[noreturn]] void T3D_copyObject();
void T3D_setProcessList(const char *name, uint8_t *list);
uint8_t *T3D_buildProcessList(T3D_Object *object, const char *name);
// The leak report; returns the number of objects still present.
int T3D_reportLeaks();
// Faces of all elements of an object, counted once per face-block entry.
int T3D_objectFaceCount(const T3D_Object *object);
