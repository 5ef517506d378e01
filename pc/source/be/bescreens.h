// The match menus' handlers: each built in-match screen's handler in its slot
// of the back-end handler table (the screen's number).
#pragma once

void BESCREENSinstall();
