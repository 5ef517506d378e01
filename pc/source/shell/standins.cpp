#include "pc/source/shell/standins.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"

#include <string>

namespace {
std::string titlelog;

} // namespace

void DISPOBJcloseTitleArchive()
{
  // 'c' and the options language the archive is closed under.
  const FEOptions *o = FEOPTcurrent();
  titlelog += 'c';
  titlelog += char('0' + (o ? (o->word[2] & 0x3F) : 0));
}
void DISPOBJopenTitleArchive(int language) { titlelog += char('0' + (language & 0x3F)); }
const char *STANDIN_titlelog() { return titlelog.c_str(); }
void STANDIN_titlelogclear() { titlelog.clear(); }
void STANDIN_setsoftwaredriver(int s) { SYSsetSoftwareDriver(s); }
