// layc: compiles a layout source to its file, or dumps a file as source.
//
//   layc compile SOURCE OUTPUT
//   layc dump FILE [NAME]
#include "tools/laycomp/laycomp.h"

#include "mosk/cmn/mem.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// Reads the whole file into out. False means the open failed, and out is then left as it was; an
// empty file gives an empty string and true.
static bool readAll(const char *path, std::string &out)
{
  // Binary mode matters because dump reads compiled layouts through here, and their bytes must
  // arrive without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int main(int argc, char **argv)
{
  MEM_initdefault();
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "compile" && argc == 4) {
    std::string src, name, error;
    std::vector<uint8_t> bytes;
    if (!readAll(argv[2], src)) {
      std::fprintf(stderr, "layc: cannot read %s\n", argv[2]);
      return 1;
    }
    // fragments lie in lib/ beside the source
    std::string dir = argv[2];
    // The directory part of the source path gets "/lib" added: "a/b/x" looks in "a/b/lib", and a
    // bare "x" in "lib" under the working directory.
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "lib" : dir.substr(0, slash) + "/lib";
    LayLibrary lib;
    if (!LAYCOMP_readLibrary(dir, lib, error)) {
      std::fprintf(stderr, "layc: %s\n", error.c_str());
      return 1;
    }
    if (!LAYCOMP_compile(src, name, bytes, error, &lib)) {
      std::fprintf(stderr, "layc: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Opened only once compiling has succeeded, since trunc empties an existing output; a failed
    // compile leaves the old file as it was.
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
  }
  if (cmd == "dump" && (argc == 3 || argc == 4)) {
    std::string bytes, source, error;
    if (!readAll(argv[2], bytes)) {
      std::fprintf(stderr, "layc: cannot read %s\n", argv[2]);
      return 1;
    }
    std::string name = argc == 4 ? argv[3] : "";
    // A missing or empty NAME falls back to the first four characters of the file's base name:
    // "out/SC00.bin" gives "SC00".
    if (name.empty()) {
      std::string base = argv[2];
      size_t slash = base.find_last_of('/');
      base = slash == std::string::npos ? base : base.substr(slash + 1);
      name = base.substr(0, 4);
    }
    if (!LAYCOMP_dump(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), name, source, error)) {
      std::fprintf(stderr, "layc: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(source.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: layc compile SOURCE OUTPUT\n       layc dump FILE [NAME]\n");
  return 2;
}
