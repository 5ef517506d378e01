// The championship hub between two of the user's matches (game modes 4, 5
// and 24). The fixtures view, before the user's next match, shows its date,
// the opponent (a button: team management on him), the group's standings,
// the group's results since the last match day and the squad's news, and
// speaks a remark about the squad; "BN00" starts the match. The results
// view, after the match, shows the day's results and speaks a remark about
// the group; "BN04" plays the other matches up to the user's next one and
// turns to the fixtures view, or goes on to the screen the tournament
// chooses. The view follows from the tournament's state, not from where the
// user came from. The knock-out hubs SC25, SC33 and SC72 share the handler
// and add their own rows.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t fescreen_msg_24(FEscreen *screen, uint32_t message, uint32_t argument);
// 1 while the hub is open and shows the results view.
int fesc24_isResultsView();

// The block index of the first team name the hub added.
int fesc24_firstNameIndex();

// The steps, for the knock-out hubs and the tests.
void fesc24_clearRows(const char *prefix, int first, int count);
void fesc24_clearAll();
void fesc24_fill();
void fesc24_showHeader();
void fesc24_showStandings();
void fesc24_showFixtures();
void fesc24_printResults();
void fesc24_setView();
void fesc24_toFixturesView();
// The view a hub opened now would show: 1 fixtures, 0 results.
int fesc24_decideView();
// The remarks as speech ids, 0 none.
uint16_t fesc24_chooseNewsRemark();
uint16_t fesc24_chooseSquadRemark();
// The squad remark from its six counts (banned, suspended, injured, the
// tournament's marked players, tired; c0 the players with more than one kind
// of trouble), as the table picks it.
uint16_t fesc24_squadRemarkOf(const int counts[6]);

// Tests: the fixture rows laid out by the last fill (y of row n, row height)
// and the remark that is pending / was last spoken.
struct Fesc24Layout {
  int rows;
  int rowHeight;
  int y[9];
};
const Fesc24Layout &fesc24_lastLayout();
int fesc24_listStart(int view);
uint16_t fesc24_pendingRemark();
int fesc24_countdown();
