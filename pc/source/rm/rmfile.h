// The match renderer's files from the match resource list: every model,
// layout and shape bank a render module opens is checked before use, and
// one that is missing or damaged ends the program naming it (exit code 3).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ShapeBank;

// A loaded model image and its size; fatal when the entry is missing.
const uint8_t *RenderFile_model(int entry, size_t *size);
// A shape bank, checked whole; fatal when missing or damaged.
const ShapeBank *RenderFile_bank(int entry);
// A layout as a NUL-terminated text, checked (square power-of-two pages,
// slots inside them); fatal when missing or damaged.
std::string RenderFile_layout(int entry);
// The entry's file name (for messages).
const char *RenderFile_name(int entry);
