// The shape-bank writer: ".fsh" banks ("SHPI") of 16-byte-header shapes
// with their colour tables, attachments and mip levels, images packed
// through the library's packer on request. Deterministic: the same entries
// give the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FshAttachment {
  uint8_t type; // 'o' or '|'
  std::vector<uint8_t> data; // caller data, stored 8 bytes into the block
};

struct FshEntry {
  std::string name; // four characters
  int type = 0;     // shape type code without the packed bit
  int width = 0, height = 0;
  int hotx = 0, hoty = 0;
  int posx = 0, posy = 0; // stored position (12 bits each)
  int flags = 0;          // texture flag bits (4 bits)
  int mips = 0;           // extra mip levels that follow the image in pixels
  bool pack = false;      // store the image packed (type | 0x80)
  std::vector<uint8_t> pixels; // rows of the image, then the mip levels' rows
  int cluttype = 0;            // 0: no colour table
  int clutcount = 0;
  std::vector<uint8_t> clut;   // the entries
  std::vector<FshAttachment> attachments;
};

// Bytes of one image row of a type (what SHAPE_rowbytes gives).
int FSH_rowbytes(int type, int width);
// Bytes of an image and its mip levels.
size_t FSH_imagebytes(int type, int width, int height, int mips);
// The bank image; empty with a reason in error when an entry is malformed.
std::vector<uint8_t> FSH_write(const char directory[4], const std::vector<FshEntry> &entries, std::string &error);
