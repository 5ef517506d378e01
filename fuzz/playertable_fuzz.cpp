// Player tables and records come from other machines: the lobby's table
// message (a guest takes it from the host) and the match handshake's table
// (network) or record (a cable or modem pair). Any bytes, any length and any
// sender must be refused or taken whole, and what is taken holds at most 8
// entries, each name and identification text ended inside its field with
// nothing unprintable left.
#include "mosk/cmn/mem.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/comm/lobby.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void check_record(const uint8_t *p)
{
  if (p[SESSION_PLAYER_NAME - 1] || p[SESSION_PLAYER - 1])
    std::abort();
  for (int start : {0, int(SESSION_PLAYER_NAME)})
    for (int i = start; i < SESSION_PLAYER && p[i]; i++)
      if (p[i] < 32 || p[i] == 127)
        std::abort();
}

bool started = false;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  if (!started) {
    MEM_initdefault();
    started = true;
  }
  const int sender = data[0] % 10 - 1; // -1..8
  const int network = data[0] >> 7 & 1;
  const int me = data[0] >> 6 & 1;
  data++;
  size--;
  // The reader is given exactly what arrived: a copy of that length only,
  // so that reading past it is caught.
  auto *m = static_cast<uint8_t *>(std::malloc(size ? size : 1));
  if (size)
    std::memcpy(m, data, size);
  const int length = int(size);

  SessionPlayer table[LOBBY_TABLE_ENTRIES];
  std::memset(table, 0, sizeof table);
  int count = -1;
  if (LOBBYreadPlayerTable(m, length, sender, 0, table, &count)) {
    if (sender != 0 || length != LOBBY_TABLE_SIZE || count < 0 || count > LOBBY_TABLE_ENTRIES)
      std::abort();
    for (int i = 0; i < count; i++)
      check_record(table[i].bytes);
  } else if (count != -1) {
    std::abort();
  }

  if (SESSIONreadPlayers(m, length, sender, network, me, 0)) {
    if (length != (network ? SESSION_TABLE * SESSION_PLAYER : SESSION_PLAYER))
      std::abort();
    if (network ? sender != 0 : sender == me || sender < 0 || sender > 1)
      std::abort();
  }
  for (int i = 0; i < SESSION_TABLE; i++) {
    uint8_t out[SESSION_PLAYER];
    COMMsession(SESSION_GET_PLAYER, out, i);
    check_record(out);
  }
  std::free(m);
  return 0;
}
