// The players' kit content: one shape bank per kit (each team's home and
// away kit by its team-table index, the training kits, the goalkeepers' and
// the referee's), the common body bank and the texture layout of the player
// models' slots. Kit images are 8-bit with their own 256-entry palette:
//   0..9    skin (the shirt-front palettes take the wearer's skin here)
//   10      the wearer's skin for the low-level shirts and legs
//   11..17  shirt-back text colours (11 edge, 12 fill)
//   32..47  colour 1 from dark to light, 48..63 colour 2, 64..79 colour 3
//   80..95  mud
// Body images (skin, hands, heads) use entries 0..15 of the skin palette;
// hair images entries 32..47 of the hair palette; boots entries 0..7 of
// the kit's "bop0".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fshwrite/fshwrite.h"

struct KitSpec {
  uint32_t colour[3]; // RGB of colours 1..3
  int design;         // 0..50
  bool keeper;        // long sleeves and gloves in the bank
};

// The RGB of the database's kit colours 0..22 (from content/kits/colours.txt).
bool PK_readColours(const std::string &path, std::vector<uint32_t> &out, std::string &error);
std::vector<FshEntry> PK_kitBank(const KitSpec &kit);
std::vector<FshEntry> PK_commonBank();
// The slots every part, variant and texture level claims; half: the low
// layout (every slot half its size).
std::string PK_layout(bool half);
// The pattern a design shows: 0 plain, 1 stripes, 2 hoops, 3 halves, 4 sash,
// 5 contrasting sleeves.
int PK_pattern(int design);
