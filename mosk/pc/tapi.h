// The TAPI modem device (kind 6) over the AT-command dialogue. This system
// has no telephony service: a modem is a tty that takes AT commands. The
// device keeps the telephony device's interface: a list of modem lines, a
// selected line, call states, and a call that hands its tty to the serial
// port module. Its lines are the configured modem ttys: the environment's
// TAVO2000_MODEMS (paths separated by ':'), else the settings file's
// "modem0" .. "modem19". A call is the AT open on that tty: a number dials,
// none answers.
#pragma once
#include "mosk/cmn/conn.h"
#include <cstdint>

enum { TAPI_MAXLINES = 20 };

// Call states.
enum : uint32_t {
  TAPI_IDLE = 0,
  TAPI_NOTHREAD = 1,
  TAPI_CALLING = 2,
  TAPI_NOLINES = 7,
  TAPI_CONNECTED = 9,
  TAPI_SETUPFAILED = 10,
  TAPI_DISCONNECTED = 11,
  TAPI_BUSY = 12,
  TAPI_NOANSWER = 13,
  TAPI_PICKUP = 14,
  TAPI_FAILED = 15,
  TAPI_BADMODEM = 0x80000002u,
};

struct TapiModem {
  int32_t line;
  int32_t flags; // bit 0: the tty opened when listed
  const char *name;
};

// Lists the configured modem lines; the count.
int CONN_enummodems();
// Record n of the list (listing first when there is none), null outside it.
const TapiModem *CONN_modemline(int n);
// Selects a listed line: 1, or 0 with a message for a bad index.
int TapiSelectModem(int index);
// Checks the selected line's tty: 0, 10 when there is no selection or it
// does not open, 7 when no lines are configured.
uint32_t TapiSetup(int answer);
// Hangs up the current call (the hang-up task then closes its port).
void Hangup();
uint32_t TAPI_callstate();

extern const ConnDeviceOps TAPI_device;
int32_t CONN_opentapi(Connection *conn, int maxlen, int flags);
