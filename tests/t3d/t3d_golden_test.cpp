// The test models drawn through the engine on the project's rasterizer,
// compared exactly with golden images: the hardware path at 16 and 32 bits,
// the software path at 8 bits with the game palette quantised from the
// textures. TAVO2000_UPDATE_GOLDEN=1 rewrites the images.
#include "tests/t3d/t3d_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>

using namespace t3t;

namespace {

constexpr int W = 320, H = 240;
constexpr uint32_t kBackground = 0xFF203040u;

std::string goldenPath(const std::string &name)
{
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/golden/" + name + ".tga";
}

// The page's top-left 320 x 240 as ARGB (the palette's colours at 8 bits).
std::vector<uint32_t> pixels(int bits)
{
  std::vector<uint8_t> raw(size_t(W) * H * 4);
  PLXDRV_readrect(0, 0, W, H, raw.data());
  std::vector<uint32_t> out(size_t(W) * H);
  const uint32_t *pal = Pal8_palette().colours;
  for (size_t i = 0; i < out.size(); i++) {
    if (bits == 8)
      out[i] = pal[raw[i]] | 0xFF000000u;
    else if (bits == 16) {
      const uint32_t v = raw[2 * i] | raw[2 * i + 1] << 8;
      auto e5 = [](uint32_t c) { return (c << 3) | (c >> 2); };
      out[i] = 0xFF000000u | e5(v >> 11 & 31) << 16 | ((v >> 5 & 63) << 2 | (v >> 9 & 3)) << 8 | e5(v & 31);
    } else {
      std::memcpy(&out[i], &raw[4 * i], 4);
      out[i] |= 0xFF000000u;
    }
  }
  return out;
}

// A run-length coded true-colour TGA, rows top to bottom.
std::vector<uint8_t> tga(const std::vector<uint32_t> &px)
{
  std::vector<uint8_t> f(18, 0);
  f[2] = 10;
  f[12] = W & 255;
  f[13] = W >> 8;
  f[14] = H & 255;
  f[15] = H >> 8;
  f[16] = 24;
  f[17] = 0x20;
  for (int y = 0; y < H; y++) {
    const uint32_t *row = &px[size_t(y) * W];
    for (int x = 0; x < W;) {
      int n = 1;
      while (x + n < W && n < 128 && row[x + n] == row[x])
        n++;
      if (n > 1) {
        f.push_back(uint8_t(0x80 | (n - 1)));
        f.push_back(uint8_t(row[x]));
        f.push_back(uint8_t(row[x] >> 8));
        f.push_back(uint8_t(row[x] >> 16));
        x += n;
        continue;
      }
      int m = 1;
      while (x + m < W && m < 128 && (x + m + 1 >= W || row[x + m] != row[x + m + 1]))
        m++;
      f.push_back(uint8_t(m - 1));
      for (int k = 0; k < m; k++) {
        f.push_back(uint8_t(row[x + k]));
        f.push_back(uint8_t(row[x + k] >> 8));
        f.push_back(uint8_t(row[x + k] >> 16));
      }
      x += m;
    }
  }
  return f;
}

void expectGolden(const std::string &name, const std::vector<uint8_t> &image)
{
  const std::string path = goldenPath(name);
  const char *update = std::getenv("TAVO2000_UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path << " is missing; run with TAVO2000_UPDATE_GOLDEN=1 to make it";
  const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(want == image) << name << " differs from its golden image";
}

struct Scene {
  const char *name;
  int frames; // 0 cube, 1 bar, 2 bent bar, 3 quads, 4 host and guest
};

class T3dGolden : public Engine {
protected:
  // Opens the page, the texture manager with the test layout and bank, and loads the models.
  void open(int bits)
  {
    bindRaster(bits);
    ASSERT_EQ(DTEX_init(4 << 20), 1);
    TM_init(8, 32, 0);
    std::string err;
    ASSERT_TRUE(TPL_write("t3dtest", 128, TPL_testImages(), tpl_, err)) << err;
    ASSERT_EQ(TM_parseLayout(tpl_.layout.c_str(), 0, "test.tpl"), 1);
    bank_ = reinterpret_cast<const ShapeBank *>(tpl_.bank.data());
    char why[128];
    ASSERT_EQ(SHAPE_bankcheck(bank_, tpl_.bank.size(), why), 1) << why;
    ASSERT_EQ(TM_claimBank(bank_), 1);
    // The cube in white, so that its texture shows as it is on both paths.
    T3wModel cube = T3W_cube();
    for (auto &v : cube.vertices)
      v.rgb[0] = v.rgb[1] = v.rgb[2] = 255;
    const T3wModel models[] = {cube, T3W_bar(), T3W_quads(), T3W_host(), T3W_guest()};
    const uint32_t background = kBackground;
    Pal8_addColours(1, &background);
    for (const T3wModel &m : models)
      for (const auto &v : m.vertices)
        Wu_addColour(int(v.rgb[0]), int(v.rgb[1]), int(v.rgb[2]), 64);
    Pal8_build();
    TM_createTextures();
    for (int i = 0; i < 5; i++) {
      slots_[i] = load(models[i]);
      TM_applyBank(bank_);
      T3D_setObjectLit(0);
      T3D_setObjectPosition(0, 0, 0);
    }
    T3D_prepareTextures();
  }
  void TearDown() override
  {
    TM_shutdown();
    Engine::TearDown();
  }
  std::vector<uint32_t> frame(int scene, int bits)
  {
    PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, bits == 8 ? Pal8_nearestIndex(kBackground) : intptr_t(kBackground));
    PLXDRV_clearwindow();
    T3D_selectCamera(0);
    // Looking at the origin from 320 units: the look direction of pitch P,
    // yaw Y is (-sin Y cos P, -sin P, cos P cos Y).
    const float P = -0.35f, Y = 0.6f, d = 320;
    T3D_setCameraPosition(d * std::sin(Y) * std::cos(P), d * std::sin(P), -d * std::cos(P) * std::cos(Y));
    T3D_setCameraAngles(P, Y, 0);
    T3D_setCameraViewport(W, H, 0, 0);
    T3D_setCameraFov(0.55f);
    T3D_beginFrame();
    T3D_setDepthBuffer(bits != 8);
    // Scene 5: the cube across the viewport's corner, drawn through the clipper.
    const int slot = slots_[scene == 5 ? 0 : scene == 2 ? 1 : scene > 2 ? scene - 1 : scene];
    T3D_selectObject(slot);
    T3D_setObjectRotation(0, 0, 0);
    T3D_setObjectPosition(scene == 5 ? 150.0f : 0.0f, scene == 5 ? 90.0f : 0.0f, 0);
    if (scene == 1 || scene == 2) {
      T3D_setObjectPosition(0, -100, 0);
      T3D_setBoneRotation(1, 0, 0, scene == 2 ? 1.5707964f : 0.0f);
    }
    if (scene == 4) {
      T3D_setObjectDepthSort(1);
      T3D_attachObject(slots_[4]);
    }
    T3D_drawObject(nullptr);
    if (scene == 4 && !T3D_isSoftware()) {
      T3D_selectObject(slots_[4]);
      T3D_drawObject(nullptr);
    }
    return pixels(bits);
  }
  TplOutput tpl_;
  const ShapeBank *bank_ = nullptr;
  int slots_[5]{};
};

const char *const kScenes[] = {"cube", "bar", "bar_bent", "quads", "host", "cube_edge"};

TEST_F(T3dGolden, ModelsAt16And32BitsAndTheSoftwarePathAt8)
{
  std::vector<uint32_t> cube32, cube8;
  for (int bits : {32, 16, 8}) {
    SCOPED_TRACE(bits);
    open(bits);
    for (int s = 0; s < 6; s++) {
      const std::vector<uint32_t> px = frame(s, bits);
      int lit = 0;
      for (uint32_t c : px)
        lit += c != px[0];
      EXPECT_GT(lit, 500) << kScenes[s]; // something was drawn
      expectGolden(std::string("t3d_") + kScenes[s] + "_" + std::to_string(bits), tga(px));
      if (s == 0 && bits == 32)
        cube32 = px;
      if (s == 0 && bits == 8)
        cube8 = px;
    }
    for (int s = 1; s < T3D_OBJECT_SLOTS; s++)
      T3D_destroyObject(s);
    TM_shutdown();
  }
  // The 8-bit cube differs from the 32-bit one by at most 10 per channel on average.
  ASSERT_EQ(cube32.size(), cube8.size());
  double sum = 0;
  for (size_t i = 0; i < cube32.size(); i++)
    for (int sh : {0, 8, 16})
      sum += std::abs(int(cube32[i] >> sh & 255) - int(cube8[i] >> sh & 255));
  EXPECT_LE(sum / double(cube32.size() * 3), 10.0);
}

} // namespace
