// The set-play aiming arrow: while a human aims a set piece, a bent arrow
// lies at the ball, pointing in the aiming direction, rising with the aim's
// elevation and curling with its curl; its texture fills from the tail like
// a gauge as the power grows. A flat shadow of the same shape lies on the
// ground under it.
#pragma once

struct Shape;

// Match resource list entries, and the gauge image's row.
enum { ARROW_MODEL = 27, ARROW_SHADOW_MODEL = 28, ARROW_SHAPES = 29, ARROW_LAYOUT = 30, ARROW_ROW_BYTES = 104 };

// The objects, the live gauge image, the power drawn last, how often the
// gauge was rebuilt and whether the last draw queued the arrow (tests).
int Arrow_slot();
int Arrow_shadowSlot();
const Shape *Arrow_liveImage();
const Shape *Arrow_fullImage();
const Shape *Arrow_emptyImage();
float Arrow_drawnPower();
int Arrow_rebuilds();
int Arrow_drawnLast();
