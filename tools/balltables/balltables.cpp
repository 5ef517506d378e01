// Writes the ball's flight-maths tables (exponential digits and the two Lambert
// W branches) as C++ source, or checks a committed copy against them.
//
//   balltablegen              print the source to standard output
//   balltablegen --check FILE exit 0 when FILE holds exactly that source
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/balltables/balltables_gen.h"


int main(int argc, char **argv)
{
  std::string text = balltables::generate();
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "balltables: cannot read %s\n", argv[2]);
      return 1;
    }
    std::ostringstream have;
    have << in.rdbuf();
    if (have.str() != text) {
      std::fprintf(stderr, "balltables: %s differs from the generated tables\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: balltablegen [--check FILE]\n");
  return 2;
}
