// Screen capture of the current window's clip rectangle to a TGA image,
// and the choice of a texture format the driver stands in with.
#pragma once
#include <cstdint>
#include <vector>

enum { GRAPH_CAPTURE_SAVE = 1, GRAPH_CAPTURE_BUILD = 2 };

// Bit 0: builds the image and saves it to path (the save's result; 0 when
// the image could not be built). Bit 1 alone: builds the image and hands it
// to *image (freed with MEM_freeanon; 0 and nothing built when image is
// null). Neither bit: 0.
int GRAPH_capture(int flags, const char *path, void **image = nullptr);
// The TGA image of the current window's clip rectangle, as bytes.
std::vector<uint8_t> GRAPH_captureimage();
// The best texture format 1..12 the driver takes for a wanted format, 0
// when none scores below 10000.
int DTEX_bestformat(int wanted);
// The score of a candidate format with the driver flags f (lower is better).
int DTEX_formatscore(int candidate, int wanted, uint32_t flags);
