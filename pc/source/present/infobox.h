// Information boxes: the framed captions over a match. The caption timeline
// shows and hides the current caption (events 109 and 110); each caption
// kind has one of eight box layouts ("pp00".."pp07"), filled from the
// caption record, the match settings and the clock. Shows and hides wait in
// one ordered queue until the render side runs it once a frame, so a box
// hidden in the frame of its show does not stay up.
#pragma once
#include <cstdint>

struct LayoutPanel;

enum { INFOBOX_QUEUE = 4, INFOBOX_BOXES = 4 };

void InfoBox_init();
void InfoBox_onEvent(int code, const void *payload);
void InfoBox_flushQueue();
void InfoBox_show(const char *name);
void InfoBox_build(LayoutPanel *panel);
void InfoBox_close();
void InfoBox_queueAll();
void InfoBox_drawFrame();
void InfoBox_free();
void InfoBox_tick();
// The deathmatch's stage title: 90 while three or more matches follow the
// first unplayed one, 91 while one or two do, 92 for the last, 0 when every
// match is played.
int InfoBox_deathmatchTitle();
// The flag number of a team: the two digits of its flag id "flNN".
int InfoBox_teamFlagIndex(int teamId);
// The box layout of a caption kind (-1 none; 6 becomes 0 outside a
// shoot-out).
int InfoBox_layoutOf(int kind);
// Tests: the boxes open, the layout of the last one ("" none), the queued
// entries.
int InfoBox_openCount();
const char *InfoBox_openName();
int InfoBox_queued();
