// The reliable packet layer: numbered, checked, acknowledged and resent
// messages of up to maxlen bytes (at most 255) over a byte stream or a
// datagram device, delivered in the order sent.
//
// Frame: sync 0xFE, L (payload length, 0 for control frames), S (sequence:
// 0..127 data, 0xFC unsequenced; with L 0: 0..127 a resend request, 0xFB
// acknowledgement only, 0xFF goodbye), A (the low 7 bits of the last
// sequence received in order), CRC-16 big-endian over the frame with its own
// two bytes zero, then the payload. Sequence numbers are 32-bit counters from
// 1 on both sides; only their low 7 bits travel.
#pragma once
#include "mosk/cmn/conn.h"

#include <cstdint>

enum {
  PACKET_SYNC = 0xFE,
  PACKET_HEADER = 6,
  PACKET_UNSEQUENCED = 0xFC,
  PACKET_ACKONLY = 0xFB,
  PACKET_GOODBYE = 0xFF,
};

extern const ConnLayerOps PACKET_ops;

// The frame for a payload, as the layer writes it (tests and tools).
int PACKET_buildframe(uint8_t *out, const void *payload, int length, uint8_t s, uint8_t a);
// The unwrapped full sequence number for low bits v against base b: the
// first number at or above b with those low 7 bits.
uint32_t PACKET_unwrap(uint32_t base, uint32_t v);

// What the layer counted on a connection: frames refused by their CRC,
// noise passes, resends, resend requests sent.
struct PacketCounts {
  uint32_t crcerrors;
  uint32_t skipped;
  uint32_t resends;
  uint32_t requests;
  uint32_t delivered;
};
PacketCounts PACKET_counts(const Connection *conn);
