// The unreliable datagram layer: frames of a length and a CRC, each intact
// one delivered at once, nothing numbered, acknowledged or resent.
//
// Frame: sync 0xFE, L (payload length; 0 a keep-alive, 255 a goodbye of 4
// bytes), CRC-16 big-endian over the frame with its own two bytes zero, then
// the payload.
#pragma once
#include "mosk/cmn/conn.h"

#include <cstdint>

enum { UNRELY_HEADER = 4, UNRELY_GOODBYE = 255 };

extern const ConnLayerOps UNRELY_ops;

int UNRELY_buildframe(uint8_t *out, const void *payload, int length);
