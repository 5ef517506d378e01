// The match conditions screen; see the header.
#include "pc/source/fe/fesc96.h"

namespace {

constexpr int kSizes[FESC96_LISTS] = {FESC96_STADIUMS, 13, 31, 12, 7, 2, 4};
// Stadium 0, kick-off 12:00, the 7th, June, seasonal weather, the
// qualification round, an excellent pitch.
uint8_t s_values[FESC96_LISTS] = {0, 3, 6, 5, 0, 0, 0};

} // namespace

uint8_t *fesc96_conditions() { return s_values; }
int fesc96_listSize(int list) { return list >= 0 && list < FESC96_LISTS ? kSizes[list] : 0; }
