// The four movies of the front end, generated frame by frame: the
// project's abstract logo, the introduction's moving gradients and shapes,
// a crossing wipe, and the credit roll of the project's own text. All are
// deterministic functions of the frame number.
#pragma once
#include "tools/madenc/madenc.h"

struct MadClip {
  const char *path;   // below the install tree
  const char *title;
  MadMovie movie;
};

// The four movies in the order of the movie player's indices 0..3.
std::vector<MadClip> MADCLIP_all();
