// Contact sheets of the animation bank: every clip of a family drawn as stick
// figures, key pose by key pose, in a side view and a front view over a
// ground line, with the ball at the strike frame and the strike frame's
// cell framed. One image per family, written as uncompressed 24-bit TGA.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/animbuild/bank_build.h"

namespace animbuild {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

// The TGA file of an image (bottom-up rows, BGR).
std::vector<uint8_t> encodeTga(const Image &img);

// The sheet of one family (a role of bank.roles) drawn from the built bank
// through the game's loaders; an empty image when no record has that role.
Image renderFamilySheet(const BuiltBank &bank, const std::string &role);

// Writes "<role>.tga" for every role into outDir; false with a message.
bool writeContactSheets(const BuiltBank &bank, const std::string &outDir, std::string *error);

} // namespace animbuild
