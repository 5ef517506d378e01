// The back-end handler table; see the header.
#include "pc/source/be/bescreens.h"

#include "pc/source/be/besc00.h"
#include "pc/source/be/besc01.h"
#include "pc/source/be/besc02.h"
#include "pc/source/be/besc03.h"
#include "pc/source/be/besc04.h"
#include "pc/source/be/besc05.h"
#include "pc/source/be/besc08.h"
#include "pc/source/be/besc12.h"
#include "pc/source/be/besc09.h"
#include "pc/source/be/besc13.h"
#include "pc/source/be/besc11.h"
#include "pc/source/be/besc14.h"
#include "pc/source/be/besc19.h"
#include "pc/source/be/besc21.h"
#include "pc/source/be/besc33.h"
#include "pc/source/be/besc30.h"
#include "pc/source/be/besc20.h"
#include "pc/source/be/besc24.h"
#include "pc/source/be/besc29.h"
#include "pc/source/be/besc31.h"
#include "pc/source/be/besc32.h"
#include "pc/source/shell/femsg.h"

// Registers the message handler of each in-match screen in group 1 of the handler table, with the
// screen number as the slot. Each number appears once, so the order of the calls does not matter
// and the few lines out of sequence have no meaning. Numbers 34 to 94 are not set here. A new
// screen needs its header included above and one line here with its own number.
void BESCREENSinstall()
{
  FEMSGsetHandler(1, 0, BESC00_handler);
  FEMSGsetHandler(1, 1, OV01_handler);
  FEMSGsetHandler(1, 2, OV02_handler);
  FEMSGsetHandler(1, 3, OV03_handler);
  FEMSGsetHandler(1, 4, OV04_handler);
  FEMSGsetHandler(1, 5, OV05_handler);
  FEMSGsetHandler(1, 6, OV06_handler);
  FEMSGsetHandler(1, 7, OV07_handler);
  FEMSGsetHandler(1, 8, OV08_handler);
  FEMSGsetHandler(1, 9, OV09_handler);
  FEMSGsetHandler(1, 10, OV10_handler);
  FEMSGsetHandler(1, 12, OV12_handler);
  FEMSGsetHandler(1, 11, OV11_handler);
  FEMSGsetHandler(1, 13, OV13_handler);
  FEMSGsetHandler(1, 14, OV14_handler);
  FEMSGsetHandler(1, 15, OV15_handler);
  FEMSGsetHandler(1, 16, OV16_handler);
  FEMSGsetHandler(1, 17, OV17_handler);
  FEMSGsetHandler(1, 18, OV18_handler);
  FEMSGsetHandler(1, 19, OV19_handler);
  FEMSGsetHandler(1, 21, OV21_handler);
  FEMSGsetHandler(1, 20, OV20_handler);
  FEMSGsetHandler(1, 22, OV22_handler);
  // Screens 23, 25 and 26 share screen 22's handler, so a change to OV22_handler reaches all four.
  // Slot 24, between them, has a handler of its own.
  FEMSGsetHandler(1, 23, OV22_handler);
  FEMSGsetHandler(1, 24, OV24_handler);
  FEMSGsetHandler(1, 25, OV22_handler);
  FEMSGsetHandler(1, 26, OV22_handler);
  FEMSGsetHandler(1, 27, OV27_handler);
  FEMSGsetHandler(1, 29, OV29_handler);
  FEMSGsetHandler(1, 31, OV31_handler);
  FEMSGsetHandler(1, 32, OV32_handler);
  FEMSGsetHandler(1, 28, OV28_handler);
  FEMSGsetHandler(1, 33, OV33_handler);
  FEMSGsetHandler(1, 95, OV95_handler);
  FEMSGsetHandler(1, 96, OV96_handler);
  FEMSGsetHandler(1, 30, OV30_handler);
}
