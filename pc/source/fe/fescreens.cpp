// The front end's handler table; see the header.
#include "pc/source/fe/fescreens.h"

#include "pc/source/fe/fesc00.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fesc06.h"
#include "pc/source/fe/fesc08.h"
#include "pc/source/fe/fesc91.h"
#include "pc/source/shell/femsg.h"

void FESCREENSinstall()
{
  FEMSGsetHandler(0, 0, fesc00_handler);
  FEMSGsetHandler(0, 1, SC01_handler);
  FEMSGsetHandler(0, 3, SC03_handler);
  FEMSGsetHandler(0, 5, SC05_handler);
  FEMSGsetHandler(0, 6, SC06_handler);
  FEMSGsetHandler(0, 8, SC08_handler);
  FEMSGsetHandler(0, 91, fesc91_handler);
}
