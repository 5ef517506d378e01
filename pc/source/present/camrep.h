// The replay data (camrep.dat): the automatic replay's programs, then the
// camera scripts it plays. Little-endian 32-bit words:
//   shotPrograms, otherPrograms, an address word (0 in the file), then a
//   table of {size, address word} per program and the programs' byte code
//   back to back: first the programs for replays that hold the last shot
//   (group A), then those for replays without it (group B), the penalty
//   program last;
//   then four script counts (camera-script modes 0-3), an address word, an
//   address word per script, and the scripts back to back, each a u16 total
//   length (counting itself) and its camera command groups.
// The loaded file is never written: the parser checks every count, size and
// command group against the file and gives native views of the programs and
// scripts. The data builder, the game and the data checker all use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum { CAMREP_SCRIPT_MODES = 4 };

struct CamRepData {
  int32_t shotPrograms = 0;
  int32_t otherPrograms = 0;  // group B and, last, the penalty program
  std::vector<std::span<const uint8_t>> programs;
  int32_t scriptCounts[CAMREP_SCRIPT_MODES] = {};
  std::vector<std::span<const uint8_t>> scripts;  // each from its length word
};

// False with the reason when the file does not follow the layout; a group
// or mode without a program or script is refused (a choice among none).
bool CamRep_parse(std::span<const uint8_t> bytes, CamRepData *out, std::string *why);
// The file of the given programs (group A, group B, then the penalty
// program) and scripts by mode; address words 0.
void CamRep_write(const std::vector<std::vector<uint8_t>> &shotPrograms,
                  const std::vector<std::vector<uint8_t>> &otherPrograms, const std::vector<uint8_t> &penaltyProgram,
                  const std::vector<std::vector<uint8_t>> scripts[CAMREP_SCRIPT_MODES], std::vector<uint8_t> *out);
// The bytes of a camera-stream command by its opcode (2 for the unknown).
int CamRep_cameraCommandLength(int opcode);
// Checks a camera stream of frame groups ({i16 frame; u16 count >= 1} and
// the commands); null when sound, else the reason.
const char *CamRep_checkCameraStream(std::span<const uint8_t> stream);
