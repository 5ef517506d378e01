// Stand-in for the parts of the game window that the input modules need
// until the window and display modules exist: the window's message-table
// lock (the cursor shares it) and the current display size.
#pragma once

struct SyncLock;

// The lock, null until it has been created.
SyncLock *GRAPH_msglock();
// Creates the lock when it does not exist yet; returns it.
SyncLock *GRAPH_createmsglock();
int GRAPH_displaywidth();
int GRAPH_displayheight();
// Set by whoever opens the display (tests and tools until the display exists).
void GRAPH_setdisplaysize(int width, int height);
