// The match journal's bytes; see the header.
#include "tools/matchsim/journal.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <iterator>

namespace {

// Turns a run's header, frames and trailer into bytes and back. The encoders append to one buffer
// in the order header, frames, trailer; Journal_decode walks the same order with a Reader,
// checking each value before it goes on. Both sides flatten a frame into the same array of
// integers and code it against the frame before, so frames can only be read from the first
// onwards. Journal_load adds the file handling, and Journal_checkIdentity is a separate step for
// the caller.
const char kMagic[8] = {'T', 'A', 'V', 'O', 'J', 'R', 'N', 'L'};
const char kEnd[4] = {'J', 'E', 'N', 'D'};
// The 32-bit words after the magic: version, eight run values, player count, four kit colours and
// 22 shirts, 36 in all.
constexpr int kHeaderWords = 1 + 8 + 1 + 4 + JOURNAL_PLAYERS;
constexpr int kPlayerFields = 5;
// 17 match values and 5 for each of 22 players make 127. toFields and fromFields must go through
// exactly this many in the same order, or values land in the wrong fields.
constexpr int kFixedFields = 17 + kPlayerFields * JOURNAL_PLAYERS;
constexpr size_t kMaxFileBytes = size_t(1) << 31;

using Fields = int32_t[kFixedFields];

void toFields(const JournalFrame &f, Fields out)
{
  int32_t *p = out;
  for (int32_t v : {int32_t(f.tick), int32_t(f.hash), f.period, f.clockSeconds, f.addedSeconds, f.phase,
                    f.pendingPhase, f.restartTeam, f.score[0], f.score[1], f.ballX, f.ballY, f.ballZ, f.owner,
                    f.ballFlags, f.refereeX, f.refereeZ})
    *p++ = v;
  for (const JournalPlayer &q : f.players)
    for (int32_t v : {q.x, q.z, q.heading, q.action, q.status})
      *p++ = v;
}

void fromFields(const Fields in, JournalFrame *f)
{
  const int32_t *p = in;
  f->tick = uint32_t(*p++);
  f->hash = uint32_t(*p++);
  for (int32_t *v : {&f->period, &f->clockSeconds, &f->addedSeconds, &f->phase, &f->pendingPhase, &f->restartTeam,
                     &f->score[0], &f->score[1], &f->ballX, &f->ballY, &f->ballZ, &f->owner, &f->ballFlags,
                     &f->refereeX, &f->refereeZ})
    *v = *p++;
  for (JournalPlayer &q : f->players)
    for (int32_t *v : {&q.x, &q.z, &q.heading, &q.action, &q.status})
      *v = *p++;
}

void putWord(uint32_t v, std::vector<uint8_t> *out)
{
  for (int i = 0; i < 4; i++)
    out->push_back(uint8_t(v >> (8 * i)));
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void putVarint(uint32_t v, std::vector<uint8_t> *out)
{
  while (v >= 0x80) {
    out->push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out->push_back(uint8_t(v));
}

// Folds the sign into the lowest bit so that small changes either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3, and -64 to 63 fit one varint byte.
uint32_t zigzag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
int32_t unzigzag(uint32_t v) { return int32_t(v >> 1) ^ -int32_t(v & 1); }

void putList(const std::vector<int32_t> &values, std::vector<uint8_t> *out)
{
  putVarint(uint32_t(values.size()), out);
  for (int32_t v : values)
    putVarint(zigzag(v), out);
}

// A cursor over the bytes that never reads past their end.
struct Reader {
  std::span<const uint8_t> bytes;
  // Never passes bytes.size(), so the subtraction in word cannot wrap.
  size_t at = 0;
  bool word(uint32_t *v)
  {
    if (bytes.size() - at < 4)
      return false;
    *v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
    at += 4;
    return true;
  }
  // At most five bytes; a fifth byte above 15 does not fit 32 bits.
  bool varint(uint32_t *v)
  {
    uint32_t r = 0;
    for (int i = 0; i < 5; i++) {
      if (at >= bytes.size())
        return false;
      const uint8_t b = bytes[at++];
      // The fifth byte lands at bit 28, where four bits are left. The test also refuses a
      // continuation bit, so no sixth byte is asked for.
      if (i == 4 && b > 15)
        return false;
      r |= uint32_t(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) {
        *v = r;
        return true;
      }
    }
    return false;
  }
  bool list(std::vector<int32_t> *values, uint32_t max)
  {
    uint32_t n;
    // The count is checked before the resize, so a damaged one cannot ask for a huge allocation.
    if (!varint(&n) || n > max)
      return false;
    values->resize(n);
    for (int32_t &v : *values) {
      uint32_t z;
      if (!varint(&z))
        return false;
      v = unzigzag(z);
    }
    return true;
  }
};

// Returns false in every case, so callers can report and leave in one statement; error may be
// null.
bool fail(std::string *error, const std::string &why)
{
  if (error)
    *error = why;
  return false;
}

} // namespace

// Passing an earlier result as h gives the same sum as one call over the joined bytes, so a writer
// can add up piece by piece.
uint32_t Journal_checksum(std::span<const uint8_t> bytes, uint32_t h)
{
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

void Journal_encodeHeader(const JournalHeader &h, std::vector<uint8_t> *out)
{
  out->insert(out->end(), kMagic, kMagic + sizeof kMagic);
  putWord(h.version, out);
  for (uint32_t v : {h.dataIdentity, h.seed, h.halfMinutes, h.matchKind, h.home, h.away, h.options,
                     uint32_t(h.pitchType)})
    putWord(v, out);
  putWord(JOURNAL_PLAYERS, out);
  for (const auto &kit : h.kitColour)
    for (int32_t c : kit)
      putWord(uint32_t(c), out);
  for (int32_t s : h.shirt)
    putWord(uint32_t(s), out);
}

// Without prev the differences are taken from zeros, which is also where Journal_decode starts.
// The path and events are written whole, not as differences. Their lengths are not limited here,
// but the decoder refuses more than 45 path values or 32 events.
void Journal_encodeFrame(const JournalFrame &f, const JournalFrame *prev, std::vector<uint8_t> *out)
{
  Fields now, before = {};
  toFields(f, now);
  if (prev)
    toFields(*prev, before);
  // Subtracted unsigned because the hash can jump across the whole range: from FFFFFFFF to 1 is a
  // step of 2, which the decoder's unsigned addition undoes.
  for (int i = 0; i < kFixedFields; i++)
    putVarint(zigzag(int32_t(uint32_t(now[i]) - uint32_t(before[i]))), out);
  putList(f.path, out);
  putList(f.events, out);
}

// frameChecksum must cover everything from the magic to the last frame byte, as Journal_decode
// sums that same stretch.
void Journal_encodeTrailer(uint32_t frames, uint32_t frameChecksum, std::vector<uint8_t> *out)
{
  out->insert(out->end(), kEnd, kEnd + sizeof kEnd);
  putWord(frames, out);
  putWord(frameChecksum, out);
}

// On failure *out may hold the header and the frames read so far, so it is only to be used after
// true.
bool Journal_decode(std::span<const uint8_t> bytes, Journal *out, std::string *error)
{
  *out = Journal{};
  Reader r{bytes};
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail(error, "not a match journal");
  r.at = sizeof kMagic;
  JournalHeader &h = out->header;
  if (!r.word(&h.version))
    return fail(error, "the journal ends inside its header");
  // Checked before the other words are read, so another version is reported as such and not as
  // damage.
  if (h.version != JOURNAL_VERSION)
    return fail(error, "the journal is of version " + std::to_string(h.version) + ", this program reads version " +
                           std::to_string(JOURNAL_VERSION));
  uint32_t words[kHeaderWords - 1];
  for (uint32_t &w : words)
    if (!r.word(&w))
      return fail(error, "the journal ends inside its header");
  const uint32_t *w = words;
  h.dataIdentity = *w++;
  h.seed = *w++;
  h.halfMinutes = *w++;
  h.matchKind = *w++;
  h.home = *w++;
  h.away = *w++;
  h.options = *w++;
  h.pitchType = int32_t(*w++);
  if (*w++ != JOURNAL_PLAYERS)
    return fail(error, "the journal's header is damaged (player count)");
  for (auto &kit : h.kitColour)
    for (int32_t &c : kit)
      c = int32_t(*w++);
  for (int32_t &s : h.shirt)
    s = int32_t(*w++);
  // The values the simulator's options allow, each named when it is not.
  const auto bad = [&](const char *field, uint64_t v) {
    return fail(error, std::string("the journal's header gives ") + field + " " + std::to_string(v) +
                           ", outside what matchsim allows");
  };
  if (h.halfMinutes < 1 || h.halfMinutes > 120)
    return bad("half", h.halfMinutes);
  if (h.matchKind > 6)
    return bad("kind", h.matchKind);
  if (h.home > 2047)
    return bad("home team", h.home);
  if (h.away > 2047)
    return bad("away team", h.away);
  // Both zero means no teams are named; 0 and 5, or 5 and 5, are refused.
  if ((h.home == 0) != (h.away == 0) || (h.home != 0 && h.home == h.away))
    return fail(error, "the journal's header gives home team " + std::to_string(h.home) + " and away team " +
                           std::to_string(h.away) + ": two different teams or none");
  if (h.options > 3)
    return bad("options", h.options);
  if (h.pitchType < 0 || h.pitchType > 4)
    return bad("pitch type", uint32_t(h.pitchType));
  for (const auto &kit : h.kitColour)
    for (int32_t c : kit)
      if (c < 0 || c > 255)
        return bad("kit colour", uint32_t(c));
  for (int32_t s : h.shirt)
    if (s < 0 || s > 255)
      return bad("shirt number", uint32_t(s));

  // Lives outside the loop: it carries each frame's values over as the base for the next one's
  // differences.
  Fields fields = {};
  while (true) {
    // Looked for only between frames. A frame opens with the tick's difference, and a step of one
    // is the byte 2, while 'J' (74) would be a step of 37. The 12 bytes tested here are the whole
    // trailer, so the two word reads below cannot fail.
    if (bytes.size() - r.at >= 12 && std::memcmp(bytes.data() + r.at, kEnd, sizeof kEnd) == 0) {
      const size_t framesEnd = r.at;
      r.at += sizeof kEnd;
      uint32_t count = 0, sum = 0;
      r.word(&count);
      r.word(&sum);
      if (count != out->frames.size())
        return fail(error, "the journal's trailer counts " + std::to_string(count) + " frames, it holds " +
                               std::to_string(out->frames.size()));
      if (sum != Journal_checksum(bytes.first(framesEnd)))
        return fail(error, "the journal is damaged (its checksum does not match)");
      if (r.at != bytes.size())
        return fail(error, "the journal has bytes after its trailer");
      return true;
    }
    if (r.at >= bytes.size())
      return fail(error, "the journal ends after " + std::to_string(out->frames.size()) +
                             " frames without its trailer (cut short)");
    // Comes after the trailer test, so a journal of exactly JOURNAL_MAX_FRAMES still ends
    // normally.
    if (out->frames.size() >= JOURNAL_MAX_FRAMES)
      return fail(error, "the journal holds more than " + std::to_string(JOURNAL_MAX_FRAMES) + " frames");
    JournalFrame f;
    for (int i = 0; i < kFixedFields; i++) {
      uint32_t z;
      if (!r.varint(&z))
        return fail(error, "the journal is damaged in frame " + std::to_string(out->frames.size()));
      fields[i] = int32_t(uint32_t(fields[i]) + uint32_t(unzigzag(z)));
    }
    fromFields(fields, &f);
    // The path is x, y, z triples, hence the division by three.
    if (!r.list(&f.path, 3 * JOURNAL_PATH_POINTS) || f.path.size() % 3 || !r.list(&f.events, JOURNAL_MAX_EVENTS))
      return fail(error, "the journal is damaged in frame " + std::to_string(out->frames.size()));
    if (f.owner < -1 || f.owner >= JOURNAL_PLAYERS)
      return fail(error, "the journal names ball owner " + std::to_string(f.owner) + " in frame " +
                             std::to_string(out->frames.size()));
    out->frames.push_back(std::move(f));
  }
}

bool Journal_load(const char *path, Journal *out, std::string *error)
{
  // A failed stat is passed over here; opening the file then reports it.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode))
    return fail(error, std::string("the journal ") + path + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file"));
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return fail(error, std::string("cannot read the journal ") + path);
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size < 0 || size_t(size) > kMaxFileBytes)
    return fail(error, std::string("the journal ") + path + " is too large");
  f.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!f.read(reinterpret_cast<char *>(bytes.data()), size))
    return fail(error, std::string("cannot read the journal ") + path);
  if (Journal_decode(bytes, out, error))
    return true;
  // Journal_decode knows no file name, so the path is put in front of its message here.
  if (error)
    *error = std::string(path) + ": " + *error;
  return false;
}

// Kept apart from decoding, so a journal from other data can still be read.
bool Journal_checkIdentity(const JournalHeader &h, uint32_t dataIdentity, std::string *error)
{
  if (h.dataIdentity == dataIdentity)
    return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "the journal was written with data build %08x, the data here is build %08x: rebuild the journal",
                h.dataIdentity, dataIdentity);
  return fail(error, text);
}
