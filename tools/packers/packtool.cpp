// packtool: packs and unpacks files with the game's packed-block kinds.
//   packtool pack -k KIND in out    KIND: quordel quordel-rt huff huffd1 huffd2 pairs runs
//   packtool unpack in out          any packed kind the game reads
//   packtool info in                kind, header and unpacked size
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "tools/packers/packers.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs one of three jobs chosen by the first argument. Packing and unpacking read the whole input
// into memory, fill a second buffer and share the write at the end of main, while info prints its
// answer and returns before that. The exit code is 2 for a wrong command line, 1 when reading,
// coding or writing fails, and 0 otherwise.
int usage()
{
  std::fprintf(stderr, "usage: packtool pack -k KIND in out\n"
                       "       packtool unpack in out\n"
                       "       packtool info in\n"
                       "kinds:");
  for (int k = 0; k < PACKER_KINDS; ++k)
    std::fprintf(stderr, " %s", PACKER_kindname(k));
  std::fprintf(stderr, "\n");
  return 2;
}

bool read_file(const char *path, std::vector<uint8_t> &data)
{
  // Packed sizes are 24 bits wide at most: 64 MiB bounds every input.
  std::string why;
  if (HOST_readwhole(path, size_t(1) << 26, &data, &why))
    return true;
  std::fprintf(stderr, "packtool: %s\n", why.c_str());
  return false;
}

bool write_file(const char *path, const std::vector<uint8_t> &data)
{
  // A failed open leaves the stream in its fail state, where the write does nothing, so the test
  // at the end reports that too.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
  return bool(f);
}

} // namespace

// The mask passed to HOST_startargs has one bit for each argument that is a path: 4 and 5 for
// pack, which has -k KIND in front, else 2 and 3. It must follow any change to the argument order.
int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, nullptr, argc > 1 && std::strcmp(argv[1], "pack") == 0 ? (1u << 4 | 1u << 5) : (1u << 2 | 1u << 3));
  MEM_initdefault();
  if (argc < 3)
    return usage();
  const std::string cmd = argv[1];
  std::vector<uint8_t> in, out;
  if (cmd == "pack") {
    if (argc != 6 || std::strcmp(argv[2], "-k") != 0) {
      std::fprintf(stderr, "packtool: pack takes -k KIND, the input and the output\n");
      return usage();
    }
    const int kind = PACKER_kind(argv[3]);
    if (kind < 0) {
      std::fprintf(stderr, "packtool: -k %s: no such kind\n", argv[3]);
      return usage();
    }
    if (!read_file(argv[4], in)) {
      std::fprintf(stderr, "packtool: cannot read %s\n", argv[4]);
      return 1;
    }
    // The read limit of 64 MiB is above the 24-bit size field, so an input of 16 MiB gets this far
    // and is refused here, before the output file is opened and truncated.
    if (!PACKER_encode(kind, in, out)) {
      std::fprintf(stderr, "packtool: %s is too large to pack (%zu bytes)\n", argv[4], in.size());
      return 1;
    }
  } else if (cmd == "unpack") {
    if (argc != 4) {
      std::fprintf(stderr, "packtool: unpack takes the input and the output\n");
      return usage();
    }
    if (!read_file(argv[2], in)) {
      std::fprintf(stderr, "packtool: cannot read %s\n", argv[2]);
      return 1;
    }
    if (!UNPACK_lookspacked(in.data(), in.size())) {
      std::fprintf(stderr, "packtool: %s is not a packed block\n", argv[2]);
      return 1;
    }
    // The buffer takes its size from the block's header, and the decoder must return exactly that
    // count for the block to pass as whole.
    out.resize(UNPACK_size(in.data(), in.size()));
    if (UNPACK_data(in.data(), in.size(), out.data(), out.size()) != out.size()) {
      std::fprintf(stderr, "packtool: %s is damaged\n", argv[2]);
      return 1;
    }
  } else if (cmd == "info") {
    if (!read_file(argv[2], in)) {
      std::fprintf(stderr, "packtool: cannot read %s\n", argv[2]);
      return 1;
    }
    // An unpacked file is a valid answer here, so the exit code is 0, where unpack returns 1.
    if (!UNPACK_lookspacked(in.data(), in.size())) {
      std::printf("%s: not packed, %zu bytes\n", argv[2], in.size());
      return 0;
    }
    std::printf("%s: kind %02X %02X, header %zu, packed %zu, unpacked %u\n", argv[2], in[0], in[1],
                UNPACK_headerlen(in.data(), in.size()), in.size(), UNPACK_size(in.data(), in.size()));
    return 0;
  } else {
    std::fprintf(stderr, "packtool: %s: no such command\n", cmd.c_str());
    return usage();
  }
  // Only pack and unpack arrive here, with argc fixed at 6 and 4, so the last argument is the
  // output path: argv[5] or argv[3].
  if (!write_file(argv[argc - 1], out)) {
    std::fprintf(stderr, "packtool: cannot write %s\n", argv[argc - 1]);
    return 1;
  }
  return 0;
}
