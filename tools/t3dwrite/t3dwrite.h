// The model writer: ".t3d" files on the game's record layouts (header,
// VERT, NORM, SKEL, MATR and OBJT chunks, a closing tag), and the ".tpl"
// writer whose shelf packer places named images on square pages and writes
// the layout and its shape bank together. Deterministic: the same model
// gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct T3wVertex {
  float p1[3]{}, w1 = 1;
  int bone1 = 0;
  float p2[3]{}, w2 = 0;
  int bone2 = 0;
  bool blended = false;
  int normal = 0;
  float rgb[3] = {200, 200, 200};
  uint32_t base = 0;
  int32_t spare = 0; // the record's last word, kept for callers (the net's pin state)
};
struct T3wNormal {
  float n[3]{};
  int bone = 0;
};
struct T3wBone {
  float pos[3]{}, rot[3]{};
  int parent = -1;
};
struct T3wMaterial {
  std::string name;
  uint32_t colour = 0xC0C0C0;
  uint32_t flags = 0;
  float diffuse[3] = {200, 200, 200};
};
struct T3wFace {
  int v[3]{};
  float uv[6]{};
  int material = -1;
};
struct T3wElement {
  std::string name;
  uint32_t flags = 0;
  int bone = 0;
  float box[6]{}; // computed from the faces when all zero
  std::vector<T3wFace> faces;
};
struct T3wModel {
  std::string name; // eight characters kept
  std::vector<T3wVertex> vertices;
  std::vector<T3wNormal> normals;
  std::vector<T3wBone> bones;
  std::vector<T3wMaterial> materials;
  std::vector<T3wElement> elements;
};

std::vector<uint8_t> T3W_write(const T3wModel &model);

// The test models: a textured cube of side 100, a two-bone bar, three
// translucent quads, a host with an attached object (host and guest), and a
// model of 351 elements.
T3wModel T3W_cube();
T3wModel T3W_bar();
T3wModel T3W_quads();
T3wModel T3W_host();
T3wModel T3W_guest();
T3wModel T3W_many(int elements);

// One image for a layout: its slot name (four characters at most for a
// bank entry) and 8888 pixels (0xAARRGGBB) of width x height.
struct TplImage {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  int flags = 0; // texture flags: bit 0 per-pixel alpha, bit 1 tint blend
};
struct TplOutput {
  std::string layout;       // the .tpl text
  std::vector<uint8_t> bank; // the shape bank of the images (8-bit indexed with a colour table)
};
// Packs the images on pages of side pageSize (shelves, tallest first);
// false with a reason when an image does not fit.
bool TPL_write(const std::string &pageName, int pageSize, const std::vector<TplImage> &images, TplOutput &out,
               std::string &error);
// The test textures: the cube's six faces (material "cube"), the bar's
// stripes ("bar"), the quads' glass ("glas").
std::vector<TplImage> TPL_testImages();
// Writes every test model, layout and bank into dir (created); false on a write error.
bool T3W_writeTestSet(const std::string &dir, std::string &error);
