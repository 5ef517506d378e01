// The 16-bit checksum of the program's stored and transmitted data:
// CRC-16/ARC (reflected polynomial 0xA001, reflected input and output) with
// the initial value 0xFBEA and no final XOR. Stateless; any thread.
#pragma once
#include <cstdint>

// The checksum of length bytes at data; 0 or fewer bytes give 0xFBEA.
uint32_t CRC_calc16(const void *data, int32_t length);
