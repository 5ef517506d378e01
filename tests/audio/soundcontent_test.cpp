// The builder's sound content as the game reads it: every database player
// and team has its name clips, each a stream that the stream reader takes,
// sounding and of a name's length; the commentary index and its lines; the
// banks, sequences and descriptions pass the library's checks; and what a
// match loads into the audio heap leaves a tenth of it free.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mosk/cmn/big.h"
#include "mosk/sound/snd_amb.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_seq.h"
#include "mosk/sound/snd_stream.h"
#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/music.h"
#include "pc/source/audio/speech.h"
#include "tests/support/test_support.h"
#include "tools/sndbuild/adpcm_encode.h"

namespace {

// The paths lead into the build directory, so the game data must have been built before these
// tests run.
std::string data(const std::string &rel) { return tavotest::build_dir() + "/game/data/" + rel; }

// Puts the bytes together unsigned and converts at the end, so FF FF FF FF comes back as -1.
int32_t rd32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// ok stays false until a clip has been read to its end chunk. If it is false with an empty why,
// the end was reached without a header or without samples.
struct Clip {
  bool ok = false;
  std::string why;
  double seconds = 0;
  float peak = 0;
};

// Walks one clip's chunks from offset to its end chunk through the stream
// reader's header and block parsers.
Clip readclip(std::vector<uint8_t> &file, size_t offset)
{
  Clip c;
  SndStreamFormat f{};
  SndStreamPlay play{};
  bool header = false;
  int64_t samples = 0;
  // The loop ends at the end chunk or at an error. It cannot stand still, since a size below 8 is
  // refused and every step moves on by size.
  for (size_t at = offset;;) {
    // Tag and size take 8 bytes, which must lie in the file before they are read.
    if (at + 8 > file.size()) {
      c.why = "runs past the file";
      return c;
    }
    uint32_t tag, size;
    std::memcpy(&tag, &file[at], 4);
    std::memcpy(&size, &file[at + 4], 4);
    // The size includes its own 8 bytes of tag and size, so the payload is size - 8 long and a
    // smaller size would wrap len around.
    if (size < 8 || at + size > file.size()) {
      c.why = "a chunk past the file";
      return c;
    }
    uint8_t *payload = &file[at + 8];
    const uint32_t len = size - 8;
    if (tag == SND_TAG_SCHL) {
      int32_t count = 0;
      if (!SND_parsestreamheader(payload, len, &f, &play, &count)) {
        c.why = SND_streamerror();
        return c;
      }
      header = true;
    } else if (tag == SND_TAG_SCDL) {
      if (!header) {
        c.why = "a block before the header";
        return c;
      }
      // The parser gets a writable copy, so the file's bytes stay as they are. The channel
      // pointers it returns lead into this copy and end with it.
      std::vector<uint8_t> copy(payload, payload + len);
      int32_t count = 0;
      uint8_t *ch[4];
      if (!SND_parsestreamdata(copy.data(), len, f, play.layout, &count, ch)) {
        c.why = SND_streamerror();
        return c;
      }
      samples += count;
      // 28 samples are packed into 15 bytes, and a part block counts as a whole one: 100 samples
      // need 4 blocks, 60 bytes.
      const size_t codes = size_t((count + 27) / 28) * 15;
      // The codes follow 4 bytes at the start of the channel's data. Only the first channel is
      // decoded for the peak.
      if (ch[0] + 4 + codes <= copy.data() + copy.size())
        for (float v : ADPCM_decode(std::span<const uint8_t>(ch[0] + 4, codes), size_t(count)))
          c.peak = std::max(c.peak, std::fabs(v));
    } else if (tag == SND_TAG_SCEL) {
      break;
    }
    // Chunks with other tags are stepped over without an error.
    at += size;
  }
  c.seconds = f.rate ? double(samples) / f.rate : 0;
  c.ok = header && samples > 0;
  return c;
}

TEST(SoundContent, EveryTeamAndPlayerHasSoundingNameClips)
{
  auto big = tavotest::read_file(data("audio/spceng/audspc.big"));
  auto teams = tavotest::read_file(data("audio/spceng/teams.str"));
  auto players = tavotest::read_file(data("audio/spceng/players.str"));
  ASSERT_FALSE(big.empty());
  struct Table {
    const char *name;
    std::vector<uint8_t> *file;
    int stride, count;
  } tables[] = {{"teams.off", &teams, 3, 91}, {"players.off", &players, 2, 1502}};
  for (const Table &t : tables) {
    uint32_t off = 0, size = 0;
    ASSERT_NE(BIG_findentry(big.data(), big.size(), t.name, 0, &off, &size), nullptr) << t.name;
    const uint8_t *p = big.data() + off;
    const char *why = nullptr;
    ASSERT_TRUE(Speech_checkOffsets(p, int32_t(size), t.stride, &why)) << t.name << ": " << why;
    const int n = rd32(p);
    EXPECT_EQ(n, t.count) << t.name;
    EXPECT_EQ(rd32(p + 4), t.stride);
    int bad = 0;
    for (int i = 0; i < n; i++)
      for (int k = 0; k < t.stride; k++) {
        // The values start behind the 8 header bytes and the n keys, row after row. With 91 teams
        // and stride 3, the first clip of row 1 is at 8 + 364 + 12 = 384.
        const int32_t at = rd32(p + 8 + 4 * n + 4 * (t.stride * i + k));
        // A negative offset means no clip. Others are plain byte positions, not units of 32 as in
        // the commentary index.
        Clip c = at >= 0 ? readclip(*t.file, size_t(at)) : Clip{false, "no clip"};
        const bool good = c.ok && c.peak > 1000 && c.seconds >= 0.3 && c.seconds <= 2.0;
        // bad counts all failures, but only the first five are printed, so a broken build does not
        // flood the log.
        if (!good && bad++ < 5)
          ADD_FAILURE() << t.name << " entry " << i << " clip " << k << ": " << c.why << " " << c.seconds << " s peak "
                        << c.peak;
      }
    EXPECT_EQ(bad, 0) << t.name;
  }
}

TEST(SoundContent, CommentaryLinesMusicAndBanksReadBack)
{
  auto inf = tavotest::read_file(data("audio/spceng/speech.inf"));
  const char *why = nullptr;
  ASSERT_TRUE(Speech_checkIndex(inf.data(), int32_t(inf.size()), &why)) << why;
  auto str = tavotest::read_file(data("audio/spceng/speech.str"));
  // Every tenth line read through to its end: sounding, 32-byte aligned.
  const int words = inf[20] | inf[21] << 8;
  // The word behind the last cue closes the list, so its low 13 bits are the total number of
  // variants; the mask takes off the kind.
  const int variants = (inf[24 + 2 * SPEECH_CUES] | inf[25 + 2 * SPEECH_CUES] << 8) & 0x1FFF;
  EXPECT_GT(variants, 2000);
  for (int v = 0; v < variants; v += 10) {
    const uint8_t *e = inf.data() + 24 + 2 * words + 3 * v;
    // Three bytes, high byte first, in units of 32: 00 01 02 is 258, so the line starts at byte
    // 8256.
    const size_t at = size_t(uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]) * 32;
    Clip c = readclip(str, at);
    EXPECT_TRUE(c.ok && c.peak > 1000 && c.seconds > 0.3 && c.seconds < 15) << "line " << v << ": " << c.why;
  }
  auto music = tavotest::read_file(data("audio/music/music.inf"));
  const int tracks = Music_checkIndex(music.data(), int32_t(music.size()), &why);
  EXPECT_GE(tracks, 3);
  EXPECT_LE(tracks, 8);
  // The archives' banks, sequences and descriptions.
  for (const char *name : {"audsfx00.big", "audsfx01.big", "audsfx10.big", "audsfx11.big"}) {
    auto a = tavotest::read_file(data(std::string("audio/sndmisc/") + name));
    // The two banks are taken by position, not by name, so their order in the archive matters: 55
    // entries in the first, 17 in the second.
    for (int e = 0; e < 2; e++) {
      uint32_t off = 0, size = 0;
      ASSERT_NE(BIG_findentry(a.data(), a.size(), nullptr, e, &off, &size), nullptr) << name;
      EXPECT_GE(SND_bankcheck(a.data() + off, size), 0) << name << " " << SND_bankerror();
      EXPECT_EQ(SND_bankcount(a.data() + off), e == 0 ? 55 : 17) << name;
    }
  }
  auto res = tavotest::read_file(data("audio/sndmisc/audres.big"));
  auto tmp = tavotest::read_file(data("audio/sndmisc/audtmp.big"));
  // The pointer returned leads into the archive's own bytes, so the vector must stay alive and
  // unchanged while it is used. A missing entry gives null.
  auto entry = [](std::vector<uint8_t> &a, const char *n, uint32_t *size) {
    uint32_t off = 0;
    return BIG_findentry(a.data(), a.size(), n, 0, &off, size) ? a.data() + off : nullptr;
  };
  uint32_t size = 0, catsize = 0;
  const uint8_t *crd = entry(res, "crowd.crd", &size);
  ASSERT_NE(crd, nullptr);
  EXPECT_EQ(SND_ambcheck(crd, size, &why), 0) << why;
  const uint8_t *zkm = entry(res, "chant.zkm", &size);
  ASSERT_NE(zkm, nullptr);
  EXPECT_EQ(SND_seqcheck(zkm, size, &why), 0) << why;
  // The catalogue's length is kept apart from size, which the next lookup overwrites; the check of
  // the events needs both.
  const uint8_t *cat = entry(tmp, "crowd.cat", &catsize);
  const uint8_t *cinf = entry(tmp, "crowd.inf", &size);
  ASSERT_TRUE(cat && cinf);
  EXPECT_TRUE(Crowd_checkEvents(cinf, int32_t(size), int32_t(catsize), &why)) << why;
  const uint8_t *chinf = entry(tmp, "chant.inf", &size);
  ASSERT_NE(chinf, nullptr);
  EXPECT_TRUE(Chant_checkIndex(chinf, int32_t(size), &why)) << why;
  for (const char *b : {"besfx.bnk", "crowd.bnk", "cmidi.bnk"}) {
    uint32_t n = 0;
    const uint8_t *d = entry(tmp, b, &n);
    ASSERT_NE(d, nullptr) << b;
    EXPECT_GE(SND_bankcheck(d, n), 0) << b;
  }
  // The front end's effects: 2..9 are the screens' sounds.
  auto fe = tavotest::read_file(data("audio/sndmisc/fesfx.bnk"));
  EXPECT_GE(SND_bankcheck(fe.data(), fe.size()), 0);
  EXPECT_GE(SND_bankcount(fe.data()), 10);
  // Every chant of the catalogue is a bank that fits a chant's place.
  auto chants = tavotest::read_file(data("audio/sndmisc/chant.cat"));
  const int32_t chantsize = rd32(chinf);
  const int count = chinf[4] | chinf[5] << 8;
  // This has to be an assertion that ends the test: the loop below steps through the file by these
  // two numbers and would otherwise read past its end.
  ASSERT_EQ(chants.size(), size_t(chantsize) * size_t(count));
  // The whole place is passed as the size, since the bank's own length within it is not known
  // here.
  for (int k = 0; k < count; k++) EXPECT_GE(SND_bankcheck(chants.data() + size_t(k) * size_t(chantsize), size_t(chantsize)), 0) << k;
}

TEST(SoundContent, AMatchsSoundFitsTheAudioHeapWithATenthToSpare)
{
  // What a match loads: the largest effects archive, both audio archives and
  // the commentary index, next to the library's block, the commentary's and
  // the music's stream players and the chant bank buffer.
  size_t sfx = 0;
  // Only the largest of the four counts, because a match loads one of them.
  for (const char *name : {"audsfx00.big", "audsfx01.big", "audsfx10.big", "audsfx11.big"})
    sfx = std::max(sfx, tavotest::read_file(data(std::string("audio/sndmisc/") + name)).size());
  const size_t files = sfx + tavotest::read_file(data("audio/sndmisc/audres.big")).size() +
                       tavotest::read_file(data("audio/sndmisc/audtmp.big")).size() +
                       tavotest::read_file(data("audio/spceng/speech.inf")).size() +
                       tavotest::read_file(data("audio/music/music.inf")).size();
  // The fixed blocks come to 897024 bytes. Nine tenths of the heap are 2831155, so the files may
  // take up to 1934131 bytes together.
  const size_t fixed = 204800 + 2 * 262144 + 102400 + 64 * 1024; // + the small blocks
  const size_t heap = 3145728;
  std::printf("match sound %zu bytes of files, %zu in all, of %zu\n", files, files + fixed, heap);
  EXPECT_LE(files + fixed, heap * 9 / 10);
}

} // namespace
