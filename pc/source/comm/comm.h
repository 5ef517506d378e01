// Single-machine stand-in for the session layer: this machine is machine 0
// and the host, nothing is linked, and the input record it sends comes back
// at once as the merged frame of the next tick (slot 0 this machine's
// record, slots 1..7 zero). Tests may open a two-endpoint in-process link
// instead, on which the connected, host, sync and whole-message calls act as
// two linked machines (the endpoint chosen is the machine that calls): machine
// numbers, peers, the sender of each message and queued session notices. The
// linked session layer replaces it.
#pragma once
#include <cstdint>

enum {
  COMM_OPEN = 0,
  COMM_CLOSE = 1,
  COMM_IS_LINK_OPEN = 4,
  COMM_DISCONNECT = 6,
  COMM_GET_HOST_MACHINE = 8,
  COMM_GET_MY_MACHINE = 9,
  COMM_IS_HOST = 10,
  COMM_IS_CONNECTED = 12,
  COMM_IS_MACHINE_IN_GAME = 13,
  COMM_COUNT_PEERS = 14,
  COMM_COUNT_MACHINES = 15,
  COMM_TEST_BACKLOG = 16,
  // Whether this machine must hold back its next input (more than 4 frames
  // wait to be taken).
  COMM_TEST_INPUT_FULL = 17,
  COMM_SYNC = 20,
  COMM_SEND_INPUT = 24,
  COMM_RECEIVE = 25,
  // (buffer, length) sends one whole message to the other machines: 1 sent,
  // 0 at once when not linked.
  COMM_SEND_WAIT = 31,
  // (buffer, capacity) takes the next message: 1 when one arrived, 0 when
  // none (or unlinked); a message longer than the buffer stays queued and
  // gives 0.
  COMM_RECEIVE_WAIT = 33,
  COMM_COUNT_RECEIVED = 38,
  // The same as 31 and 33, answering 1.
  COMM_SEND_WAIT_ALIAS = 43,
  COMM_RECEIVE_WAIT_ALIAS = 44,
  // The machine number of the sender of the last message COMM_RECEIVE_WAIT
  // took; -1 before any.
  COMM_GET_LAST_SENDER = 45,
  // The length of that message; -1 before any.
  COMM_GET_LAST_LENGTH = 46,
};

enum {
  COMM_PACKET = 250,
  COMM_FRAME_OFFSET = 6, // the merged records inside a frame packet
  COMM_KIND_FRAME = 3,
  COMM_RECEIVED_MAX = 32,
};

int COMMcommand(int command, void *pointer, intptr_t value);
// 9: nonzero when this machine owns the menus.
int COMMsession(int command, void *pointer, intptr_t value);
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
// Queues a session notice for an endpoint of the in-process link: taken by
// COMMsession 15 (count) and 17 (take); kind in bits 16..30 (4 a machine
// left, 5 the session ended).
void COMMlinkPostNotice(int endpoint, uint32_t value);
// The value last stamped with COMMsession 12 (tests).
uint32_t COMMlinkStampedValue();
