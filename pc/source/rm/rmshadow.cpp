// The planar shadow matrix; see the header.
#include "pc/source/rm/rmshadow.h"

#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3dxform.h"

void RenderPlayers_shadowMatrix(int light, const float p[3], float out[16])
{
  T3D_matIdentity(out);
  const float(*lights)[3] = RenderPlayers_shadowLights();
  const float *L = lights[light >= 0 && light < 4 ? light : 0];
  float d[3] = {L[0], L[1], L[2]};
  if (Render_state()->floodlit)
    for (int k = 0; k < 3; k++)
      d[k] = L[k] - p[k];
  // A light at or below the point's height casts no shadow to flatten.
  if (!(d[1] > 1.0f))
    d[1] = 1.0f;
  out[4] = -d[0] / d[1];
  out[5] = 0;
  out[6] = -d[2] / d[1];
  out[7] = 0;
}
