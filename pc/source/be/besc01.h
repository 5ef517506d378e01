// The team screens over a running match share the formation diagram of the
// managed side: a small pitch in perspective with one shirt per player,
// placed from the side's match team data, labelled with the players' shirt
// numbers and coloured for booked and injured players. The formation view
// OV01 shows it alone; OV06 and OV07 are empty screens.
#pragma once
#include "pc/source/data/teamsetup.h"

#include <cstdint>

struct FEscreen;

// The side (0 or 1) whose team menus are open: set by the pause page from
// the side of the pad that opened them; always 0 in a one-off match.
extern uint8_t FEmenuTeam;

// Places the diagram's objects from preset `preset`'s counts and shapes;
// the shirts carry the players of `lineup` (11 player ids in the order
// keeper, defence, midfield, attack; 0 entries are passed over) as found in
// the managed side's squad.
void layoutFormationDiagram(TeamSetup data, uint8_t preset, const uint16_t *lineup);

// The player ids of a preset's used slots in slot order (the slots hold
// squad indexes of `side`); -> how many, at most `max`.
int besc01_presetPlayers(const TeamSetup &data, int preset, int side, uint16_t *ids, uint16_t *squad, int max);
// The squad index of a player id in the side's squad (entries 0..21), -1
// when he is not in it.
int besc01_findSquadIndex(int side, uint16_t playerId);

// Controllers on a side in a game on this machine: the side table, and
// the sides screen's choices behind it (the match plays the chosen sides
// while the table may show none). 1 when any controller has a side.
int besc01_anySide();
// The side (0, 1, or 2 none) of local pad `pad`.
int besc01_localPadSide(int pad);

int32_t OV01_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV06_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV07_handler(FEscreen *screen, uint32_t message, uint32_t argument);
