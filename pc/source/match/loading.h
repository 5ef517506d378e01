// Loading screens: the logo at start-up, the loading picture on the way into
// the front end, the result screen on the way back from a match, and the
// loading message with its progress bar while a match session opens.
// Pictures are shape banks on the search path "data\cmn\fe\load\", stretched
// to the whole display. Main thread only.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

void Loading_showLogoScreen();
// flag nonzero: the front-end loading screen; 0: the result screen.
void Loading_showLoadScreen(int flag);
void Loading_showMatchScreen();
void Loading_openBar();
void Loading_layoutBar();
// permille: the part loaded, 0..1000 (the session passes 50..950).
void Loading_setProgress(int permille);
void Loading_closeBar();
void Loading_showMessage(int fontsLoaded);
// Shows shape name of file; with wait nonzero flips the page and waits that
// many library timer ticks.
void Loading_showShape(void *file, const char *name, int wait);
char Loading_languageLetter();

// The bar rectangle for a display of width x height, with the bar's left
// edge at xNumber / 928 of the width (477 in a match, 432 in the front end).
struct LoadingBar {
  int x, y, width, height;
};
LoadingBar Loading_barLayout(int width, int height, int xNumber);
const LoadingBar &Loading_bar();
int Loading_isBarOpen();

// The result screen of the match just played: picture number, title text id
// (0 none) and the second line, at most secondSize - 1 bytes (truncated).
struct LoadingResult {
  int screen;
  int title;
};
LoadingResult Loading_chooseMatchScreen(char *second, size_t secondSize);

// What was loaded, shown, clipped, drawn and waited for, one line each
// (tests); cleared by Loading_clearTrace.
const std::vector<std::string> &Loading_trace();
void Loading_clearTrace();
void Loading_note(const std::string &line);
// Forgets the bar (tests).
void Loading_reset();
