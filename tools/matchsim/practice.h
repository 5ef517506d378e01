// Training practice in the match simulator: --kind 1 --practice TYPE
// [--rounds N] plays practice rounds of one type (corners, free-kicks,
// kick-offs, penalties, throw-ins) through the real training referee and
// prints each round's outcome, the points and the log of the last 20.
#pragma once
#include <string>
#include <vector>

// True when the option is one of practice's; *ok tells whether its value
// was good.
bool Practice_option(const char *option, const char *value, bool *ok);
bool Practice_active();
// The front end's choice of practice type for the session.
void Practice_configure();
// After every game tick: notes finished rounds, ends the session after the
// last one.
void Practice_onTick();
// True when the asked number of rounds was played.
bool Practice_done();
void Practice_report(std::vector<std::string> *lines);
