// Presentation and weather commentary; see the header.
#include "pc/source/audio/audscene.h"

// 1339 and 1355 appear twice: their later slots are never found.
const uint16_t Commentary_teamSlots[COMMENTARY_TEAM_SLOTS] = {
    1319, 1320, 1321, 1322, 1323, 1324, 1325, 1326, 1327, 0xFFFF, 1328, 1329, 0xFFFF, 1330, 1331,
    1355, 1318, 1332, 1333, 1334, 1335, 1348, 1336, 1337, 1338,   1339, 1340, 1341,   1342, 1343,
    1344, 1345, 1346, 1347, 1349, 1350, 1339, 1351, 1352, 1353,   1354, 1355, 1356,   1357, 1358,
    1359, 1360, 1361, 1362, 1363, 1364, 1365, 1366, 0xFFFF, 1367, 0xFFFF, 1368};

int Commentary_otherTeamSlot(int teamId)
{
  for (int s = 0; s < COMMENTARY_TEAM_SLOTS; s++)
    if (Commentary_teamSlots[s] == teamId)
      return s;
  return -1;
}
