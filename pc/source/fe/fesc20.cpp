// The championship's team choice; see the header.
#include "pc/source/fe/fesc20.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kTeamList = FE4CC("BF00");
constexpr uint32_t kCharMessage = 258;
// Lower case is required here, because each typed character goes through tolower before it is
// compared.
constexpr char kKeyword[] = "vimb7q";
// Must equal the number of letters in kKeyword: completion is decided by this count, and it also
// bounds the index into the keyword.
constexpr int kKeywordLength = 6;
constexpr int kTypedMax = 64;

// State of one visit: matched and widened restart at FEMSG_INIT_SCREEN. The message buffer is
// owned here, made by buildMessage and released by freeMessage.
struct {
  char *message;
  char typed[kTypedMax];
  int matched;
  int widened;
} s;

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

intptr_t charHook(void *context, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t *result)
{
  return FEEDIThook(context, window, message, wparam, lparam, result);
}

// The pointer must go back to null, since FEMSG_PRE_EXIT takes a null message to mean that the box
// has not been shown on this visit.
void freeMessage()
{
  if (s.message)
    MEM_free(s.message);
  s.message = nullptr;
}

// Puts the user's team name (text 2000 + team id) into text 1110 and keeps a heap copy, one byte
// longer than the text for its terminator. After a failed allocation the message stays null and
// the box gets an empty line.
void buildMessage()
{
  const std::string team = TEXTget(2000 + int(FETMglobals()->userTeams[0]));
  const std::string text = FETMformat(TEXTget(1110), &team, 1, nullptr, 0);
  s.message = static_cast<char *>(MEM_alloc("FESC20 MESSAGEBOX STRING", int(text.size()) + 1, MEM_defaultflags));
  if (s.message)
    std::memcpy(s.message, text.c_str(), text.size() + 1);
}

// True for the list button itself or one of its rows. It also proves that the object exists, which
// lets the handler use FEOBJfindById(argument) without a null test.
bool onTeamList(uint32_t id)
{
  FEobj *list = FEOBJfindById(kTeamList);
  FEobj *o = FEOBJfindById(id);
  return list && o && (o == list || FEOBJlistHasRow(list, o));
}

} // namespace

void fesc20_setTeam(FEobj *flag, int teamId)
{
  FESCGLOB_set_current_teams(uint16_t(teamId), uint16_t(FESCGLOB_get_opponent_match_team()));
  if (flag)
    FESCGLOB_set_flag(flag, teamId);
}

// Reads the team from the shared match teams, so call it after fesc20_setTeam or it shows the
// previous team's rank.
void fesc20_showRank()
{
  if (FEobj *tx = find("TX00"))
    fesc90_setNumber(tx, FESCGLOB_get_team_rank(FESCGLOB_get_user_match_team()));
}

// With the keyword typed, teamId is looked up among the final-round teams; otherwise the user's
// match team is compared with two fixed ids. The handler passes that same team, so both paths
// judge one team.
int fesc20_startsInFinalRound(int teamId)
{
  if (s.widened)
    return TOURNisFinalRoundTeam(teamId) ? 1 : 0;
  const int user = FESCGLOB_get_user_match_team();
  return user == 1339 || user == 1325 ? 1 : 0;
}

// Matches the keyword as a growing prefix. A wrong character drops the whole prefix and does not
// start a new one: after "vv" nothing is matched, so the word must be typed again from its first
// letter.
void fesc20_checkKeyword()
{
  if (s.widened)
    return;
  const uint8_t c = FEEDITgetChar();
  if (!c)
    return;
  if (s.matched < kTypedMax) {
    s.typed[s.matched++] = char(c);
    bool same = s.matched <= kKeywordLength;
    for (int i = 0; same && i < s.matched; i++)
      same = std::tolower(uint8_t(s.typed[i])) == kKeyword[i];
    if (!same) {
      s.matched = 0;
    } else if (s.matched == kKeywordLength) {
      s.widened = 1;
      s.matched = 0;
      FESYSqueueSound(3, 100);
    }
  } else {
    s.matched = 0;
  }
  // Consumes the character; left in place, one key press would be taken again on the next tick.
  FEEDITsetChar(0);
}

int fesc20_widened() { return s.widened; }

int32_t SC20_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    s.widened = 0;
    s.matched = 0;
    TOURNsetStartInFinalRound(0);
    FETMopen(5);
    FESCGLOB_load_team_defs(0);
    FESCGLOB_add_team_name_texts();
    freeMessage();
    GRAPH_setmsghandler(kCharMessage, charHook);
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    fesc20_setTeam(find("FL00"), FESCGLOB_get_user_match_team());
    fesc20_showRank();
    return 0;
  case FEMSG_TICK_SCREEN:
    fesc20_checkKeyword();
    return 0;
  case FEMSG_HILITE_CHANGED:
    if (onTeamList(argument)) {
      // the hilited row's entry (the list button is its first row)
      const int index = FEOBJfindById(argument)->value;
      if (index >= 0 && index < FESCGLOB_team_def_count()) {
        fesc20_setTeam(find("FL00"), FESCGLOB_get_team_def_at(index)->teamId);
        fesc20_showRank();
      }
    }
    return 0;
  case FEMSG_INIT_LIST:
    FEOBJfillList(FEOBJfindById(argument), FESCGLOB_find_team_def(FESCGLOB_get_user_match_team()),
                  FESCGLOB_text_id_count(), FESCGLOB_text_ids(), 1);
    return 9;
  case FEMSG_LIST_PICK:
    FESYSinitRelease(40, argument);
    FEMSGsend(screen ? screen : FESYSgetScreen(), FEMSG_SELECT, argument);
    return 0;
  case FEMSG_CURVE_BUTTON:
    if (argument == 0) {
      FESYSleaveCurveBar();
      SC20_handler(screen, FEMSG_LIST_PICK, FESYSgetCurveReturnHilite());
      return 3;
    }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (onTeamList(argument)) {
      FEobj *o = FEOBJfindById(argument);
      const int user = FESCGLOB_get_user_match_team();
      if (fesc20_startsInFinalRound(user)) {
        // Set before FETMopen(4) and cleared again at FEMSG_DESTROY_SCREEN, so the choice does not
        // outlive this screen.
        TOURNsetStartInFinalRound(1);
        FETMopen(4);
        o->destination = FE4CC("SC22");
      } else {
        o->destination = FE4CC("SC21");
      }
      FETMsetUserTeams(user, 0);
      FESCGLOB_set_team_management_team(user);
    }
    return 0;
  case FEMSG_PRE_EXIT:
    // The first request for SC22 opens the box and returns 1. The box's button asks for SC22
    // again, and by then the kept message lets the request through with 0.
    if (FEUTILnormaliseId(argument) == FE4CC("SC22") && !s.message) {
      buildMessage();
      FEBOXopen(1, FE4CC("MBOK"));
      FEBOXsetButtonText(0, 933);
      FEBOXsetLine(0, s.message ? s.message : "");
      // The final round's backdrop sequence, leaving any pending action.
      const int pending = FETMgetPendingAction();
      FETMsetPendingAction(1);
      FETMsetBackdropForAction();
      FETMsetPendingAction(pending);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (argument == FE4CC("MBOK"))
      FESYSgotoScreenAndPush("SC22");
    return 0;
  case FEMSG_DESTROY_SCREEN:
    GRAPH_setmsghandler(kCharMessage, nullptr);
    TOURNsetStartInFinalRound(0);
    freeMessage();
    return 0;
  default:
    return 0;
  }
}
