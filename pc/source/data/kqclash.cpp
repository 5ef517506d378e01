// The kit colours' clash lists (six places each, ended by -1). Apart from
// the other checks so that the data builder links it alone.
#include "pc/source/data/kqclash.h"

namespace {

const int kClash[23][6] = {
    {1, 5, -1},        {0, 2, 5, 4, 22, -1}, {1, 5, 22, -1},     {4, 7, -1},     {3, 5, 7, -1},
    {4, 0, 1, 2, -1},  {7, -1},              {6, 8, 3, 4, -1},   {7, -1},        {10, -1},
    {9, 11, -1},       {10, -1},             {13, -1},           {12, 14, 15, -1}, {13, 15, 18, -1},
    {13, 14, 22, 18, -1}, {17, -1},          {16, 17, -1},       {17, 15, 22, -1}, {20, -1},
    {19, 21, -1},      {20, 22, -1},         {15, 18, 21, 2, 1, -1},
};

bool listed(int a, int b)
{
  for (int k = 0; k < 6 && kClash[a][k] >= 0; ++k)
    if (kClash[a][k] == b)
      return true;
  return false;
}

} // namespace

bool KQCHECKcoloursClash(int a, int b)
{
  if (a < 0 || a > 22 || b < 0 || b > 22)
    return true;
  return a == b || listed(a, b) || listed(b, a);
}
