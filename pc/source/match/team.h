// The two teams of the match: their records and the 22 players, the set-up
// for the match and each period, the per-step team passes (tactical pass,
// player pass, second pass, tactical level, stamina, offside line), the
// line-up with its presets, specialists and substitutions, the player
// searches and the hand-over of human controllers, and the restart roles,
// walls and restart places. Team-list order decides every tie.
//
// Files: team.cpp (records and passes), team_lineup.cpp (line-ups),
// team_seat.cpp (seating on formation slots), team_search.cpp (searches and
// control), team_restart.cpp (restart roles and walls).
#pragma once
#include "pc/source/match/fixmath.h"
#include "pc/source/match/matchsettings.h"

#include <cstdint>

struct PlayerObject;
struct ControlState;

// The line-up of one team: who is on the pitch now, the committed line-up
// (differs where a substitution waits) and the one being edited.
struct LineupMap {
  uint8_t current[11];
  uint8_t committed[11];
  uint8_t pending[11];
  uint8_t spare;
  uint16_t committedCount;
  uint16_t allowance;  // 9999 unlimited, never lowered
  uint16_t pendingCount;
};

enum : uint32_t {
  TF_KEEPER_OUT = 1u << 0,  // the goalkeeper comes out at the ball holder
  TF_ATTACKING = 1u << 1,
  TF_OFFSIDE_RECORDED = 1u << 7,
  TF_TACTICS_STEP = 1u << 8,
  TF_LEVEL_HOLD = 1u << 10,
  // The team AI's mode bits; go wide is the bit the tactical level reads.
  TF_PUSH = 1u << 9,
  TF_GO_WIDE = 1u << 10,
  TF_LINE_SET = 1u << 11,
};

enum { SLOT_NONE = 255, SQUAD_NONE = 255 };

struct TeamRecord {
  int32_t index;  // 0 or 1
  int32_t end;    // the end it defends: 0 the goal at negative z
  TeamRecord *otherTeam;
  MatchTeamData teamData;
  PlayerObject *players[11];  // the first playerCount are on the pitch
  PlayerObject *ballSidePlayer;
  PlayerObject *attackChoice;  // when set the tactical level keeps its choice
  PlayerObject *committedPlayer;
  PlayerObject *deepestPlayer;
  PlayerObject *mostAdvancedPlayer;
  PlayerObject *nearestToTarget;
  PlayerObject *freeNearestToTarget;
  PlayerObject *chaser;
  PlayerObject *supportPlayer;
  int32_t aiFlag;
  PlayerObject *designatedCarrier;
  PlayerObject *goalkeeper;  // none after he is sent off
  PlayerObject *setPieceMembers[3];
  int32_t setPieceCounter;
  int32_t skillLevel;  // 0..2
  int32_t periodWord;
  int32_t inPossession;
  int32_t tacticalLevel;  // 0 all-out attack .. 4 all-out defence
  int32_t teamStyle;      // 0..14
  int32_t unsetLevel;
  int32_t offsideLine;
  int32_t ownGoalLineZ, goalLineZ2;
  PlayerObject *slotOrderPlayers[11];
  // Team-AI player words.
  PlayerObject *designatedReceiver;
  PlayerObject *calledPlayer;
  PlayerObject *lastReleasingKeeper;
  uint8_t slotPartners[16][4];  // team-list indexes, 255 none
  int32_t setPieceWords[2];
  PlaneVector ballFromGoal;
  int32_t aiFlagCountdown;
  int32_t playerCount;
  int32_t humanCount;
  int32_t aiCounters[2];
  int32_t manoeuvre;  // 0 none, 1..4
  int32_t aiCountdown;
  uint32_t teamFlags;
  int32_t injuredOnPitch;  // kept by the injury code
  // The goalkeeper words.
  ControlState *keeperControl;  // the human controller steering the goalkeeper
  int32_t keeperHoldState;      // non-zero: the goalkeeper is made to hold the ball
  uint32_t keeperFlags;         // bit 0 handling allowed
  int32_t keeperHandlingBar;    // non-zero: no goalkeeper of the team may handle
  int32_t keeperRehandleBar;    // non-zero: the goalkeeper may not handle again yet
  int32_t keeperAlternation;
  // Marking links and the team manoeuvre (the state itself is `manoeuvre`).
  uint32_t markerCount;         // marking links the team holds
  int32_t manoeuvreTimer;       // time units since the manoeuvre started
  int32_t trapLineZ;            // step-up: the line the defenders move up to
  int32_t trapCount;            // step-up: players sent up
  PlayerObject *cornerRunnerA;  // runner of manoeuvre 2
  PlayerObject *cornerRunnerB;  // runner of manoeuvre 3
  int32_t cornerSide;           // manoeuvre 3: 1 the +x touch line
  PlayerObject *doubleTarget;   // double team: the opponent closed down
  PlayerObject *doubleCloser;   // double team: the key player waiting to join
  int16_t engagedCount;         // double team: players in it
  int16_t targetIndex;          // double team: 0 the ball holder, 1..3 a set-piece member
  uint32_t manoeuvreFlags;      // bit 0 paused
  // The team AI's words: the player chosen to shoot, the defensive and
  // midfield lines with the posts of the line's defenders, the defenders and
  // midfielders that may join the attack, and the counts around the ball
  // line (goal side, attacking side, free defenders goal side).
  PlayerObject *shooter;
  int32_t defensiveLine, midfieldLine;
  Point3 linePosts[5];
  int32_t defenderLimit, midfielderLimit;
  int32_t goalSideCount, attackCount, freeDefenderCount;
  // Human control: the called player's kick kind and timer, the timer of a
  // tactics change, and the slot that started the manoeuvre.
  int32_t calledKickKind;
  int32_t calledTimer;
  int32_t tacticChangeTimer;
  int32_t manoeuvreControlSlot;
  // The running count of the team's restart takers handed a controller: the
  // next taker gets the controller after the last one given.
  int32_t controllerTurn;
  // The called player's run for the return pass: the start of his kick's
  // window and the flight tick and point where he meets the ball.
  int32_t passWindowStart;
  int32_t passMeetingTick;
  Point3 passMeetingPoint;
};

// The 22 players: 0..10 team 0, 11..21 team 1.
PlayerObject *Team_allPlayers();
TeamRecord *Team_get(int index);
// Clears both team records and links them to each other (match init).
void Team_clearRecords();

// Records and passes.
void Team_initPlayers();
void Team_initForMatch(int team, int playerCount);
void Team_linkPlayerAnimations(int team);
void Team_setupForPeriod(int team, int end, int phase);
void Team_refreshPeriodData(int team);
void Team_updateTacticalLevel(int team);
void Team_setTacticalLevel(int team, int level);
void Team_updateStamina(int team);
void Team_updateOffsideLine(int team);
void Team_setReactionDelays(int team, int skipKeeper, const PlayerObject *exceptMarker);
void Team_stepTactics(int team);
void Team_stepPlayers(int team);
void Team_stepSecondPass(int team);
int Team_updatePossessionFlags(PlayerObject *player, int gained);
int Team_isRepositioning(int team);
void Team_setRepositioning(int team, int on);
int Team_hasActionMark(int team);
void Team_clearOffsidePositions(int team);
void Team_clearMotionCallbacks(int team, int arg);
void Team_setAllPlayerStates(int team, int action, int exceptAction, int exceptSlot);
void Team_setIdlePlayerStates(int team, int action, int exceptSlot);
void Team_faceBall(int team);
void Team_updateAnimations(int team);
void Team_playAnimation(int team, int keeperAnim, int outfieldAnim);
PlayerObject *Team_getGoalkeeper(int team);
PlayerObject *Team_findBySquadSlot(int team, int squadSlot);
PlayerObject *Team_getSpecialist(int team, int role);

// Line-ups, presets, specialists and substitutions.
LineupMap *Team_lineupMap(int team);
// Checks a set-up and its squad before any use: every preset's shapes in
// the tables, exactly playerCount slots used (a larger formation loses
// players, a smaller one is refused), every used slot naming a squad player
// once (others are refilled from the bench by role). 1 with the set-up
// repaired in place, 0 refused with a message.
// Computer players may use the boost: no setting or option switches this
// off, so it is a constant of the team code (on for every team).
enum { TEAM_BOOST_SETTING = 1 };
inline int Team_boostSetting(int) { return TEAM_BOOST_SETTING; }

int Team_validateSetup(MatchTeamData *setup, const MatchSettingsTeam &part, int playerCount, const char **why);
void Team_setupForMatch(int team);
void Team_initPresets(int team);
void Team_bindSquadPlayer(int team, int pitchIndex, int squad);
int Team_loadTactics(MatchTeamData *source, int team);
void Team_selectTacticPreset(int team, int preset);
// The tactic preset (0-2) a team's overlay shows while its tactic change
// timer runs (a human has just cycled the presets), else 3: none shown.
int Team_shownTactic(int team);
void Team_fillSpecialistRoles(int team);
void Team_dropSpecialist(int team, int squad);
int Team_checkLineupSwap(int team, int squadA, int squadB, int *kind);
int Team_editLineup(int team, int squadA, int squadB);
int Team_commitLineup(int team);
int Team_revertLineup(int team);
int Team_substitutionsLeft(int team);
int Team_nextPendingSubstitution(int *team, int *pitchIndex);
int Team_applyPendingSubstitution(int team);
int Team_chooseSubstitute(int team, int pitchIndex, int kind);
int Team_chooseSubstituteFor(int team, int leaving, int kind);
// 1 when the player left, 0 refused (no such player on the pitch).
int Team_removePlayer(int team, int pitchIndex);
int Team_squadSlotAt(int team, int pitchIndex);
int Team_slotOfSquadPlayer(int team, int squad);
void Team_exportTeamData(uint8_t out[TEAM_SETUP_BYTES], int team);
int Team_indexOf(int value, int count, const uint8_t *list);
int Team_bestIndex(int count, const int32_t *values);
// The first slot of the order that holds a squad player and is not
// excluded (none excluded when excluded is null); -1 when there is none.
int Team_firstFreeFromTable(const uint16_t slots[16], const uint8_t order[16], const bool *excluded);

// Seating on formation slots: (role, slot) pairs of the current preset in
// seating order, and the squad players free to take them with their roles.
struct RoleSeating {
  struct Pair {
    uint8_t role, slot;
    bool filled;
  } pairs[16];
  int pairCount;
  uint8_t taken[SQUAD_MAX], roles[SQUAD_MAX], pitchOf[SQUAD_MAX];
  int seated, nextPitch;
};
void Team_buildPresetRoles(MatchTeamData *data, int preset);
void Team_orderByRoleTable(int count, uint8_t *order, const uint8_t *roles);
void Team_buildRoleOrder(int team, int mode);
// One strictness level 0..5 of seating: each pair not yet filled takes the
// best free candidate its role admits at that level.
void Team_fillRoleGroup(int team, int level, int mode, RoleSeating *seating);
int Team_pickByRoleMask(int team, int mode, const uint32_t mask[2], const uint8_t *taken, const uint8_t *roles);
// The same pick among the squad of a team part.
int Team_pickFromSquad(const MatchSettingsTeam &part, int mode, const uint32_t mask[2], const uint8_t *taken,
                       const uint8_t *roles);
void Team_copyHomeRoles(int team);
void Team_assignMarkingRoles(int team);

// Searches: each skips a player whose currentSlot equals exclude (255 none,
// 0 the goalkeeper) and, unless said, players reserved or down.
enum : uint32_t { SEARCH_NOBODY = 0x7FFF8000u };
PlayerObject *Team_nearestPlayer(const Point3 &point, TeamRecord *team, int exclude, uint32_t *distance);
PlayerObject *Team_nearestAiOutfield(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_nearestUsable(const Point3 &point, TeamRecord *team, int exclude, int humanSlot, int outfieldOnly);
PlayerObject *Team_nearestEligible(const Point3 &point, TeamRecord *team, int humanSlot, int outfieldOnly);
PlayerObject *Team_nearestAiAny(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_nearestAiPlayer(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_bestChaserByHeading(TeamRecord *team, int exclude);
PlayerObject *Team_pickBallChaser(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_nearestToBall(TeamRecord *team, int exclude);
PlayerObject *Team_nearestByValue(int32_t value, TeamRecord *team, int exclude);
PlayerObject *Team_nearestByTarget(const Point3 &point, TeamRecord *team, int exclude, uint32_t *distance);
PlayerObject *Team_nearestTargetTo(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_nearestFacingBall(TeamRecord *team, int exclude);
PlayerObject *Team_nearestGoalSide(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_nearestFreePlayer(const Point3 &point, TeamRecord *team, int exclude);
PlayerObject *Team_nearestOpponentInBox(const PlayerObject *player, int32_t xMin, int32_t xMax, int32_t zMin,
                                        int32_t zMax, int32_t maxDist, int exclude);
PlayerObject *Team_nextOutfieldPlayer(PlayerObject *player);
void Team_switchControl(PlayerObject *from, PlayerObject *to);
int Team_grabHumanControl(PlayerObject *player, const PlayerObject *except, int onlyFree);
void Team_assignRestartControl(int team);

// Restart roles, walls and restart places.
void Team_assignRestartRoles(int team);
void Team_buildWall(int team);
void Team_moveToRestartPlaces(int team, int phase);
int Team_hasGoalkeeper(int team);

