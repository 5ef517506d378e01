// Stand-in for the link screens (serial, modem, network lobby, sides), until
// they are built: the front-end script's link commands make the calls those
// screens make. "serial PORT" links over a serial cable (PORT is the
// device, e.g. a pty), "modem NUMBER" calls and "modem answer" waits for a
// call, "host NAME" offers a network game of that name in the lobby and
// "join NAME" joins it, "start" starts the linked game (the host closes the
// lobby's game; every machine waits at the session's barrier), "sides"
// exchanges the host's pad sides and kinds, and "chat TEXT" sends a chat
// line. Each prints a "fescript:" line saying where the link stands.
#pragma once

// 1 when the line is a link command, 0 when it is not; -1 when it is one of
// the wrong form (why says what it takes).
int FESCRIPTLINKcheck(const char *line, const char **why);
// Runs a link command: 0 (said) when the link it was to make did not come.
int FESCRIPTLINKrun(const char *line);
