// The network game's socket provider: one datagram socket per open network
// service, wrapped in a socket object with eight receive and eight send
// records, a receive thread and a send thread. Every datagram carries one
// leading tag byte (nonzero). The provider also runs the game advertiser: a
// hosting machine answers search queries on the advertiser port with an
// advertisement of its game, and a searching machine turns each matching
// advertisement into a 'w' message to the host.
//
// This is the internet form of the provider, over UDP on IPv4: Linux has no
// IPX sockets. A provider address is 20 bytes: the 16-byte IPv4 socket
// address as it is (family, port big-endian, address, zeros), then 4 zero
// bytes. Its text is "a.b.c.d:port". Two addresses are equal when family,
// port and address are.
//
// Settings (environment first, then settings.ini):
//   TAVO2000_NET_BROADCAST / network_broadcast   broadcast address
//                                                (default 127.255.255.255)
//   TAVO2000_NET_ADVERTISER / network_advertiser advertiser port (1106)
//   TAVO2000_NET_ADDRESS / network_address       the address other machines
//     reach this one at, "a.b.c.d" or "a.b.c.d:port" (default: the bound
//     port with address 0, which the receiver reads as the sender's)
#pragma once
#include <cstdint>

enum {
  IPX_ADDRESS = 20,      // bytes of a provider address
  IPX_DATAGRAM = 282,    // tag byte included
  IPX_PAYLOAD = 281,
  IPX_RECORDS = 8,       // receive records, and as many send records
  IPX_IDENT = 48,        // game identifier text
  IPX_ADVERT = 66,       // advertisement bytes
  IPX_QUERY = 4,
  IPX_SERVICE = 2238,
  IPX_ADVERTISER = 1106, // default advertiser port
  IPX_UP = 1,
  IPX_GOINGDOWN = 16,
};

struct IpxSocket;

// Called on the receive thread with the owner and the sender's address.
using IpxReceiveFn = void (*)(void *owner, const uint8_t *sender);
using IpxDrainedFn = void (*)(void *owner);

// The provider's operations, in their slot order.
struct NetProviderOps {
  int (*startup)();
  int (*cleanup)();
  IpxSocket *(*create)(int port, void *owner, IpxReceiveFn onreceive);
  int (*close)(IpxSocket *s);
  int (*port)(IpxSocket *s);
  int (*advertise)(IpxSocket *s, const char *ident);
  int (*stopadvertise)(IpxSocket *s);
  int (*search)(IpxSocket *s, const char *ident);
  int (*stopsearch)(IpxSocket *s);
  int (*parseaddress)(IpxSocket *s, const char *text, uint8_t *address, int port);
  int (*formataddress)(IpxSocket *s, const uint8_t *address, char *text, int *port);
  int (*compare)(IpxSocket *s, const uint8_t *a, const uint8_t *b);
  int (*ownaddress)(IpxSocket *s, uint8_t *out);
  int (*cansend)(IpxSocket *s);
  int (*pending)(IpxSocket *s);
  // A null address broadcasts to every socket of the own port. Returns
  // length when queued (1 for a datagram of no data), else 0.
  int (*send)(IpxSocket *s, const uint8_t *address, uint8_t tag, const void *data, int length);
  // Takes the first queued datagram (newest first) whose tag differs from
  // *tag, or equals it and comes from *address. None: *tag = 0, result 0.
  int (*receive)(IpxSocket *s, uint8_t *address, uint8_t *tag, void *buffer, int max);
  int (*flush)(IpxSocket *s, const uint8_t *address, uint8_t tag);
  int (*setdrained)(IpxSocket *s, IpxDrainedFn fn);
};

struct NetProvider {
  const char *name;
  uint8_t id[16];
  NetProviderOps ops;
};

// The internet form, named "UDP".
extern const NetProvider IPX_provider;

// Datagrams and bytes (tag included) sent and received on one socket, and
// received datagrams dropped (bad, or pushed out of a full queue).
struct IpxCounts {
  uint64_t sent, received, bytessent, bytesreceived, dropped, overrun;
};
IpxCounts IPX_counts(IpxSocket *s);

// Address helpers of the internet form.
int IPX_equal(const uint8_t *a, const uint8_t *b);
void IPX_makeaddress(uint8_t *out, uint32_t ip, uint16_t port); // host order in
uint16_t IPX_addressport(const uint8_t *address);
uint32_t IPX_addressip(const uint8_t *address);

// The readers of what arrives from other machines (pure, for tests and
// fuzzing). A query: 4 bytes, type 1, then the service number or 0xFFFF.
int IPX_isquery(const uint8_t *data, int length);
// An advertisement read by a search for key: the addresses ('w' targets)
// of the matching entries, at most max; each is the sender's address with
// the entry's port. Returns their number; -1 when the datagram is not an
// advertisement (it is not consumed).
int IPX_readadvert(const uint8_t *data, int length, const char *key, const uint8_t *sender,
                   uint8_t (*targets)[IPX_ADDRESS], int max);
// Fills an advertisement (66 bytes).
void IPX_buildadvert(uint8_t *out, const char *ident, const uint8_t *host, int state);
// The advertiser port in use.
int IPX_advertiserport();
// Whether the advertiser runs (for tests).
int IPX_advertising();
