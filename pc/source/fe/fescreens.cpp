// The front end's handler table; see the header.
#include "pc/source/fe/fescreens.h"

#include "pc/source/fe/fesc00.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fesc02.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fesc04.h"
#include "pc/source/fe/fesc06.h"
#include "pc/source/fe/fesc07.h"
#include "pc/source/fe/fesc08.h"
#include "pc/source/fe/fesc10.h"
#include "pc/source/fe/fesc14.h"
#include "pc/source/fe/fesc19.h"
#include "pc/source/fe/fesc20.h"
#include "pc/source/fe/fesc21.h"
#include "pc/source/fe/fesc24.h"
#include "pc/source/fe/fesc26.h"
#include "pc/source/fe/fesc28.h"
#include "pc/source/fe/fesc31.h"
#include "pc/source/fe/fesc32.h"
#include "pc/source/fe/fesc40.h"
#include "pc/source/fe/fesc41.h"
#include "pc/source/fe/fesc50.h"
#include "pc/source/fe/fesc60.h"
#include "pc/source/fe/fesc61.h"
#include "pc/source/fe/fesc70.h"
#include "pc/source/fe/fesc72.h"
#include "pc/source/fe/fesc81.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fesc83.h"
#include "pc/source/fe/fesc80.h"
#include "pc/source/fe/fesc84.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fesc91.h"
#include "pc/source/fe/fesc93.h"
#include "pc/source/fe/fesc95.h"
#include "pc/source/fe/fesc96.h"
#include "pc/source/fe/fesc98.h"
#include "pc/source/fe/fesc99.h"
#include "pc/source/match/besc60.h"
#include "pc/source/shell/femsg.h"

// Registers the front end's handlers by making one FEMSGsetHandler call for each supported number.
// Every call names a group, a number in that group and the function to run for that pair. Group 0
// holds the screens and group 1 a single in-match overlay. No pair occurs twice, so no call
// replaces an earlier one and their order carries no meaning. The function keeps no state and
// returns no result.
void FESCREENSinstall()
{
  // The number and the function are paired by hand here, and nothing checks that they agree. A new
  // screen needs both its header above and a line in this list.
  FEMSGsetHandler(0, 0, fesc00_handler);
  FEMSGsetHandler(0, 1, SC01_handler);
  FEMSGsetHandler(0, 2, SC02_handler);
  FEMSGsetHandler(0, 3, SC03_handler);
  FEMSGsetHandler(0, 4, SC04_handler);
  FEMSGsetHandler(0, 5, SC05_handler);
  FEMSGsetHandler(0, 6, SC06_handler);
  FEMSGsetHandler(0, 7, SC07_handler);
  FEMSGsetHandler(0, 8, SC08_handler);
  FEMSGsetHandler(0, 9, SC09_handler);
  FEMSGsetHandler(0, 10, SC10_handler);
  // The numbers have gaps: 11 to 13 get no handler here, nor do 35 to 38, 42 to 48 and several
  // later runs. Code that opens a screen by number must keep to the numbers listed.
  FEMSGsetHandler(0, 14, SC14_handler);
  FEMSGsetHandler(0, 15, SC15_handler);
  FEMSGsetHandler(0, 16, SC16_handler);
  FEMSGsetHandler(0, 17, SC17_handler);
  FEMSGsetHandler(0, 18, SC18_handler);
  FEMSGsetHandler(0, 19, SC19_handler);
  FEMSGsetHandler(0, 20, SC20_handler);
  FEMSGsetHandler(0, 21, SC21_handler);
  FEMSGsetHandler(0, 22, SC22_handler);
  FEMSGsetHandler(0, 23, SC23_handler);
  FEMSGsetHandler(0, 24, fescreen_msg_24);
  FEMSGsetHandler(0, 25, SC25_handler);
  FEMSGsetHandler(0, 26, SC26_handler);
  FEMSGsetHandler(0, 27, SC27_handler);
  FEMSGsetHandler(0, 28, SC28_handler);
  FEMSGsetHandler(0, 29, SC29_handler);
  FEMSGsetHandler(0, 30, SC30_handler);
  FEMSGsetHandler(0, 31, SC31_handler);
  FEMSGsetHandler(0, 32, SC32_handler);
  FEMSGsetHandler(0, 33, SC33_handler);
  FEMSGsetHandler(0, 34, SC34_handler);
  FEMSGsetHandler(0, 39, SC39_handler);
  FEMSGsetHandler(0, 40, SC40_handler);
  FEMSGsetHandler(0, 41, SC41_handler);
  FEMSGsetHandler(0, 49, SC49_handler);
  FEMSGsetHandler(0, 50, SC50_handler);
  FEMSGsetHandler(0, 59, SC59_handler);
  // Number 60 is used in both groups: SC60_handler belongs to group 0 and OV60_handler, at the
  // end, to group 1. The first argument alone keeps them apart.
  FEMSGsetHandler(0, 60, SC60_handler);
  FEMSGsetHandler(0, 61, SC61_handler);
  FEMSGsetHandler(0, 68, SC68_handler);
  FEMSGsetHandler(0, 69, SC69_handler);
  FEMSGsetHandler(0, 70, SC70_handler);
  FEMSGsetHandler(0, 71, SC71_handler);
  FEMSGsetHandler(0, 72, SC72_handler);
  FEMSGsetHandler(0, 79, SC79_handler);
  FEMSGsetHandler(0, 80, SC80_handler);
  FEMSGsetHandler(0, 81, SC81_handler);
  FEMSGsetHandler(0, 82, SC82_handler);
  FEMSGsetHandler(0, 83, SC83_handler);
  FEMSGsetHandler(0, 84, SC84_handler);
  FEMSGsetHandler(0, 90, SC90_handler);
  FEMSGsetHandler(0, 91, fesc91_handler);
  // Numbers 92 and 94 share this one function, so a change to it affects both.
  FEMSGsetHandler(0, 92, fesc96_emptyHandler);
  FEMSGsetHandler(0, 93, fesc93_handler);
  FEMSGsetHandler(0, 94, fesc96_emptyHandler);
  FEMSGsetHandler(0, 95, SC95_handler);
  FEMSGsetHandler(0, 96, fesc96_handler);
  FEMSGsetHandler(0, 97, SC97_handler);
  FEMSGsetHandler(0, 98, SC98_handler);
  FEMSGsetHandler(0, 99, fesc99_handler);
  // the in-match overlay of the linked game's messages
  FEMSGsetHandler(1, 60, OV60_handler);
}
