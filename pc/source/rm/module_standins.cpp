// Stand-ins for the match render modules the manager calls before they are
// built: each does nothing. Stand-ins until the players and markers exist:
// each module removes its own. The one left is the front end's player
// viewer state the player renderer reads.
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmviewer.h"

// Stand-in until the front end's player viewer lands: its state record,
// cleared, so the player renderer draws a match.
namespace {
PlayerViewerState viewer{};
}

PlayerViewerState *PlayerViewer_state() { return &viewer; }
bool PlayerViewer_active() { return (viewer.mode & 1) != 0; }
