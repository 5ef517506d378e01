// Loading a 64 MiB archive's members through the file-system devices (a
// mounted archive, whole-file loads in 8 KiB ops on the device's worker)
// against a plain read of the same bytes, in one run. The archive is made in
// a temporary folder when the first benchmark starts.
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMembers = 64;
constexpr uint32_t kMemberSize = 1 << 20;

struct Fixture {
  std::string folder;
  std::string archive;
  std::vector<std::string> names;
  int32_t id = 0;
};

Fixture *fixture_ptr = nullptr;

void cleanup()
{
  // The pointer is set only once the fixture is complete, so a null here means there is no folder
  // to remove.
  if (fixture_ptr) {
    // With an error code remove_all reports a failure without throwing, which matters in a
    // function that runs at exit.
    std::error_code ec;
    std::filesystem::remove_all(fixture_ptr->folder, ec);
  }
}

Fixture &fixture()
{
  // The static initializer runs once, on the first call, so both benchmarks share one archive and
  // neither times its making.
  static Fixture f = [] {
    Fixture x;
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/archivebench.XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    if (char *made = mkdtemp(pattern.data()))
      x.folder = made;
    x.archive = x.folder + "/bench.big";
    std::vector<std::vector<uint8_t>> data(kMembers, std::vector<uint8_t>(kMemberSize));
    std::vector<BigMember> members;
    uint32_t seed = 1;
    for (int i = 0; i < kMembers; i++) {
      for (uint8_t &b : data[size_t(i)]) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = uint8_t(seed >> 24);
      }
      x.names.push_back("member" + std::to_string(i) + ".dat");
    }
    // This loop must stay apart from the one above: c_str pointers taken while names was still
    // growing could be left dangling when the vector moved its strings.
    for (int i = 0; i < kMembers; i++)
      members.push_back({x.names[size_t(i)].c_str(), data[size_t(i)].data(), kMemberSize});
    std::vector<uint8_t> bytes;
    BIG_write(members.data(), kMembers, 0, bytes);
    if (FILE *f = std::fopen(x.archive.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    MEM_init(96 << 20);
    FILESYS_init(0, 0, 0);
    FILESYS_mountwait(x.archive.c_str(), 0, 100, &x.id);
    return x;
  }();
  if (!fixture_ptr) {
    fixture_ptr = &f;
    // Exit handlers and static destructors run in reverse order of registration. The fixture's
    // destructor was registered when its initialization ended, so cleanup runs first and can still
    // read the folder name.
    std::atexit(cleanup);
  }
  return f;
}

void BM_MembersThroughDevices(benchmark::State &state)
{
  Fixture &f = fixture();
  for (auto _ : state) {
    for (const std::string &name : f.names) {
      void *block = FILE_loadquiet(name.c_str(), 0);
      if (!block) {
        state.SkipWithError("member did not load");
        return;
      }
      benchmark::DoNotOptimize(block);
      // Freeing each block at once keeps this loop from holding more than one loaded member.
      MEM_free(block);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * kMemberSize);
}
BENCHMARK(BM_MembersThroughDevices)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State &state)
{
  Fixture &f = fixture();
  std::vector<uint8_t> buffer(kMemberSize);
  for (auto _ : state) {
    // The archive is opened anew in each iteration, so the open and the header read count in the
    // time.
    FILE *file = std::fopen(f.archive.c_str(), "rb");
    if (!file) {
      state.SkipWithError("archive did not open");
      return;
    }
    uint32_t dir = 0;
    {
      uint8_t head[16];
      if (std::fread(head, 1, sizeof head, file) != sizeof head) {
        std::fclose(file);
        state.SkipWithError("archive is short");
        return;
      }
      dir = BIG_headersize(head, sizeof head);
    }
    // The reads start where the directory ends and go on in 64 pieces of 1 MiB, reusing one
    // buffer.
    std::fseek(file, long(dir), SEEK_SET);
    for (int i = 0; i < kMembers; i++) {
      size_t n = std::fread(buffer.data(), 1, kMemberSize, file);
      benchmark::DoNotOptimize(n);
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * kMemberSize);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace
