// matchsim's linked runs: two to four matchsim processes play one match in
// lock-step, each on its own machine of a session, over UDP through the
// lobby (`--link host|join --machines N`) or over a serial cable
// (`--link serial --port TTY`). The host's seed goes to every machine when
// the link is up; the match then runs on the real timer, 30 game ticks a
// second, each machine printing the same state hashes while the link holds.
#pragma once

// Takes `--link`, `--machines`, `--name`, `--port`, `--version-text` (this
// machine's version text, to play a machine of another version) and
// `--desync TICK`.
bool LinkRun_option(const char *a, const char *v, bool *ok);
bool LinkRun_active();
// Checks the options together: an error text, or null.
const char *LinkRun_check();
// Brings the link up after the session layer's open and agrees the seed:
// false (said) when no link came.
bool LinkRun_connect(unsigned long long *seed);
// Every game tick: `--desync TICK` draws one match random value more at
// that tick, so that this machine's match drifts from the others'.
void LinkRun_tick();
// Prints the link's end line and leaves the link.
void LinkRun_end();
