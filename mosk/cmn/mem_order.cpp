// Numbers of 1 to 4 bytes in a given byte order.
#include "mosk/cmn/mem.h"

// Reads and writes numbers one byte at a time with shifts, so neither the address's alignment nor
// the processor's byte order matters; the writers return the position after the last byte.
uint32_t MEM_getbe(const void *p, int n)
{
  const auto *b = static_cast<const uint8_t *>(p);
  uint32_t v = 0;
  for (int i = 0; i < n; i++)
    v = v << 8 | b[i];
  return v;
}

uint32_t MEM_getle(const void *p, int n)
{
  const auto *b = static_cast<const uint8_t *>(p);
  uint32_t v = 0;
  // From the top byte down: 34 12 gives 0x12, then 0x1234.
  for (int i = n - 1; i >= 0; i--)
    v = v << 8 | b[i];
  return v;
}

uint8_t *MEM_putbe(void *p, uint32_t value, int n)
{
  auto *b = static_cast<uint8_t *>(p);
  if (n <= 0)
    return b;
  for (int i = n - 1; i >= 0; i--) {
    b[i] = (uint8_t)value;
    value >>= 8;
  }
  return b + n;
}

uint8_t *MEM_putle(void *p, uint32_t value, int n)
{
  auto *b = static_cast<uint8_t *>(p);
  if (n <= 0)
    return b;
  for (int i = 0; i < n; i++) {
    b[i] = (uint8_t)value;
    value >>= 8;
  }
  return b + n;
}
