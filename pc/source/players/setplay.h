// The set-play table's animation ids, mapped through the animation id remap
// at match init.
#pragma once

void SetPlay_remapAnimations();
