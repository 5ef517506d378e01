// ctest-labels: threads
// Chunk streams over memory and files: chunks reach their taps in order and
// byte-exact through ring wraps, bad chunks and unreadable sources end their
// request instead of hanging, and cancelling and killing drop what is
// pending.
#include "host/host_time.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/stream.h"
#include "mosk/pc/filesys.h"
#include "tests/support/test_support.h"
#include "tools/chunkw/chunkw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint32_t TAG_SC = STREAM_tag("SCHl");
const uint32_t TAG_AU = STREAM_tag("AUdt");
const uint32_t TAG_MV = STREAM_tag("MVfr");
const uint32_t TAG_END = STREAM_tag("SCEn");

struct Chunk {
  uint32_t tag;
  std::vector<uint8_t> data;
  bool operator==(const Chunk &o) const { return tag == o.tag && data == o.data; }
};

// count chunks of sizes spread between 12 and maxsize bytes (header
// included), tags cycling through three kinds; the first four data bytes
// number the chunk.
std::vector<Chunk> make_chunks(int count, uint32_t maxsize, uint32_t seed = 7)
{
  std::vector<Chunk> v;
  const uint32_t tags[3] = {TAG_SC, TAG_AU, TAG_MV};
  for (int i = 0; i < count; i++) {
    seed = seed * 1664525u + 1013904223u;
    uint32_t size = 12 + (seed >> 8) % (maxsize - 11);
    Chunk c{tags[i % 3], std::vector<uint8_t>(size - 8)};
    for (size_t k = 0; k < c.data.size(); k++)
      c.data[k] = uint8_t(i * 31 + int(k) * 7);
    MEM_putle(c.data.data(), uint32_t(i), 4);
    v.push_back(std::move(c));
  }
  return v;
}

std::vector<uint8_t> write_chunks(const std::vector<Chunk> &chunks)
{
  ChunkWriter w;
  for (const Chunk &c : chunks)
    EXPECT_TRUE(CHUNKW_put(w, c.tag, c.data)) << w.error;
  return w.bytes;
}

std::string write_file(const std::string &name, const std::vector<uint8_t> &bytes)
{
  std::string path = tavotest::temp_root() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

void put_raw(std::vector<uint8_t> &out, uint32_t tag, uint32_t size)
{
  uint8_t h[8];
  MEM_putle(h, tag, 4);
  MEM_putle(h + 4, size, 4);
  out.insert(out.end(), h, h + 8);
}

bool wait_for(const std::function<bool()> &cond)
{
  for (int i = 0; i < 20000; i++) {
    if (cond())
      return true;
    HOST_sleepms(1);
  }
  return false;
}

class StreamTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_GT(MEM_init(8 << 20), 0);
    FILESYS_init(0, 0, 0);
    ASSERT_EQ(FILESYS_ready(), 1);
  }
  void TearDown() override
  {
    if (stream)
      STREAM_destroy(stream);
    FILESYS_shutdown();
  }

  // A stream with two taps: "SC.." chunks to tap 2, the rest to tap 1.
  void make(int32_t ring = STREAM_MINRING, int requests = 4)
  {
    memory.assign(size_t(STREAM_overhead(requests, 2, 2) + ring), 0);
    stream = STREAM_create(requests, 2, 2, memory.data(), int32_t(memory.size()));
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(STREAM_setfilter(stream, 1, 0xFFFF, 0x4353, 2), 1);
    tap2 = STREAM_taphandle(stream, 2);
    ASSERT_NE(tap2, nullptr);
  }

  // Takes and releases every chunk until the stream has ended on both taps,
  // copying each; notes whether a chunk was seen at the ring's start again
  // after later ones (a wrap).
  void drain()
  {
    StreamHandle taps[2] = {stream, tap2};
    const uint8_t *lowest = nullptr, *last = nullptr;
    bool done = wait_for([&] {
      for (int t = 0; t < 2; t++)
        while (uint8_t *c = STREAM_get(taps[t])) {
          uint32_t size = MEM_getle(c + 4, 4);
          got[t].push_back(Chunk{MEM_getle(c, 4), std::vector<uint8_t>(c + 8, c + size)});
          if (!lowest || c < lowest)
            lowest = c;
          if (last && c < last)
            wraps++;
          last = c;
          STREAM_release(taps[t], c);
        }
      return STREAM_isendofstream(taps[0]) && STREAM_isendofstream(taps[1]);
    });
    EXPECT_TRUE(done) << "the stream never ended";
  }

  // The chunks of a source as the taps must see them: up to and including
  // the first end-tag chunk, split by the filter.
  void expect(const std::vector<Chunk> &source, uint32_t endtag = TAG_END)
  {
    for (const Chunk &c : source) {
      want[(c.tag & 0xFFFF) == 0x4353 ? 1 : 0].push_back(c);
      if (c.tag == endtag)
        break;
    }
  }

  void check()
  {
    for (int t = 0; t < 2; t++) {
      ASSERT_EQ(got[t].size(), want[t].size()) << "tap " << t + 1;
      for (size_t i = 0; i < want[t].size(); i++)
        ASSERT_TRUE(got[t][i] == want[t][i]) << "tap " << t + 1 << " chunk " << i;
    }
    EXPECT_EQ(STREAM_bufferusage(stream), 0);
  }

  std::vector<uint8_t> memory;
  StreamHandle stream = nullptr;
  StreamHandle tap2 = nullptr;
  std::vector<Chunk> got[2], want[2];
  int wraps = 0;
};

TEST_F(StreamTest, CreateRefusesBadShapes)
{
  std::vector<uint8_t> block(size_t(STREAM_overhead(300, 20, 20)) + STREAM_MINRING);
  auto *m = block.data();
  int32_t n = int32_t(block.size());
  const struct {
    int requests, filters, taps;
    int32_t size;
    const char *report;
  } cases[] = {
      {1, 1, 1, n, "STREAM_create - a minimum of two requests is required"},
      {257, 1, 1, n, "STREAM_create - too many requests (257)"},
      {2, 17, 1, n, "STREAM_create - invalid number of filters (17)"},
      {2, 0, 1, n, "STREAM_create - invalid number of filters (0)"},
      {2, 2, 3, n, "STREAM_create - invalid number of taps (3)"},
      {2, 1, 0, n, "STREAM_create - invalid number of taps (0)"},
      {2, 1, 1, STREAM_overhead(2, 1, 1) + STREAM_MINRING - 1, "STREAM_create - stream buffer too small"},
  };
  for (const auto &c : cases) {
    tavotest::ErrorRecorder errors;
    EXPECT_EQ(STREAM_create(c.requests, c.filters, c.taps, m, c.size), nullptr) << c.report;
    EXPECT_TRUE(errors.has(c.report)) << c.report;
  }
  int32_t size = STREAM_overhead(2, 1, 1) + STREAM_MINRING;
  StreamHandle s = STREAM_create(2, 1, 1, m, size);
  ASSERT_NE(s, nullptr);
  EXPECT_GE(STREAM_buffersize(s), STREAM_MINRING);
  EXPECT_EQ(STREAM_tapnum(s), 1);
  EXPECT_EQ(STREAM_state(s), STREAM_IDLE);
  EXPECT_EQ(STREAM_isendofstream(s), 1);
  {
    tavotest::ErrorRecorder errors;
    EXPECT_EQ(STREAM_taphandle(s, 2), nullptr);
    EXPECT_EQ(STREAM_setfilter(s, 1, 0xFF, 1, 1), 0); // the last filter stays the catch-all
    EXPECT_EQ(STREAM_setfilter(s, 2, 0, 0, 1), 0);
    EXPECT_EQ(STREAM_get(nullptr), nullptr);
    EXPECT_TRUE(errors.has("STREAM_taphandle - invalid tap number"));
    EXPECT_TRUE(errors.has("STREAM_setfilter - last filter must be null"));
    EXPECT_TRUE(errors.has("STREAM_setfilter - invalid filter number"));
    EXPECT_TRUE(errors.has("STREAM_get - invalid stream handle"));
  }
  STREAM_destroy(s);
  tavotest::ErrorRecorder errors;
  EXPECT_EQ(STREAM_state(s), 0);
  EXPECT_TRUE(errors.has("STREAM_state - invalid stream handle"));
}

// Memory and file sources, drained by another thread while the stream
// reads, through many ring wraps; the end tag stops each request.
TEST_F(StreamTest, MemoryAndFileFeedTheTapsInOrder)
{
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "memory");
    make();
    std::vector<Chunk> source = make_chunks(400, uint32_t(STREAM_maxchunk(STREAM_buffersize(stream))));
    source[300].tag = TAG_END; // what follows is never delivered
    std::vector<uint8_t> bytes = write_chunks(source);
    std::string path = write_file("chunks.str", bytes);
    expect(source);
    // A memory request reads until the ring is full before the call
    // returns; the consumer's releases then move it on.
    uint32_t id = file ? STREAM_queuefile(stream, path.c_str(), 0, TAG_END)
                       : STREAM_queuemem(stream, bytes.data(), int32_t(bytes.size()), TAG_END);
    EXPECT_NE(id, 0u);
    std::thread consumer([&] { drain(); });
    consumer.join();
    check();
    EXPECT_GT(wraps, 3);
    EXPECT_EQ(STREAM_requeststate(stream, id), STREAM_REQ_DONE);
    STREAM_destroy(stream);
    stream = nullptr;
    got[0].clear(), got[1].clear(), want[0].clear(), want[1].clear();
    wraps = 0;
  }
}

// Several requests in a row: file regions of one file (kept open), a file
// that ends before its end tag, and a memory request whose size is found
// from its end tag.
TEST_F(StreamTest, RequestsFollowOneAnother)
{
  make(STREAM_MINRING * 2, 8);
  std::vector<Chunk> a = make_chunks(40, 3000, 1), b = make_chunks(30, 3000, 2), c = make_chunks(20, 3000, 3);
  a[25].tag = TAG_END;
  c[12].tag = TAG_END;
  std::vector<uint8_t> fa = write_chunks(a), fb = write_chunks(b), mc = write_chunks(c);
  std::string path = write_file("two.str", [&] {
    std::vector<uint8_t> v = fa;
    v.insert(v.end(), fb.begin(), fb.end());
    return v;
  }());
  expect(a);
  expect(b); // no end tag: the file's end ends it
  expect(c);
  STREAM_queuefile(stream, path.c_str(), 0, TAG_END);
  STREAM_queuefile(stream, path.c_str(), int32_t(fa.size()), TAG_END);
  mc.resize(mc.size() + 64, 0xEE); // bytes past the end tag are not counted
  uint32_t id = STREAM_queuemem(stream, mc.data(), 0, TAG_END);
  drain();
  check();
  EXPECT_EQ(STREAM_requeststate(stream, id), STREAM_REQ_DONE);
}

// Chunks that cannot be parsed or held, and files that cannot be opened,
// end their request with a report; the stream goes on with the next one
// and then goes idle.
TEST_F(StreamTest, BadSourcesEndTheirRequest)
{
  const struct {
    const char *what;
    uint32_t tag, size;
    const char *report;
  } cases[] = {
      {"size 0", TAG_AU, 0, "STREAM - invalid chunk (41 55 64 74 00 00 00 00)"},
      {"size 7", TAG_AU, 7, "STREAM - invalid chunk"},
      {"size 0x1000000", TAG_AU, 0x1000000, "STREAM - invalid chunk (41 55 64 74 00 00 00 01)"},
      {"wrap tag", 0xFFFFFFFF, 8, "STREAM - invalid chunk"},
      {"larger than the ring", TAG_AU, 0x8000, "STREAM - chunk too large for the stream buffer"},
  };
  std::vector<Chunk> tail = make_chunks(10, 2000, 9);
  std::vector<uint8_t> good = write_chunks(tail);
  std::string goodpath = write_file("good.str", good);
  for (bool file : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (file ? " (file)" : " (memory)"));
      make();
      std::vector<Chunk> head = make_chunks(5, 2000, 4);
      std::vector<uint8_t> bytes = write_chunks(head);
      put_raw(bytes, c.tag, c.size);
      bytes.resize(bytes.size() + 0x9000, 0x55);
      std::string path = write_file("bad.str", bytes);
      expect(head);
      expect(tail);
      tavotest::ErrorRecorder errors;
      uint32_t id = file ? STREAM_queuefile(stream, path.c_str(), 0, TAG_END)
                         : STREAM_queuemem(stream, bytes.data(), int32_t(bytes.size()), TAG_END);
      STREAM_queuefile(stream, goodpath.c_str(), 0, TAG_END);
      drain();
      check();
      EXPECT_TRUE(errors.has(c.report));
      int state = STREAM_requeststate(stream, id); // ended, perhaps retired already
      EXPECT_TRUE(state == STREAM_REQ_DONE || state == STREAM_REQ_FREE) << state;
      STREAM_destroy(stream);
      stream = nullptr;
      got[0].clear(), got[1].clear(), want[0].clear(), want[1].clear();
    }
  }
  make();
  tavotest::ErrorRecorder errors;
  std::string missing = tavotest::temp_root() + "/missing.str";
  STREAM_queuefile(stream, missing.c_str(), 0, TAG_END);
  STREAM_queuefile(stream, goodpath.c_str(), 0, TAG_END);
  expect(tail);
  drain();
  check();
  EXPECT_TRUE(errors.has("STREAM - unable to open file '" + missing + "'"));

  // A name too long for the request is refused whole rather than cut to
  // the name of another file (here: the good one, padded with slashes).
  std::string padded = goodpath;
  padded.insert(0, STREAM_NAMELEN - 1 - padded.size(), '/');
  std::string toolong = padded + "x";
  EXPECT_EQ(STREAM_queuefile(stream, toolong.c_str(), 0, TAG_END), 0u);
  uint32_t id = STREAM_queuefile(stream, padded.c_str(), 0, TAG_END);
  EXPECT_NE(id, 0u);
  got[0].clear(), got[1].clear();
  drain();
  check();
}

TEST_F(StreamTest, FiltersDropAndReleasesAreChecked)
{
  make();
  ASSERT_EQ(STREAM_setfilter(stream, 1, 0xFFFFFFFF, TAG_AU, STREAM_TAP_DROP), 1);
  std::vector<uint8_t> bytes;
  {
    ChunkWriter w;
    CHUNKW_put(w, TAG_AU, std::vector<uint8_t>(10, 1));
    CHUNKW_put(w, TAG_MV, std::vector<uint8_t>(20, 2));
    CHUNKW_put(w, TAG_SC, std::vector<uint8_t>(30, 3));
    bytes = w.bytes;
  }
  // The last filter of two cannot be set while reading; as before set it.
  tavotest::ErrorRecorder errors;
  ASSERT_NE(STREAM_queuemem(stream, bytes.data(), int32_t(bytes.size()), TAG_END), 0u);
  EXPECT_EQ(STREAM_state(stream), STREAM_IDLE);
  EXPECT_EQ(STREAM_gettable(stream), 28 + 38);
  uint8_t *mv = STREAM_get(stream);
  ASSERT_NE(mv, nullptr);
  EXPECT_EQ(MEM_getle(mv, 4), TAG_MV);
  EXPECT_EQ(MEM_getle(mv + 4, 4), 28u);
  uint8_t *sc = STREAM_get(stream);
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(MEM_getle(sc, 4), TAG_SC);
  EXPECT_EQ(STREAM_get(stream), nullptr);
  EXPECT_EQ(STREAM_bufferusage(stream), 28 + 38);
  STREAM_release(stream, mv);
  EXPECT_EQ(errors.count(), 0u);
  STREAM_release(stream, mv);
  EXPECT_TRUE(errors.has("STREAM_release - chunk has already been released"));
  uint8_t outside[16] = {};
  STREAM_release(stream, outside);
  EXPECT_TRUE(errors.has("STREAM_release - chunk does not belong to specified stream"));
  STREAM_release(stream, sc);
  EXPECT_EQ(STREAM_bufferusage(stream), 0);

  // A filter to the abort tap reports each chunk it takes.
  ASSERT_EQ(STREAM_setfilter(stream, 1, 0, 0, STREAM_TAP_ABORT), 1);
  errors.clear();
  STREAM_queuemem(stream, bytes.data(), int32_t(bytes.size()), TAG_END);
  EXPECT_EQ(errors.count(), 3u);
  EXPECT_TRUE(errors.has("STREAM - chunk received at abort tap"));
  EXPECT_EQ(STREAM_isendofstream(stream), 1);
}

// A stream whose consumer holds its chunks stalls; releasing restarts it.
// Cancelling a request drops its pending chunks only; killing drops all.
TEST_F(StreamTest, StallCancelAndKill)
{
  make(STREAM_MINRING, 4);
  std::vector<Chunk> source = make_chunks(60, 2000, 5);
  std::vector<uint8_t> bytes = write_chunks(source);
  std::string path = write_file("stall.str", bytes);
  STREAM_queuefile(stream, path.c_str(), 0, TAG_END);
  ASSERT_TRUE(wait_for([&] { return STREAM_state(stream) == STREAM_STALLED; }));
  int32_t held = STREAM_gettable(stream) + STREAM_gettable(tap2);
  EXPECT_GT(held, STREAM_buffersize(stream) / 2);
  EXPECT_EQ(STREAM_bufferusage(stream), held);
  expect(source);
  drain();
  check();

  // Two memory requests read whole; cancelling the first leaves the second.
  std::vector<Chunk> a = make_chunks(6, 500, 6), b = make_chunks(6, 500, 8);
  std::vector<uint8_t> ma = write_chunks(a), mb = write_chunks(b);
  uint32_t ida = STREAM_queuemem(stream, ma.data(), int32_t(ma.size()), TAG_END);
  uint32_t idb = STREAM_queuemem(stream, mb.data(), int32_t(mb.size()), TAG_END);
  EXPECT_EQ(STREAM_taprequestid(stream), ida);
  // One chunk of the first request is taken and kept by its consumer.
  uint8_t *kept = STREAM_get(tap2);
  ASSERT_NE(kept, nullptr);
  STREAM_cancelrequest(stream, ida);
  EXPECT_EQ(STREAM_requeststate(stream, ida), STREAM_REQ_CANCELLED);
  EXPECT_EQ(STREAM_taprequestid(stream), idb);
  EXPECT_EQ(STREAM_taprequestid(tap2), idb);
  uint8_t *first = STREAM_get(stream);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MEM_getle(first + 8, 4), 1u); // b's chunk 1 is its first to tap 1
  EXPECT_EQ(MEM_getle(kept + 8, 4), 0u);  // a taken chunk stays valid
  STREAM_release(tap2, kept);
  STREAM_release(stream, first);

  STREAM_kill(stream);
  EXPECT_EQ(STREAM_gettable(stream), 0);
  EXPECT_EQ(STREAM_gettable(tap2), 0);
  EXPECT_EQ(STREAM_bufferusage(stream), 0);
  EXPECT_EQ(STREAM_isendofstream(tap2), 1);
  EXPECT_EQ(STREAM_requeststate(stream, idb), STREAM_REQ_CANCELLED);

  // The stream reads on after a kill.
  got[0].clear(), got[1].clear(), want[0].clear(), want[1].clear();
  expect(b);
  STREAM_queuemem(stream, mb.data(), int32_t(mb.size()), TAG_END);
  drain();
  check();
}

// A request's entry comes back once its chunks are all released, whether or
// not the reader has looked at the ring since: here both files are read
// whole before their consumer takes anything, so the idle reader never sees
// the releases, and the next request must still find an entry. (A request
// refused here or not, by how far a background read had come, made the
// clocked mix differ from run to run.)
TEST_F(StreamTest, AConsumedRequestFreesItsEntryWhereverTheReaderIs)
{
  make(STREAM_MINRING, 2);
  std::vector<Chunk> a = make_chunks(8, 400, 11), b = make_chunks(8, 400, 12);
  a.back().tag = TAG_END;
  b.back().tag = TAG_END;
  std::string pa = write_file("ra.str", write_chunks(a)), pb = write_file("rb.str", write_chunks(b));
  expect(a);
  expect(b);
  ASSERT_NE(STREAM_queuefile(stream, pa.c_str(), 0, TAG_END), 0u);
  ASSERT_NE(STREAM_queuefile(stream, pb.c_str(), 0, TAG_END), 0u);
  EXPECT_EQ(STREAM_queuefile(stream, pa.c_str(), 0, TAG_END), 0u) << "both entries are in use";
  ASSERT_TRUE(wait_for([&] { return STREAM_state(stream) == STREAM_IDLE; }));
  drain();
  expect(a);
  EXPECT_NE(STREAM_queuefile(stream, pa.c_str(), 0, TAG_END), 0u) << "the first request's data are all consumed";
  drain();
  check();
}

TEST(ChunkWriterTest, RefusesWhatTheReaderCannotTake)
{
  ChunkWriter w;
  w.maxchunk = 100;
  EXPECT_TRUE(CHUNKW_put(w, CHUNKW_tag("SCHl"), std::vector<uint8_t>(92)));
  EXPECT_FALSE(CHUNKW_put(w, CHUNKW_tag("SCHl"), std::vector<uint8_t>(93)));
  EXPECT_FALSE(CHUNKW_put(w, 0xFFFFFFFE, {}));
  EXPECT_TRUE(CHUNKW_put(w, CHUNKW_tag("AUdt"), {}));
  EXPECT_EQ(w.bytes.size(), 108u);
  EXPECT_EQ(CHUNKW_tag("SCHl"), STREAM_tag("SCHl"));
  std::vector<size_t> at;
  ASSERT_TRUE(CHUNKW_split(w.bytes, at));
  EXPECT_EQ(at, (std::vector<size_t>{0, 100}));
  w.bytes.pop_back();
  w.bytes.push_back(0); // still whole
  w.bytes.resize(104);
  EXPECT_FALSE(CHUNKW_split(w.bytes, at));
}

} // namespace
