// The host-settings block comes from the host of a linked game and from
// the host-options file: any bytes of any length are refused or taken
// whole, and what is taken holds only values in range, at most 32 players
// and names ended inside their fields; it encodes back to the same checks.
#include "mosk/cmn/mem.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fesc96.h"
#include "pc/source/comm/commsession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
bool started = false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!started) {
    MEM_initdefault();
    started = true;
  }
  // The reader gets exactly what arrived, so reading past it is caught.
  auto *m = static_cast<uint8_t *>(std::malloc(size ? size : 1));
  if (size)
    std::memcpy(m, data, size);
  HostSettings b{};
  if (!HostSettings_decode(m, size, &b)) {
    if (size != HOST_SETTINGS_BYTES || b.playerCount > HOST_PLAYERS)
      std::abort();
    for (int i = 0; i < HOST_CONDITIONS; i++)
      if (b.conditions[i] >= fesc96_listSize(i))
        std::abort();
    for (const SessionPlayer &p : b.players)
      if (p.bytes[SESSION_PLAYER_NAME - 1] || p.bytes[SESSION_PLAYER - 1])
        std::abort();
    uint8_t again[HOST_SETTINGS_BYTES];
    HostSettings_encode(b, again);
    HostSettings c{};
    if (HostSettings_decode(again, sizeof again, &c) || c.tick != b.tick || c.config != b.config)
      std::abort();
  }
  std::free(m);
  return 0;
}
