// Stand-in for the linked-game flag the pads read.
#include "pc/source/shell/fesys_standin.h"

#include <atomic>

namespace {
std::atomic<int> linked{0};
} // namespace

int FESYSisLinkedGame() { return linked.load(); }

void FESYSsetLinkedGame(int on) { linked.store(on); }

