// The database exchange of a linked game; see the header.
#include "pc/source/data/dbexchange.h"

#include "mosk/cmn/pack.h"
#include "mosk/cmn/unpack.h"
#include "pc/source/comm/comm.h"
#include "pc/source/data/kqdb.h"

#include <cstring>
#include <span>

namespace {

// The tables in the block's order.
constexpr int TABLES[4] = {KQDB_LINKS, KQDB_MANAGE, KQDB_EDITTEAMS, KQDB_EDITPLAYERS};
// The unpacked block starts with this tag, then little-endian words: version at 4, total size at
// 8, header size at 12 and the four image lengths from 16, in the order of TABLES. The images
// follow from byte 32.
constexpr char TAG[4] = {'K', 'Q', 'D', 'B'};

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}

// Bit i stands for TABLES[i], not for table number i.
bool selected(uint32_t selection, int i) { return (selection >> i & 1) != 0; }

// The unpacked block's largest size: the header and every selected table full.
size_t unpackedLimit(uint32_t selection)
{
  // Beside its records each selected table is allowed 4 bytes, the length of an empty image.
  size_t n = KQDB_EXCHANGE_HEADER;
  for (int i = 0; i < 4; ++i)
    if (const KqdbTable *t = selected(selection, i) ? KQDBtable(TABLES[i]) : nullptr)
      n += 4 + size_t(t->capacity) * size_t(t->recordSize);
  return n;
}

// An empty vector means failure, since even an image without records has 4 bytes.
std::vector<uint8_t> imageOf(int table)
{
  // A table never allocated holds no edits: an empty image.
  if (const KqdbTable *t = KQDBtable(table); t && !t->records)
    return {0, 0, 0, uint8_t(table)};
  const int32_t size = KQDBtableImageSize(table);
  std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
  if (size <= 0 || KQDBwriteTableImage(table, out) != size)
    out.clear();
  return out;
}

} // namespace

std::vector<uint8_t> KQDBpackEdits(uint32_t selection)
{
  std::vector<uint8_t> block(KQDB_EXCHANGE_HEADER, 0);
  std::memcpy(block.data(), TAG, 4);
  put32(block.data() + 4, KQDB_EXCHANGE_VERSION);
  put32(block.data() + 12, KQDB_EXCHANGE_HEADER);
  for (int i = 0; i < 4; ++i) {
    // An unselected table keeps length 0 in the header and adds no bytes, so the lengths still add
    // up to the block.
    if (!selected(selection, i))
      continue;
    const std::vector<uint8_t> image = imageOf(TABLES[i]);
    if (image.empty())
      return {};
    put32(block.data() + 16 + 4 * i, uint32_t(image.size()));
    block.insert(block.end(), image.begin(), image.end());
  }
  put32(block.data() + 8, uint32_t(block.size()));
  // The first call has no output buffer and gives the packed length; the second writes and must
  // arrive at the same length.
  const uint32_t packed = PACK_encode(block.data(), block.size(), nullptr, 0, 0);
  std::vector<uint8_t> out(packed);
  if (!packed || PACK_encode(block.data(), block.size(), out.data(), out.size(), 1) != packed)
    return {};
  return out;
}

size_t KQDBexchangeLimit(uint32_t selection)
{
  // A packed block is never much longer than its data: literals in runs
  // with a small header.
  const size_t n = unpackedLimit(selection);
  // For 800 unpacked bytes the limit is 800 + 100 + 64 = 964.
  return n + n / 8 + 64;
}

// Sizes, tag and lengths are checked before a table is touched. Tables are then replaced one by
// one, and a refusal puts the earlier ones back.
bool KQDBunpackEdits(const uint8_t *block, size_t length, uint32_t selection, std::string *why)
{
  auto fail = [&](const std::string &w) {
    if (why)
      *why = w;
    return false;
  };
  if (!block || length > KQDBexchangeLimit(selection))
    return fail("the block is longer than any edits can be");
  // The size the block claims is checked before memory is allocated for it, so a false size cannot
  // ask for a huge buffer.
  const uint32_t size = UNPACK_size(block, length);
  if (size < KQDB_EXCHANGE_HEADER || size > unpackedLimit(selection))
    return fail("the block's unpacked size " + std::to_string(size) + " is out of range");
  std::vector<uint8_t> data(size);
  if (UNPACK_data(block, length, data.data(), data.size()) != size)
    return fail("the block cannot be unpacked");
  const uint8_t *d = data.data();
  if (std::memcmp(d, TAG, 4) != 0 || le32(d + 4) != KQDB_EXCHANGE_VERSION)
    return fail("the block is not a database exchange of this version");
  if (le32(d + 8) != size || le32(d + 12) != KQDB_EXCHANGE_HEADER)
    return fail("the block's lengths do not match its size");
  // Summed in 64 bits: in 32 bits large lengths could wrap round to the right total and send the
  // offsets below past the end of the data.
  uint64_t total = KQDB_EXCHANGE_HEADER;
  for (int i = 0; i < 4; ++i)
    total += le32(d + 16 + 4 * i);
  if (total != size)
    return fail("the table lengths do not add up to the block");
  // The tables as they are, put back when any image is refused.
  std::vector<uint8_t> before[4];
  for (int i = 0; i < 4; ++i)
    if (selected(selection, i))
      before[i] = imageOf(TABLES[i]);
  size_t offset = KQDB_EXCHANGE_HEADER;
  for (int i = 0; i < 4; ++i) {
    const uint32_t n = le32(d + 16 + 4 * i);
    if (selected(selection, i) &&
        (n == 0 || !KQDBreadTableImage(TABLES[i], std::span<const uint8_t>(d + offset, n)))) {
      // The reason is put together before the restore, whose own table reads may change the last
      // error.
      const std::string reason = std::string("table ") + std::to_string(TABLES[i]) + ": " +
                                 (n == 0 ? "missing" : KQDBlastError());
      for (int k = 0; k < i; ++k)
        if (selected(selection, k) && !before[k].empty())
          KQDBreadTableImage(TABLES[k], before[k]);
      return fail(reason);
    }
    // Moves on for unselected tables too, so an image that was not asked for is stepped over.
    offset += n;
  }
  return true;
}

// Both sides must make matching calls in the same order: the length, a synchronisation, the block
// if there is one, and a last synchronisation.
int KQDBexchangeOverLink(uint32_t selection)
{
  if (!COMMcommand(COMM_IS_CONNECTED, nullptr, 0))
    return 0;
  if (COMMcommand(COMM_IS_HOST, nullptr, 0)) {
    std::vector<uint8_t> block = KQDBpackEdits(selection);
    // A block that could not be built is announced as length 0, and the guests then wait for no
    // data.
    uint8_t len[4];
    put32(len, uint32_t(block.size()));
    COMMcommand(COMM_SEND_WAIT, len, 4);
    COMMcommand(COMM_SYNC, nullptr, 0);
    if (!block.empty())
      COMMcommand(COMM_SEND_WAIT, block.data(), intptr_t(block.size()));
  } else {
    uint8_t len[4] = {};
    const bool told = COMMcommand(COMM_RECEIVE_WAIT, len, 4) != 0;
    // Reached even when the length did not arrive, to keep step with the host's synchronisation.
    COMMcommand(COMM_SYNC, nullptr, 0);
    const uint32_t n = le32(len);
    if (told && n > 0) {
      // Checked before the buffer is allocated, as the length comes from the link.
      if (n > KQDBexchangeLimit(selection)) {
        KQDBsetError("the host's database edits are too long (%u bytes): the link is left", unsigned(n));
        COMMcommand(COMM_DISCONNECT, nullptr, 0);
        return 0;
      }
      std::vector<uint8_t> block(n);
      if (COMMcommand(COMM_RECEIVE_WAIT, block.data(), intptr_t(block.size()))) {
        std::string why;
        if (!KQDBunpackEdits(block.data(), block.size(), selection, &why)) {
          // Machines with different teams must not play together.
          KQDBsetError("the host's database edits were refused (%s): the link is left", why.c_str());
          COMMcommand(COMM_DISCONNECT, nullptr, 0);
          return 0;
        }
      }
    }
  }
  return COMMcommand(COMM_SYNC, nullptr, 0);
}
