// Player faces. Faces are not stored per player: a library of 155 small
// 4-bit images holds heads, features and lower faces, and a face is composed
// from three of them chosen by the three face words of a person's record:
// the top of the head image, the bottom of the lower-face image with a soft
// seam between them, and a window of the features image blended over the
// middle. Pixel values are shades of the skin palette (0 darkest, 15
// lightest), so blending the values blends the shades. A match composes the
// faces of both squads and the referee once into a shape bank file that the
// player renderer loads; the front end's player viewer composes one face at
// a time into a shared buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mosk/cmn/shape.h"

enum {
  FACE_SIZE = 80,
  FACE_ROWBYTES = 40,
  FACE_BYTES = FACE_ROWBYTES * FACE_SIZE, // 3200
  FACE_LIBRARY = 155,
  FACE_BANK_ENTRIES = 37,
  FACE_BANK_ENTRY = 16 + FACE_BYTES,      // 3216
  FACE_BANK_FIRST = 16 + FACE_BANK_ENTRIES * 8,
  FACE_BANK_BYTES = FACE_BANK_FIRST + FACE_BANK_ENTRIES * FACE_BANK_ENTRY + 8, // 119312
};

// The library: its bank and each image's pixels (a missing or malformed
// image points at a plain mid-skin face).
struct FaceLibrary {
  const ShapeBank *bank;
  const uint8_t *pixels[FACE_LIBRARY];
};

extern const char FACE_LIBRARY_FILE[]; // "data\BE\player\text_hi\face\FAC0.fSH"
extern const char FACE_BANK_FILE[];    // "saves\fam0.fsh"

// Fills the table from a bank image of size bytes already in memory. A bank
// that fails the shape-bank checks, or whose entries are short of 155 80 x
// 80 4-bit images, is reported once naming file; what is missing composes
// as a plain face. Returns the number of good images.
int FaceImage_tableFrom(const void *bank, size_t size, const char *file, FaceLibrary *out);

// Loads the library and sets up the shared face buffer (type 'z', 80 x 80).
void FaceImage_init();
// Composes into the shared buffer and returns it; null while the library is
// not loaded. Face words above 154 are taken as 154.
Shape *FaceImage_compose(int head, int features, int lower);
Shape *FaceImage_get();
void FaceImage_free();
// The composition of three library images into 3200 bytes of pixels.
void FaceImage_composeInto(const FaceLibrary &library, uint8_t *out, int head, int features, int lower);

// Builds the match's 37 faces (home players HM00-HM17, away AW00-AW17, the
// referee RF00) into a 119,312-byte bank; a missing squad place takes the
// referee's look. FaceBank_buildMatchFaces writes it to FACE_BANK_FILE; 0
// when the library or the file failed (reported).
void FaceBank_compose(const FaceLibrary &library, uint8_t *bank);
int FaceBank_buildMatchFaces();
