// The match renderer's test helpers: an engine with the recording driver,
// a texture page manager and match-list entries filled from memory.
#pragma once
#include <string>
#include <vector>

#include "pc/source/rm/rmdetail.h"
#include "pc/source/shell/reslist.h"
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
