// The game-state image: a competition stored as its creation parameters,
// how far play went and every result the user produced or abandoned, with
// the user's database edits, the players' statistics and the front end's
// tournament globals. Restoring rebuilds the Cup from the parameters and
// replays play to the same point. The image is versioned (magic and version
// in bytes 0-3), keeps its fields in their fixed order with room for 64
// drawn teams, a team bit set apart from the options copy and a blob that
// holds full edit tables; every count and offset of an image from a save or
// a peer is checked before a rebuild uses it.
#pragma once
#include "pc/source/data/tourn.h"

#include <cstdint>
#include <span>
#include <string>

constexpr uint32_t IMG_MAGIC = 0x01495354u;  // "TSI" and version 1
constexpr uint32_t IMG_BLOB_OFFSETS = 4;     // u32 each: tables 6, 5, statistics, 3, 4
constexpr uint32_t IMG_SAVED_FIXTURES = 24;  // 252 schedule entries of 8 bytes
constexpr uint32_t IMG_SAVED_MAX = 252;
constexpr uint32_t IMG_SAVED_COUNT = 2040;
constexpr uint32_t IMG_DRAWN_ORDER = 2042;   // 64 x u16
constexpr uint32_t IMG_DRAWN_MAX = 64;
constexpr uint32_t IMG_DRAW_GENERATOR = 2172;  // 6 x u32
constexpr uint32_t IMG_FINAL_ROUND = 2196;   // 16 x u16
constexpr uint32_t IMG_NEWEST_TIE = 2228;
constexpr uint32_t IMG_PARTS_DONE = 2230;
constexpr uint32_t IMG_FIXTURES_SEEN = 2256;
constexpr uint32_t IMG_COUNT_T4 = 2258;
constexpr uint32_t IMG_COUNT_T3 = 2260;
constexpr uint32_t IMG_COUNT_T6 = 2262;
constexpr uint32_t IMG_COUNT_T5 = 2264;
constexpr uint32_t IMG_KIND = 2266;
constexpr uint32_t IMG_REDRAWS = 2268;
constexpr uint32_t IMG_KEPT = 2270;
constexpr uint32_t IMG_PARAMS = 2272;        // TournamentParams, 184 bytes
constexpr uint32_t IMG_PLAY_UNTIL = 2456;
constexpr uint32_t IMG_SCORE_COUNT = 2458;
constexpr uint32_t IMG_RESULT_INDEX = 2460;
constexpr uint32_t IMG_SCORE_LOG = 2462;     // 400 x {home, away}
constexpr uint32_t IMG_SCORE_MAX = 400;
constexpr uint32_t IMG_RESULT_CODES = 3262;  // 2 bits a stop fixture
constexpr uint32_t IMG_RESULT_MAX = 404;
constexpr uint32_t IMG_TEAM_BITS = 3364;     // 32 bytes
constexpr uint32_t IMG_OPTIONS = 3396;       // 32 bytes
constexpr uint32_t IMG_USER_FLAGS = 3428;    // 4 parts x 400 fixtures
constexpr uint32_t IMG_BLOB = 5028;
constexpr uint32_t IMG_BLOB_SIZE = 168000;  // full edit tables and the statistics of every entrant
constexpr uint32_t IMG_FRONT_END = IMG_BLOB + IMG_BLOB_SIZE;  // 48 bytes
constexpr uint32_t IMG_MATCH_PLAYERS = IMG_FRONT_END + 48;    // 30 x u16
constexpr uint32_t IMG_MATCH_CODES = IMG_MATCH_PLAYERS + 60;  // 8 bytes, 4 two-bit codes a byte
constexpr uint32_t IMG_KICK_OFF_MINUTE = IMG_MATCH_CODES + 8;
constexpr uint32_t IMG_FRONT_END_VALUE = IMG_KICK_OFF_MINUTE + 1;
constexpr uint32_t IMG_SIZE = IMG_FRONT_END_VALUE + 3;

enum { RESULT_UNPLAYED = 0, RESULT_SIMULATE = 1, RESULT_SCORE_LOG = 2 };

// The schedule entry of the saved fixtures and the full schedule.
struct ScheduleEntry {
  uint32_t teams;  // bits 0-13 home, 14-27 away, 28 played, 29-31 weekday
  uint8_t homeGoals;
  uint8_t awayGoals;
  uint16_t date;   // bits 0-4 day, 5-8 month, 9-10 year, 11-15 round code
};
static_assert(sizeof(ScheduleEntry) == 8);

struct TournamentState {
  uint32_t unused;
  uint8_t image[IMG_SIZE];
  uint16_t allTeamCount;
  uint16_t allTeams[TOURN_ALL_TEAMS];
};

// The state block of a Cup that names none.
TournamentState *TOURNdefaultState();
uint8_t *TOURNimage(Cup *t);

uint32_t TOURNimageSize(const Cup *t);
// Copies a checked image into the state (false, with why, for a bad one).
bool TOURNputImage(Cup *t, std::span<const uint8_t> source, std::string *why);
void TOURNgetImage(Cup *t, std::span<uint8_t> dest);
// Stores the Cup into the image; the image size, or 0 when it does not fit
// (the database's error text says why).
uint32_t TOURNstoreImage(Cup *t, uint8_t *out, const uint8_t *options, int optionsLength, int copyOut);
// Rebuilds the Cup; false, with why, for an image that fails its checks
// (nothing is rebuilt then).
bool TOURNrestoreImage(Cup *t, const uint8_t *image, size_t imageLength, uint8_t *outOptions, int optionsLength,
                       int fromImage, int notCounted, std::string *why);
bool TOURNsaveToState(Cup *t);
bool TOURNloadFromState(Cup *t);
void TOURNsaveUserFixtureFlags(Cup *t, int stage);
void TOURNloadUserFixtureFlags(Cup *t, int stage);
// Appends the last match's final score to the score log; false when full.
bool TOURNlogMatchScore(Cup *t);
bool TOURNappendScore(Cup *t, int home, int away);
void TOURNlogResultCode(uint8_t *image, int index, int code);
int TOURNreadResultCode(const uint8_t *image, int index);
// "" for an image a rebuild may use, else what is wrong with it.
std::string TOURNcheckImage(std::span<const uint8_t> image);

void TOURNimageSetNewestTieCode(Cup *t, int code);
void TOURNclearMatchPlayers(Cup *t);

uint16_t TOURNimage16(const uint8_t *image, uint32_t offset);
void TOURNimageSet16(uint8_t *image, uint32_t offset, uint16_t value);
uint32_t TOURNimage32(const uint8_t *image, uint32_t offset);
void TOURNimageSet32(uint8_t *image, uint32_t offset, uint32_t value);
