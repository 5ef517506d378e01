// Shared set-up of the screen-system tests: a fresh heap, stand-ins and
// handler tables per test, layouts compiled from inline sources and
// registered by name, and a logging handler whose replies a test scripts.
#pragma once
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/filesys.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "mosk/cmn/big.h"
#include "tools/laycomp/laycomp.h"
#include "tools/fshwrite/fshwrite.h"
#include "tools/packers/packers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace screentest {

inline std::vector<std::string> &log()
{
  static std::vector<std::string> l;
  return l;
}

// Replies by (screen id, message); missing entries reply 0.
inline std::map<std::pair<std::string, uint32_t>, int32_t> &replies()
{
  static std::map<std::pair<std::string, uint32_t>, int32_t> r;
  return r;
}

inline std::string argText(uint32_t a)
{
  bool printable = a != 0;
  for (int i = 0; i < 4; i++) {
    unsigned c = (a >> (8 * i)) & 0xFF;
    printable = printable && c >= 32 && c < 127;
  }
  return printable ? std::string(FEUTILidToText(a)) : std::to_string(a);
}

inline int32_t logHandler(FEscreen *s, uint32_t message, uint32_t argument)
{
  if (message != FEMSG_TICK_SCREEN)
    log().push_back(std::string(s->id) + " " + std::to_string(message) + " " + argText(argument));
  auto it = replies().find({s->id, message});
  return it == replies().end() ? 0 : it->second;
}

// Registers a layout file under its name, packed inside an archive as the
// layout archive holds them.
inline void registerImage(const std::string &name, const std::vector<uint8_t> &bytes)
{
  std::vector<uint8_t> packed;
  ASSERT_TRUE(PACKER_encode(PACKER_QUORDEL, bytes, packed));
  BigMember m{name.c_str(), packed.data(), uint32_t(packed.size())};
  std::vector<uint8_t> archive;
  ASSERT_TRUE(BIG_write(&m, 1, 0, archive));
  // the registry owns the archive's block from here on
  void *block = MEM_alloc("test layouts", int32_t(archive.size()), MEM_defaultflags);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, archive.data(), archive.size());
  static int serial = 0;
  HIFILEregisterArchiveImage(block, int32_t(archive.size()), ("layouts" + std::to_string(++serial) + ".viv").c_str());
}

inline void addLayout(const std::string &source)
{
  std::string name, error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(LAYCOMP_compile(source, name, bytes, error)) << error;
  registerImage(name + ".BLY", bytes);
}

// The message-box layouts, compiled from their sources in content/layouts.
inline void addContentLayout(const char *name)
{
  std::string path(__FILE__);
  path = path.substr(0, path.rfind("/tests/")) + "/content/layouts/" + name + ".lay";
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::string source;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    source.append(buf, n);
  std::fclose(f);
  LayLibrary lib;
  std::string name, error;
  ASSERT_TRUE(LAYCOMP_readLibrary(path.substr(0, path.rfind('/')) + "/lib", lib, error)) << error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(LAYCOMP_compile(source, name, bytes, error, &lib)) << error;
  registerImage(name + ".BLY", bytes);
}

// A "glow.fsh" of every swatch tag in content/fe/glow.txt, each cell holding
// the tag's own four characters: the draw lists then name the tag asked for.
inline void registerTagGlow()
{
  std::string path(__FILE__);
  path = path.substr(0, path.rfind("/tests/")) + "/content/fe/glow.txt";
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::vector<FshEntry> entries;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    char tag[16];
    int w, h;
    if (line[0] == '#' || std::sscanf(line, "%15s %d %d", tag, &w, &h) != 3 || std::strlen(tag) != 4)
      continue;
    FshEntry e;
    e.name = tag;
    e.type = SHAPE_TYPE_8888;
    e.width = w;
    e.height = h;
    for (int i = 0; i < w * h; i++)
      e.pixels.insert(e.pixels.end(), tag, tag + 4);
    entries.push_back(e);
  }
  std::fclose(f);
  ASSERT_FALSE(entries.empty());
  std::string error;
  const std::vector<uint8_t> bank = FSH_write("GIMX", entries, error);
  ASSERT_FALSE(bank.empty()) << error;
  void *block = MEM_alloc("test glow", int32_t(bank.size()), MEM_defaultflags);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bank.data(), bank.size());
  HIFILEregister("glow.fsh", block, int32_t(bank.size()));
}

// The pointer banks the screens name ("cnsr.fsh", "crsr.fsh"): crh0 and crs0,
// 64 x 32 pixels, so their objects take the size 92.8 x 46.4.
inline void registerPointerBanks()
{
  std::vector<FshEntry> entries;
  for (const char *name : {"crh0", "crs0"}) {
    FshEntry e;
    e.name = name;
    e.type = SHAPE_TYPE_8888;
    e.width = 64;
    e.height = 32;
    e.pixels.assign(64 * 32 * 4, 0xff);
    entries.push_back(e);
  }
  std::string error;
  const std::vector<uint8_t> bank = FSH_write("GIMX", entries, error);
  ASSERT_FALSE(bank.empty()) << error;
  registerImage("cnsr.fsh", bank);
  registerImage("crsr.fsh", bank);
}

class ShellTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    static bool once = [] {
      MEM_initdefault();
      return true;
    }();
    (void)once;
  }
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    Standin_reset();
    HIFILEinit();
    for (const char *box : {"ER00", "ER01", "ER02"})
      addContentLayout(box);
    registerTagGlow();
    registerPointerBanks();
    DISPOBJsetTrace(1); // the tests read what each frame's draw list held
    FEMSGclearHandlers();
    log().clear();
    replies().clear();
  }
  void TearDown() override
  {
    FESYSclose();
    FEMSGclearHandlers();
    HIFILEinit();
    FILESYS_shutdown();
  }
};

} // namespace screentest
