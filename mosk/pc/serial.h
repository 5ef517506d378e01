// Serial ports: up to 16 ttys, each with a 512-byte receive ring and a
// 512-byte transmit ring. One worker thread waits in poll(2) on every open
// port and on an eventfd that carries the callers' wake-ups, and moves bytes
// between the ports and the rings with non-blocking reads and writes, so
// the byte-link devices only ever copy into and out of the rings.
//
// Port index i is a tty path: the environment's TAVO2000_SERIAL<i>, else
// the settings file's "serial<i>", else /dev/ttyS<i>.
//
// Every operation but open and attach returns 0 (or does nothing) for an
// index that is not open.
#pragma once
#include <cstddef>
#include <cstdint>

enum { SERIAL_PORTS = 16, SERIAL_RING = 512 };

// Bits per second of a speed value: 0..15 index the standard rates (300 ..
// 230400), larger values are the rate itself.
int32_t SERIAL_rate(int32_t speed);
// The tty path of port index (false outside 0..15 or when it does not fit).
bool SERIAL_path(int index, char *buf, size_t size);

// Opens the port's tty (a port already open is left as it is). The index or
// -1 when it is outside 0..15 (with a message) or the tty cannot be opened.
int SERIAL_open(int index);
// Attaches an open tty descriptor (made non-blocking; the port owns it from
// here). Index -1 takes the highest free index. The index, or -1 when none
// is free, the index is taken or out of range, or the worker cannot start
// (the descriptor is then closed).
int SERIAL_attach(int index, int fd);
void SERIAL_close(int index);
// Raw mode with the given line: speed as SERIAL_rate, parity 1 odd, 3 even,
// else none; stopbits 1 two, else one; databits the bits minus 5. Flow
// control off. 1 when the tty took it.
int SERIAL_setup(int index, int32_t speed, int parity, int stopbits, int databits);
void SERIAL_purgerx(int index);
void SERIAL_purgetx(int index);
void SERIAL_setdtr(int index);
void SERIAL_clrdtr(int index);
// 1 while the carrier line is on. A tty without modem lines (a pty) has
// carrier until the far side hangs up.
int SERIAL_carrier(int index);
int SERIAL_rxcount(int index);
int SERIAL_txcount(int index);
int SERIAL_txfree(int index);
// Copies what fits into the transmit ring (the rest is dropped).
int SERIAL_put(int index, int length, const void *data);
// All or nothing: length, or 0 when the ring lacks room.
int SERIAL_write(int index, int length, const void *data);
// Waits (a tick's sleep between tries) up to ticks library timer ticks for
// room, then writes all or nothing.
int SERIAL_writetimed(int index, int length, const void *data, int ticks);
int SERIAL_peek(int index, int max, void *buffer);
int SERIAL_read(int index, int max, void *buffer);
// Reads only when at least length bytes wait, else 0.
int SERIAL_readall(int index, int length, void *buffer);
// Waits up to ticks for length bytes, then reads up to length.
int SERIAL_readtimed(int index, int length, void *buffer, int ticks);
// Waits until length bytes wait (0 at once for more than a ring holds, or
// when the port closes or hangs up meanwhile), then reads them.
int SERIAL_readwait(int index, int length, void *buffer);

// For tests: the worker thread's generation (a new one for every start) and
// whether it runs; the ring positions of a port for filling at a position.
uint32_t SERIAL_workergeneration();
bool SERIAL_workerrunning();
// Sets an open port's receive ring to count bytes of data starting at head
// (the test's fixture for wrapped reads); false when not open.
bool SERIAL_testfillrx(int index, int head, int count, const void *data);
// Sets the transmit ring's count (bytes left as they are) and stops the
// worker writing them; for the ring-room cases.
bool SERIAL_testholdtx(int index, int count);

// The line rate a tty reports (termios2), 0 when it cannot be read.
int32_t SERIAL_ttyrate(int fd);
// Sets a rate that has no standard speed constant (termios2 BOTHER) on a
// tty whose other settings are already made. 1 when taken.
int SERIAL_ttysetother(int fd, int32_t rate);
