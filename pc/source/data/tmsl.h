// The tournament script language: a stream of 32-bit tokens, one stream a
// competition kind, each a sequence of part sections that set the settings
// of the stage and of its groups for one part. The interpreter runs one
// section at a time and continues where the last one stopped; it stays
// inside the stream, calls only the 56 keyword handlers and takes template
// numbers only from the program's template table.
#pragma once
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournstage.h"

#include <cstdint>
#include <span>

enum TmslKeyword : uint32_t {
  TMSL_CREATE = 0,
  TMSL_STAGE_TYPE = 1,
  TMSL_STAGE_AMNT = 2,
  TMSL_PLAYOFF_TREE_SIZE = 3,
  TMSL_GROUP_AMNT = 4,
  TMSL_GROUP_TEAM_AMNT = 5,
  TMSL_SCHEDULE = 6,
  TMSL_SCHEDULE_TYPE = 7,
  TMSL_MATCH_PLAY_TYPE = 8,
  TMSL_POINTS_WIN = 9,
  TMSL_POINTS_LOSE = 10,
  TMSL_POINTS_DRAW = 11,
  TMSL_ADVANCE_RULE1 = 12,
  TMSL_ADVANCE_RULE2 = 13,
  TMSL_ADVANCE_RULE3 = 14,
  TMSL_ADVANCE_RULE4 = 15,
  TMSL_ADVANCE_RULE5 = 16,
  TMSL_ADVANCE_RULE6 = 17,
  TMSL_ADVANCE_RULE7 = 18,
  TMSL_ADVANCE_RULE8 = 19,
  TMSL_TIEBREAKER_RULE1 = 20,
  TMSL_TIEBREAKER_RULE2 = 21,
  TMSL_TIEBREAKER_RULE3 = 22,
  TMSL_TIEBREAKER_RULE4 = 23,
  TMSL_TIEBREAKER_RULE5 = 24,
  TMSL_TIEBREAKER_RULE6 = 25,
  TMSL_INGAME_TIEBREAKER_RULE1 = 26,
  TMSL_QUALIFY_RULE1 = 27,
  TMSL_QUALIFY_RULE2 = 28,
  TMSL_QUALIFY_RULE3 = 29,
  TMSL_QUALIFY_RULE4 = 30,
  TMSL_QUALIFY_RULE5 = 31,
  TMSL_ADVANCE_TEAMS_INTO = 32,
  TMSL_TEAMID_SOURCE = 33,
  TMSL_TEAMID_DB_REQUEST = 34,
  TMSL_TEAM_MATCHNUM = 35,
  TMSL_TEAMID_DB_ELIM_REQUEST = 36,
  TMSL_TEAM_SET_STORAGE = 37,
  TMSL_TEAM_GET_STORAGE = 38,
  TMSL_SEED_QUALIFIER = 39,
  TMSL_STAGE_END = 40,
  TMSL_END = 41,
  TMSL_RETURN_FRONTEND = 42,
  TMSL_RETURN_FRONTEND_NO_USERS = 43,
  TMSL_RETURN_FRONTEND_USERS_ELIMINATED = 44,
  TMSL_NAME_STAGE = 45,
  TMSL_NAME_GROUP = 46,
  TMSL_PLAYOFF_ROUND = 47,
  TMSL_ADVANCE_BEST_RUNNER = 48,
  TMSL_INIT_ROUND1 = 49,
  TMSL_WOBQ_START_ROUND1 = 50,
  TMSL_INIT_ROUND2 = 51,
  TMSL_WOBQ_START_ROUND2 = 52,
  TMSL_CARRY_FORWARD_STATS = 53,
  TMSL_USE_GROUP_PLAYTYPE = 54,
  TMSL_COPY_INTERZONE_TEAM = 55,
  TMSL_KEYWORDS = 56,
};

// Outcome of running a section.
enum TmslResult {
  TMSL_OK = 0,            // stopped behind a STAGE_END or TMSL_END
  TMSL_BAD_KEYWORD = 1,   // a token that is no keyword
  TMSL_NO_OPERANDS = 2,   // the stream ends inside a keyword's operands
  TMSL_NO_END = 3,        // the stream ends without an end token
  TMSL_BAD_TEMPLATE = 4,  // SCHEDULE names no template of the table
  TMSL_NO_SCRIPT = 5,
};

struct TmslHandler {
  const char *name;
  uint8_t operands;
  void (*run)(Cup *t, CupStage *s, const uint32_t *operands);
};
extern const TmslHandler TmslHandlerTable[TMSL_KEYWORDS];

// Runs the next section of a stream from token start; the stage's cursor
// ends behind the end token (or where a fault stopped it).
TmslResult TMSLrunTokens(Cup *t, int stage, std::span<const uint32_t> tokens, int start);
// The built-in script of that number from its start, and a later section
// afresh (settings and groups cleared) from the stage's own cursor.
TmslResult TMSLrun(Cup *t, int stage, int script);
TmslResult TMSLrunFresh(Cup *t, int stage);
void TMSLclearSettings(CupStage *s);
// Picks the kind's script and runs its first section on the stage.
TmslResult TOURNrunDefinition(Cup *t, int stage, int kind);

// The program's scripts and fixture templates.
std::span<const uint32_t> TMSLgetScript(int script);
int TMSLscriptOfKind(int kind);  // -1 for a kind without a script
const FixtureTemplate *TMSLgetTemplate(int index);  // nullptr when there is none
int TMSLtemplateCount();
