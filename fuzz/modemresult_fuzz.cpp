// The AT result reader over arbitrary bytes: the line stays bounded and
// terminated, and every result is a known code or a plain number.
#include "mosk/pc/modem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  ModemLine line;
  MODEM_linereset(&line);
  bool numeric = size > 0 && (data[0] & 1);
  for (size_t i = 0; i < size; i++) {
    int r = MODEM_linefeed(&line, data[i], &numeric);
    if (line.length < 0 || line.length > MODEM_LINEBUF || int(std::strlen(line.text)) != line.length)
      std::abort();
    if (line.firstdigit >= line.length)
      std::abort();
    if (r < -1 || r > 107)
      std::abort();
    if (r >= 0)
      MODEM_linereset(&line);
  }
  return 0;
}
