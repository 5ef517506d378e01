// The classic tournament's hub; see the header.
#include "pc/source/fe/fesc72.h"

#include "pc/source/fe/fesc26.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fesys.h"

// Adds two steps on opening, then passes each message, opening included, to SC25_handler and
// returns its reply.
int32_t SC72_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    FESYSsetAskBeforeMainMenu(1);
    FESYShistoryInit();
  }
  return SC25_handler(screen, message, argument);
}
