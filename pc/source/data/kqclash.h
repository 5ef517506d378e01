// Whether two kit colours clash in the match's kit choice: equal, or listed
// as too alike. The builder keeps home and away colours apart with it and
// the checks confirm it.
#pragma once

bool KQCHECKcoloursClash(int a, int b);
