// The planar shadow matrix of the match's shadow lights: objects drawn with
// it are flattened onto the ground away from the light (the goals' frames
// and net box; the players' shadows).
#pragma once

// The light j (0..3) of the render state's light table and a position on the
// ground: the identity but for its second row (-dx/dy, 0, -dz/dy, 0), d the
// direction from the position to a floodlight, or the sun's direction.
void RenderPlayers_shadowMatrix(int light, const float position[3], float out[16]);
