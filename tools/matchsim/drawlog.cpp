// The draw log of a headless match; see the header.
#include "tools/matchsim/drawlog.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/present/infobox.h"
#include "pc/source/present/panel.h"
#include "pc/source/rm/rmmanager.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/text.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *path = nullptr;
int language = 0;
std::FILE *out = nullptr;
uint64_t frames = 0;
// Matches logged so far: a tool playing several appends each one's log.
int matches = 0;
std::vector<std::string> last;

// The render's overlay step, in the renderer's order (the queue of shows and
// hides first, then the boxes, then the panels), its lists kept.
void onFrame()
{
  frames++;
  std::vector<std::string> lines;
  InfoBox_flushQueue();
  if (Render_state()->menuMode != 1) {
    InfoBox_drawFrame();
    lines = DISPOBJdrawList();
    Panel_updateAll();
    Panel_drawFrame();
    const std::vector<std::string> &panels = DISPOBJdrawList();
    lines.insert(lines.end(), panels.begin(), panels.end());
  }
  uint32_t shown = 0;
  Clock_getDisplayTime(&shown, nullptr);
  std::fprintf(out, "frame %" PRIu64 " tick %" PRIu64 " clock %02u:%02u", frames, uint64_t(Match_ticksRun()),
               shown / 60, shown % 60);
  if (lines == last && frames > 1) {
    std::fprintf(out, " same\n");
    return;
  }
  std::fprintf(out, " box %s panels", InfoBox_openCount() ? InfoBox_openName() : "none");
  bool any = false;
  for (int i = 0; i < PANEL_COUNT; i++)
    if (const OverlayPanel *p = Panel_get(i); p && p->panel) {
      std::fprintf(out, "%s%.4s", any ? "," : " ", FEUTILidToText(p->id));
      any = true;
    }
  std::fprintf(out, "%s\n", any ? "" : " none");
  for (const std::string &l : lines)
    std::fprintf(out, "  %s\n", l.c_str());
  last = std::move(lines);
}

} // namespace

bool DrawLog_option(const char *a, const char *v, bool *ok)
{
  const std::string o = a;
  if (o == "--draw-log") {
    *ok = v != nullptr;
    path = v;
    return true;
  }
  if (o == "--language") {
    char *end = nullptr;
    const long n = v ? std::strtol(v, &end, 10) : -1;
    // 0 English, 2 French, 3 German, 4 Italian, 5 Spanish, 6 Swedish, 7
    // Dutch (1 has no match texts)
    *ok = v && *v && !*end && n >= 0 && n <= 7 && n != 1;
    language = int(n);
    return true;
  }
  return false;
}

bool DrawLog_active() { return path != nullptr; }

bool DrawLog_begin()
{
  if (!path)
    return true;
  out = std::fopen(path, matches ? "a" : "w");
  if (!out) {
    std::fprintf(stderr, "cannot write the draw log %s\n", path);
    return false;
  }
  // As the game's start: the options (score, clock and player panels on by
  // default), the layouts of the boxes and panels and the match texts.
  if (matches++ == 0) {
    FEOPTinit();
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, uint32_t(language));
    MAINregisterLayouts();
  }
  frames = 0;
  last.clear();
  std::fprintf(out, "match %d\n", matches);
  TEXTopen(language, TEXT_MATCH);
  Render_setFrameHook(onFrame);
  return true;
}

void DrawLog_openSession()
{
  if (!path)
    return;
  FESYSopen(1);
  DISPOBJshowPointer(0);
  DISPOBJsetTrace(2);
}

void DrawLog_closeSession()
{
  if (!path)
    return;
  DISPOBJsetTrace(0);
  FESYSclose();
  TEXTclose();
  std::fprintf(out, "frames %" PRIu64 "\n", frames);
  std::fclose(out);
  out = nullptr;
}
