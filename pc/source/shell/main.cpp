// Minimal program entry, standing in until the program spine is built: it
// starts the library's diagnostics and says what the program can do so far.
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"

#include <cstdio>

int main()
{
  SYS_installabort();
  PRINT_init();
  std::printf("TAVO 2000: the runtime library is in place; the game itself is not built yet.\n");
  return SYS_EXIT_OK;
}
