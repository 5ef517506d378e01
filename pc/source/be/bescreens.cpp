// The back-end handler table; see the header.
#include "pc/source/be/bescreens.h"

#include "pc/source/be/besc00.h"
#include "pc/source/be/besc09.h"
#include "pc/source/be/besc13.h"
#include "pc/source/be/besc14.h"
#include "pc/source/be/besc19.h"
#include "pc/source/be/besc21.h"
#include "pc/source/be/besc33.h"
#include "pc/source/shell/femsg.h"

void BESCREENSinstall()
{
  FEMSGsetHandler(1, 0, BESC00_handler);
  FEMSGsetHandler(1, 9, OV09_handler);
  FEMSGsetHandler(1, 10, OV10_handler);
  FEMSGsetHandler(1, 13, OV13_handler);
  FEMSGsetHandler(1, 14, OV14_handler);
  FEMSGsetHandler(1, 15, OV15_handler);
  FEMSGsetHandler(1, 16, OV16_handler);
  FEMSGsetHandler(1, 17, OV17_handler);
  FEMSGsetHandler(1, 18, OV18_handler);
  FEMSGsetHandler(1, 19, OV19_handler);
  FEMSGsetHandler(1, 21, OV21_handler);
  FEMSGsetHandler(1, 27, OV27_handler);
  FEMSGsetHandler(1, 28, OV28_handler);
  FEMSGsetHandler(1, 33, OV33_handler);
  FEMSGsetHandler(1, 95, OV95_handler);
  FEMSGsetHandler(1, 96, OV96_handler);
}
