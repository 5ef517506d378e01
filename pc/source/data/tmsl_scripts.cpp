// The tournament scripts and fixture templates held in the program.
#include "pc/source/data/tmsl.h"

namespace {

// Closes every template array. The template table keeps bare pointers, so this row is the only
// sign of where a template of 1 to 30 fixtures stops; an array without it would be read past its
// end.
constexpr FixtureTemplate END = {TEMPLATE_LAST, 0, 0, 0, 0, 0, 0, 0};

// Fixture templates: home, away (positions in placing order), weekday,
// month 0-11, day, kick-off code, year from 1998, venue city.
// Final round group 0.
constexpr FixtureTemplate FINAL_GROUP0[] = {
    {0, 1, 1, 5, 12, 7, 2, 42},
    {2, 3, 1, 5, 12, 18, 2, 30},
    {1, 2, 6, 5, 17, 7, 2, 5},
    {3, 0, 6, 5, 17, 18, 2, 21},
    {3, 1, 2, 5, 20, 18, 2, 21},
    {2, 0, 2, 5, 20, 18, 2, 60},
    END,
};
// Final round group 1.
constexpr FixtureTemplate FINAL_GROUP1[] = {
    {0, 1, 6, 5, 10, 18, 2, 15},
    {2, 3, 0, 5, 11, 1, 2, 5},
    {3, 0, 3, 5, 14, 18, 2, 15},
    {1, 2, 4, 5, 15, 18, 2, 30},
    {2, 0, 1, 5, 19, 18, 2, 15},
    {3, 1, 1, 5, 19, 18, 2, 30},
    END,
};
// Final round group 2.
constexpr FixtureTemplate FINAL_GROUP2[] = {
    {0, 1, 2, 5, 13, 7, 2, 60},
    {2, 3, 2, 5, 13, 18, 2, 21},
    {3, 0, 0, 5, 18, 7, 2, 2},
    {1, 2, 0, 5, 18, 18, 2, 42},
    {2, 0, 3, 5, 21, 7, 2, 14},
    {3, 1, 3, 5, 21, 7, 2, 5},
    END,
};
// Final round group 3.
constexpr FixtureTemplate FINAL_GROUP3[] = {
    {2, 3, 0, 5, 11, 7, 2, 14},
    {0, 1, 0, 5, 11, 18, 2, 2},
    {1, 2, 5, 5, 16, 7, 2, 14},
    {3, 0, 5, 5, 16, 18, 2, 60},
    {3, 1, 3, 5, 21, 18, 2, 42},
    {2, 0, 3, 5, 21, 18, 2, 2},
    END,
};
// Final round tie 0.
constexpr FixtureTemplate FINAL_TIE0[] = {
    {0, 1, 6, 5, 24, 7, 2, 2},
    END,
};
// Final round tie 1.
constexpr FixtureTemplate FINAL_TIE1[] = {
    {0, 1, 0, 5, 25, 18, 2, 14},
    END,
};
// Final round tie 2.
constexpr FixtureTemplate FINAL_TIE2[] = {
    {0, 1, 6, 5, 24, 18, 2, 15},
    END,
};
// Final round tie 3.
constexpr FixtureTemplate FINAL_TIE3[] = {
    {0, 1, 0, 5, 25, 7, 2, 60},
    END,
};
// Final round tie 4.
constexpr FixtureTemplate FINAL_TIE4[] = {
    {0, 1, 3, 5, 28, 18, 2, 15},
    END,
};
// Final round tie 5.
constexpr FixtureTemplate FINAL_TIE5[] = {
    {0, 1, 4, 5, 29, 18, 2, 2},
    END,
};
// Final round tie 6.
constexpr FixtureTemplate FINAL_TIE6[] = {
    {1, 0, 0, 6, 2, 7, 2, 60},
    END,
};
// Qualifying group 0.
constexpr FixtureTemplate QUALIFYING_GROUP0[] = {
    {0, 1, 6, 8, 5, 14, 0, 45},
    {2, 3, 6, 8, 5, 17, 0, 50},
    {3, 0, 6, 9, 10, 11, 0, 25},
    {1, 4, 6, 9, 10, 18, 0, 75},
    {0, 2, 3, 9, 14, 13, 0, 20},
    {4, 3, 3, 9, 14, 16, 0, 87},
    {2, 4, 6, 2, 27, 8, 1, 50},
    {3, 1, 6, 2, 27, 11, 1, 25},
    {4, 0, 3, 2, 31, 16, 1, 87},
    {1, 2, 3, 2, 31, 18, 1, 3},
    {3, 2, 6, 5, 5, 11, 1, 25},
    {1, 0, 6, 5, 5, 18, 1, 12},
    {0, 3, 3, 5, 9, 13, 1, 45},
    {4, 1, 3, 5, 9, 16, 1, 40},
    {2, 0, 6, 8, 4, 5, 1, 50},
    {3, 4, 6, 8, 4, 11, 1, 25},
    {4, 2, 3, 8, 8, 16, 1, 40},
    {1, 3, 3, 8, 8, 18, 1, 53},
    {0, 4, 6, 9, 9, 13, 1, 84},
    {2, 1, 6, 9, 9, 17, 1, 50},
    END,
};
// Qualifying group 1 (entrants 1336, 1319, 1338, 1361, 1352, 1344 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP1[] = {
    {0, 5, 6, 8, 5, 8, 0, 70},
    {4, 1, 6, 8, 5, 14, 0, 55},
    {2, 3, 6, 8, 5, 8, 0, 6},
    {4, 0, 6, 9, 10, 11, 0, 55},
    {5, 3, 6, 9, 10, 17, 0, 59},
    {2, 1, 6, 9, 10, 11, 0, 6},
    {0, 3, 2, 9, 13, 15, 0, 70},
    {2, 4, 2, 9, 13, 5, 0, 6},
    {5, 1, 2, 9, 13, 15, 0, 59},
    {2, 0, 6, 2, 27, 18, 1, 6},
    {3, 1, 6, 2, 27, 13, 1, 49},
    {5, 4, 6, 2, 27, 18, 1, 59},
    {0, 1, 3, 2, 31, 10, 1, 70},
    {5, 2, 3, 2, 31, 16, 1, 59},
    {3, 4, 3, 2, 31, 10, 1, 49},
    {5, 0, 6, 5, 5, 14, 1, 59},
    {1, 4, 6, 5, 5, 8, 1, 73},
    {3, 2, 6, 5, 5, 14, 1, 49},
    {0, 4, 3, 5, 9, 17, 1, 70},
    {3, 5, 3, 5, 9, 11, 1, 49},
    {1, 2, 3, 5, 9, 17, 1, 73},
    {3, 0, 0, 8, 5, 5, 1, 49},
    {4, 2, 0, 8, 5, 15, 1, 55},
    {1, 5, 0, 8, 5, 5, 1, 73},
    {0, 2, 3, 8, 8, 13, 1, 70},
    {1, 3, 3, 8, 8, 18, 1, 73},
    {4, 5, 3, 8, 8, 13, 1, 55},
    {1, 0, 6, 9, 9, 16, 1, 73},
    {2, 5, 6, 9, 9, 10, 1, 6},
    {4, 3, 6, 9, 9, 16, 1, 55},
    END,
};
// Qualifying group 2 (entrants 1334, 1350, 1365, 1351, 1337 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP2[] = {
    {4, 1, 6, 8, 5, 16, 0, 52},
    {2, 3, 6, 8, 5, 10, 0, 36},
    {4, 0, 6, 9, 10, 8, 0, 52},
    {2, 1, 6, 9, 10, 14, 0, 36},
    {0, 3, 3, 9, 14, 11, 0, 35},
    {2, 4, 3, 9, 14, 17, 0, 36},
    {2, 0, 6, 2, 27, 15, 1, 36},
    {3, 1, 6, 2, 27, 5, 1, 10},
    {0, 1, 2, 2, 30, 18, 1, 35},
    {3, 4, 2, 2, 30, 13, 1, 10},
    {1, 4, 6, 5, 5, 10, 1, 22},
    {3, 2, 6, 5, 5, 16, 1, 10},
    {0, 4, 3, 5, 9, 14, 1, 35},
    {1, 2, 3, 5, 9, 8, 1, 22},
    {3, 0, 6, 8, 4, 17, 1, 10},
    {4, 2, 6, 8, 4, 11, 1, 52},
    {0, 2, 3, 8, 8, 5, 1, 35},
    {1, 3, 3, 8, 8, 15, 1, 22},
    {1, 0, 0, 9, 10, 13, 1, 22},
    {4, 3, 0, 9, 10, 18, 1, 52},
    END,
};
// Qualifying group 3 (entrants 1321, 1320, 1341, 1335, 1366, 1357 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP3[] = {
    {0, 5, 6, 8, 5, 13, 0, 85},
    {4, 1, 6, 8, 5, 18, 0, 37},
    {2, 3, 6, 8, 5, 13, 0, 58},
    {4, 0, 0, 9, 11, 16, 0, 37},
    {5, 3, 0, 9, 11, 10, 0, 51},
    {2, 1, 0, 9, 11, 16, 0, 58},
    {0, 3, 3, 9, 14, 8, 0, 85},
    {2, 4, 3, 9, 14, 14, 0, 58},
    {5, 1, 3, 9, 14, 8, 0, 51},
    {2, 0, 6, 2, 27, 11, 1, 58},
    {3, 1, 6, 2, 27, 17, 1, 61},
    {5, 4, 6, 2, 27, 11, 1, 51},
    {0, 1, 3, 2, 31, 15, 1, 85},
    {5, 2, 3, 2, 31, 5, 1, 51},
    {3, 4, 3, 2, 31, 15, 1, 61},
    {5, 0, 6, 5, 5, 18, 1, 51},
    {1, 4, 6, 5, 5, 13, 1, 4},
    {3, 2, 6, 5, 5, 18, 1, 61},
    {0, 4, 2, 5, 8, 10, 1, 85},
    {3, 5, 2, 5, 8, 16, 1, 61},
    {1, 2, 2, 5, 8, 10, 1, 4},
    {3, 0, 6, 8, 4, 14, 1, 61},
    {4, 2, 6, 8, 4, 8, 1, 37},
    {1, 5, 6, 8, 4, 14, 1, 4},
    {0, 2, 3, 8, 8, 17, 1, 85},
    {1, 3, 3, 8, 8, 11, 1, 4},
    {4, 5, 3, 8, 8, 17, 1, 37},
    {1, 0, 6, 9, 9, 5, 1, 4},
    {2, 5, 6, 9, 9, 15, 1, 58},
    {4, 3, 6, 9, 9, 5, 1, 37},
    END,
};
// Qualifying group 4 (entrants 1363, 1318, 1327, 1353, 1347 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP4[] = {
    {4, 1, 6, 8, 5, 5, 0, 48},
    {2, 3, 6, 8, 5, 15, 0, 66},
    {4, 0, 6, 9, 10, 13, 0, 48},
    {2, 1, 6, 9, 10, 18, 0, 66},
    {0, 3, 3, 9, 14, 16, 0, 31},
    {2, 4, 3, 9, 14, 10, 0, 66},
    {2, 0, 0, 2, 28, 8, 1, 66},
    {3, 1, 0, 2, 28, 14, 1, 23},
    {0, 1, 3, 2, 31, 11, 1, 31},
    {3, 4, 3, 2, 31, 17, 1, 23},
    {1, 4, 6, 5, 5, 15, 1, 47},
    {3, 2, 6, 5, 5, 5, 1, 23},
    {0, 4, 3, 5, 9, 18, 1, 31},
    {1, 2, 3, 5, 9, 13, 1, 47},
    {3, 0, 6, 8, 4, 10, 1, 23},
    {4, 2, 6, 8, 4, 16, 1, 48},
    {0, 2, 2, 8, 7, 14, 1, 31},
    {1, 3, 2, 8, 7, 8, 1, 47},
    {1, 0, 6, 9, 9, 17, 1, 47},
    {4, 3, 6, 9, 9, 11, 1, 48},
    END,
};
// Qualifying group 5 (entrants 1322, 1342, 1329, 1362, 1358 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP5[] = {
    {4, 1, 0, 8, 6, 17, 0, 64},
    {2, 3, 0, 8, 6, 11, 0, 39},
    {4, 0, 6, 9, 10, 5, 0, 64},
    {2, 1, 6, 9, 10, 15, 0, 39},
    {0, 3, 3, 9, 14, 13, 0, 32},
    {2, 4, 3, 9, 14, 18, 0, 39},
    {2, 0, 6, 2, 27, 16, 1, 39},
    {3, 1, 6, 2, 27, 10, 1, 80},
    {0, 1, 3, 2, 31, 8, 1, 32},
    {3, 4, 3, 2, 31, 14, 1, 80},
    {1, 4, 0, 5, 6, 11, 1, 71},
    {3, 2, 0, 5, 6, 17, 1, 80},
    {0, 4, 3, 5, 9, 15, 1, 32},
    {1, 2, 3, 5, 9, 5, 1, 71},
    {3, 0, 6, 8, 4, 18, 1, 80},
    {4, 2, 6, 8, 4, 13, 1, 64},
    {0, 2, 3, 8, 8, 10, 1, 32},
    {1, 3, 3, 8, 8, 16, 1, 71},
    {1, 0, 6, 9, 9, 14, 1, 71},
    {4, 3, 6, 9, 9, 8, 1, 64},
    END,
};
// Qualifying group 6 (entrants 1356, 1345, 1360, 1323, 1340, 1354 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP6[] = {
    {0, 5, 6, 8, 5, 14, 0, 16},
    {4, 1, 6, 8, 5, 8, 0, 17},
    {2, 3, 6, 8, 5, 14, 0, 13},
    {4, 0, 6, 9, 10, 17, 0, 17},
    {5, 3, 6, 9, 10, 11, 0, 24},
    {2, 1, 6, 9, 10, 17, 0, 13},
    {0, 3, 2, 9, 13, 5, 0, 16},
    {2, 4, 2, 9, 13, 15, 0, 13},
    {5, 1, 2, 9, 13, 5, 0, 24},
    {2, 0, 6, 2, 27, 13, 1, 13},
    {3, 1, 6, 2, 27, 18, 1, 8},
    {5, 4, 6, 2, 27, 13, 1, 24},
    {0, 1, 3, 2, 31, 16, 1, 16},
    {5, 2, 3, 2, 31, 10, 1, 24},
    {3, 4, 3, 2, 31, 16, 1, 8},
    {5, 0, 6, 5, 5, 8, 1, 24},
    {1, 4, 6, 5, 5, 14, 1, 77},
    {3, 2, 6, 5, 5, 8, 1, 8},
    {0, 4, 3, 5, 9, 11, 1, 16},
    {3, 5, 3, 5, 9, 17, 1, 8},
    {1, 2, 3, 5, 9, 11, 1, 77},
    {3, 0, 0, 8, 5, 15, 1, 8},
    {4, 2, 0, 8, 5, 5, 1, 17},
    {1, 5, 0, 8, 5, 15, 1, 77},
    {0, 2, 3, 8, 8, 18, 1, 16},
    {1, 3, 3, 8, 8, 13, 1, 77},
    {4, 5, 3, 8, 8, 18, 1, 17},
    {1, 0, 6, 9, 9, 10, 1, 77},
    {2, 5, 6, 9, 9, 16, 1, 13},
    {4, 3, 6, 9, 9, 10, 1, 17},
    END,
};
// Qualifying group 7 (entrants 1355, 1328, 1348, 1349, 1368 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP7[] = {
    {4, 1, 6, 8, 5, 10, 0, 11},
    {2, 3, 6, 8, 5, 16, 0, 65},
    {4, 0, 6, 9, 10, 14, 0, 11},
    {2, 1, 6, 9, 10, 8, 0, 65},
    {0, 3, 3, 9, 14, 17, 0, 27},
    {2, 4, 3, 9, 14, 11, 0, 65},
    {2, 0, 6, 2, 27, 5, 1, 65},
    {3, 1, 6, 2, 27, 15, 1, 69},
    {0, 1, 2, 2, 30, 13, 1, 27},
    {3, 4, 2, 2, 30, 18, 1, 69},
    {1, 4, 6, 5, 5, 16, 1, 86},
    {3, 2, 6, 5, 5, 10, 1, 69},
    {0, 4, 3, 5, 9, 8, 1, 27},
    {1, 2, 3, 5, 9, 14, 1, 86},
    {3, 0, 6, 8, 4, 11, 1, 69},
    {4, 2, 6, 8, 4, 17, 1, 11},
    {0, 2, 3, 8, 8, 15, 1, 27},
    {1, 3, 3, 8, 8, 5, 1, 86},
    {1, 0, 0, 9, 10, 18, 1, 86},
    {4, 3, 0, 9, 10, 13, 1, 11},
    END,
};
// Qualifying group 8 (entrants 1332, 1333, 1326, 1346, 1359, 1330 in the undrawn order).
constexpr FixtureTemplate QUALIFYING_GROUP8[] = {
    {0, 5, 6, 8, 5, 18, 0, 68},
    {4, 1, 6, 8, 5, 13, 0, 0},
    {2, 3, 6, 8, 5, 18, 0, 63},
    {4, 0, 0, 9, 11, 10, 0, 0},
    {5, 3, 0, 9, 11, 16, 0, 57},
    {2, 1, 0, 9, 11, 10, 0, 63},
    {0, 3, 3, 9, 14, 14, 0, 68},
    {2, 4, 3, 9, 14, 8, 0, 63},
    {5, 1, 3, 9, 14, 14, 0, 57},
    {2, 0, 6, 2, 27, 17, 1, 63},
    {3, 1, 6, 2, 27, 11, 1, 81},
    {5, 4, 6, 2, 27, 17, 1, 57},
    {0, 1, 3, 2, 31, 5, 1, 68},
    {5, 2, 3, 2, 31, 15, 1, 57},
    {3, 4, 3, 2, 31, 5, 1, 81},
    {5, 0, 6, 5, 5, 13, 1, 57},
    {1, 4, 6, 5, 5, 18, 1, 75},
    {3, 2, 6, 5, 5, 13, 1, 81},
    {0, 4, 2, 5, 8, 16, 1, 68},
    {3, 5, 2, 5, 8, 10, 1, 81},
    {1, 2, 2, 5, 8, 16, 1, 75},
    {3, 0, 6, 8, 4, 8, 1, 81},
    {4, 2, 6, 8, 4, 14, 1, 0},
    {1, 5, 6, 8, 4, 8, 1, 75},
    {0, 2, 3, 8, 8, 11, 1, 68},
    {1, 3, 3, 8, 8, 17, 1, 75},
    {4, 5, 3, 8, 8, 11, 1, 0},
    {1, 0, 6, 9, 9, 15, 1, 75},
    {2, 5, 6, 9, 9, 5, 1, 63},
    {4, 3, 6, 9, 9, 15, 1, 0},
    END,
};
// Qualifying play-off ties, both legs in the home team's city.
constexpr FixtureTemplate QUALIFYING_PLAYOFF[] = {
    {0, 1, 6, 10, 13, 22, 1, 255},
    {1, 0, 3, 10, 17, 22, 1, 255},
    END,
};
// Classic kind 6, semi-final.
constexpr FixtureTemplate CLASSIC6_TIE0[] = {
    {0, 1, 3, 6, 6, 15, 0, 61},
    END,
};
// Classic kind 6, semi-final.
constexpr FixtureTemplate CLASSIC6_TIE1[] = {
    {0, 1, 3, 6, 6, 20, 0, 4},
    END,
};
// Classic kind 6, final.
constexpr FixtureTemplate CLASSIC6_TIE2[] = {
    {0, 1, 0, 6, 10, 20, 0, 61},
    END,
};
// Classic kind 7, semi-final.
constexpr FixtureTemplate CLASSIC7_TIE0[] = {
    {0, 1, 3, 5, 17, 15, 0, 78},
    END,
};
// Classic kind 7, semi-final.
constexpr FixtureTemplate CLASSIC7_TIE1[] = {
    {0, 1, 3, 5, 17, 27, 0, 9},
    END,
};
// Classic kind 7, final.
constexpr FixtureTemplate CLASSIC7_TIE2[] = {
    {0, 1, 0, 5, 21, 8, 0, 78},
    END,
};
// Classic kind 8, semi-final.
constexpr FixtureTemplate CLASSIC8_TIE0[] = {
    {0, 1, 3, 5, 5, 7, 0, 53},
    END,
};
// Classic kind 8, semi-final.
constexpr FixtureTemplate CLASSIC8_TIE1[] = {
    {0, 1, 3, 5, 5, 25, 0, 12},
    END,
};
// Classic kind 8, final.
constexpr FixtureTemplate CLASSIC8_TIE2[] = {
    {0, 1, 6, 5, 8, 26, 0, 53},
    END,
};
// Classic kind 9, semi-final.
constexpr FixtureTemplate CLASSIC9_TIE0[] = {
    {0, 1, 3, 5, 14, 15, 0, 14},
    END,
};
// Classic kind 9, semi-final.
constexpr FixtureTemplate CLASSIC9_TIE1[] = {
    {0, 1, 3, 5, 14, 15, 0, 15},
    END,
};
// Classic kind 9, final.
constexpr FixtureTemplate CLASSIC9_TIE2[] = {
    {0, 1, 0, 5, 18, 3, 0, 15},
    END,
};
// Classic kind 10, semi-final.
constexpr FixtureTemplate CLASSIC10_TIE0[] = {
    {0, 1, 3, 5, 16, 16, 0, 86},
    END,
};
// Classic kind 10, semi-final.
constexpr FixtureTemplate CLASSIC10_TIE1[] = {
    {0, 1, 4, 5, 17, 16, 0, 11},
    END,
};
// Classic kind 10, final.
constexpr FixtureTemplate CLASSIC10_TIE2[] = {
    {0, 1, 0, 5, 20, 16, 0, 11},
    END,
};
// Classic kind 11, semi-final.
constexpr FixtureTemplate CLASSIC11_TIE0[] = {
    {0, 1, 2, 5, 17, 17, 0, 12},
    END,
};
// Classic kind 11, semi-final.
constexpr FixtureTemplate CLASSIC11_TIE1[] = {
    {0, 1, 3, 5, 18, 17, 0, 3},
    END,
};
// Classic kind 11, final.
constexpr FixtureTemplate CLASSIC11_TIE2[] = {
    {0, 1, 0, 5, 22, 17, 0, 3},
    END,
};
// Classic kind 12, semi-final.
constexpr FixtureTemplate CLASSIC12_TIE0[] = {
    {0, 1, 6, 5, 23, 15, 0, 61},
    END,
};
// Classic kind 12, semi-final.
constexpr FixtureTemplate CLASSIC12_TIE1[] = {
    {0, 1, 0, 5, 24, 15, 0, 61},
    END,
};
// Classic kind 12, final.
constexpr FixtureTemplate CLASSIC12_TIE2[] = {
    {0, 1, 3, 5, 27, 13, 0, 61},
    END,
};
// Classic kind 13, semi-final.
constexpr FixtureTemplate CLASSIC13_TIE0[] = {
    {0, 1, 2, 5, 21, 16, 0, 54},
    END,
};
// Classic kind 13, semi-final.
constexpr FixtureTemplate CLASSIC13_TIE1[] = {
    {0, 1, 3, 5, 22, 16, 0, 54},
    END,
};
// Classic kind 13, final.
constexpr FixtureTemplate CLASSIC13_TIE2[] = {
    {0, 1, 6, 5, 25, 2, 0, 52},
    END,
};
// Classic kind 14, semi-final.
constexpr FixtureTemplate CLASSIC14_TIE0[] = {
    {0, 1, 0, 5, 21, 16, 0, 67},
    END,
};
// Classic kind 14, semi-final.
constexpr FixtureTemplate CLASSIC14_TIE1[] = {
    {0, 1, 1, 5, 22, 16, 0, 31},
    END,
};
// Classic kind 14, final.
constexpr FixtureTemplate CLASSIC14_TIE2[] = {
    {0, 1, 5, 5, 26, 16, 0, 31},
    END,
};
// Classic kind 15, semi-final.
constexpr FixtureTemplate CLASSIC15_TIE0[] = {
    {0, 1, 3, 5, 26, 3, 0, 45},
    END,
};
// Classic kind 15, semi-final.
constexpr FixtureTemplate CLASSIC15_TIE1[] = {
    {0, 1, 3, 5, 26, 13, 0, 47},
    END,
};
// Classic kind 15, final.
constexpr FixtureTemplate CLASSIC15_TIE2[] = {
    {0, 1, 0, 5, 30, 10, 0, 47},
    END,
};

// Each value is the index of the matching row in TEMPLATES and serves as the operand of
// TMSL_SCHEDULE. The type is uint32_t so that the names can stand directly in the token arrays. A
// new template needs an entry here and a row at the same place in the table.
enum : uint32_t {
  // Used by group 0 of the final round. Four teams meeting once need 4 * 3 / 2 = 6 fixtures. Month
  // 5 is June and year 2 is 2000, so they fall on 12, 17 and 20 June 2000. Its script sends rule
  // 14 to tie 0 (87 - 87) and rule 15 to tie 2 (89 - 87).
  TPL_FINAL_GROUP0 = 0,
  // Used by group 1, with fixtures on 10, 11, 14, 15 and 19 June. Its advance targets mirror those
  // of group 0: rule 14 goes to tie 2 and rule 15 to tie 0, so the two groups fill the same pair
  // of ties.
  TPL_FINAL_GROUP1 = 1,
  // Used by group 2, played on 13, 18 and 21 June. The last two fixtures share a day and a
  // kick-off code, as in the other final groups, and between them involve all four positions. Rule
  // 14 leads to tie 1, rule 15 to tie 3.
  TPL_FINAL_GROUP2 = 2,
  // Used by group 3. Its rows begin with 2 against 3 rather than 0 against 1; both are on 11 June,
  // with codes 7 and 18. Rule 14 leads to tie 3 and rule 15 to tie 1, completing the pairs begun
  // by group 2.
  TPL_FINAL_GROUP3 = 3,
  // Tie 0 of the knock-out section, on 24 June in city 2. Its entrants come from groups 0 and 1,
  // and its own rule 14 has target 91, which is tie 4.
  TPL_FINAL_TIE0 = 4,
  // Tie 1, on 25 June in city 14, fed by groups 2 and 3. Target 92 sends its rule 14 to tie 5.
  TPL_FINAL_TIE1 = 5,
  // Tie 2, on the same day as tie 0 but with kick-off code 18 instead of 7. It also leads to tie
  // 5, so ties 1 and 2 supply one later tie.
  TPL_FINAL_TIE2 = 6,
  // Tie 3, on the same day as tie 1 with kick-off code 7. Its target is 91, so it joins tie 0 in
  // supplying tie 4.
  TPL_FINAL_TIE3 = 7,
  // Tie 4, on 28 June, takes its entrants from ties 0 and 3, which are played on 24 and 25 June
  // and so lie before it. It carries round code 55, where ties 0 to 3 carry 54, and leads to tie
  // 6.
  TPL_FINAL_TIE4 = 8,
  // Tie 5, on 29 June, takes its entrants from ties 1 and 2. Like tie 4 it has target 93, which is
  // 93 - 87 = tie 6.
  TPL_FINAL_TIE5 = 9,
  // Tie 6, the last of the tree. Month 6 is July, so it falls on 2 July 2000. Position 1 is the
  // home side here, the reverse of the other final ties. Its advance target is 47, so no further
  // tie follows.
  TPL_FINAL_TIE6 = 10,
  // Five teams meeting twice need 5 * 4 = 20 fixtures. Unlike the other qualifying groups, a home
  // position can change venue: position 0 plays at home in cities 45, 20 and 84. The city must
  // therefore be read from each row, not taken once for a team.
  TPL_QUALIFYING_GROUP0 = 11,
  // Six teams meeting twice need 6 * 5 = 30 fixtures, laid out as ten rounds of three. In each
  // round all six positions appear once; the first is 0-5, 4-1 and 2-3.
  TPL_QUALIFYING_GROUP1 = 12,
  // Five teams, so each round has two fixtures and one position rests: the first round, 4-1 and
  // 2-3, leaves out 0, and the second, 4-0 and 2-1, leaves out 3. The last round is on 10 October
  // 1999.
  TPL_QUALIFYING_GROUP2 = 13,
  // Same pairing order as qualifying group 1, but on partly different days: its second round is on
  // 11 October 1998 instead of the 10th, and its seventh on 8 June 1999 instead of the 9th.
  TPL_QUALIFYING_GROUP3 = 14,
  // Same pairing order as qualifying group 2. Here the fourth round is on 28 March 1999, a Sunday
  // (weekday 0), and the ninth on 7 September, a Tuesday (weekday 2), so weekday and date have to
  // be changed together.
  TPL_QUALIFYING_GROUP4 = 15,
  // Starts on 6 September 1998, one day after the other eight qualifying groups, so the first row
  // of group 0 and not of this one gives the earliest date of the competition.
  TPL_QUALIFYING_GROUP5 = 16,
  // Matches qualifying group 1 in pairings and dates, row for row; the kick-off codes and cities
  // differ. A change to the order of one of them is not carried to the other.
  TPL_QUALIFYING_GROUP6 = 17,
  // Matches qualifying group 2 in pairings and dates, row for row, again with its own kick-off
  // codes and cities. Its fifth round is on 30 March 1999, where group 0 plays on the 31st.
  TPL_QUALIFYING_GROUP7 = 18,
  // Matches qualifying group 3 in pairings and dates. Position 4 plays its home fixtures in city
  // 0, so a zero in the last field is a venue number in use here and not an empty field.
  TPL_QUALIFYING_GROUP8 = 19,
  // Shared by all four play-off groups, so a changed date moves all four ties. The two rows swap
  // home and away, on 13 and 17 November 1999 (month 10), which agrees with TMSL_TEAM_MATCHNUM 2.
  // The city is 255 because one fixed venue could not suit four different pairs of teams.
  TPL_QUALIFYING_PLAYOFF = 20,
  // First of the classic templates, which run three to a kind: the number is 21 + 3 * (kind - 6) +
  // tie. For kind 6 and tie 0 that gives 21. Played on 6 July in city 61.
  TPL_CLASSIC6_TIE0 = 21,
  // Same day as tie 0 of this kind, told apart by kick-off code 20 against 15 and by city 4
  // against 61.
  TPL_CLASSIC6_TIE1 = 22,
  // On 10 July, four days after both semi-finals, and back in city 61, where tie 0 was played.
  TPL_CLASSIC6_TIE2 = 23,
  // By the numbering rule, 21 + 3 * (7 - 6) + 0 = 24. On 17 June in city 78.
  TPL_CLASSIC7_TIE0 = 24,
  // Also on 17 June, in city 9, with kick-off code 27 against 15 for tie 0.
  TPL_CLASSIC7_TIE1 = 25,
  // On 21 June, four days after the semi-finals, in city 78 like tie 0.
  TPL_CLASSIC7_TIE2 = 26,
  // On 5 June with kick-off code 7, in city 53. Of the classic kinds this one has the earliest
  // dates within the year.
  TPL_CLASSIC8_TIE0 = 27,
  // On 5 June as well, with kick-off code 25, in city 12.
  TPL_CLASSIC8_TIE1 = 28,
  // On 8 June, only three days after both semi-finals, in city 53 like tie 0. Its weekday field is
  // 6, where several other classic finals have 0.
  TPL_CLASSIC8_TIE2 = 29,
  // On 14 June in city 14. Day and kick-off code are the same as for tie 1, so only the venue
  // separates the two rows.
  TPL_CLASSIC9_TIE0 = 30,
  // On 14 June with code 15, in city 15; the sixth and the last number of the row happen to be
  // equal but are separate fields.
  TPL_CLASSIC9_TIE1 = 31,
  // On 18 June with kick-off code 3, in city 15, the venue of tie 1 rather than tie 0.
  TPL_CLASSIC9_TIE2 = 32,
  // On 16 June in city 86. In this kind the semi-finals are on successive days, so this one comes
  // a day before tie 1.
  TPL_CLASSIC10_TIE0 = 33,
  // On 17 June in city 11. The weekday moves from 3 to 4 along with the day, and the kick-off code
  // stays at 16.
  TPL_CLASSIC10_TIE1 = 34,
  // On 20 June in city 11, four days after tie 0 and three after tie 1.
  TPL_CLASSIC10_TIE2 = 35,
  // On 17 June in city 12, the earlier of two semi-finals on successive days.
  TPL_CLASSIC11_TIE0 = 36,
  // On 18 June in city 3, with the same kick-off code, 17, as the other two ties of this kind.
  TPL_CLASSIC11_TIE1 = 37,
  // On 22 June in city 3, the venue of tie 1, leaving five days after tie 0 and four after tie 1.
  TPL_CLASSIC11_TIE2 = 38,
  // On 23 June in city 61. Weekday 6 here and 0 in tie 1 are neighbours, since the week wraps from
  // 6 to 0.
  TPL_CLASSIC12_TIE0 = 39,
  // On 24 June, also in city 61 and with the same code 15, so only the day separates it from tie
  // 0.
  TPL_CLASSIC12_TIE1 = 40,
  // On 27 June with kick-off code 13, again in city 61: all three ties of this kind use one venue.
  TPL_CLASSIC12_TIE2 = 41,
  // On 21 June in city 54, the first of two semi-finals at the same venue.
  TPL_CLASSIC13_TIE0 = 42,
  // On 22 June in city 54, with kick-off code 16 as in tie 0.
  TPL_CLASSIC13_TIE1 = 43,
  // On 25 June in city 52. This is the one classic final held in neither of its semi-final cities.
  TPL_CLASSIC13_TIE2 = 44,
  // On 21 June in city 67, with weekday 0; tie 1 follows a day later with weekday 1.
  TPL_CLASSIC14_TIE0 = 45,
  // On 22 June in city 31, which is also the venue of the final.
  TPL_CLASSIC14_TIE1 = 46,
  // On 26 June in city 31. All three ties of this kind have kick-off code 16, so the dates alone
  // set their order.
  TPL_CLASSIC14_TIE2 = 47,
  // On 26 June in city 45 with kick-off code 3; tie 1 is on the same day with code 13.
  TPL_CLASSIC15_TIE0 = 48,
  // On 26 June in city 47, which is also the venue of the final.
  TPL_CLASSIC15_TIE1 = 49,
  // Last template number: 21 + 3 * (15 - 6) + 2 = 50. On 30 June in city 47, four days after both
  // semi-finals.
  TPL_CLASSIC15_TIE2 = 50,
};

// Turns a SCHEDULE operand into fixtures, so row n must hold the template whose TPL value is n; a
// row put in the middle would shift every later number. Only the address of the first fixture is
// kept, and the arrays stay in place for the whole run of the program.
constexpr const FixtureTemplate *TEMPLATES[] = {
    FINAL_GROUP0,  // 0
    FINAL_GROUP1,  // 1
    FINAL_GROUP2,  // 2
    FINAL_GROUP3,  // 3
    FINAL_TIE0,  // 4
    FINAL_TIE1,  // 5
    FINAL_TIE2,  // 6
    FINAL_TIE3,  // 7
    FINAL_TIE4,  // 8
    FINAL_TIE5,  // 9
    FINAL_TIE6,  // 10
    QUALIFYING_GROUP0,  // 11
    QUALIFYING_GROUP1,  // 12
    QUALIFYING_GROUP2,  // 13
    QUALIFYING_GROUP3,  // 14
    QUALIFYING_GROUP4,  // 15
    QUALIFYING_GROUP5,  // 16
    QUALIFYING_GROUP6,  // 17
    QUALIFYING_GROUP7,  // 18
    QUALIFYING_GROUP8,  // 19
    QUALIFYING_PLAYOFF,  // 20
    CLASSIC6_TIE0,  // 21
    CLASSIC6_TIE1,  // 22
    CLASSIC6_TIE2,  // 23
    CLASSIC7_TIE0,  // 24
    CLASSIC7_TIE1,  // 25
    CLASSIC7_TIE2,  // 26
    CLASSIC8_TIE0,  // 27
    CLASSIC8_TIE1,  // 28
    CLASSIC8_TIE2,  // 29
    CLASSIC9_TIE0,  // 30
    CLASSIC9_TIE1,  // 31
    CLASSIC9_TIE2,  // 32
    CLASSIC10_TIE0,  // 33
    CLASSIC10_TIE1,  // 34
    CLASSIC10_TIE2,  // 35
    CLASSIC11_TIE0,  // 36
    CLASSIC11_TIE1,  // 37
    CLASSIC11_TIE2,  // 38
    CLASSIC12_TIE0,  // 39
    CLASSIC12_TIE1,  // 40
    CLASSIC12_TIE2,  // 41
    CLASSIC13_TIE0,  // 42
    CLASSIC13_TIE1,  // 43
    CLASSIC13_TIE2,  // 44
    CLASSIC14_TIE0,  // 45
    CLASSIC14_TIE1,  // 46
    CLASSIC14_TIE2,  // 47
    CLASSIC15_TIE0,  // 48
    CLASSIC15_TIE1,  // 49
    CLASSIC15_TIE2,  // 50
};

// Kinds 0 and 3: one match, a draw stands.
constexpr uint32_t SINGLE_MATCH[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 5,
    TMSL_STAGE_AMNT, 1,
    TMSL_GROUP_AMNT, 1,
    TMSL_MATCH_PLAY_TYPE, 40,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 36,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_END,
};

// Kind 2: one match decided on the day.
constexpr uint32_t PRACTICE_MATCH[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 8,
    TMSL_STAGE_AMNT, 1,
    TMSL_GROUP_AMNT, 1,
    TMSL_MATCH_PLAY_TYPE, 40,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_END,
};

// Kind 18: one match.
constexpr uint32_t SHOOTOUT_MATCH[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 6,
    TMSL_STAGE_AMNT, 1,
    TMSL_GROUP_AMNT, 1,
    TMSL_MATCH_PLAY_TYPE, 40,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 36,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_END,
};

// Kind 4: four groups of four, then an eight-team knock-out.
constexpr uint32_t FINAL_ROUND[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 1,
    TMSL_STAGE_AMNT, 2,
    TMSL_GROUP_AMNT, 4,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 41,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 4,
    TMSL_SCHEDULE, TPL_FINAL_GROUP0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_ADVANCE_RULE1, 14, 87,
    TMSL_ADVANCE_RULE2, 15, 89,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 4,
    TMSL_SCHEDULE, TPL_FINAL_GROUP1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_ADVANCE_RULE1, 14, 89,
    TMSL_ADVANCE_RULE2, 15, 87,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 4,
    TMSL_SCHEDULE, TPL_FINAL_GROUP2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_ADVANCE_RULE1, 14, 88,
    TMSL_ADVANCE_RULE2, 15, 90,
    TMSL_CREATE, 90,
    TMSL_GROUP_TEAM_AMNT, 4,
    TMSL_SCHEDULE, TPL_FINAL_GROUP3,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_ADVANCE_RULE1, 14, 90,
    TMSL_ADVANCE_RULE2, 15, 88,
    TMSL_STAGE_END,
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_PLAYOFF_TREE_SIZE, 60,
    TMSL_GROUP_AMNT, 7,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_ADVANCE_RULE1, 14, 91,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_ADVANCE_RULE1, 14, 92,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_ADVANCE_RULE1, 14, 92,
    TMSL_CREATE, 90,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE3,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_ADVANCE_RULE1, 14, 91,
    TMSL_CREATE, 91,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE4,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 93,
    TMSL_CREATE, 92,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE5,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 93,
    TMSL_CREATE, 93,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_FINAL_TIE6,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_END,
};

// Kind 5: nine groups, then four two-legged play-off ties.
constexpr uint32_t QUALIFYING[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 1,
    TMSL_STAGE_AMNT, 2,
    TMSL_GROUP_AMNT, 9,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 40,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 5,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP0,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 6,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP1,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 5,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP2,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 90,
    TMSL_GROUP_TEAM_AMNT, 6,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP3,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 91,
    TMSL_GROUP_TEAM_AMNT, 5,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP4,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 92,
    TMSL_GROUP_TEAM_AMNT, 5,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP5,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 93,
    TMSL_GROUP_TEAM_AMNT, 6,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP6,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 94,
    TMSL_GROUP_TEAM_AMNT, 5,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP7,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_CREATE, 95,
    TMSL_GROUP_TEAM_AMNT, 6,
    TMSL_SCHEDULE, TPL_QUALIFYING_GROUP8,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_TIEBREAKER_RULE1, 30,
    TMSL_TIEBREAKER_RULE2, 27,
    TMSL_TIEBREAKER_RULE3, 22,
    TMSL_TIEBREAKER_RULE4, 24,
    TMSL_TIEBREAKER_RULE5, 29,
    TMSL_TIEBREAKER_RULE6, 31,
    TMSL_STAGE_END,
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 3,
    TMSL_GROUP_AMNT, 4,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_QUALIFYING_PLAYOFF,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 34,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_QUALIFYING_PLAYOFF,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 34,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_QUALIFYING_PLAYOFF,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 34,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_CREATE, 90,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_QUALIFYING_PLAYOFF,
    TMSL_TEAM_MATCHNUM, 2,
    TMSL_INGAME_TIEBREAKER_RULE1, 34,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_PLAYOFF_ROUND, 54,
    TMSL_END,
};

// Classic kind 6: two semi-finals and the final.
constexpr uint32_t CLASSIC6[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC6_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC6_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC6_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 7: two semi-finals and the final.
constexpr uint32_t CLASSIC7[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC7_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC7_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC7_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 8: two semi-finals and the final.
constexpr uint32_t CLASSIC8[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC8_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC8_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC8_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 9: two semi-finals and the final.
constexpr uint32_t CLASSIC9[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC9_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC9_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC9_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 10: two semi-finals and the final.
constexpr uint32_t CLASSIC10[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC10_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC10_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC10_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 11: two semi-finals and the final.
constexpr uint32_t CLASSIC11[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC11_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC11_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC11_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 12: two semi-finals and the final.
constexpr uint32_t CLASSIC12[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC12_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC12_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC12_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 13: two semi-finals and the final.
constexpr uint32_t CLASSIC13[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC13_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC13_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC13_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 14: two semi-finals and the final.
constexpr uint32_t CLASSIC14[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC14_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC14_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC14_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Classic kind 15: two semi-finals and the final.
constexpr uint32_t CLASSIC15[] = {
    TMSL_CREATE, 66,
    TMSL_STAGE_TYPE, 2,
    TMSL_STAGE_AMNT, 1,
    TMSL_PLAYOFF_TREE_SIZE, 59,
    TMSL_GROUP_AMNT, 3,
    TMSL_SCHEDULE_TYPE, 48,
    TMSL_MATCH_PLAY_TYPE, 39,
    TMSL_CREATE, 87,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC15_TIE0,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 88,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC15_TIE1,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 55,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_CREATE, 89,
    TMSL_GROUP_TEAM_AMNT, 2,
    TMSL_SCHEDULE, TPL_CLASSIC15_TIE2,
    TMSL_TEAM_MATCHNUM, 1,
    TMSL_POINTS_WIN, 3,
    TMSL_POINTS_DRAW, 1,
    TMSL_POINTS_LOSE, 0,
    TMSL_INGAME_TIEBREAKER_RULE1, 33,
    TMSL_TIEBREAKER_RULE1, 22,
    TMSL_TIEBREAKER_RULE2, 25,
    TMSL_TIEBREAKER_RULE3, 31,
    TMSL_PLAYOFF_ROUND, 57,
    TMSL_ADVANCE_RULE1, 14, 47,
    TMSL_STAGE_END,
    TMSL_END,
};

// Keeps a token array together with its length. The scripts differ in length, so the table cannot
// hold the arrays themselves, and a pointer alone would lose the bound that the interpreter checks
// against.
struct Script {
  // Borrowed from one of the constant arrays above; nothing here has to be freed.
  const uint32_t *tokens;
  // Counted in 32-bit tokens, not bytes, with keywords, operands and end tokens all included.
  // SINGLE_MATCH has 13 keyword and operand pairs and one TMSL_END, so its count is 27.
  size_t count;
};

// Takes the name of an array, never a pointer, because sizeof must see the whole array. For
// SINGLE_MATCH it yields 108 / 4 = 27. The count follows by itself when tokens are added to a
// script.
#define SCRIPT(s) {s, sizeof s / sizeof s[0]}
// The position in this list is the script number that TMSLscriptOfKind returns and the stage
// stores in its interpreter state. Reordering the rows therefore means changing that switch as
// well. The classic scripts take positions 5 to 14.
constexpr Script SCRIPTS[] = {
    SCRIPT(SINGLE_MATCH),
    SCRIPT(PRACTICE_MATCH),
    SCRIPT(SHOOTOUT_MATCH),
    SCRIPT(FINAL_ROUND),
    SCRIPT(QUALIFYING),
    SCRIPT(CLASSIC6),
    SCRIPT(CLASSIC7),
    SCRIPT(CLASSIC8),
    SCRIPT(CLASSIC9),
    SCRIPT(CLASSIC10),
    SCRIPT(CLASSIC11),
    SCRIPT(CLASSIC12),
    SCRIPT(CLASSIC13),
    SCRIPT(CLASSIC14),
    SCRIPT(CLASSIC15),
};
#undef SCRIPT

} // namespace

// Gives a view of a built-in token stream. A number outside the table gives an empty span, which
// TMSLrun and TMSLrunFresh report as TMSL_NO_SCRIPT, so callers need no range check of their own.
std::span<const uint32_t> TMSLgetScript(int script)
{
  // With fifteen scripts the valid numbers are 0 to 14. The sign is tested first, so the
  // conversion to size_t only sees values it can represent.
  if (script < 0 || size_t(script) >= sizeof SCRIPTS / sizeof SCRIPTS[0])
    return {};
  // No tokens are copied; the span points at constant data and stays valid as long as the program
  // runs.
  return {SCRIPTS[script].tokens, SCRIPTS[script].count};
}

// Maps a competition kind to its position in SCRIPTS. The two numberings differ, since kinds have
// gaps and two of them share a script, so a kind must not be passed to TMSLgetScript directly.
// TOURNrunDefinition makes this translation before it calls TMSLrun.
int TMSLscriptOfKind(int kind)
{
  // For kinds 6 to 15 the script number is the kind minus 1; the others follow no such rule.
  switch (kind) {
  // SINGLE_MATCH, which has one section and names no template: it runs no SCHEDULE keyword, so its
  // group gets no fixture list from this script.
  case 0: return 0;
  // PRACTICE_MATCH differs from script 0 in two operands: stage type 8 instead of 5, and in-game
  // tie-break rule 33 instead of 36.
  case 2: return 1;
  // The same script as kind 0, so a change to SINGLE_MATCH affects both kinds.
  case 3: return 0;
  // FINAL_ROUND has two sections. Starting the definition runs only the first, up to
  // TMSL_STAGE_END; the knock-out settings appear when TMSLrunFresh continues from the stored
  // cursor.
  case 4: return 3;
  // QUALIFYING also has two sections. The first sets up nine groups, five of 5 teams and four of
  // 6, which makes 25 + 24 = 49 entrants and 5 * 20 + 4 * 30 = 220 fixtures.
  case 5: return 4;
  // CLASSIC6, with templates 21 to 23. Like the other classic scripts it ends with TMSL_STAGE_END
  // and then TMSL_END, so a second run of the script meets the end token at once and returns
  // TMSL_OK without setting anything.
  case 6: return 5;
  // CLASSIC7, with templates 24 to 26. The classic scripts hold the same tokens except for their
  // three SCHEDULE operands, so a rule change for all of them has to be made ten times.
  case 7: return 6;
  // CLASSIC8, with templates 27 to 29.
  case 8: return 7;
  // CLASSIC9, with templates 30 to 32.
  case 9: return 8;
  // CLASSIC10, with templates 33 to 35.
  case 10: return 9;
  // CLASSIC11, with templates 36 to 38.
  case 11: return 10;
  // CLASSIC12, with templates 39 to 41.
  case 12: return 11;
  // CLASSIC13, with templates 42 to 44.
  case 13: return 12;
  // CLASSIC14, with templates 45 to 47.
  case 14: return 13;
  // CLASSIC15, with templates 48 to 50, the end of the template table.
  case 15: return 14;
  // SHOOTOUT_MATCH, placed third in the table although its kind number is the highest. It differs
  // from script 0 only in its stage type, 6 instead of 5.
  case 18: return 2;
  // Kinds 1, 16 and 17 end up here, as does every number outside 0 to 18. TOURNrunDefinition turns
  // the negative value into TMSL_NO_SCRIPT.
  default: return -1;
  }
}

// Finds a template by number. The result points at the first fixture and carries no length, so a
// reader has to walk it until the TEMPLATE_LAST row. TMSLrunTokens also calls it just to test a
// SCHEDULE operand before the handler stores it.
const FixtureTemplate *TMSLgetTemplate(int index)
{
  // Valid numbers are 0 to 50. The sign test matters because the interpreter casts an unsigned
  // token to int, and a token above the int range arrives here as a negative number.
  if (index < 0 || size_t(index) >= sizeof TEMPLATES / sizeof TEMPLATES[0])
    return nullptr;
  // Points into constant data, so the caller neither frees nor changes it.
  return TEMPLATES[index];
}

// Computed from the table, now 51, so it grows with each added row. The highest valid index is one
// less.
int TMSLtemplateCount() { return int(sizeof TEMPLATES / sizeof TEMPLATES[0]); }
