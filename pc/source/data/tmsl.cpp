// The tournament script interpreter and its keyword handlers.
#include "pc/source/data/tmsl.h"

#include <cstring>

namespace {

// Group keywords write to the group picked by the last group CREATE. CREATE can set an index as
// high as 48 (135 - 87), so one outside the array falls back to group 0.
CupGroup &group(CupStage *s) { return s->groups[s->interp.groupIndex < TOURN_GROUPS ? s->interp.groupIndex : 0]; }
// Narrows a 32-bit token to a byte-sized setting; higher bits are dropped, so 300 would be stored
// as 44.
uint8_t low(uint32_t v) { return uint8_t(v & 0xff); }

// Selects what the following keywords describe. 66 to 86 give a stage operand of 0 to 20, and 87
// to 135 a group index of 0 to 48, so CREATE 89 selects group 2. Only that second range moves
// groupIndex; after the others, group keywords still write to the group chosen before.
void kCreate(Cup *, CupStage *s, const uint32_t *op)
{
  uint32_t v = op[0];
  if (v >= 66 && v <= 86) {
    s->interp.targetKind = 0;
    s->interp.stageOperand = uint16_t(v - 66);
  } else if (v >= 87 && v <= 135) {
    s->interp.targetKind = 1;
    s->interp.groupIndex = uint16_t(v - 87);
  } else if (v == 13) {
    s->interp.targetKind = 2;
  } else if (v == 11) {
    s->interp.targetKind = 3;
  }
}
void kStageType(Cup *, CupStage *s, const uint32_t *op) { s->stageType = low(op[0]); }
void kStageAmnt(Cup *, CupStage *s, const uint32_t *op) { s->partCount = low(op[0]); }
void kTree(Cup *, CupStage *s, const uint32_t *op) { s->treeCode = low(op[0]); }
void kGroupAmnt(Cup *, CupStage *s, const uint32_t *op) { s->groupCount = low(op[0]); }
void kTeamAmnt(Cup *, CupStage *s, const uint32_t *op) { group(s).teamCount = low(op[0]); }
void kSchedule(Cup *, CupStage *s, const uint32_t *op) { group(s).schedule = uint16_t(op[0]); }
void kScheduleType(Cup *, CupStage *s, const uint32_t *op) { s->scheduleType = low(op[0]); }
void kPlayType(Cup *, CupStage *s, const uint32_t *op) { s->matchPlayType = low(op[0]); }
void kWin(Cup *, CupStage *s, const uint32_t *op) { group(s).pointsWin = low(op[0]); }
void kLose(Cup *, CupStage *s, const uint32_t *op) { group(s).pointsLoss = low(op[0]); }
void kDraw(Cup *, CupStage *s, const uint32_t *op) { group(s).pointsDraw = low(op[0]); }
// The slot comes from the keyword, the rule and its target from the two operands. The count rises
// with each keyword run and stops at 8.
void kAdvance(Cup *, CupStage *s, const uint32_t *op, int slot)
{
  CupGroup &g = group(s);
  g.advanceRules[slot] = low(op[0]);
  uint32_t target = op[1];
  // '/' is 47 and must be tested before the subtraction, since 47 - 87 would wrap to byte 216. An
  // ordinary target such as 91 becomes group 4.
  g.advanceTargets[slot] = target == '/' ? uint8_t(TOURN_ANY_GROUP) : low(target - 87);
  if (g.advanceCount < 8)
    ++g.advanceCount;
}
// Binds the slot at compile time, so eight keywords share one body and still fit the table's
// three-argument function pointer.
template <int Slot> void kAdvanceN(Cup *t, CupStage *s, const uint32_t *op) { kAdvance(t, s, op, Slot); }
// A repeated keyword overwrites its own slot but still raises the count, up to 6.
template <int Slot> void kTieBreakN(Cup *, CupStage *s, const uint32_t *op)
{
  CupGroup &g = group(s);
  g.tieBreaks[Slot] = low(op[0]);
  if (g.tieBreakCount < 6)
    ++g.tieBreakCount;
}
void kInGame(Cup *, CupStage *s, const uint32_t *op)
{
  CupGroup &g = group(s);
  g.inGame[0] = low(op[0]);
  if (g.inGameCount < 5)
    ++g.inGameCount;
}
template <int Slot> void kQualifyN(Cup *, CupStage *s, const uint32_t *op)
{
  CupGroup &g = group(s);
  g.qualifyRules[Slot] = low(op[0]);
  if (g.qualifyCount < 5)
    ++g.qualifyCount;
}
void kAdvanceInto(Cup *, CupStage *s, const uint32_t *op) { group(s).advanceInto = low(op[0]); }
void kTeamSource(Cup *, CupStage *s, const uint32_t *op) { s->teamSource = low(op[0]); }
void kDbRequest(Cup *, CupStage *s, const uint32_t *op) { group(s).dbRequest = uint16_t(op[0]); }
void kMatchNum(Cup *, CupStage *s, const uint32_t *op) { group(s).meetings = low(op[0]); }
// Does nothing itself, but a table entry with an operand still makes the interpreter step over
// that operand.
void kSkip(Cup *, CupStage *, const uint32_t *) {}
// Stage numbers are written from 136 upwards, so an operand of 137 stores stage 1.
void kSetStorage(Cup *, CupStage *s, const uint32_t *op)
{
  CupGroup &g = group(s);
  g.storageStage = low(op[0] - 136);
  g.storageRule = low(op[1]);
}
void kGetStorage(Cup *, CupStage *s, const uint32_t *) { group(s).getStorage = 1; }
void kSeedQualifier(Cup *, CupStage *s, const uint32_t *op) { group(s).seedQualifier = uint16_t(op[0]); }
// Has no effect during a replay, unlike the two conditional returns below, which set their flags
// regardless.
void kReturn(Cup *t, CupStage *s, const uint32_t *)
{
  if (!t->replaying)
    s->stopAfterFixture = 1;
}
void kReturnNoUsers(Cup *, CupStage *s, const uint32_t *) { s->returnNoUsers = 1; }
void kReturnUsersOut(Cup *, CupStage *s, const uint32_t *) { s->returnUsersOut = 1; }
void kNameStage(Cup *, CupStage *s, const uint32_t *op) { s->stageName = uint16_t(op[0]); }
void kNameGroup(Cup *, CupStage *s, const uint32_t *op) { group(s).name = uint16_t(op[0]); }
void kRound(Cup *, CupStage *s, const uint32_t *op) { group(s).code = low(op[0]); }
void kBestRunner(Cup *, CupStage *s, const uint32_t *) { s->scriptFlags[STAGE_FLAG_BEST_RUNNER] = 1; }
void kInit1(Cup *, CupStage *s, const uint32_t *) { s->initRound = 1; }
// Written to the tournament rather than the stage, so TMSLclearSettings does not wipe it.
void kStart1(Cup *t, CupStage *, const uint32_t *) { t->roundStart = 1; }
void kInit2(Cup *, CupStage *s, const uint32_t *) { s->initRound = 2; }
void kStart2(Cup *t, CupStage *, const uint32_t *) { t->roundStart = 2; }
void kCarry(Cup *, CupStage *s, const uint32_t *) { s->scriptFlags[STAGE_FLAG_CARRY_STATS] = 1; }
void kGroupPlayType(Cup *, CupStage *s, const uint32_t *) { group(s).useGroupPlayType = 1; }
void kInterZone(Cup *, CupStage *s, const uint32_t *) { s->scriptFlags[STAGE_FLAG_INTERZONE] = 1; }

} // namespace

// Indexed by token value, so the rows must stay in the order of TmslKeyword. The operand count
// decides how far the cursor moves; a wrong count would make operands be read as keywords.
const TmslHandler TmslHandlerTable[TMSL_KEYWORDS] = {
    {"CREATE", 1, kCreate},
    {"STAGE_TYPE", 1, kStageType},
    {"STAGE_AMNT", 1, kStageAmnt},
    {"PLAYOFF_TREE_SIZE", 1, kTree},
    {"GROUP_AMNT", 1, kGroupAmnt},
    {"GROUP_TEAM_AMNT", 1, kTeamAmnt},
    {"SCHEDULE", 1, kSchedule},
    {"SCHEDULE_TYPE", 1, kScheduleType},
    {"MATCH_PLAY_TYPE", 1, kPlayType},
    {"POINTS_WIN", 1, kWin},
    {"POINTS_LOSE", 1, kLose},
    {"POINTS_DRAW", 1, kDraw},
    {"ADVANCE_RULE1", 2, kAdvanceN<0>},
    {"ADVANCE_RULE2", 2, kAdvanceN<1>},
    {"ADVANCE_RULE3", 2, kAdvanceN<2>},
    {"ADVANCE_RULE4", 2, kAdvanceN<3>},
    {"ADVANCE_RULE5", 2, kAdvanceN<4>},
    {"ADVANCE_RULE6", 2, kAdvanceN<5>},
    {"ADVANCE_RULE7", 2, kAdvanceN<6>},
    {"ADVANCE_RULE8", 2, kAdvanceN<7>},
    {"TIEBREAKER_RULE1", 1, kTieBreakN<0>},
    {"TIEBREAKER_RULE2", 1, kTieBreakN<1>},
    {"TIEBREAKER_RULE3", 1, kTieBreakN<2>},
    {"TIEBREAKER_RULE4", 1, kTieBreakN<3>},
    {"TIEBREAKER_RULE5", 1, kTieBreakN<4>},
    {"TIEBREAKER_RULE6", 1, kTieBreakN<5>},
    {"INGAME_TIEBREAKER_RULE1", 1, kInGame},
    {"QUALIFY_RULE1", 1, kQualifyN<0>},
    {"QUALIFY_RULE2", 1, kQualifyN<1>},
    {"QUALIFY_RULE3", 1, kQualifyN<2>},
    {"QUALIFY_RULE4", 1, kQualifyN<3>},
    {"QUALIFY_RULE5", 1, kQualifyN<4>},
    {"ADVANCE_TEAMS_INTO", 1, kAdvanceInto},
    {"TEAMID_SOURCE", 1, kTeamSource},
    {"TEAMID_DB_REQUEST", 1, kDbRequest},
    {"TEAM_MATCHNUM", 1, kMatchNum},
    {"TEAMID_DB_ELIM_REQUEST", 1, kSkip},
    {"TEAM_SET_STORAGE", 2, kSetStorage},
    {"TEAM_GET_STORAGE", 0, kGetStorage},
    {"SEED QUALIFIER", 1, kSeedQualifier},
    {"STAGE_END", 0, kSkip},
    {"TMSL_END", 0, kSkip},
    {"RETURN_FRONTEND", 0, kReturn},
    {"RETURN_FRONTEND_NO_USERS", 0, kReturnNoUsers},
    {"RETURN_FRONTEND_USERS_ELIMINATED", 0, kReturnUsersOut},
    {"NAME_STAGE", 1, kNameStage},
    {"NAME_GROUP", 1, kNameGroup},
    {"PLAYOFF_ROUND", 1, kRound},
    {"ADVANCE_BEST_RUNNER", 0, kBestRunner},
    {"INIT_ROUND1", 0, kInit1},
    {"WOBQ_START_ROUND1", 0, kStart1},
    {"INIT_ROUND2", 0, kInit2},
    {"WOBQ_START_ROUND2", 0, kStart2},
    {"CARRY_FORWARD_STATS", 0, kCarry},
    {"USE GROUP PLAYTYPE", 0, kGroupPlayType},
    {"COPY OF INTER-ZONE TEAM THAT HAS TRANSFERRED", 0, kInterZone},
};

TmslResult TMSLrunTokens(Cup *t, int stage, std::span<const uint32_t> tokens, int start)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return TMSL_NO_SCRIPT;
  // A negative start counts as 0; one at or past the end skips the loop and gives TMSL_NO_END.
  size_t cursor = start < 0 ? 0 : size_t(start);
  TmslResult result = TMSL_NO_END;
  while (cursor < tokens.size()) {
    uint32_t kw = tokens[cursor++];
    // Recorded before the checks, so after a fault it still holds the token that caused it.
    s->interp.lastKeyword = kw;
    // The cursor already stands behind the end token, which is where the next section begins.
    if (kw == TMSL_END || kw == TMSL_STAGE_END) {
      result = TMSL_OK;
      break;
    }
    // Must come before the table lookup, which has no bounds check of its own.
    if (kw >= TMSL_KEYWORDS) {
      result = TMSL_BAD_KEYWORD;
      break;
    }
    const TmslHandler &h = TmslHandlerTable[kw];
    // The cursor never exceeds the size here, so the unsigned subtraction cannot wrap. On a
    // shortage the cursor goes to the end, leaving nothing to resume.
    if (tokens.size() - cursor < h.operands) {
      cursor = tokens.size();
      result = TMSL_NO_OPERANDS;
      break;
    }
    // Checked before the handler runs, so an unknown template number never reaches the group.
    if (kw == TMSL_SCHEDULE && !TMSLgetTemplate(int(tokens[cursor]))) {
      cursor += h.operands;
      result = TMSL_BAD_TEMPLATE;
      break;
    }
    h.run(t, s, tokens.data() + cursor);
    cursor += h.operands;
  }
  // The stored cursor is 16 bits wide and saturates at 65535 instead of wrapping back into the
  // stream.
  s->interp.cursor = uint16_t(cursor > 0xffff ? 0xffff : cursor);
  return result;
}

// Notes the script number for TMSLrunFresh to continue with. It does not clear earlier settings,
// and on TMSL_NO_SCRIPT it leaves the stage untouched.
TmslResult TMSLrun(Cup *t, int stage, int script)
{
  CupStage *s = TOURNgetStage(t, stage);
  std::span<const uint32_t> tokens = TMSLgetScript(script);
  if (!s || tokens.empty())
    return TMSL_NO_SCRIPT;
  s->interp.script = uint16_t(script);
  return TMSLrunTokens(t, stage, tokens, 0);
}

// Zeroes the bytes from groupCount up to interp, so it depends on the member order of CupStage.
// The interpreter state stays, because TMSLrunFresh needs its script and cursor. Schedules are
// then set apart, as 0 is a real template number.
void TMSLclearSettings(CupStage *s)
{
  auto *from = reinterpret_cast<uint8_t *>(&s->groupCount);
  auto *to = reinterpret_cast<uint8_t *>(&s->interp);
  std::memset(from, 0, size_t(to - from));
  for (CupGroup &g : s->groups)
    g.schedule = TOURN_NO_TEMPLATE;
}

// Clearing comes first, so the old settings are gone even when the script lookup then fails.
TmslResult TMSLrunFresh(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return TMSL_NO_SCRIPT;
  TMSLclearSettings(s);
  std::span<const uint32_t> tokens = TMSLgetScript(s->interp.script);
  if (tokens.empty())
    return TMSL_NO_SCRIPT;
  return TMSLrunTokens(t, stage, tokens, s->interp.cursor);
}

// A kind without a script is turned away before the stage is looked up or changed.
TmslResult TOURNrunDefinition(Cup *t, int stage, int kind)
{
  int script = TMSLscriptOfKind(kind);
  if (script < 0)
    return TMSL_NO_SCRIPT;
  return TMSLrun(t, stage, script);
}
