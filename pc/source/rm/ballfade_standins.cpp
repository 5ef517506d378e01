// Stand-ins for the ball, trophy and misc-page render modules and the screen
// fade, which the render manager calls: each does nothing. Stand-in until
// those modules (3D-2's ball and fade share) are merged; this file goes with
// its line in pc/CMakeLists.txt.
#include "pc/source/rm/rmmodules.h"

void Ball_setResources() {}
void Ball_open() {}
void Ball_close() {}
void Ball_drawShadow() {}
int Ball_draw() { return 0; }
void Trophy_setResources() {}
void Trophy_open() {}
void Trophy_close() {}
void Trophy_draw() {}
void Misc_setResources() {}
void Misc_open() {}
void Misc_close() {}
void Fade_open() {}
void Fade_close() {}
void Fade_draw() {}
