// BIG archives: the writer and the directory lookups, both kinds, and
// damaged images that must never be read past their end.
#include "mosk/cmn/big.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Built {
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint8_t> image;
  int kind = 0;
};

Built build(std::vector<std::string> names, int kind)
{
  Built b;
  b.names = std::move(names);
  std::vector<BigMember> m;
  for (size_t i = 0; i < b.names.size(); i++) {
    std::vector<uint8_t> d(i * 37 + 1);
    for (size_t j = 0; j < d.size(); j++)
      d[j] = uint8_t(i * 31 + j);
    b.data.push_back(d);
  }
  for (size_t i = 0; i < b.names.size(); i++)
    m.push_back({b.names[i].c_str(), b.data[i].data(), uint32_t(b.data[i].size())});
  b.kind = BIG_write(m.data(), int(m.size()), kind, b.image);
  return b;
}

} // namespace

TEST(BigTest, BothKindsRoundTripThroughTheLookups)
{
  for (int kind : {1, 2}) {
    Built b = build({"sub\\alpha.dat", "Beta.TXT", "gamma", "beta.txt"}, kind);
    ASSERT_EQ(b.kind, kind);
    const uint8_t *img = b.image.data();
    size_t n = b.image.size();
    EXPECT_EQ(BIG_headertype(img, n), kind);
    EXPECT_EQ(BIG_entrycount(img, n), 4u);
    for (size_t i = 0; i < b.names.size(); i++) {
      uint32_t off = 0, size = 0;
      const char *e = BIG_findentry(img, n, nullptr, int(i), &off, &size);
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e, b.names[i].c_str());
      EXPECT_EQ(size, b.data[i].size());
      EXPECT_EQ(std::memcmp(img + off, b.data[i].data(), size), 0);
      EXPECT_EQ(BIG_entrybynumber(img, n, int(i)), img + off);
    }
    // Case-blind, first of duplicates, separators compared like letters.
    uint32_t off = 0, size = 0;
    EXPECT_STREQ(BIG_findentry(img, n, "BETA.txt", 0, &off, &size), "Beta.TXT");
    EXPECT_EQ(BIG_entrydata(img, n, "SUB\\ALPHA.DAT"), img + BIG_entryoffset(img, n, "sub\\alpha.dat"));
    EXPECT_EQ(BIG_entrydata(img, n, "sub/alpha.dat"), nullptr);
    EXPECT_EQ(BIG_entryoffset(img, n, nullptr), 0u);
    off = size = 9;
    EXPECT_EQ(BIG_findentry(img, n, nullptr, 4, &off, &size), nullptr);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(size, 0u);
    char name[16];
    EXPECT_STREQ(BIG_entryname(img, n, 2, name, sizeof name), "gamma");
    EXPECT_EQ(BIG_entryname(img, n, 0, name, 8), nullptr); // does not fit
    EXPECT_STREQ(name, "");
  }
}

TEST(BigTest, HeaderKinds)
{
  const uint8_t k1[] = {0xC0, 0xFB, 0, 2, 0, 0};
  const uint8_t k2[] = {'B', 'I', 'G', 'F'};
  const uint8_t other[] = {'B', 'I', 'G', '4'};
  EXPECT_EQ(BIG_headertype(k1, sizeof k1), 1);
  EXPECT_EQ(BIG_headertype(k2, sizeof k2), 2);
  EXPECT_EQ(BIG_headertype(other, sizeof other), 0);
  EXPECT_EQ(BIG_headertype(k1, 1), 0);
  EXPECT_EQ(BIG_headersize(k1, sizeof k1), 6u);
  EXPECT_EQ(BIG_headersize(k2, sizeof k2), 0u); // too short to hold its size
}

TEST(BigTest, WriterChoosesTheKindThatFits)
{
  std::vector<uint8_t> huge(0x1000000), out;
  BigMember big{"big", huge.data(), uint32_t(huge.size())};
  EXPECT_EQ(BIG_write(&big, 1, 0, out), 2);
  EXPECT_EQ(BIG_write(&big, 1, 1, out), 0);
  BigMember small{"s", huge.data(), 10};
  EXPECT_EQ(BIG_write(&small, 1, 0, out), 1);
  // Kind 1 holds offsets of 24 bits: an empty member that ends a 16 MiB
  // archive sits at offset 2^24 and needs kind 2; a large last member whose
  // own offset fits keeps kind 1 and is found whole.
  for (uint32_t lastsize : {0u, 0xFFFFF0u}) {
    SCOPED_TRACE(lastsize);
    std::vector<uint8_t> first(0x1000000 - 22 - (lastsize ? 1 : 0)); // z at 2^24, or at 2^24 - 1
    BigMember two[2] = {{"a", first.data(), uint32_t(first.size())}, {"z", huge.data(), lastsize}};
    int kind = BIG_write(two, 2, 0, out);
    ASSERT_EQ(kind, lastsize ? 1 : 2);
    uint32_t off = 0, size = 0;
    ASSERT_NE(BIG_findentry(out.data(), out.size(), "z", 0, &off, &size), nullptr);
    EXPECT_EQ(off, out.size() - lastsize);
    EXPECT_EQ(size, lastsize);
    EXPECT_EQ(BIG_write(two, 2, 1, out), lastsize ? 1 : 0);
  }
  std::string longname(260, 'n');
  BigMember bad{longname.c_str(), nullptr, 0};
  EXPECT_EQ(BIG_write(&bad, 1, 0, out), 0);
  BigMember empty{"", nullptr, 0};
  EXPECT_EQ(BIG_write(&empty, 1, 0, out), 0);
}

TEST(BigTest, TheDirectorySizeBoundsTheWalk)
{
  // Directory size field 0x10: a 20-byte directory. The first entry (6 bytes
  // + "ab") ends at 15; the second starts at 15 and runs past 20, and is
  // still visited; the third starts at 25, after the directory, and is not.
  std::vector<uint8_t> a = {0xC0, 0xFB, 0x00, 0x10, 0x00, 0x03, 0,   0,   40,  0,   0,   1,   'a', 'b',
                            0,    0,    0,    40,   0,    0,    1,   'c', 'd', 'e', 0,   0,   0,   40,
                            0,    0,    1,    'f',  'g',  0,    0,   0,   0,   0,   0,   0,   'x'};
  EXPECT_STREQ(BIG_findentry(a.data(), a.size(), "ab", 0, nullptr, nullptr), "ab");
  uint32_t off = 0, size = 0;
  EXPECT_STREQ(BIG_findentry(a.data(), a.size(), "cde", 0, &off, &size), "cde");
  EXPECT_EQ(off, 40u);
  EXPECT_EQ(size, 1u);
  EXPECT_STREQ(BIG_findentry(a.data(), a.size(), nullptr, 1, nullptr, nullptr), "cde");
  EXPECT_EQ(BIG_findentry(a.data(), a.size(), "fg", 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(BIG_findentry(a.data(), a.size(), nullptr, 2, nullptr, nullptr), nullptr);
  EXPECT_EQ(*static_cast<const uint8_t *>(BIG_entrydata(a.data(), a.size(), "cde")), 'x');
  // The straddling entry cut off by the image's end is not read past it.
  std::vector<uint8_t> cut(a.begin(), a.begin() + 23);
  EXPECT_EQ(BIG_findentry(cut.data(), cut.size(), "cde", 0, nullptr, nullptr), nullptr);
}

TEST(BigTest, DamagedImagesAreNeverReadPastTheirEnd)
{
  Built b = build({"one", "two", "three"}, 2);
  std::vector<uint8_t> &img = b.image;
  // Every truncation: whatever is found lies whole inside the bytes kept.
  for (size_t len = 0; len < img.size(); len++) {
    std::vector<uint8_t> cut(img.begin(), img.begin() + long(len)); // own allocation: ASan sees the end
    for (int i = 0; i < 4; i++) {
      const char *e = BIG_findentry(cut.data(), cut.size(), nullptr, i, nullptr, nullptr);
      if (e) {
        EXPECT_LE(reinterpret_cast<const uint8_t *>(e) + std::strlen(e) + 1, cut.data() + cut.size());
      }
      const uint8_t *d = static_cast<const uint8_t *>(BIG_entrybynumber(cut.data(), cut.size(), i));
      if (d) {
        EXPECT_LE(d + b.data[size_t(i)].size(), cut.data() + cut.size());
      }
    }
  }
  // A stated directory size beyond the file, and a name without its NUL.
  std::vector<uint8_t> bad = img;
  bad[12] = 0xFF;
  EXPECT_NE(BIG_findentry(bad.data(), bad.size(), "one", 0, nullptr, nullptr), nullptr);
  std::vector<uint8_t> noterm(img.begin(), img.begin() + 16 + 8 + 3); // "one" without NUL
  EXPECT_EQ(BIG_findentry(noterm.data(), noterm.size(), "one", 0, nullptr, nullptr), nullptr);
  // A member whose range leaves the image is found but has no data.
  std::vector<uint8_t> far = img;
  far[16] = 0x7F;
  uint32_t off = 0;
  EXPECT_NE(BIG_findentry(far.data(), far.size(), "one", 0, &off, nullptr), nullptr);
  EXPECT_GT(off, far.size());
  EXPECT_EQ(BIG_entrydata(far.data(), far.size(), "one"), nullptr);
  std::vector<uint8_t> longsize = img;
  longsize[20] = 0x7F;
  EXPECT_EQ(BIG_entrydata(longsize.data(), longsize.size(), "one"), nullptr);
}

TEST(BigTest, LocateManyReadsItsListAndReportsMisses)
{
  Built b = build({"a", "bb", "ccc"}, 1);
  const void *out[4] = {};
  const char *list = "bb,missing,CCC"; // a literal: the list must stay untouched
  BIG_reporterrors = 1;
  {
    tavotest::ErrorRecorder rec;
    const void *last = BIG_locatemany(b.image.data(), b.image.size(), list, out);
    EXPECT_EQ(out[0], BIG_entrydata(b.image.data(), b.image.size(), "bb"));
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(out[2], BIG_entrydata(b.image.data(), b.image.size(), "ccc"));
    EXPECT_EQ(last, out[2]);
    EXPECT_EQ(rec.count(), 1u);
    EXPECT_TRUE(rec.has("BIG_locatemany - FILE NOT FOUND 'missing'"));
    EXPECT_EQ(BIG_locateentry(b.image.data(), b.image.size(), nullptr, 7, nullptr, nullptr), nullptr);
    EXPECT_TRUE(rec.has("BIG_locateentry: ENTRY #7 NOT FOUND"));
  }
  BIG_reporterrors = 0;
  tavotest::ErrorRecorder quiet;
  EXPECT_EQ(BIG_locateentry(b.image.data(), b.image.size(), "zz", 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(BIG_locatemany(b.image.data(), b.image.size(), "a,zz", out), nullptr);
  EXPECT_EQ(quiet.count(), 0u);
}
