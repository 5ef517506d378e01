// The back-end handler table; see the header.
#include "pc/source/be/bescreens.h"

#include "pc/source/be/besc00.h"
#include "pc/source/be/besc09.h"
#include "pc/source/be/besc13.h"
#include "pc/source/be/besc11.h"
#include "pc/source/be/besc14.h"
#include "pc/source/be/besc20.h"
#include "pc/source/be/besc24.h"
#include "pc/source/be/besc29.h"
#include "pc/source/be/besc31.h"
#include "pc/source/be/besc32.h"
#include "pc/source/shell/femsg.h"

void BESCREENSinstall()
{
  FEMSGsetHandler(1, 0, BESC00_handler);
  FEMSGsetHandler(1, 9, OV09_handler);
  FEMSGsetHandler(1, 10, OV10_handler);
  FEMSGsetHandler(1, 11, OV11_handler);
  FEMSGsetHandler(1, 13, OV13_handler);
  FEMSGsetHandler(1, 14, OV14_handler);
  FEMSGsetHandler(1, 15, OV15_handler);
  FEMSGsetHandler(1, 16, OV16_handler);
  FEMSGsetHandler(1, 17, OV17_handler);
  FEMSGsetHandler(1, 18, OV18_handler);
  FEMSGsetHandler(1, 20, OV20_handler);
  FEMSGsetHandler(1, 22, OV22_handler);
  FEMSGsetHandler(1, 23, OV22_handler);
  FEMSGsetHandler(1, 24, OV24_handler);
  FEMSGsetHandler(1, 25, OV22_handler);
  FEMSGsetHandler(1, 26, OV22_handler);
  FEMSGsetHandler(1, 27, OV27_handler);
  FEMSGsetHandler(1, 29, OV29_handler);
  FEMSGsetHandler(1, 31, OV31_handler);
  FEMSGsetHandler(1, 32, OV32_handler);
  FEMSGsetHandler(1, 28, OV28_handler);
}
