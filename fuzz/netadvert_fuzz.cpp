// The socket provider's readers of what other machines send: the query the
// advertiser answers and the advertisement a search reads, over arbitrary
// bytes. Every 'w' target is the sender's machine at a nonzero port.
#include "mosk/pc/ipx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > IPX_DATAGRAM)
    size = IPX_DATAGRAM;
  int n = int(size);
  IPX_isquery(data, n);
  uint8_t sender[IPX_ADDRESS];
  IPX_makeaddress(sender, 0x7F000001u, IPX_ADVERTISER);
  uint8_t targets[4][IPX_ADDRESS];
  char key[IPX_IDENT + 1] = "ZKGAME:00000000.00000000.00000000.00000000";
  int k = IPX_readadvert(data, n, key, sender, targets, 4);
  if (k > 4)
    std::abort();
  for (int i = 0; i < k; i++)
    if (IPX_addressip(targets[i]) != 0x7F000001u || IPX_addressport(targets[i]) == 0)
      std::abort();
  return 0;
}
