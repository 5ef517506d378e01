// The pitch surface: a flat grid of 13 x 16 vertices on the ground plane,
// with a lighting colour per vertex and a grass texture name per cell, set
// up for a match from the weather, the pitch wear and variant and the time
// of day. With a hardware driver it is drawn as up to 180 textured quads
// whose grass textures come from a small cache: each cell texture is kept in
// up to four versions blending a light and a dark grass palette, and the
// cells are split into four classes by row and column parity, each given the
// version that suits the direction the camera looks at it (the mowing
// stripes). The software driver's scanline pitch reads the set-up too.
#pragma once
#include <cstdint>
#include <vector>

struct Shape;
struct ShapeBank;
struct DynTexture;

enum {
  PITCH_ROWS = 13,    // vertex rows across the pitch's width
  PITCH_COLUMNS = 16, // vertex columns along its length
  PITCH_NAMES = 10,   // distinct cell texture names at most
  PITCH_NO_CELL = 255,
  PITCH_MATERIAL_BYTES = 720, // 180 names of 4 characters, column by column
};

struct PitchVertex {
  float x, y, z, spare;
  uint32_t colour; // ARGB lighting colour
  uint32_t spareWords[3];
};

struct PitchGrid {
  PitchVertex vertices[PITCH_ROWS][PITCH_COLUMNS];
  int32_t weather; // 1-based weather kind
  float wear;      // 0..1
  float corners[4][3];
};

struct PitchCacheEntry {
  Shape *cell; // the 4-bit cell image; null when the bank lacks it
  uint32_t spare;
  DynTexture *textures[4];
  uint8_t map[4];    // the texture each parity class uses
  uint8_t blends[4]; // the blend each texture was last filled with
  uint32_t needsFill;
  uint32_t textureCount;
};

// Set-up for a match: weather kind 1..5, wear 0..1, cell variant digit
// 0..4, day quarter 0..3 (4 at sunset or night).
void PitchRender_setup(int weather, float wear, int variant, int dayQuarter);
void PitchRender_close();
// The first screen row on which pitch can be seen.
int PitchRender_horizonRow();
void PitchRender_init();
uint32_t PitchRender_cellAverageColour(int column, int row);
void PitchRender_updateTextures();
void PitchRender_drawQuads();

// The set-up's choices (tests and the checker): the material kind and the
// cell texture bank digit for a wear and day quarter.
int PitchRender_materialKind(float wear, int dayQuarter);
int PitchRender_bankDigit(float wear);
// Reads a material image into cell indices (12 rows x 15 columns, 255 for
// none) and the name list; size below 720 is reported naming file.
// Returns the names found.
int PitchRender_readMaterial(const uint8_t *data, long size, const char *file, uint8_t cells[12][15],
                             char names[PITCH_NAMES][5]);

const PitchGrid &PitchRender_grid();
// The material kind and cell variant digit the last set-up used.
int PitchRender_kind();
int PitchRender_variant();
int PitchRender_cell(int row, int column);
int PitchRender_nameCount();
const char *PitchRender_name(int index);
PitchCacheEntry *PitchRender_cacheEntry(int index);
int PitchRender_fullRefresh();
const Shape *PitchRender_pattern(int which); // 0 "ppa", 1 "ppb"

// Whether a shape can serve as a cell image (unpacked 4-bit with a colour
// table) or as a 16 x 13 map (unpacked 32-bit).
bool PitchRender_isCellImage(const Shape *shape);
bool PitchRender_isMap(const Shape *shape);
// A cell image's texels through a 16-colour palette, every level from
// level skip down, appended to out.
void PitchCache_expand(const Shape *cell, const uint16_t palette[16], int skip, std::vector<uint16_t> *out);
// The facing value (0..255) of a direction, and an entry's orientation
// for a camera yaw.
int PitchCache_facing(float angle);
void PitchCache_orient(PitchCacheEntry *entry, float yaw, int force);
// Fills texture n of an entry with blend a of the two patterns.
void PitchCache_fill(PitchCacheEntry *entry, int n, int a);
// One 565 texel channel value from two pattern bytes and a blend (the
// channel's place: 0 blue, 1 green, 2 red).
uint16_t PitchCache_channel(int channel, int a, int patternA, int patternB);

// The pitch entry points of the stadium module.
void Pitch_open(int weather, float wear, int variant, int dayQuarter);
void Pitch_close();
void Pitch_draw();
int Render_getPitchMode();
