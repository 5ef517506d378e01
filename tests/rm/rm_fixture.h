// The match renderer's test helpers: an engine with the recording driver,
// a texture page manager and match-list entries filled from memory.
#pragma once
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pc/source/rm/rmdetail.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/rm/rmstadium.h"
#include "tests/support/test_support.h"
#include "tests/t3d/t3d_fixture.h"

namespace rmt {

// A match-list entry that holds an image in memory for the test's time.
struct LoadedFile {
  int entry;
  std::vector<uint8_t> bytes;
  LoadedFile(int e, std::vector<uint8_t> b) : entry(e), bytes(std::move(b))
  {
    RESLISTgetEntry(entry)->loaded = bytes.empty() ? nullptr : bytes.data();
    RESLISTgetEntry(entry)->size = int32_t(bytes.size());
  }
  LoadedFile(int e, const std::string &text) : LoadedFile(e, std::vector<uint8_t>(text.begin(), text.end())) {}
  ~LoadedFile()
  {
    RESLISTgetEntry(entry)->loaded = nullptr;
    RESLISTgetEntry(entry)->size = 0;
  }
};

// A file of the built data tree below data/, its CRC trailer taken off.
inline std::vector<uint8_t> built(const std::string &path)
{
  std::ifstream in(tavotest::build_dir() + "/game/data/" + path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.size() > 8 && !std::memcmp(&b[b.size() - 8], "\0cRC", 4))
    b.resize(b.size() - 8);
  return b;
}

// The built files of the match's stadium (and its floodlights when it has
// them) into their match-list entries, after Stadium_load chose the folder.
inline void loadStadiumFiles(int n, std::vector<std::unique_ptr<LoadedFile>> *files)
{
  const std::string folder = RESLISTgetDirectory(STADIUM_FOLDER);
  const std::string dir = std::string("be/stadium/") + (folder.ends_with("\\hi") ? "hi/" : "lo/");
  for (int e : {STADIUM_CROWD_BANK, STADIUM_CROWD_LAYOUT, STADIUM_CROWD_PALETTES, STADIUM_MODEL, STADIUM_BANK,
                STADIUM_LAYOUT})
    files->push_back(std::make_unique<LoadedFile>(e, built(dir + RESLISTgetEntry(e)->name)));
  if (Stadium_hasFloodlights(n))
    for (int e : {STADIUM_LIGHTS_MODEL, STADIUM_LIGHTS_BANK, STADIUM_LIGHTS_LAYOUT})
      files->push_back(std::make_unique<LoadedFile>(e, built(dir + RESLISTgetEntry(e)->name)));
}

class Renderer : public t3t::Engine {
protected:
  void open(bool software)
  {
    t3t::bindRecorder(software);
    DTEX_init(1 << 20);
    PLOXEN_entries.talloc = [](int32_t, int32_t, int32_t, int32_t, int32_t) -> uintptr_t { return 100; };
    TM_init(80, 600, 1);
    RESLISTinstallMatchFiles();
    RenderDetailInput in{};
    in.software = software;
    in.mhz = 500;
    in.physKb = 65536;
    in.textureKb = 16384;
    in.detailOption = 100;
    in.sizeOption = 10;
    in.screenWidth = 640;
    in.screenHeight = 480;
    Render_decideDetail(in);
  }
  void TearDown() override
  {
    TM_shutdown();
    Engine::TearDown();
  }
};

} // namespace rmt
