// The session layer: joins up to eight machines into one game over one link
// (a serial cable, a modem call, or a network session), owns the machine
// records and a pool of 1,024 fixed packets with their queues, and carries
// the lock-step input pipeline every match runs on: each machine sends one
// input record a game tick, the merger (the host, or both ends of a cable or
// modem pair) merges the records of all machines into one frame a tick, and
// every machine takes the frames in the same order. On top of that: tokens,
// whole messages of any length, two-phase barriers and a frame stamp that
// lets the host see machines whose matches drifted apart.
//
// Unlinked, the input goes the same way and comes back from the local queues
// as the merged frame two pump ticks later (slot 0 this machine's record,
// slots 1..7 zero). Before COMM_OPEN (tools and tests that never open the
// layer) an input comes back as the next frame at once.
//
// Everything goes through COMMcommand (command, pointer, value); commands
// above 44 do nothing and answer 1.
//
// Tests may also open a two-endpoint in-process link, on which the
// connected, host, sync and whole-message calls act as two linked machines
// (the endpoint chosen is the machine that calls).
#pragma once
#include <cstdint>

struct Connection;

enum {
  COMM_OPEN = 0,
  COMM_CLOSE = 1,
  COMM_SET_LINK_TYPE = 2,
  COMM_GET_LINK_TYPE = 3,
  COMM_IS_LINK_OPEN = 4,
  COMM_OPEN_LINK = 5,
  COMM_DISCONNECT = 6,
  COMM_CONNECT = 7,
  COMM_GET_HOST_MACHINE = 8,
  COMM_GET_MY_MACHINE = 9,
  COMM_IS_HOST = 10,
  COMM_GET_STATUS = 11,
  COMM_IS_CONNECTED = 12,
  COMM_IS_MACHINE_IN_GAME = 13,
  COMM_COUNT_PEERS = 14,
  COMM_COUNT_MACHINES = 15,
  COMM_TEST_BACKLOG = 16,
  // Whether this machine must hold back its next input.
  COMM_TEST_INPUT_FULL = 17,
  COMM_TEST_OWN_QUEUE = 18,
  COMM_RESET_SYNC = 19,
  COMM_SYNC = 20,
  COMM_TEST_SYNC = 21,
  COMM_RESYNC = 22,
  COMM_STAMP_FRAME = 23,
  COMM_SEND_INPUT = 24,
  COMM_RECEIVE = 25,
  COMM_SEND_TOKEN = 26,
  COMM_TAKE_TOKEN = 27,
  COMM_PEEK_TOKEN = 28,
  // (data, length): a message to every machine, not waited for.
  COMM_SEND_ALL = 29,
  // (buffer, capacity): the first waiting COMM_SEND_ALL message.
  COMM_RECEIVE_ALL = 30,
  // (buffer, length) sends one whole message to the other machines and
  // returns when every peer took every part: 1 sent, 0 when not linked.
  COMM_SEND_WAIT = 31,
  // (buffer, capacity): the first waiting COMM_SEND_WAIT message, not waited
  // for.
  COMM_RECEIVE_MESSAGE = 32,
  // (buffer, capacity) waits for the next COMM_SEND_WAIT message: 1 when one
  // arrived, 0 when no peer is left (or unlinked). A message longer than the
  // buffer is removed and counted, and gives 0.
  COMM_RECEIVE_WAIT = 33,
  COMM_GET_MODEM_LINE = 34,
  COMM_SET_MODEM = 35,
  COMM_SET_SERIAL_PORT = 36,
  COMM_SET_CALLBACK = 37,
  COMM_COUNT_RECEIVED = 38,
  COMM_GET_PLAYER = 39,
  COMM_GET_NAMES = 40,
  COMM_LOAD_NAMES = 41,
  COMM_SAVE_NAMES = 42,
  // The same as 31 and 33, answering 1.
  COMM_SEND_WAIT_ALIAS = 43,
  COMM_RECEIVE_WAIT_ALIAS = 44,
};

enum {
  COMM_PACKET = 250,
  COMM_HEADER = 6,
  COMM_PAYLOAD = 244,
  COMM_FRAME_OFFSET = 6, // the merged records inside a frame packet
  COMM_KIND_INPUT = 1,
  COMM_KIND_TOKEN = 2,
  COMM_KIND_FRAME = 3,
  COMM_KIND_CONTROL = 4,
  COMM_KIND_MESSAGE = 5,
  COMM_KIND_ACKED = 6,
  COMM_RECEIVED_MAX = 32,
  COMM_MACHINES = 8,
  COMM_ELEMENTS = 1024,
  // The largest message a peer may send (the database exchange's block with
  // every table full fits).
  COMM_MESSAGE_MAX = 4 << 20,
};

enum { COMM_LINK_NONE = 0, COMM_LINK_SERIAL = 1, COMM_LINK_MODEM = 2, COMM_LINK_NETWORK = 3 };

// Status word bits.
enum {
  COMM_STATUS_ABORT = 0x1,
  COMM_STATUS_STAMPS = 0x2,
  COMM_STATUS_LAST_PEER = 0x8,
  COMM_STATUS_NO_ELEMENT = 0x10,
};

// Session callback (type, a, b): 0 the tag of input and frame packets; 1
// whether to drop the session when the last peer leaves; 2 a machine left
// (b its index); 3 the stamps of two machines differ (or a wait gave up:
// the session is lost); 4 whether another machine may join.
using CommSessionFn = int (*)(int type, int a, int b);

// The names file's record: the player name and a second name.
struct MplyNames {
  char name[64];
  char second[64];
};

// An entry of the lobby's player table.
struct SessionPlayer {
  uint8_t bytes[70];
};

int COMMcommand(int command, void *pointer, intptr_t value);
// The machine number of the sender of the last message a receive took, and
// its length; -1 before any.
int COMMlastSender();
int COMMlastLength();
// The entries COMM_GET_PLAYER and COMM_GET_NAMES name (a 32-bit answer
// holds no address): entry n of the lobby's 32-entry player table (null
// outside 0..31), and the local names record.
SessionPlayer *COMMplayer(int n);
MplyNames *COMMnames();
// The pump's work for one timer tick (the secondary timer thread calls it).
void COMMpump();
// Clears the state a link leaves (also used when a machine leaves a game).
void COMMresetState();
// Refusals of packets and messages from peers since the open (each also
// printed naming the peer and the reason).
uint32_t COMMrefusals();
// Counts a message a session reader refused (the player table, the version
// text, a chat line...) and prints what and from which machine.
void COMMrefuseMessage(int machine, const char *what);
// The receive callback of every peer connection: one or more packets, each
// 250 bytes apart in the buffer, up to length.
int COMMonReceive(Connection *conn, const void *data, int length);
// Adds a peer connection to the connected list from a template (the lobby's
// and the tests' way in), with this layer's four callbacks; the connection,
// or null when no record is free. Unless it is the caller, this machine
// becomes machine 1.
Connection *COMMaddConnection(const Connection *templ, bool caller);
// The lobby's start of a game whose connections it added: the connected
// value (nonzero: linked), with the link-open and lock-step flags set; the
// header mask is brought up to date.
void COMMsetConnected(intptr_t value);
// The lobby's records (network links). COMMaddPending prepares a record for
// a machine reached through the network service (its 92-byte player
// record; this machine becomes machine 1 unless it hosts) and puts it in the
// pending list: false when none is free or four machines are in the game.
// COMMconnectPending opens every pending record's connection (a joiner then
// asks the host for its machine number), moving it to the connected list,
// or frees it; the number connected.
struct NetService;
bool COMMaddPending(NetService *net, const uint8_t *player, bool hosting);
int COMMconnectPending(NetService *net);
// The caller flag: set by hosting (this machine is machine 0), cleared by
// joining.
void COMMsetCaller(bool caller);
// The 92-byte player record of the connected machine numbered n, or null.
const uint8_t *COMMmachinePlayer(int n);
// Names file text: parses it into the record (the rules of COMM_LOAD_NAMES),
// and formats the record for saving (returns the length).
void COMMparseNames(const char *text, int length, MplyNames *names);
int COMMformatNames(const MplyNames *names, char *out, int size);

// Queues a whole merged frame as if it had come from the link (tests and
// scripted runs); 0 when the queue is full.
int COMMinjectFrame(const uint8_t *frame, int length);
// Drops every waiting frame (tests).
void COMMreset();
// The in-process link of two machines (tests): open it, choose the machine
// (0 the host, 1 the guest) whose calls follow, close it again.
void COMMlinkOpen();
void COMMlinkUse(int machine);
void COMMlinkClose();
// The machine number of the in-process link's guest (default 1).
void COMMlinkSetGuestMachine(int number);
