// The movie encoder of the data builder and of madtool: codes pictures as
// the game's movie frames and writes them as a movie file.
//
// Key frames: each 8 x 8 block goes through a forward DCT scaled to the
// decoder's inverse, is quantised by the default intra matrix and the
// frame's scale, and is written as an 8-bit DC and run/level codes in the
// transposed zig-zag order (the variable-length code where a pair has one,
// else the escape). Other frames copy what they can from the previous
// frame, shifted by a motion vector and raised or lowered by a small
// offset, and code the rest. Every choice is made against the encoder's
// reconstruction, which is the game decoder's output for the frame, so
// that the reference never drifts from what the game shows.
//
// A movie file is a chunk stream of "MADk" (key frame), "MADm" (coded
// against the previous frame) and "MADe" (the last frame) chunks, each with
// a 24-byte header: tag and size, 4 unused bytes, the frame duration in
// milliseconds as 16.16, width and height (16-bit), an unused byte, the
// quantiser scale, 2 unused bytes; the frame data follow.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A picture in the frame format's colour space: 7-bit luma a pixel and
// 7-bit Cb, Cr a 2 x 2 square of pixels.
struct MadPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> y;      // width x height
  std::vector<uint8_t> cb, cr; // (width / 2) x (height / 2)
};

// Converts packed 8-bit RGB (3 bytes a pixel) with the JPEG YCbCr
// equations, chroma averaged over each 2 x 2 square, to 7 bits (the
// display's tables map 7-bit v back to 2v + 1).
void MADENC_fromrgb(const uint8_t *rgb, int width, int height, MadPicture &out);

struct MadEncodeSettings {
  int quantiser = 2; // the frame's scale, 1..255; raised while a frame is too large
  // A block is copied when no sample lands further than this from the
  // source, or when coding it would come no closer.
  int copyerror = 2;
};

struct MadEncoder {
  int width = 0, height = 0; // multiples of 16, at most MAD_MAXFRAMEBYTES a decoded frame
  MadEncodeSettings settings;
  std::vector<uint32_t> reference; // the last frame as the game decodes it; empty before the first
  std::vector<int8_t> vectors;     // the vector chosen for each macroblock in the last frame (x, y)
};

// Codes one picture (key: a key frame; the first frame always is one) into
// frame data of whole 16-bit words; the decoded frame becomes the reference
// and is left in recon. false with a message when the picture does not fit
// the encoder or no quantiser keeps the frame within the size limit.
bool MADENC_frame(MadEncoder &e, const MadPicture &picture, bool key, std::vector<uint8_t> &data,
                  int &quantiser, std::vector<uint32_t> &recon, std::string &error);

struct MadMovie {
  int width = 320, height = 240;
  int frames = 1;
  int keyinterval = 15;          // a key frame every so many frames
  uint32_t duration = 0x0042AAAB; // 16.16 ms a frame (15 a second)
  MadEncodeSettings settings;
  std::function<void(int frame, MadPicture &picture)> source;
};

// Writes the whole movie as a chunk stream; recon (when given) receives
// every frame as the game decodes it.
bool MADENC_movie(const MadMovie &movie, std::vector<uint8_t> &out, std::vector<std::vector<uint32_t>> *recon,
                  std::string &error);
