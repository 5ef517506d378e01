// Loading screens; see the header.
#include "pc/source/match/loading.h"

#include "host/host_file.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/softfont.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "pc/source/shell/startlog.h"

#include <cstdio>
#include <cstring>

namespace {

// Loads shape banks, draws their pictures and texts, and keeps a single progress bar between
// calls. A screen function adds the load folder to the search path or relies on an earlier call
// having done so, loads a bank, finds a checked shape in it, draws, flips and releases the bank.
// The bar instead keeps its bank in the shared bar state from Loading_openBar until
// Loading_closeBar or Loading_reset. The steps also leave lines in a shared trace, and a missing
// picture is noted there without stopping the screen.
const char LOAD_PATH[] = "data\\cmn\\fe\\load\\";

// The shape is looked up inside file, so the two are set together and dropped together; an open
// bar may still have a null shape when its bank was unusable.
struct BarState {
  int open = 0;
  void *file = nullptr;
  Shape *shape = nullptr;
  LoadingBar rect{};
};

BarState bar;
std::vector<std::string> trace;

// A bank from the registry is read only after it has been checked whole.
Shape *findShape(void *file, const char *name)
{
  // A null file is accepted, so callers can pass on a failed load without testing it.
  if (!file)
    return nullptr;
  const int32_t size = HIFILEdataSize(file);
  char why[128];
  if (size <= 0 || !SHAPE_bankcheck(file, size_t(size), why)) {
    Loading_note(std::string("bad bank: ") + (size <= 0 ? "empty" : why));
    return nullptr;
  }
  return SHAPE_bankfind(static_cast<const ShapeBank *>(file), name);
}

// Every load bank is built: one that cannot be read (missing, a folder) or
// fails the bank check is named, and its pictures are left out.
void *loadFile(const char *name)
{
  // The handle is returned even when the bank is empty or damaged. findShape checks again and
  // refuses it, and the caller still has to release it.
  Loading_note(std::string("load ") + name);
  void *file = HIFILEload(name, 0);
  const int32_t size = file ? HIFILEdataSize(file) : 0;
  char why[128];
  // The size test comes first so that the bank check does not see a null or empty file; why is
  // filled for the message when that check fails.
  const bool unread = !file || size <= 0, damaged = !unread && !SHAPE_bankcheck(file, size_t(size), why);
  if (unread || damaged) {
    const char *found = HIFILEfindOnPaths(name);
    std::string shown = found ? found : std::string(LOAD_PATH) + name;
    char host[4096];
    // The alert shows the host path when the translation works, otherwise the game path.
    if (HOST_translatepath(shown.c_str(), host, sizeof host))
      shown = host;
    if (unread)
      PRINT_alert("Loading - the load bank %s cannot be read (missing, a folder or empty)\n", shown.c_str());
    else
      PRINT_alert("Loading - the load bank %s is damaged: %s\n", shown.c_str(), why);
  }
  return file;
}

// "lgl?.fsh" with the language letter in place of the "?".
void languageFile(char *out, size_t size, const char *stem)
{
  std::snprintf(out, size, "%s%c.fsh", stem, Loading_languageLetter());
}

// Text x of a column: the text centred in width pixels from start.
int centred(int font, const char *text, int start, int width)
{
  // A 100 pixel text in a 250 pixel column from 231 starts at 75 + 231 = 306. A text wider than
  // the column starts left of it.
  float w = 0, h = 0;
  DISPOBJmeasureText(font, text, &w, &h);
  return (width - int(w)) / 2 + start;
}

// A text of the loading screen, noted in the loading trace and drawn.
void drawText(int font, int x, int y, const char *text)
{
  Loading_note("text " + std::to_string(font) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               (text ? text : ""));
  DISPOBJdrawText(font, text, x, y);
}

// Each team has its own static buffer, so both names can be used in one format call, but a second
// call for the same team overwrites the first result. The precision bounds the read, so the stored
// name needs no terminator. Without team info the name is empty.
const char *teamName(int team)
{
  const TeamInfo *t = Match_settings()->teams[team].teamInfo;
  static char names[2][sizeof t->middleName + 1];
  names[team][0] = 0;
  if (t)
    std::snprintf(names[team], sizeof names[team], "%.*s", int(sizeof t->middleName), t->middleName);
  return names[team];
}

} // namespace

char Loading_languageLetter()
{
  // Values 2 to 7 in the low byte pick a letter, so 4 gives 'i'; other values, or no options
  // record, give 'e'.
  const FEOptions *o = FEOPTcurrent();
  static const char letters[] = "fgiswd";
  const int language = o ? int(o->word[2] & 0xFF) : 0;
  return language >= 2 && language <= 7 ? letters[language - 2] : 'e';
}

void Loading_showShape(void *file, const char *name, int wait)
{
  Shape *shape = findShape(file, name);
  // Taken before the drawing and kept, because a zero result here skips the wait further down.
  const int selected = WINDOW_hidden();
  if (shape)
    SHAPE_stretch(shape, GRAPH_displaywidth(), GRAPH_displayheight());
  WINDOW_unset();
  // The wait counts from the moment of drawing, so time spent in the flip is part of it.
  const uint32_t drawn = TIMER_gettick();
  Loading_note(std::string(shape ? "show " : "missing ") + name);
  // With wait 0 the picture stays unflipped, so the caller can draw texts over it and flip once.
  if (!wait)
    return;
  WINDOW_flip();
  // Only a picture that reached the page is held on screen; the wait sleeps
  // on the library timer between its ticks.
  if (!shape || !selected || TIMER_rate.load() <= 0)
    return;
  Loading_note("wait " + std::to_string(wait));
  // The unsigned subtraction keeps the elapsed count right when the tick counter wraps.
  while (TIMER_gettick() - drawn < uint32_t(wait))
    if (!TIMER_waitpass(TIMER_systick.load()))
      return; // a quit signal: the front end's next pump ends the program
}

void Loading_showLogoScreen()
{
  MAINlog("Loading_showLogoScreen");
  HIFILEaddSearchPath(LOAD_PATH);
  char name[16];
  languageFile(name, sizeof name, "lgl");
  void *file = loadFile(name);
  Loading_showShape(file, "bg01", 400);
  if (file)
    HIFILErelease(file);
}

void Loading_showLoadScreen(int flag)
{
  HIFILEaddSearchPath(LOAD_PATH);
  if (!flag) {
    Loading_showMatchScreen();
    return;
  }
  char name[16];
  languageFile(name, sizeof name, "lod");
  void *file = loadFile(name);
  Loading_showShape(file, "bg01", 0);
  WINDOW_flip();
  if (file)
    HIFILErelease(file);
}

LoadingResult Loading_chooseMatchScreen(char *second, size_t secondSize)
{
  if (second && secondSize)
    second[0] = 0;
  const MatchSettings &ms = *Match_settings();
  const MatchRecord &rec = *MatchRecord_get();
  const FetmGlobals &g = *FETMglobals();
  const int exitCode = Match_getExitCode();
  // r starts as the winning side, 2 for a draw, and is then turned to the user's view: 0 won, 1
  // lost. If the user's team is side 1 and side 1 wins, r goes from 1 to 0.
  int r = rec.score[0] > rec.score[1] ? 0 : rec.score[1] > rec.score[0] ? 1 : 2;
  const TeamInfo *team0 = ms.teams[0].teamInfo;
  if (r != 2 && (!team0 || team0->teamId != g.userTeams[0]))
    r = 1 - r;
  // Taken from the raw score and not from r, since the name must be the actual winner's. It
  // matters in a deciding tie, where winnerLine is set.
  const char *winner = teamName(rec.score[1] > rec.score[0] ? 1 : 0);
  // The stage word: the match count code, 7 in a knock-out tie that must
  // produce a winner.
  const bool deciding = exitCode == 2 && ms.matchCountCode == 7;
  const int mode = g.resultScreenFlag ? 2 : g.gameMode;
  LoadingResult out{0, 0};
  bool winnerLine = false;
  switch (mode) {
  case 2: out = {8, 972}; break;
  case 25: out = {8, 690}; break;
  case 3: out = {7, 0}; break;
  case 4:
  case 5:
    if (mode == 4 && deciding) {
      out = {r != 0 ? 5 : 4, 971};
      winnerLine = true;
    } else {
      // A match that did not end with exit code 2 gets the same picture as a draw.
      out.screen = exitCode != 2 ? 2 : r == 0 ? 1 : r == 1 ? 3 : 2;
    }
    break;
  case 23: out = {6, 0}; break;
  case 24:
    out.screen = 9;
    if (deciding) {
      out.title = 971;
      winnerLine = true;
    }
    break;
  case 26: out = {0, 227}; break;
  default: break;
  }
  // Overrides whatever the mode chose. Its title is nonzero, so neither the winner nor the score
  // line is written and second stays empty.
  if (ms.matchKind == 2) {
    out = {10, 973};
    winnerLine = false;
  }
  if (winnerLine && second && secondSize)
    std::snprintf(second, secondSize, "%s", winner);
  // Screens without a title of their own get the score line, and the general title if the match
  // ended with exit code 2.
  if (out.title == 0) {
    if (exitCode == 2)
      out.title = 970;
    // Team names come from the database: the line is bounded and cut short.
    if (second && secondSize)
      std::snprintf(second, secondSize, "%s  %d - %d  %s", teamName(0), int(rec.score[0]), int(rec.score[1]),
                    teamName(1));
  }
  return out;
}

void Loading_showMatchScreen()
{
  char second[80];
  const LoadingResult res = Loading_chooseMatchScreen(second, sizeof second);
  const char *title = res.title ? TEXTget(res.title) : "";
  const char *bottom = TEXTget(13);
  char name[16];
  // Screen 8 loads "ld08.fsh"; the picture inside is called "ld01" whatever the number.
  std::snprintf(name, sizeof name, "ld%02d.fsh", res.screen);
  void *file = loadFile(name);
  Loading_showShape(file, "ld01", 0);
  // The fonts are loaded between releasing and preparing the textures, and the closing steps undo
  // this after the flip, when the texts have been drawn.
  T3D_releaseTextures();
  DISPOBJloadFonts();
  T3D_prepareTextures();
  PLOXEN_window(2);
  SOFTFONTsetColour(0xFFFFFFFF);
  drawText(1, centred(1, title, 231, 250), 183, title);
  drawText(0, centred(0, second, 231, 250), 196, second);
  drawText(1, centred(1, bottom, 160, 165), 449, bottom);
  GRAPH_flushwindow();
  WINDOW_flip();
  T3D_releaseTextures();
  DISPOBJfreeFonts();
  if (file)
    HIFILErelease(file);
}

LoadingBar Loading_barLayout(int width, int height, int xNumber)
{
  // Results round down. A 640 x 480 display with xNumber 477 gives x 328, y 429 + 20 = 449, width
  // 148 and height 5.
  auto scale = [](int size, int number, int denominator) { return int((size * number + 0.9999) / denominator); };
  return {scale(width, xNumber, 928), scale(height, 687, 768) + 20, scale(width, 216, 928), scale(height, 9, 768)};
}

void Loading_openBar()
{
  // A second open is ignored, which keeps the bank already held from being lost.
  if (bar.open)
    return;
  bar.open = 1;
  // A match opened without the logo or load screen before it (the tools'
  // matches) still finds the bar in the load folder.
  HIFILEaddSearchPath(LOAD_PATH);
  bar.file = loadFile("lbar.fsh");
  bar.shape = findShape(bar.file, "lbar");
  bar.rect = Loading_barLayout(GRAPH_displaywidth(), GRAPH_displayheight(), 477);
}

// Loading_openBar writes the match position, so this has to come after it to have an effect on the
// bar.
void Loading_layoutBar() { bar.rect = Loading_barLayout(GRAPH_displaywidth(), GRAPH_displayheight(), 432); }

void Loading_setProgress(int permille)
{
  if (!bar.open)
    return;
  permille = permille < 0 ? 0 : permille > 1000 ? 1000 : permille;
  const LoadingBar &b = bar.rect;
  // The bar grows by widening the clip over a full-size shape: at x 328 and width 148, 950
  // permille gives 328 + 140 = 468.
  const int right = b.x + b.width * permille / 1000;
  WINDOW_unset();
  WINDOW_display();
  WINDOW_setclip(b.x, b.y, right, b.y + b.height);
  Loading_note("clip " + std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(right) + " " +
               std::to_string(b.y + b.height));
  // An empty clip shows nothing: the bar is not drawn at all.
  if (bar.shape && right > b.x) {
    SHAPE_draw(bar.shape, b.x, b.y);
    Loading_note("draw lbar");
  }
  WINDOW_unset();
}

void Loading_closeBar()
{
  if (!bar.open)
    return;
  // The full bar is drawn while the bank is still held; afterwards the state is cleared so that no
  // pointer into the released bank remains.
  Loading_setProgress(1000);
  if (bar.file)
    HIFILErelease(bar.file);
  bar = BarState{};
}

// With fontsLoaded nonzero the caller's fonts and textures are used and left in place; with 0 they
// are loaded here and freed after the flip.
void Loading_showMessage(int fontsLoaded)
{
  const char *text = TEXTget(13);
  if (!fontsLoaded) {
    T3D_releaseTextures();
    DISPOBJloadFonts();
    T3D_prepareTextures();
  }
  PLOXEN_window(2);
  float w = 0, h = 0;
  DISPOBJmeasureText(1, text, &w, &h);
  SOFTFONTsetColour(0xFFFFFFFF);
  drawText(1, (GRAPH_displaywidth() - int(w)) / 2, 183, text);
  GRAPH_flushwindow();
  WINDOW_flip();
  if (!fontsLoaded) {
    T3D_releaseTextures();
    DISPOBJfreeFonts();
  }
}

const LoadingBar &Loading_bar() { return bar.rect; }
int Loading_isBarOpen() { return bar.open; }
const std::vector<std::string> &Loading_trace() { return trace; }
void Loading_clearTrace() { trace.clear(); }
void Loading_note(const std::string &line)
{
  // Lines past the first 1000 are dropped until the trace is cleared.
  if (trace.size() < 1000)
    trace.push_back(line);
}
void Loading_reset()
{
  if (bar.file)
    HIFILErelease(bar.file);
  bar = BarState{};
  trace.clear();
}
