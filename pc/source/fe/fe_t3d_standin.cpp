// Stand-in until the render detail settings land (see the header).
#include "pc/source/fe/fe_t3d_standin.h"

int Render_detailFirstSetting() { return 0; }
