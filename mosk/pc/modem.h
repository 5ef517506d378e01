// The AT-command dialogue (MODEM) and the two devices that run over a
// serial port: the serial cable (kind 3), which makes sure no modem answers
// on its port, and the AT-command modem (kind 4), which dials or answers.
//
// R is the library timer's rate; every wait is in ticks. On the main thread
// a wait polls the periodic tasks (a negative result sets the abort flag);
// elsewhere it sleeps. The dialogue state is not locked: one dialogue at a
// time.
#pragma once
#include "mosk/cmn/conn.h"
#include <cstdint>

enum { MODEM_ECHOBUF = 52, MODEM_LINEBUF = 41, MODEM_MAXCOMMAND = 50 };

// The result reader's line: control characters stored as '_', bounded (the
// oldest characters give way), the position of its first digit.
struct ModemLine {
  char text[MODEM_LINEBUF + 1];
  int length;
  int firstdigit; // -1 for none
};
void MODEM_linereset(ModemLine *line);
// Adds one received byte and looks for a result: the result number, or -1
// when none is recognised yet. numeric is the numeric-codes flag, set here
// when a numeric code is recognised.
int MODEM_linefeed(ModemLine *line, uint8_t byte, bool *numeric);

int MODEM_send(int port, const char *command, int purgetx);
int MODEM_result(int port, int ticks);
int MODEM_command(int port, const char *command);
int MODEM_escape(int port);
int MODEM_hangup(int port);
int MODEM_reset(int port);
int MODEM_silent(int port);
int MODEM_dial(int port, const char *number, const char *prefix, int tone);
int MODEM_dialraw(int port, const char *number);
int MODEM_originate(int port);
int MODEM_autoanswer(int port);
int MODEM_answer(int port);
// 0 still waiting, 4 failed, else connected (the result number).
int MODEM_poll(int port);
int MODEM_aborted();
void MODEM_clearabort();

// Dial strings hold only 0-9 * # + , W P T ! @ space - ( ). Null when the
// string is acceptable, else a message naming the first bad character.
const char *MODEM_checknumber(const char *number, char *message, int size);
// Init strings are printable and shorter than 50 characters.
const char *MODEM_checkinit(const char *init, char *message, int size);

extern const ConnDeviceOps MODEM_serialdevice;
extern const ConnDeviceOps MODEM_atdevice;

// Opens a serial cable or AT-command modem connection (null conn: the
// protocol layer's state size). The low byte of flags nonzero chooses the
// reliable packet layer with that window exponent, else unreliable
// datagrams.
int32_t CONN_openserial(Connection *conn, int maxlen, int flags);
int32_t CONN_openatmodem(Connection *conn, int maxlen, int flags);
// Ports waiting for the hang-up task (a mask of indices 0..31).
uint32_t MODEM_pendinghangups();

// For the TAPI modem device, which reaches the same dialogue on its own tty:
// the AT open on the connection's already open port (reopen: whether a
// silent modem's port may be closed and opened again by index). On failure
// the dial is cancelled, the modem reset and the port closed. connected.
int MODEM_atcall(Connection *conn, int reopen);
// The last result code this thread's dialogue read (-1 none).
int MODEM_lastresult();
// Queues the port for the hang-up task; closeport: the task closes the port
// after the hang-up.
void MODEM_queuehangup(int port, int closeport);
