// Stand-in services of the program spine; see the header.
#include "pc/source/shell/main_standin.h"

#include "pc/source/data/matchday_standin.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/startlog.h"

namespace {

struct StandinState {
  int stadium = 0;
  int special = 0;
};

StandinState st;

} // namespace

void SRM_init() { MAINlog("SRM_init"); }
void SRM_shutdown() { MAINlog("SRM_shutdown"); }
void Audio_setHeapSize(int32_t) { MAINlog("Audio_setHeapSize"); }
void Audio_init() { MAINlog("Audio_init"); }
void Audio_shutdown() { MAINlog("Audio_shutdown"); }
void FESCGLOB_init() { MAINlog("FESCGLOB_init"); }
void FESCGLOB_setStadiumChoice(int stadium) { st.stadium = stadium & 0x1F; }
int FESCGLOB_getStadiumChoice() { return st.stadium; }
void SAVEloadConfigOptions() { MAINlog("SAVEloadConfigOptions"); }
void FECHATopen() { MAINlog("FECHATopen"); }
void FECHATclose() { MAINlog("FECHATclose"); }
void Highlight_scanFiles() { MAINlog("Highlight_scanFiles"); }
void Loading_showLogoScreen() { MAINlog("Loading_showLogoScreen"); }
void Loading_showLoadScreen(int) {}
void Loading_layoutBar() {}
void FETMopen(int mode)
{
  if (mode == 2)
    st.special = 1;
  else
    FETMglobals()->gameMode = mode;
}
void FETMclose(int) {}
int FETMspecialFlagOn() { return st.special; }
void FETMupdateAfterMatch() {}
uint32_t FETMgetScreenAfterMatch() { return 'S' | 'C' << 8 | '0' << 16 | uint32_t('1') << 24; }
void FETMsetMatchTitle() {}
void FETMsetUserTeams() {}
// The options' last pair of teams, else 1318 v 1335.
void FETMsetNextMatchTeams()
{
  const uint16_t a = FEOPTgetLastTeam(0), b = FEOPTgetLastTeam(1);
  const bool chosen = a != 0 && b != 0 && a != 0xFFFF && b != 0xFFFF;
  FETMglobals()->nextTeams[0] = chosen ? a : 1318;
  FETMglobals()->nextTeams[1] = chosen ? b : 1335;
}
// Leaving the front end for a match: the next match's teams from the
// database, set up as the match-day set-up sets them up.
void FETMenterBackendForMatch()
{
  const FetmGlobals &fe = *FETMglobals();
  MATCHDAYstandin_setTeams(fe.nextTeams[0], fe.nextTeams[1]);
}

void fesc82_syncHostSettings() {}
