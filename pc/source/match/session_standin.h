// Stand-ins for the neighbouring services the match session, its loop and
// the in-match menu switch call before their own modules exist: the match
// presentation (choreographer,
// cut-scenes, cameras, replay, highlights, information boxes, overlay
// panels), audio and commentary, the football data and the
// tournament front end, the front-end screen globals and the in-match menu
// screens. Each does the least a session needs to run
// and end: nothing is drawn or heard, no scene is registered, and the
// in-match menu screens answer at once (below). Calls can be traced.
#pragma once
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/match/loading.h"
#include "pc/source/match/matchlink.h"
#include "pc/source/present/matchpresent.h"
#include "pc/source/present/replay.h"
#include "pc/source/rm/rmdetail.h"

#include <cstdint>
#include <string>
#include <vector>

// Rendering (3D engine and match renderer, subsystem 7): the real modules.
#include "pc/source/rm/rmmanager.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"

// Presentation (subsystem 8): the choreographer is the real module.
#include "pc/source/present/choreo.h"
// The information boxes and the overlay panels are the real modules; the
// render manager's frame builds the boxes before the scene and draws them
// after it, then runs and draws the panels.
#include "pc/source/present/infobox.h"
#include "pc/source/present/panel.h"
// The training drill's display state the hints panel and the result box read.
#include "pc/source/match/training.h"
// The scene list of a situation: a count, then the scene-table indexes (the
// load query of the real scene table for mode value 4).
int CutScene_choose(int situation, int mode, const int32_t **list);
#include "pc/source/present/cutscene.h"

// Audio and commentary (subsystem 9): the sound request manager and the
// audio start-up, pump and volumes are the real modules.
#include "pc/source/audio/audio.h"
#include "pc/source/audio/srm.h"
// The match's sound data, the commentary and the chants are the real
// modules.
#include "pc/source/audio/audload.h"
#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/speech.h"

// Football data, tournament and front-end services: the front end's
// player viewer reloads the teams' kits at a match start.
#include "pc/source/fe/feplayer.h"
// Controller sides (subsystem 14).
#include "pc/source/comm/fecontrl.h"
// Whether any of the 20 controllers has a side (stand-in: none has).
int FECONTRL_anySide();
#include "pc/source/comm/fechat.h"
// Subscribes the statistics and the presentation's subscribers, -> what the
// match audio is loaded with. The presentation is a stand-in until the match
// presentation (subsystem 8) exists: a flow step that waits for a resume gets
// one at once, and a period that is over asks for the pause menu once; 0.
int Event_registerMatchSubscribers();

// Link inside the match (subsystem 14).
#include "pc/source/comm/commsession.h"

// In-match menu screens (subsystem 13). A menu whose screen has a handler in
// the back-end table waits for its user. The stand-in answers the others (and
// every menu of a run without those screens: the tools and tests) on its
// first game tick (the match loop's menu tick), whatever frames are drawn:
// after a period has ended, the pause menu ends the match when the result is
// settled (menu 21) and else resumes, which starts the next round; any other
// menu resumes play at once.
// The network messages overlay: the real module.
#include "pc/source/match/besc60.h"
// The replay menu's playback speed.
#include "pc/source/be/besc24.h"
void MenuStandin_answer();
// When off, the menus are left open (tests of the menu switch).
void MenuStandin_setAnswering(bool on);
