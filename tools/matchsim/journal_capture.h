// The simulator's side of the match journal: the data build's identity, a
// frame taken from the running match, the writer that streams frames to a
// file, and the replay check that compares a run's hashes with a journal's.
// Nothing here runs unless a journal is asked for.
#pragma once
#include "tools/matchsim/journal.h"

#include <cstdint>
#include <string>

// The checksum of the match data files of the current folder (the session's
// resource list): the identity a journal carries.
uint32_t JournalCapture_dataIdentity();
// The frame of the match as it stands after a tick; events are the codes
// gathered since the last frame.
void JournalCapture_frame(uint32_t hash, JournalFrame *out);
// The kit colours and shirt numbers of the teams set up for the match.
void JournalCapture_fillTeams(JournalHeader *h);
// Starts gathering the decision events of the bus (once the session has
// subscribed its own modules).
void JournalCapture_listen();

// The writer. Prepare makes the temporary the journal is written to (false
// with the reason when the path is a folder or cannot be written); begin
// writes the header; close renames the whole journal over the path, and
// abandon removes the temporary of a run that stopped short.
bool JournalWriter_prepare(const char *path, std::string *error);
void JournalWriter_begin(const JournalHeader &h);
void JournalWriter_abandon();
bool JournalWriter_isOpen();
// One frame after each tick (subscribes to the bus on the first).
void JournalWriter_tick(uint32_t hash);
// Writes the trailer and closes; false when a write failed.
bool JournalWriter_close(std::string *error);

// The replay check: the journal's hash of each tick against the run's.
void JournalReplay_begin(const Journal *journal);
void JournalReplay_tick(uint64_t tick, uint32_t hash);
// The report line, and whether every tick of the journal was matched.
bool JournalReplay_end(std::string *line);
