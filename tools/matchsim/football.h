// The football of one headless match, counted for the batch report: goals,
// shots, passes and their completion, possession, fouls, the restarts
// awarded and taken, offsides and the dead-ball time, and the health
// counters that point at a broken match (a player stuck in a state, a phase
// that never ends, a dead ball in open play, kicks that miss their contact,
// refused step breaks, deep nesting of state switches, exhaustion injuries).
// Counted from the match record where it keeps the figure, else from the
// event bus and the match state after each game tick.
#pragma once
#include <string>
#include <vector>

// Subscribes the counters to the event bus; before the session opens.
void Football_listen();
// After every game tick.
void Football_tick();
// "football NAME VALUE..." and "health NAME VALUE" lines, after the match.
void Football_report(std::vector<std::string> *lines);
