// The front end's fixed team table; see the header.
#include "pc/source/shell/fescteam.h"

// Maps a team id to its position by a linear scan over a fixed list, so the order of the entries
// is itself the result: 1319 gives 0, 1331 gives 12 and 1318 gives 13.
const uint16_t FESCGLOB_teamTable[FESCGLOB_TEAM_TABLE] = {
    1319, 1320, 1321, 1322, 1323, 1324, 1325, 1326, 1327, 1328, 1329, 1330, 1331, 1318, 1332, 1333, 1334, 1335,
    1348, 1336, 1337, 1338, 1340, 1341, 1342, 1343, 1344, 1345, 1346, 1347, 1349, 1350, 1339, 1351, 1352, 1353,
    1354, 1355, 1356, 1357, 1358, 1359, 1360, 1361, 1362, 1363, 1364, 1365, 1366, 1367, 1368,
    // The classic clubs.
    1175, 1176, 1227, 1230, 1312, 1249, 1247, 1228, 1116, 1165, 1168, 1167, 1169, 1207, 1204, 1211, 1209, 1213,
    1237, 1239, 1243, 1245, 1233, 1235, 1231, 1203, 1225, 1226, 1223, 1222, 1216, 1217, 1071, 1311, 1145, 1255,
    1254, 1257, 1154, 1153};

int FESCGLOB_get_team_index(int teamId)
{
  for (int i = 0; i < FESCGLOB_TEAM_TABLE; i++)
    if (FESCGLOB_teamTable[i] == teamId)
      return i;
  // An unknown id gives the same 0 as 1319, the first entry.
  return 0;
}
