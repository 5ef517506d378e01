// Full-screen movies a screen plays and waits for: the player pumped in a
// loop of its own (its pump, the driver's page flip) until the movie ends
// or, when skippable, Esc or any pad is pressed. The window's events are
// pumped each pass (a close ends the program as in any wait). One static
// request.
#pragma once

void FEMOVIEopen();
// 1 when the user skipped the movie, 0 when it ran to its end (or could
// not be played).
int FEMOVIEplayWait(int movie, int skippable);
void FEMOVIEstop();
void FEMOVIEframe();
void FEMOVIEclose();
