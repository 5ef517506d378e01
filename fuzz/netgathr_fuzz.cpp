// The game gathering's message handler over arbitrary messages, on a host
// with a game and on a member of one: the input is a list of messages, each
// a tag byte, a length byte and that many bytes (every tag, every length),
// all from one sender on loopback. Answers go only to that sender.
#include "mosk/cmn/lock.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/net.h"
#include "mosk/cmn/netgathr.h"
#include "mosk/pc/ipx.h"
#include "mosk/pc/timer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

NetService host, member;
uint8_t sender[IPX_ADDRESS];

void make(NetService *n)
{
  std::memset(static_cast<void *>(n), 0, sizeof *n);
  n->ops = &NETGATHR_ops;
  n->provider = &IPX_provider;
  n->lock = LOCK_create();
  n->handle = IPX_provider.ops.create(0, n, nullptr);
  IPX_provider.ops.ownaddress(n->handle, n->self.address);
  std::strcpy(n->self.name, "fuzz");
  n->open = 1;
}

int accept_join(NetService *, const NetPlayerImage *p, int, int)
{
  if (std::strlen(p->name) >= NET_NAME || std::strlen(p->id) >= NET_PLAYERID)
    std::abort();
  return p->name[0] != 'x';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    MEM_initdefault();
    TIMER_init(100);
    setenv("TAVO2000_NET_ADDRESS", "127.0.0.1", 1);
    setenv("TAVO2000_NET_ADVERTISER", "47291", 1);
    IPX_makeaddress(sender, 0x7F000001u, 9); // the discard port: answers go nowhere
    make(&host);
    make(&member);
    NetDescription d{};
    std::strcpy(d.name, "fuzz game");
    d.longs[2] = 4;
    return NETGATHR_ops.creategame(&host, &d, "key", accept_join) == 1;
  }();
  if (!ready)
    return 0;
  // The member is in the sender's game.
  std::memcpy(member.host, sender, IPX_ADDRESS);
  member.hostalive.store(NETGATHR_TIMEOUT);
  size_t at = 0;
  while (at + 2 <= size) {
    uint8_t tag = data[at], len = data[at + 1];
    at += 2;
    size_t n = len < size - at ? len : size - at;
    int out = 0;
    NetService *to = (tag & 0x80) ? &member : &host;
    tag &= 0x7F;
    if (tag == 0)
      tag = '=';
    NETGATHR_ops.message(to, sender, tag, data + at, int(n), &out);
    at += n;
  }
  // A player the input joined leaves again.
  static const uint8_t leave[24] = {};
  NETGATHR_ops.message(&host, sender, 'b', leave, sizeof leave, nullptr);
  return 0;
}
