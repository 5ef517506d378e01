// Set-play scripts: the rehearsed routines of throw-ins, corners and free
// kicks. An archive entry (unpacked, little-endian) holds a variant table
// without a count and one routine per variant: a master block that only
// signals, waits and calls back, and up to seven player-role blocks, each
// with its chain of steps, over a path area of 24-byte waypoints.
//
// An entry is parsed once into bounded native records: every offset inside
// the entry, the variant count from the offsets themselves, every step of a
// known type with a length that moves on and holds its data, waypoint
// chains without cycles, at most seven tracks. The loaded bytes are never
// patched. A damaged entry is refused with a report naming what is wrong.
//
// At a throw-in, corner or free kick a team may run a routine: a human side
// picks one of three variants with the set-play button, a computer side asks
// through its team AI; after a short selection time the routine is started
// for that team, the panel shows the variant, and the taker waits until the
// routine is ready. A referee decision or a change of possession cancels it.
//
// Files: setplay_parse.cpp (the entry parser), setplay_target.cpp (target
// and player codes, path targets), setplay_select.cpp (the selection and
// launch).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum {
  SETPLAY_MAX_TRACKS = 7,
  SETPLAY_MIN_TARGET = 4,   // target codes below are "none"
  SETPLAY_MAX_TARGET = 43,
  SETPLAY_MIN_PLAYER = 2,   // player codes 2..13
  SETPLAY_MAX_PLAYER = 13,
  SETPLAY_WAYPOINT_BYTES = 24,
};

enum SetPlayStepType : uint32_t {
  SPS_WALK = 0,
  SPS_RAISE_SIGNALS = 1,
  SPS_WAIT_SIGNALS = 2,
  SPS_TRACK_FLAGS = 3,
  SPS_END_ROUTINE = 4,
  SPS_RELEASE = 5,
  SPS_MARK_DONE = 6,
  SPS_WAIT_TRACKS = 7,
  SPS_CALL_BACK = 8,
  SPS_WAIT_TICKS = 9,
  SPS_MOTION_WORD = 10,
  SPS_TYPES = 11,
};

struct SetPlayWaypoint {
  int16_t kind;            // 0 an offset (dx, dz), 1 a distance at an angle
  int16_t origin;          // target code, below 4 none
  int16_t directionRef;    // kind 1: target code of the direction
  int16_t absoluteOrigin;  // absolute waypoints: target code to add
  int32_t dx, dz;          // or the distance and the angle
  int32_t next;            // index of the next waypoint, -1 for the last
};

struct SetPlayStep {
  uint32_t type;
  uint32_t word[3];   // the step's data words (see the step table)
  // A walk: path flags, curve angle and the index of its first waypoint.
  uint16_t pathFlags;
  int16_t curve;
  int32_t firstWaypoint;
};

struct SetPlayBlock {
  uint16_t roleKind;      // 0 a position, 1 a named player
  uint16_t initialFlags;  // the track's starting flags
  int32_t startWaypoint;  // role kind 0: index of the start position's list
  uint32_t playerCode;    // role kind 1
  uint32_t blockFlags;    // bit 0 absolute waypoints, bit 1 the other team
  std::vector<uint8_t> optionalData;
  std::vector<SetPlayStep> steps;
};

struct SetPlayRoutine {
  uint16_t sideFlags;  // bit 0 drawn for +x, bit 1 for own-goal end 1
  uint16_t referenceTarget;
  SetPlayBlock master;
  std::vector<SetPlayBlock> tracks;  // at most 7
  std::vector<SetPlayWaypoint> waypoints;
};

struct SetPlayEntry {
  std::vector<SetPlayRoutine> variants;
};

struct Point3;
struct PlayerObject;

// A target code 4..43 (kind x 4 + side bit + end bit) for the team whose
// own-goal end is teamEnd: the end bit set is the team's own goal's end,
// clear the end it attacks; the side bit (flipped when mirrored in x) picks
// "+", +x for a team whose own-goal end is 0 (-x otherwise), or "-". Codes
// below 4 give (0, 0). False only when the ball-side player asked for does
// not exist.
bool SetPlay_resolveTarget(int teamEnd, bool mirrorX, int code, const Point3 &current, Point3 *out);
// A player code 2..13 (kind x 2 + end bit; the end bit set is the team
// itself, clear the other team): 1 the goalkeeper, 2 the designated
// receiver, 3 the ball-side player, 4 the ball's owner, 5 the set-piece
// taker and 6 the remembered receiver (both only at a restart). True when
// found.
bool SetPlay_resolvePlayer(int teamEnd, int code, PlayerObject **out);
// The end point of a waypoint chain from a start point (mirror z is the
// half turn). False when a target cannot be resolved.
bool SetPlay_pathTarget(int teamEnd, bool mirrorZ, bool mirrorX, bool absolute, const SetPlayRoutine &routine,
                        int32_t firstWaypoint, const Point3 &start, Point3 *out);

// Parses one unpacked entry. True with the entry filled; false with a report
// in why ("variant 1 track 3 step at 212: zero length") and the entry empty.
bool SetPlay_parseEntry(std::span<const uint8_t> bytes, SetPlayEntry *out, std::string *why);

// The selection: the team selecting or running a set play (2 none), the
// variant 0..2 (-1 none), the routine number in its group (-1 none), the
// match ticks since the selection began, the tick at which a human choice
// launches, the loaded script slot and the running instance (-1 none), the
// state (0 idle, 1 selecting, 2 running) and the set-piece members the
// routine's players replaced. The group and file variant of the launched
// routine are kept beside them.
struct SetPlaySelection {
  int32_t team;
  int32_t variant;
  int32_t scriptNumber;
  uint32_t timer;
  uint32_t deadline;
  int32_t slot;
  int32_t instance;
  int32_t state;
  struct PlayerObject *savedMembers[3];
  int32_t group;        // 0 free kicks, 1 throw-ins, 2 corners; -1 none
  int32_t fileVariant;  // the routine's variant within its entry
};

enum { SETPLAY_IDLE = 0, SETPLAY_SELECTING = 1, SETPLAY_RUNNING = 2 };
enum { SETPLAY_GROUP_FREE_KICK = 0, SETPLAY_GROUP_THROW_IN = 1, SETPLAY_GROUP_CORNER = 2 };
enum { SETPLAY_ROUTINES = 6 };

const SetPlaySelection *SetPlay_selection();
// A computer request: launches at the next step.
void SetPlay_request(int team, int variant);
// A press of the set-play button: variant 0, then 1, 2, 0 ...; the routine
// launches one second after the last press or three after the first.
void SetPlay_cycleVariant(int team);
// The routine number of a variant for the present play phase; -1 none
// (also for a team's routine number outside 0..5).
int SetPlay_pickScript(int team, int variant);
// Once a step, before the instances are ticked.
void SetPlay_tick();
void SetPlay_launch();
void SetPlay_cancel(int keepScript);
// The routine's call-back (data: member slot, 1 set / 0 give back), ignored
// in open play: set makes the player the team's set-piece member of the
// slot, keeping the one he replaced; give back restores the member saved
// for the slot he holds.
void SetPlay_onTrack(PlayerObject *player, const uint32_t *data);
// Any referee decision with the ball dead ends the selection.
void SetPlay_onRefereeDecision();
// For the panel: the variant being chosen, or the running one + 3 until 300
// ticks after the selection began; -1 otherwise or for a side without a
// human controller.
int SetPlay_getShownVariant(int team);
bool SetPlay_isReadyForKick();
bool SetPlay_isRunning();

// The archive and the running routines (setplay_run.cpp). One instance and
// one script slot exist; their index is 0. The archive's 18 entries are
// kept in three groups of six: free kicks, throw-ins, corners.
struct TeamRecord;
using SetPlayTrackFn = void (*)(PlayerObject *player, const uint32_t *data);
using SetPlayEndFn = void (*)(int slot, int instance);
void SetPlay_init();
// length bounds every read of the archive image; without it, the extent its
// directory states (the whole file as the resource list loaded it).
void SetPlay_loadScripts(const void *archive, size_t length);
void SetPlay_loadScripts(const void *archive);
void SetPlay_unloadScripts();
// Unpacks and parses an entry of a group; false with a report.
bool SetPlay_unpackEntry(int group, int entry, SetPlayEntry *out, std::string *why);
// Takes the free script slot for variant of the entry, unpacked and parsed
// at this moment; its index, -1 when the slot is taken or the entry is
// damaged (the report is kept).
int SetPlay_takeFreeEntry(int group, int entry, int variant);
// The same for a routine at hand.
int SetPlay_takeRoutine(const SetPlayRoutine &routine);
const std::string &SetPlay_lastLoadError();
// 0 when the slot holds nothing; 1 when a routine still runs it and force
// is 0; else stops it, frees the slot and gives 2.
int SetPlay_releaseScript(int slot, int force);
// Starts the slot's routine for the team: mirrored in x when drawn for the
// other side of its reference point, turned by a half turn for the other
// end, its roles bound to players. The instance index, -1 when none.
int SetPlay_start(TeamRecord *team, SetPlayTrackFn onTrack, SetPlayEndFn onEnd, int slot);
int SetPlay_stop(int instance);
void SetPlay_stopAll();
void SetPlay_shutdown();
// Once a step: signals raised in one step are seen in the next.
void SetPlay_tickAll();
// The instance runs and its master track has finished.
bool SetPlay_isReadyFlag(int instance);

// What the running instance looks like, for tests and the match tools.
struct SetPlayView {
  bool running;
  int mirror;  // bit 0 z, bit 1 x
  int trackCount;
  uint32_t visibleSignals, doneMask;
  bool masterFinished;
  int32_t masterStep;
  PlayerObject *player[SETPLAY_MAX_TRACKS];
  bool finished[SETPLAY_MAX_TRACKS];
  int32_t step[SETPLAY_MAX_TRACKS];
  uint32_t teamMask[2];
};
SetPlayView SetPlay_view();
