// The match journal: what a headless match did, tick by tick, in integers,
// for the match viewer and for replays that check the simulation still runs
// the same way. A header names the run (seed, options, the data build's
// identity, the pitch, kits and shirt numbers); then one frame per game tick:
// the clock, score, play phase, the ball and its predicted path, the owner,
// the referee, the 22 players and the events broadcast in that tick; then a
// trailer with the frame count and a checksum of the header and frame bytes.
//
// Byte layout (little-endian): "TAVOJRNL", version, then the header words as
// 32-bit integers; each frame is its fixed fields as zigzag varints of the
// difference from the previous frame's, then a varint count and values for
// the path and the events; the trailer is "JEND", the frame count and the
// FNV-1a checksum of every frame byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum {
  JOURNAL_VERSION = 2,
  JOURNAL_PLAYERS = 22,
  JOURNAL_PATH_POINTS = 15,  // the next second, every 4 ball ticks
  JOURNAL_MAX_EVENTS = 32,   // a tick's events beyond these are not kept
  JOURNAL_MAX_FRAMES = 4000000,
};

// Player status bits.
enum : int32_t {
  JP_ON_PITCH = 1,
  JP_CONTROLLED = 2,  // a human controller steers him
  JP_DOWN = 4,
  JP_KEEPER = 8,
};

struct JournalHeader {
  uint32_t version = JOURNAL_VERSION;
  uint32_t dataIdentity = 0;  // checksum of the match data the run read
  uint32_t seed = 0, halfMinutes = 0, matchKind = 0, home = 0, away = 0;
  uint32_t options = 1;  // bit 0 stamina on, bit 1 injuries off
  int32_t pitchType = 0;
  int32_t kitColour[2][2] = {};   // each team's kit: colour codes 1 and 2
  int32_t shirt[JOURNAL_PLAYERS] = {};
};

struct JournalPlayer {
  int32_t x = 0, z = 0, heading = 0, action = 0, status = 0;
};

struct JournalFrame {
  uint32_t tick = 0;   // game ticks run
  uint32_t hash = 0;   // the simulator's state hash after the tick
  int32_t period = 0, clockSeconds = 0, addedSeconds = 0;
  int32_t phase = 0, pendingPhase = 0, restartTeam = 0;
  int32_t score[2] = {};
  int32_t ballX = 0, ballY = 0, ballZ = 0;
  int32_t owner = -1;  // player 0..21, -1 none
  int32_t ballFlags = 0;
  int32_t refereeX = 0, refereeZ = 0;
  JournalPlayer players[JOURNAL_PLAYERS];
  std::vector<int32_t> path;    // x, y, z of the predicted points
  std::vector<int32_t> events;  // codes broadcast in the tick
};

struct Journal {
  JournalHeader header;
  std::vector<JournalFrame> frames;
};

// The writer: bytes appended to a buffer the caller saves or streams.
void Journal_encodeHeader(const JournalHeader &h, std::vector<uint8_t> *out);
// Appends one frame, delta-coded against prev (null for the first).
void Journal_encodeFrame(const JournalFrame &f, const JournalFrame *prev, std::vector<uint8_t> *out);
// The trailer over every byte written before it.
void Journal_encodeTrailer(uint32_t frames, uint32_t frameChecksum, std::vector<uint8_t> *out);
// FNV-1a, continued from h.
uint32_t Journal_checksum(std::span<const uint8_t> bytes, uint32_t h = 2166136261u);

// Reads a whole journal. Every read is bounds-checked: a damaged, cut or
// foreign file gives false with the reason in *error and reads nothing past
// the end of bytes. A journal of another version is refused here; one of
// another data build by Journal_checkIdentity.
bool Journal_decode(std::span<const uint8_t> bytes, Journal *out, std::string *error);
bool Journal_load(const char *path, Journal *out, std::string *error);
// False with a message naming both identities when they differ.
bool Journal_checkIdentity(const JournalHeader &h, uint32_t dataIdentity, std::string *error);
