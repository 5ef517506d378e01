// Connections: the library's link to one other machine.
//
// A connection joins a device that moves bytes or datagrams (ConnDeviceOps),
// a protocol layer that frames, checks, acknowledges and resends
// (ConnLayerOps), and the owner's callbacks. Every open connection sits in
// one open list that a shared poll on the secondary timer thread walks once
// a library timer tick; connections the peer or the line dropped wait in the
// closed list until their owner closes them. Sends go down and receives come
// up through an optional stack of extra protocol layers (the LAYER stack),
// position 0 nearest the wire.
//
// All time limits are counted in library timer ticks.
#pragma once
#include <atomic>
#include <cstdint>

struct Connection;
struct ConnLayerStack;
struct ConnCursor;

using ConnNotifyFn = void (*)(Connection *conn);
using ConnFn = int (*)(Connection *conn);
using ConnReceiveFn = int (*)(Connection *conn, const void *data, int length);

struct ConnDeviceOps;

// A protocol layer's operations.
struct ConnLayerOps {
  // With a null connection: the size of the state block it needs.
  int32_t (*open)(Connection *conn, const ConnDeviceOps *device, int maxlen, int flags);
  // lengthflags: length in the low 24 bits, flags in the top 8; the top bit
  // asks for an unsequenced send. Nonzero when taken.
  int (*send)(Connection *conn, const void *data, uint32_t lengthflags);
  int (*cansend)(Connection *conn);
  // Null for a layer that needs no polling.
  void (*poll)(Connection *conn);
  int (*close)(Connection *conn);
};

// A device kind's operations and constants.
struct ConnDeviceOps {
  int (*open)(Connection *conn, ConnNotifyFn notify);
  int (*close)(Connection *conn);
  // Calls the stored notify when received data waits; 0 when the link is down.
  int (*poll)(Connection *conn);
  int (*txroom)(Connection *conn);
  int (*rxcount)(Connection *conn);
  // A datagram device returns one whole datagram a read.
  int (*read)(Connection *conn, void *buffer, int max);
  // All length bytes or none: length or 0.
  int (*write)(Connection *conn, const void *data, int length);
  uint16_t unit;
  uint8_t minlen;
  uint8_t datagram;
};

// Device area of a serial cable, AT-command modem or TAPI modem.
struct ConnByteLink {
  int32_t connected;
  int32_t port;     // serial port 0..15, -1 for none
  int32_t modem;    // TAPI modem number
  int32_t speed;    // 0..15 a standard rate, else the rate itself
  int32_t parity;   // 1 odd, 3 even, else none
  int32_t stopbits; // 1 two stop bits, else one
  int32_t databits; // data bits minus 5
  int32_t silent;   // nonzero sends "ATM0"
  int32_t tone;     // nonzero tone dialling
  const char *init1;
  const char *init2;
  const char *init3;
  const char *dialprefix; // null: "ATD"
  const char *number;     // null or empty: wait for a call
};

// Device area of a player reached through the network game service.
struct ConnNetPlayer {
  uint8_t peer[20];
  int32_t state;
  void *net;
};

enum {
  CONN_KIND_NETPLAYER = 0,
  CONN_KIND_SERIAL = 3,
  CONN_KIND_ATMODEM = 4,
  CONN_KIND_TAPI = 6,
};

// The countdown of a connection whose open still waits for the peer.
constexpr int32_t CONN_OPENING = 1000000000;

// Top bit of a send's length word: unsequenced, never acknowledged.
constexpr uint32_t CONN_UNSEQUENCED = 0x80000000u;

// A caller-owned record, usually filled from a template before a device's
// open. The countdown is read and written across threads: protocol layers
// reach it through CONN_countdown and CONN_setcountdown.
struct Connection {
  Connection *next;
  void *owner; // left to the owner
  const ConnLayerOps *layer;
  ConnNotifyFn notify;
  void *deviceuser; // left to the device (a handle of its own)
  void *layerstate;
  ConnFn oncancel;
  ConnFn ondisconnect;
  ConnFn ontimeout; // the new countdown, or 0 to give up
  ConnReceiveFn onreceive;
  int32_t countdown;
  int16_t kind;
  uint16_t acktime;
  uint16_t naktime;
  uint16_t resendtime;
  ConnLayerStack *layers;
  union {
    ConnByteLink link;
    ConnNetPlayer net;
  } device;
};

// One element of a buffer vector; the top byte of flags is used.
struct ConnBuf {
  uint32_t flags;
  uint32_t length;
  const void *data;
};

// A LAYER stack hook: (conn, user, count, vector, cursor) -> the result of
// the whole send or receive. The cursor carries the stack and the position
// of this call, so a send and a receive may pass through at once.
using ConnHookFn = int (*)(Connection *conn, uintptr_t user, int count, ConnBuf *vector,
                           ConnCursor *cursor);

// Inactivity limit of open connections, in ticks (400 by default).
extern std::atomic<int32_t> CONNpackettimeout;
// Sets CONNpackettimeout; 0 or below is refused with a message (returns 0).
int CONN_setpackettimeout(int32_t ticks);

void CONN_init();
int32_t CONN_open(Connection *conn, const ConnLayerOps *layer, const ConnDeviceOps *device, int maxlen,
                  int flags);
int CONN_send(Connection *conn, const void *data, uint32_t lengthflags);
int CONN_sendv(Connection *conn, int count, const ConnBuf *vector);
int CONN_cansend(Connection *conn);
int CONN_close(Connection *conn);
void CONN_closeall();

int LAYER_add(Connection *conn, ConnHookFn sendhook, ConnHookFn receivehook, uintptr_t user);
int LAYER_receive(Connection *conn, const void *data, int length);
int LAYER_passup(Connection *conn, int count, ConnBuf *vector, ConnCursor *cursor);
int LAYER_passdown(Connection *conn, int count, ConnBuf *vector, ConnCursor *cursor);

// For the protocol layers.
int32_t CONN_countdown(const Connection *conn);
void CONN_setcountdown(Connection *conn, int32_t value);
// Puts a connection on the open list (its open is waiting for the peer).
void CONN_listopen(Connection *conn);
// Takes a connection off the open list; 1 when it was there.
int CONN_unlistopen(Connection *conn);
void CONN_listclosed(Connection *conn);
int CONN_unlistclosed(Connection *conn);
// The disconnect hand-over: when the connection can be taken off the open
// list, its countdown is cleared, closedevice runs, ondisconnect is called
// and it goes on the closed list. 1 when it was handed over.
int CONN_handover(Connection *conn, void (*closedevice)(Connection *conn));
// A protocol layer's state block at its open: refused (null, through the
// error hook) while CONNpackettimeout is 0; else the block the owner gave in
// layerstate, or one allocated when it gave none (*owned set), cleared to
// zero and made the connection's layer state.
void *CONN_layerblock(Connection *conn, int32_t size, bool *owned);
// The first step of a protocol layer's poll: the countdown counts down (at 0
// the owner's ontimeout gives the next, and 0 or less hands the connection
// over to be closed), then the device is polled (the link down hands it over
// too). 1 when the layer's own work goes on; 0 when the connection was
// handed over or a goodbye arrived in the device's poll.
int CONN_pollstep(Connection *conn, const ConnDeviceOps *device, void (*closedevice)(Connection *conn));
// One round of an open's wait: on the main thread the periodic tasks are
// polled for a tick (a negative result counts as a cancel), elsewhere the
// thread sleeps a tick. 0 when the wait is to be cancelled (oncancel too).
int CONN_waitround(Connection *conn);
// Waits n ticks (the main thread polls the periodic tasks meanwhile).
void CONN_waitticks(int n);
// The open's hand-shake, shared by the protocol layers: the owner's
// ondisconnect is set aside, the device opened with the layer's receive
// handler (deviceopen set when it is up), the connection put on the open list
// and the peer awaited until peerheard is set, the wait is cancelled or a
// disconnect clears the countdown. 1 (countdown CONNpackettimeout) when the
// peer was heard; else 0 with the countdown 0, and the caller closes the
// device, takes the connection off the lists and frees its state.
int CONN_awaitpeer(Connection *conn, const ConnDeviceOps *device, ConnNotifyFn receive,
                   const std::atomic<int32_t> &peerheard, int32_t *deviceopen);
// The close's farewell of an open connection: its countdown cleared, up to
// four goodbye frames one tick apart (stopping at the first written whole or
// when the device's poll reports the link down), then a pause of 3 ticks.
void CONN_saygoodbye(Connection *conn, const ConnDeviceOps *device, int (*goodbye)(Connection *conn));
int CONN_isopenlisted(Connection *conn);
// An open that failed after CONN_awaitpeer: the layer's device closed, the
// connection off both lists, its state freed.
void CONN_failopen(Connection *conn, void (*closedevice)(Connection *conn), void (*release)(Connection *conn));
// A send's length from its length-and-flags word: 0 (nothing is sent) when
// the connection is down or the length is not 1..maxlen.
int CONN_sendlength(const Connection *conn, uint32_t lengthflags, int maxlen);
// A frame's CRC-16 over total bytes, big-endian at offset at, those two
// bytes taken as zero while it is computed.
void CONN_putcrc16(uint8_t *frame, int total, int at);
bool CONN_crc16ok(uint8_t *frame, int total, int at);
// A layer's live state, or null (an owner's block after a close).
template <class State> State *CONN_stateof(const Connection *conn)
{
  auto *s = static_cast<State *>(conn->layerstate);
  return s && s->conn == conn ? s : nullptr;
}
// Holds the open list as the shared poll does: a hand-over from a poll is
// either finished or not begun while it is held.
void CONN_lockopenlist();
void CONN_unlockopenlist();
int CONN_isclosedlisted(Connection *conn);
// Open connections of polling layers, for which the shared poll runs.
int CONN_pollusers();
