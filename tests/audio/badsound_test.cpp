// ctest-cost: 150
// A whole match (matchsim --wav) over the built data with one sound file
// damaged at a time: each is refused with a message naming its file, and the
// match plays on to the same result as over the good data.
#include <gtest/gtest.h>

#include "mosk/cmn/big.h"
#include "mosk/sound/snd_amb.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readAll(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path &p, const Bytes &b)
{
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// A data root whose every entry links to the built one's, except the folders
// on the way to rel, which are made, and rel itself, left for the caller.
void mirror(const fs::path &from, const fs::path &to, const fs::path &rel)
{
  fs::create_directories(to);
  const std::string head = rel.begin()->string();
  for (const fs::directory_entry &e : fs::directory_iterator(from)) {
    const std::string name = e.path().filename().string();
    if (name != head)
      fs::create_symlink(e.path(), to / name);
    else if (std::next(rel.begin()) != rel.end())
      mirror(e.path(), to / name, rel.lexically_relative(head));
  }
}

// The archive with one member's bytes changed by damage.
Bytes damageMember(const Bytes &archive, const std::string &member, const std::function<void(Bytes &)> &damage)
{
  const uint32_t n = BIG_entrycount(archive.data(), archive.size());
  std::vector<std::string> names(n);
  std::vector<Bytes> data(n);
  for (uint32_t i = 0; i < n; i++) {
    char name[64];
    uint32_t off = 0, size = 0;
    EXPECT_NE(BIG_entryname(archive.data(), archive.size(), int(i), name, sizeof name), nullptr);
    BIG_findentry(archive.data(), archive.size(), nullptr, int(i), &off, &size);
    names[i] = name;
    data[i].assign(archive.begin() + off, archive.begin() + off + size);
    if (member == "*" || names[i] == member)
      damage(data[i]);
  }
  std::vector<BigMember> m;
  for (uint32_t i = 0; i < n; i++) m.push_back({names[i].c_str(), data[i].data(), uint32_t(data[i].size())});
  Bytes out;
  BIG_write(m.data(), int(m.size()), 0, out);
  return out;
}

std::function<void(Bytes &)> cut(size_t keep) { return [keep](Bytes &b) { b.resize(std::min(b.size(), keep)); }; }
std::function<void(Bytes &)> cutTail(size_t drop) { return [drop](Bytes &b) { b.resize(b.size() > drop ? b.size() - drop : 0); }; }

// Every data block of a stream file claims more samples than its chunk
// holds (found by its tag: the clips lie end to end with padding between).
void countsPastTheirChunk(Bytes &b)
{
  for (size_t at = 0; at + 12 <= b.size(); at++)
    if (std::memcmp(&b[at], "SCDl", 4) == 0) {
      const uint32_t n = 0xFFFFF;
      std::memcpy(&b[at + 8], &n, 4);
    }
}

// The first layer's volume curve placed far past the description's end.
void curveOutside(Bytes &b)
{
  const int32_t off = 1 << 24;
  if (b.size() >= SND_AMB_VOLCURVES + 4)
    std::memcpy(&b[SND_AMB_VOLCURVES], &off, 4);
}

struct SimOut {
  int code;
  std::string out;
};

SimOut match(const std::string &root)
{
  const std::string wav = tavotest::temp_root() + "/bad.wav";
  const std::string env = root.empty() ? "" : "TAVO2000_DATA=" + root + " ";
  tavotest::CommandRun r =
      tavotest::run_command(env + tavotest::build_dir() + "/tools/matchsim --seed 7 --half 2 --wav " + wav + " 2>&1");
  fs::remove(wav);
  return {r.code, r.out};
}

std::string lineWith(const std::string &out, const std::string &prefix)
{
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0)
      return l;
  return "";
}

TEST(BadSound, EachDamagedFileIsRefusedByNameAndTheMatchPlaysOn)
{
  const fs::path built = fs::absolute(fs::path(tavotest::build_dir()) / "game");
  ASSERT_TRUE(fs::exists(built / "data/audio/sndmisc/audtmp.big")) << "build the data first";
  const SimOut good = match("");
  ASSERT_EQ(good.code, 0) << good.out;
  const std::string final = lineWith(good.out, "final ");
  ASSERT_FALSE(final.empty());
  EXPECT_EQ(good.out.find(": bad "), std::string::npos) << "the built data is refused nowhere";

  struct Case {
    const char *what;
    const char *file;    // under data/audio
    const char *member;  // inside the archive, "" the whole file, "*" every member
    std::function<void(Bytes &)> damage;
    const char *message;  // what the refusal says, after the file's name
  } cases[] = {
      {"speech index cut", "spceng/speech.inf", "", cut(1000), "speech.inf: bad speech index"},
      {"team offsets cut", "spceng/audspc.big", "teams.off", cutTail(5), "audspc.big: bad teams.off"},
      {"player offsets cut", "spceng/audspc.big", "players.off", cutTail(5), "audspc.big: bad players.off"},
      {"speech stream counts past their chunk", "spceng/speech.str", "", countsPastTheirChunk,
       "speech.str: bad sound stream: sample count past its chunk"},
      {"crowd ambience cut", "sndmisc/audres.big", "crowd.crd", cut(40), "audres.big: bad crowd.crd"},
      {"crowd ambience curves outside it", "sndmisc/audres.big", "crowd.crd",
curveOutside, "audres.big: bad crowd.crd"},
      {"chant sequence without its end", "sndmisc/audres.big", "chant.zkm", cutTail(3), "audres.big: bad chant.zkm"},
      {"crowd events cut", "sndmisc/audtmp.big", "crowd.inf", cut(10), "audtmp.big: bad crowd events"},
      {"crowd sequences without their end", "sndmisc/audtmp.big", "crowd.cat", cutTail(3),
       "audtmp.big: bad crowd events"},
      {"chant index cut", "sndmisc/audtmp.big", "chant.inf", cut(7), "audtmp.big: bad chant.inf"},
      {"chant banks without their headers", "sndmisc/chant.cat", "",
       [](Bytes &b) {
         for (size_t at = 0; at < b.size(); at += 102400) std::memset(&b[at], 0, std::min<size_t>(64, b.size() - at));
       },
       "chant.cat: bad chant bank"},
      {"effects bank cut", "sndmisc/audtmp.big", "besfx.bnk", cut(30), "audtmp.big: bad sound bank besfx.bnk"},
      {"crowd bank cut", "sndmisc/audtmp.big", "crowd.bnk", cut(30), "audtmp.big: bad crowd.bnk"},
      {"crowd event bank cut", "sndmisc/audtmp.big", "cmidi.bnk", cut(30), "audtmp.big: bad cmidi.bnk"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = fs::path(tavotest::temp_root()) / ("bad" + std::to_string(n++));
    const fs::path rel = fs::path("data/audio") / c.file;
    mirror(built, root, rel);
    const Bytes bytes = readAll(built / rel);
    if (!*c.member) {
      Bytes d = bytes;
      c.damage(d);
      writeAll(root / rel, d);
    } else {
      writeAll(root / rel, damageMember(bytes, c.member, c.damage));
    }
    const SimOut r = match(root.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_EQ(lineWith(r.out, "final "), final) << "the match plays on";
    fs::remove_all(root);
  }
}

} // namespace
