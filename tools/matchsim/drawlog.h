// matchsim --draw-log FILE [--language N]: the 2D display layer's draw list
// of every rendered frame (the information boxes' and the overlay panels'
// texts, pictures, panels and boxes with their places) goes to FILE. The
// match runs in the back end of the screen system as the game's does; the
// list is recorded and not drawn, as no display is open. Without the option
// nothing of this runs and the match is as before. A tool that plays several
// matches (kqtool) appends each one's log, starting "match N".
#pragma once

bool DrawLog_option(const char *a, const char *v, bool *ok);
bool DrawLog_active();
// Before the session opens: the layouts, the match texts and the options.
bool DrawLog_begin();
// After Match_openSession / before Match_closeSession.
void DrawLog_openSession();
void DrawLog_closeSession();
