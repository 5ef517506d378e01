// The datagram link layer: reliable, ordered delivery over a datagram device
// with 16-bit sequence numbers, cumulative acknowledgements, resends timed
// from a smoothed round-trip estimate with exponential back-off, delayed
// acknowledgements, and up to two earlier unacknowledged messages carried
// again in every new datagram (a lost datagram's message also travels in
// the next one or two). It trusts the device to deliver whole, intact
// datagrams: there is no checksum of its own.
//
// Datagram (big-endian): acknowledgement (2: the last sequence received in
// order), sequence (2: 0..0xFFFB data, 0xFFFD acknowledgement only, 0xFFFE
// unsequenced, 0xFFFF goodbye), tag byte 0, L, L payload bytes, then up to
// two earlier messages, newest first, each {d, distance, d bytes}.
// Sequence numbers run 0..0xFFFB and wrap to 0; both sides start at 1.
// Window W = 2^k / 2 - 1 slots each way, k the low byte of the open flags
// (2..8).
#pragma once
#include "mosk/cmn/conn.h"

#include <cstdint>

enum {
  LLPACKET_HEADER = 6,
  LLPACKET_LASTSEQ = 0xFFFB,
  LLPACKET_ACKONLY = 0xFFFD,
  LLPACKET_UNSEQUENCED = 0xFFFE,
  LLPACKET_GOODBYE = 0xFFFF,
};

extern const ConnLayerOps LLPACKET_ops;

// What the layer counted on a connection.
struct LLPacketCounts {
  uint32_t received;   // bytes received plus 28 a datagram
  uint32_t piggyused;  // earlier messages taken from a later datagram
  uint32_t lost;       // datagrams no receive slot took (duplicates, beyond the window)
  uint32_t resends;
  uint32_t delivered;
  uint32_t malformed;  // datagrams too short for what they say they hold
  int32_t rto;         // the resend timeout now, in ticks
};
LLPacketCounts LLPACKET_counts(const Connection *conn);

// Tests: starts both directions' numbering of an open connection that has
// sent and received nothing yet at next (the sequence its next message
// takes and the first it expects).
void LLPACKET_setsequences(Connection *conn, uint16_t next);
// Sequence arithmetic over 0..0xFFFB: the one after s, and s - d.
uint16_t LLPACKET_next(uint16_t s);
uint16_t LLPACKET_back(uint16_t s, uint16_t d);
