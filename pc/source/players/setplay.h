// The set-play table's animation ids at match init. The animation bank keeps
// every id as the table names it, so there is nothing to remap: the call
// stays as the init step's place in the order (the match's call trace
// notes it).
#pragma once

void SetPlay_remapAnimations();
