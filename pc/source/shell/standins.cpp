#include "pc/source/shell/standins.h"

#include <string>

namespace {
int closecount;
std::string titlelog;
int software = 1;
} // namespace

StandinGameSetup FEgameSetup;
StandinMatchSettings FEmatchSettings;
uint8_t FEPADsides[20];

void GRAPH_closedisplay(int) { closecount++; }
int STANDIN_closedisplaycount() { return closecount; }
void DISPOBJcloseTitleArchive() { titlelog += 'c'; }
void DISPOBJopenTitleArchive(int language) { titlelog += char('0' + (language & 0x3F)); }
const char *STANDIN_titlelog() { return titlelog.c_str(); }
void STANDIN_titlelogclear() { titlelog.clear(); }
int SYSisSoftwareDriver() { return software; }
void STANDIN_setsoftwaredriver(int s) { software = s; }
