// Stand-ins for neighbouring services; see the header.
#include "pc/source/match/standins.h"

#include "pc/source/match/matchloop.h"

#include <cstring>

void Cloth_copyState(void *destination) { std::memset(destination, 0, CLOTH_STATE_BYTES); }
