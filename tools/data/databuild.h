// The data builder: one program with a stage per data format, writing the
// install tree's data/ from content/ and from procedural generation with the
// game's own format code. Every stage is deterministic: files are taken in
// sorted order, nothing depends on time, and random data comes from fixed
// seeds, so the same input gives the same bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct BuildContext {
  std::string content; // the content/ folder
  std::string out;     // the install tree (data/ is written below it)
  std::string manifest; // the placeholder manifest
  bool verbose = false;  // --verbose: stages also print what they built (the formation pictures)
};

// One stage: its name (the command-line word), a line of help, and the
// function that writes its outputs; 0 on success, else a process exit code.
struct BuildStage {
  const char *name;
  const char *help;
  int (*run)(const BuildContext &ctx);
};

// The stage table (stages.cpp).
extern const BuildStage databuild_stages[];
extern const int databuild_stagecount;

// Helpers shared by the stages.
// A well-mixed hash of x as a number in [0, 1): the procedural pictures'
// repeatable noise.
inline float db_hash01(uint32_t x)
{
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return float(x & 0xffffff) / float(0x1000000);
}
// Whether (x, y) is inside the polygon of points x0 y0 x1 y1 ... (even-odd).
inline bool db_inPolygon(const std::vector<float> &pts, float x, float y)
{
  bool in = false;
  const size_t n = pts.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
      in = !in;
  }
  return in;
}
bool db_readfile(const std::string &path, std::vector<uint8_t> &bytes);
// The next word of a line as a number (decimal, or 0x hex) within lo..hi.
bool db_number(std::istringstream &in, int64_t lo, int64_t hi, int64_t *out);
// The text without the blanks, tabs and carriage returns round it.
std::string db_trim(const std::string &s);
// Reads a content file of '|'-separated rows: blank lines and lines that
// start with '#' are skipped, and each row goes to `row` with its line
// number and its fields trimmed. False when the file cannot be read (said,
// naming it) or when `row` refuses a line (it says why).
bool db_readrows(const std::string &path,
                 const std::function<bool(int line, const std::vector<std::string> &fields)> &row);
// False (with a message naming it) when raw data would start like a packed
// block, which the game's loaders would try to unpack.
bool db_israw(const std::string &name, const std::vector<uint8_t> &bytes);
// Writes a raw data file through a temporary file and a rename, creating
// folders; refuses bytes that would read as a packed block.
bool db_writefile(const std::string &path, const std::vector<uint8_t> &bytes);
// Appends the 8-byte CRC trailer ("\0cRC" and the CRC-16, little-endian) the
// data-file loader checks on the files the resource list marks.
void db_addtrailer(std::vector<uint8_t> &bytes);
// Every regular file below a folder, as paths relative to it with '/'
// separators, in byte order.
std::vector<std::string> db_listfiles(const std::string &folder);
// An archive of every file below a content folder; member names are the
// relative paths with backslashes. kind 0 lets the writer choose. The files
// are raw data and are refused when they would read as packed blocks.
int db_buildarchive(const std::string &folder, const std::string &output, int kind);
// The placeholder manifest: lines "<path below data/> <kind> <owner ...>";
// '#' starts a comment.
struct Placeholder {
  std::string path;
  std::string kind;
  std::string owner;
};
bool db_readmanifest(const std::string &path, std::vector<Placeholder> &entries);

int db_stage_archives(const BuildContext &ctx);
int db_stage_placeholders(const BuildContext &ctx);
int db_stage_fuzzseeds(const BuildContext &ctx);
int db_stage_texts(const BuildContext &ctx);
int db_stage_credits(const BuildContext &ctx);
int db_stage_shelltexts(const BuildContext &ctx);
int db_stage_sysmsg(const BuildContext &ctx);
bool db_stubfile(const std::string &path, std::vector<uint8_t> &bytes);
int db_stage_anim(const BuildContext &ctx);
int db_stage_formations(const BuildContext &ctx);
int db_stage_camera(const BuildContext &ctx);
int db_stage_camrep(const BuildContext &ctx);
int db_stage_scenes(const BuildContext &ctx);
int db_stage_layouts(const BuildContext &ctx);
int db_stage_movies(const BuildContext &ctx);
int db_stage_t3dtest(const BuildContext &ctx);
int db_stage_t3dseeds(const BuildContext &ctx);
int db_stage_render(const BuildContext &ctx);
int db_stage_cues(const BuildContext &ctx);
int db_stage_sound(const BuildContext &ctx);
int db_stage_music(const BuildContext &ctx);
int db_stage_speech(const BuildContext &ctx);
int db_stage_names(const BuildContext &ctx);
int db_stage_pitch(const BuildContext &ctx);
int db_stage_players(const BuildContext &ctx);
int db_stage_sky(const BuildContext &ctx);
int db_stage_stadium(const BuildContext &ctx);
int db_stage_props(const BuildContext &ctx);
int db_stage_kqdb(const BuildContext &ctx);
int db_stage_shapes(const BuildContext &ctx);
int db_stage_shapeseeds(const BuildContext &ctx);
int db_stage_fonts(const BuildContext &ctx);
int db_stage_glow(const BuildContext &ctx);
int db_stage_fmp(const BuildContext &ctx);
int db_stage_pictures(const BuildContext &ctx);
int db_stage_curve(const BuildContext &ctx);
int db_stage_setplays(const BuildContext &ctx);
int db_stage_loading(const BuildContext &ctx);
