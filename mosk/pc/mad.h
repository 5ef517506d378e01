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

// ---------------------------------------------------------------------------
// Showing frames
// ---------------------------------------------------------------------------
// A frame is shown either through a video overlay of the display layer or
// converted to RGB into the current window. Scaling kinds: 0 one to one;
// 1 doubled, every second screen row left as it was; 2 doubled, the rows
// between interpolated; 3 doubled with horizontal and vertical
// interpolation. The overlay needs a driver that hands out its device
// object, and this platform's display layer makes no surfaces for it, so
// opening it falls back to software mode. Main thread only.
enum {
  MAD_MODE_OVERLAY = 1,
  MAD_MODE_SOFTWARE = 2,
  MAD_EKIND = -1,  // a scaling kind outside 0..3
  MAD_EDEPTH = -2, // a window depth other than 15, 16 or 32, or 32 bits with a kind other than 0
};

// Closes any open overlay, keeps the movie's place, size and kind for
// MAD_displayframe, and tries the overlay unless softwareonly is nonzero.
void MAD_openoverlay(int x, int y, int width, int height, int kind, int softwareonly);
// Lets go of the overlay and the device object; software mode from then on.
void MAD_closeoverlay();
int MAD_getmode();
// Shows a frame of the opened size: through the overlay, or (in software
// mode, or once the overlay fails) drawn into the display page. 1.
int MAD_displayframe(const uint32_t *frame);
// The overlay's share of MAD_displayframe; any failure leaves software mode.
void MAD_overlayframe(const uint32_t *frame);
// Draws a frame (width / 2 words a row) into the current window at x, y.
// 0 when drawn (or nothing is visible), else MAD_EKIND or MAD_EDEPTH.
int MAD_showframe(int x, int y, const uint32_t *frame, int width, int height, int kind);
