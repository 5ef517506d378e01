// The front end's screen handlers: each built screen's handler in its slot
// of the front-end handler table.
#pragma once

void FESCREENSinstall();
