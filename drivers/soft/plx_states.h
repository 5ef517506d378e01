// Settings of the project's rasterizer driver beyond the states the program
// sends, in the driver's own part of the state numbers (the program never
// sends these, so a game run keeps the defaults).
#pragma once

enum {
  // Worker threads that draw the queued triangles, each on its own bands of
  // rows; 0 or 1: the calling thread alone (the default).
  PLX_STATE_THREADS = 500,
  // Nonzero: every triangle is drawn at once, span by span, in the manner
  // of the driver before its block loops but not its code (today's span
  // path is slower than that driver was); kept for comparison with the
  // queued path within one driver.
  PLX_STATE_DIRECT = 501,
  // Nonzero: the block loops keep to the SSE2 instructions every x86-64
  // processor has, even where the processor has AVX2 (the pixels are the
  // same); kept for comparison.
  PLX_STATE_SSE2ONLY = 502,
};
