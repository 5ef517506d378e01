// The movie encoder against the game's decoder: the built movies decode to
// the encoder's own reconstruction exactly and to their source pictures
// within the coding's error, smooth pictures at the finest quantiser come
// back within a few steps, and madtool reads the built files back through
// the stream library.
#include "mosk/cmn/mem.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/mad.h"
#include "mosk/pc/window.h"
#include "tests/support/test_support.h"
#include "tools/chunkw/chunkw.h"
#include "tools/madenc/clips.h"
#include "tools/madenc/madenc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// How far a decoded frame lies from its source picture, in 7-bit steps
// over every luma and chroma sample.
struct Error {
  int max = 0;
  double mean = 0;
};

Error compare(const std::vector<uint32_t> &frame, const MadPicture &pic)
{
  Error e;
  double sum = 0;
  size_t n = 0;
  auto add = [&](int a, int b) {
    int d = std::abs(a - b);
    e.max = std::max(e.max, d);
    sum += d;
    n++;
  };
  int words = pic.width / 2;
  for (int y = 0; y < pic.height; y++)
    for (int x = 0; x < words; x++) {
      uint32_t w = frame[size_t(y) * size_t(words) + size_t(x)];
      add(int(w >> 24), pic.y[size_t(y) * size_t(pic.width) + size_t(2 * x)]);
      add(int((w >> 16) & 0xFF), pic.y[size_t(y) * size_t(pic.width) + size_t(2 * x + 1)]);
      if (y % 2 == 0) {
        add(int((w >> 8) & 0xFF), pic.cb[size_t(y / 2) * size_t(words) + size_t(x)]);
        add(int(w & 0xFF), pic.cr[size_t(y / 2) * size_t(words) + size_t(x)]);
      }
    }
  e.mean = sum / double(n);
  return e;
}

// Decodes every video chunk of a movie file; false at the first refusal.
bool decode_movie(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint32_t>> &frames,
                  std::vector<std::string> &tags)
{
  std::vector<size_t> at;
  if (!CHUNKW_split(bytes, at))
    return false;
  std::vector<uint32_t> reference;
  for (size_t off : at) {
    const uint8_t *c = bytes.data() + off;
    uint32_t size = MEM_getle(c + 4, 4);
    std::string tag(reinterpret_cast<const char *>(c), 4);
    int width = int16_t(MEM_getle(c + 16, 2)), height = int16_t(MEM_getle(c + 18, 2));
    bool inter = tag != "MADk";
    std::vector<uint32_t> frame(size_t(width / 2) * size_t(height));
    if (MAD_beginframe(c + 24, inter, c[21], size - 24) != MAD_OK)
      return false;
    for (int y = 0; y < height; y += 16)
      for (int x = 0; x < width; x += 16) {
        size_t w = size_t(y) * size_t(width / 2) + size_t(x / 2);
        if (MAD_decodemacroblock(inter ? reference.data() + w : nullptr, frame.data() + w, width, height,
                                 inter ? reference.data() : nullptr) != MAD_OK)
          return false;
      }
    if (tag != "MADe")
      reference = frame;
    frames.push_back(frame);
    tags.push_back(tag);
  }
  return true;
}

TEST(MadEncoder, BuiltMoviesDecodeToTheReconstructionAndNearTheSource)
{
  // Tolerance at quantiser 2: quantising each coefficient to the nearest
  // step leaves a fraction of a 7-bit step on average, so every frame's
  // mean error stays under half a step; the credits' hard-edged letters
  // and the shapes' edges ring by a few steps, and copies are taken only
  // within two steps or where coding would come no closer, so no sample
  // moves further than 8.
  for (const MadClip &clip : MADCLIP_all()) {
    SCOPED_TRACE(clip.path);
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint32_t>> recon;
    std::string error;
    ASSERT_TRUE(MADENC_movie(clip.movie, bytes, &recon, error)) << error;
    EXPECT_EQ(tavotest::read_file(tavotest::build_dir() + "/game/" + clip.path), bytes)
        << "the built file is the encoder's output, byte for byte";

    std::vector<std::vector<uint32_t>> frames;
    std::vector<std::string> tags;
    ASSERT_TRUE(decode_movie(bytes, frames, tags));
    ASSERT_EQ(int(frames.size()), clip.movie.frames);
    EXPECT_EQ(tags.front(), "MADk");
    EXPECT_EQ(tags.back(), "MADe");
    MadPicture pic;
    double worst_mean = 0;
    int worst_max = 0;
    for (size_t i = 0; i < frames.size(); i++) {
      ASSERT_TRUE(frames[i] == recon[i]) << "frame " << i << " differs from the reconstruction";
      EXPECT_EQ(tags[i] == "MADk", i % 15 == 0 && i + 1 < frames.size()) << "frame " << i;
      clip.movie.source(int(i), pic);
      Error e = compare(frames[i], pic);
      worst_mean = std::max(worst_mean, e.mean);
      worst_max = std::max(worst_max, e.max);
    }
    EXPECT_LT(worst_mean, 0.5);
    EXPECT_LE(worst_max, 8);
    std::printf("%s: %zu bytes, worst frame mean error %.3f, largest error %d\n", clip.path, bytes.size(), worst_mean,
                worst_max);
  }
}

// A smooth picture: diagonal luma and chroma gradients, moved by (dx, dy).
MadPicture gradient(int width, int height, int dx, int dy)
{
  MadPicture p;
  p.width = width;
  p.height = height;
  p.y.resize(size_t(width) * size_t(height));
  p.cb.resize(p.y.size() / 4);
  p.cr.resize(p.cb.size());
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      p.y[size_t(y) * size_t(width) + size_t(x)] = uint8_t(20 + ((x + dx) + (y + dy) * 2) * 80 / (width + 2 * height));
  for (int y = 0; y < height / 2; y++)
    for (int x = 0; x < width / 2; x++) {
      p.cb[size_t(y) * size_t(width / 2) + size_t(x)] = uint8_t(40 + (x + dx / 2) * 40 / width);
      p.cr[size_t(y) * size_t(width / 2) + size_t(x)] = uint8_t(80 - (y + dy / 2) * 40 / height);
    }
  return p;
}

TEST(MadEncoder, SmoothFramesAtTheFinestQuantiserStayWithinFourSteps)
{
  // At quantiser 1 on smooth pictures the coefficients are kept almost
  // whole: at most 4 steps a 7-bit sample and a mean under 1, for the key
  // frame and for inter frames that move and copy.
  MadEncoder e;
  e.width = 64;
  e.height = 48;
  e.settings.quantiser = 1;
  std::vector<uint8_t> data;
  std::vector<uint32_t> recon;
  std::string error;
  int copies = 0;
  for (int i = 0; i < 4; i++) {
    MadPicture pic = gradient(64, 48, 3 * i, i);
    int q = 0;
    ASSERT_TRUE(MADENC_frame(e, pic, i == 0, data, q, recon, error)) << error;
    EXPECT_EQ(q, 1);
    Error err = compare(recon, pic);
    EXPECT_LE(err.max, 4) << "frame " << i;
    EXPECT_LT(err.mean, 1.0) << "frame " << i;
    if (i > 0)
      copies += data.size() < 200;
  }
  EXPECT_GT(copies, 0) << "a moved gradient is copied, not coded again";
}

TEST(MadEncoder, RefusesPicturesThatAreNoMovieFrame)
{
  std::vector<uint8_t> data;
  std::vector<uint32_t> recon;
  std::string error;
  int q = 0;
  struct Case {
    int width, height, picw, pich;
  } cases[] = {{40, 32, 40, 32}, {32, 32, 48, 32}, {400, 336, 400, 336}, {0, 16, 0, 16}};
  for (const Case &c : cases) {
    MadEncoder e;
    e.width = c.width;
    e.height = c.height;
    EXPECT_FALSE(MADENC_frame(e, gradient(c.picw, c.pich, 0, 0), true, data, q, recon, error)) << c.width;
    EXPECT_FALSE(error.empty());
  }
}

TEST(MadTool, ReadsTheBuiltMoviesThroughTheStreamLibrary)
{
  const std::string tool = tavotest::build_dir() + "/tools/madtool";
  for (const MadClip &clip : MADCLIP_all()) {
    int frames = clip.movie.frames, keys = (frames - 2) / 15 + 1;
    tavotest::CommandRun r = tavotest::run_command(tool + " info " + tavotest::build_dir() + "/game/" + clip.path);
    EXPECT_EQ(r.code, 0) << clip.path << "\n" << r.out;
    char want[160];
    std::snprintf(want, sizeof want, "%d chunks, %d frames: %d key, %d inter, 1 last; 0 other chunks; 0 refused", frames,
                  frames, keys, frames - keys - 1);
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().back(), want) << clip.path;
    EXPECT_NE(r.out.find("chunk 0 MADk key size"), std::string::npos);
    EXPECT_NE(r.out.find("frame 320x240 quantiser 2 duration 66.667 ms decoded"), std::string::npos);
  }
  // A movie starting with an inter frame, and one whose frame data are cut.
  std::vector<uint8_t> movie = tavotest::read_file(tavotest::build_dir() + "/game/data/video/cross30.mad");
  std::vector<size_t> at;
  ASSERT_TRUE(CHUNKW_split(movie, at));
  std::vector<uint8_t> no_key(movie.begin() + long(at[1]), movie.end());
  std::vector<uint8_t> cut(movie.begin(), movie.begin() + long(at[1]));
  cut[4] = uint8_t(at[1] / 4);
  cut[5] = uint8_t(at[1] / 4 >> 8);
  cut[6] = uint8_t(at[1] / 4 >> 16);
  cut.resize(at[1] / 4);
  // Cut at a chunk boundary half-way: every chunk it holds is whole, the
  // last one is missing.
  std::vector<uint8_t> half(movie.begin(), movie.begin() + long(at[at.size() / 2]));
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *says;
  } cases[] = {{"nokey.mad", no_key, "the first video chunk is not a key frame"},
               {"cut.mad", cut, "1 chunks, 1 frames: 1 key, 0 inter, 0 last; 0 other chunks; 1 refused"},
               {"half.mad", half, "half.mad is cut short: it ends without its last chunk"}};
  for (const Case &c : cases) {
    std::string path = tavotest::temp_root() + "/" + c.name;
    tavotest::write_file(path, c.bytes);
    tavotest::CommandRun r = tavotest::run_command(tool + " info " + path);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out;
  }
  EXPECT_EQ(tavotest::run_command(tool + " frames x 2>&1").code, 2);
}

TEST(MadTool, WritesEveryFrameAsShownAndCaptured)
{
  ASSERT_GT(MEM_initdefault(), 0);
  const std::string tool = tavotest::build_dir() + "/tools/madtool";
  const std::string movie = tavotest::build_dir() + "/game/data/video/zklogo.mad";
  const std::string dir = tavotest::temp_root() + "/frames/zklogo";
  tavotest::CommandRun r = tavotest::run_command(tool + " frames " + movie + " " + dir);
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<uint8_t> bytes = tavotest::read_file(movie);
  std::vector<size_t> at;
  ASSERT_TRUE(CHUNKW_split(bytes, at));
  EXPECT_EQ(r.lines().back(), std::to_string(at.size()) + " frames written to " + dir + ", 0 not written");
  size_t files = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    files += e.path().extension() == ".tga";
  EXPECT_EQ(files, at.size());
  // The first frame, decoded here and shown into a window of its own, is
  // the first file byte for byte.
  const uint8_t *c = &bytes[at[0]];
  const int width = int(MEM_getle(c + 16, 2)), height = int(MEM_getle(c + 18, 2));
  std::vector<uint32_t> frame(size_t(width / 2 * height));
  ASSERT_EQ(MAD_beginframe(c + 24, 0, c[21], MEM_getle(c + 4, 4) - 24), MAD_OK);
  for (int y = 0; y < height; y += 16)
    for (int x = 0; x < width; x += 16)
      ASSERT_EQ(MAD_decodemacroblock(nullptr, frame.data() + y * (width / 2) + x / 2, width, height, nullptr), MAD_OK);
  Window *w = WINDOW_new(width, height, 32, 0);
  WINDOW_set(w);
  ASSERT_EQ(MAD_showframe(0, 0, frame.data(), width, height, 0), 0);
  EXPECT_EQ(GRAPH_captureimage(), tavotest::read_file(dir + "/frame0000.tga"));
  WINDOW_unset();
  WINDOW_destroy(w);
  // A folder that cannot be made.
  EXPECT_EQ(tavotest::run_command(tool + " frames " + movie + " " + dir + "/frame0000.tga/x 2>&1").code, 1);
}

} // namespace
