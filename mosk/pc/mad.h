// Movie frames: the decoder of the movies' video frames.
//
// A decoded frame holds one 32-bit word per pair of pixels: from the most
// significant byte down the first pixel's luma Y0, the second pixel's luma
// Y1, and the blue and red differences Cb and Cr the two pixels share; each
// value has 7 bits (0..127, chroma 64 neutral). A frame w pixels wide (a
// multiple of 16) has w / 2 words a row, rows without padding.
//
// The movie player calls MAD_beginframe once a frame and then
// MAD_decodemacroblock for every 16 x 16 macroblock, row by row; the bit
// reader carries on from one macroblock to the next. Frame data come from
// files, so the decoder is told their size and the reference frame's
// bounds: it never reads outside them, and it refuses a broken frame with a
// negative code. A refused frame stays refused until the next
// MAD_beginframe; the caller skips it.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  MAD_OK = 0,
  MAD_ENOFRAME = -1,    // no frame begun, or a bad MAD_beginframe
  MAD_EDIMENSIONS = -2, // width or height not a positive multiple of 16, or a frame above MAD_MAXFRAMEBYTES
  MAD_EREFERENCE = -3,  // a copied block without a reference frame, or reaching outside it
  MAD_ECODE = -4,       // bits that are no coefficient code
  MAD_ERUN = -5,        // a run carrying the coefficient position past 63
  MAD_EEND = -6,        // the frame data end before the macroblock does

  MAD_MAXFRAMEBYTES = 256000, // a decoded frame at 2 bytes a pixel
};

// Starts a frame: the bit reader at data (size bytes of 16-bit little-endian
// words; a missing last byte reads as zero), whether the frame may copy
// blocks from the previous frame (nonzero for every frame but a key frame),
// and the quantiser scale (0..255) for the dequantisation table. The first
// call builds the decoding tables. MAD_OK, or MAD_ENOFRAME for a quantiser
// outside 0..255 or no data with a nonzero size.
int MAD_beginframe(const void *data, int inter, int quantiser, size_t size);

// Decodes the next macroblock into the 16 x 16 pixels at output (a word
// pointer into the output frame). reference points to the same place in
// the previous frame, refframe to that frame's first word; both may be null
// in a key frame, or when no block is copied. width and height are the
// frame's in pixels. MAD_OK, or a refusal above (a null output counts as
// MAD_EDIMENSIONS).
int MAD_decodemacroblock(const uint32_t *reference, uint32_t *output, int width, int height,
                         const uint32_t *refframe);
