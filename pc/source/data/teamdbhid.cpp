// Hidden squads: fifteen trigger words built into the squad editor, each
// with a roster of names that replaces the whole squad's names at once.
#include "pc/source/data/teamdbhid.h"

#include <strings.h>

namespace {

// Turns a typed word into a fixed roster of player names by a linear search over one constant
// table. The lookup and the table accessor both hand out pointers into that table, so callers
// share static data that lasts for the whole program and is not theirs to free. The end of the
// table is marked only by the record whose count is 0, so a new roster must go above it and carry
// a non-zero count, or the search stops there and misses the rosters below. Each count must agree
// with the names listed, because the remaining pointers are null; the roster of 14 leaves its last
// four that way.
const HiddenSquad kSquads[] = {
    {18, "lanterns",
     {"G. Nuttall", "G. Kemble", "D. Buckle", "J. Buckle", "J. Stanway", "T. Buckle", "Q. Jessop", "L. Hallam", "F. Carver", "W. Farrow", "Z. Jessop", "P. Brackley", "B. Jessop", "G. Tebbit", "K. Corran", "A. Varley", "H. Kemble", "O. Gisby"}},
    {18, "quietgoal",
     {"K. Quarry", "Z. Zouch", "K. Orme", "N. Stanway", "F. Tebbit", "Z. Ingle", "A. Corran", "H. Marsh", "U. Hallam", "E. Upham", "S. Jessop", "S. Brackley", "G. Gisby", "M. Pellow", "C. Elstow", "E. Zouch", "Y. Farrow", "S. Yeld"}},
    {18, "backroom",
     {"G. Upham", "W. Quarry", "B. Marsh", "G. Nuttall", "C. Marsh", "Z. Pellow", "K. Gisby", "U. Zouch", "W. Zouch", "T. Zouch", "V. Ingle", "U. Lathom", "B. Wetherby", "R. Marsh", "S. Pellow", "M. Kemble", "I. Nuttall", "L. Upham"}},
    {18, "kitbag",
     {"T. Yeld", "J. Tebbit", "Q. Corran", "U. Brackley", "F. Ingle", "F. Wetherby", "B. Carver", "D. Stanway", "J. Corran", "G. Stanway", "D. Yeld", "G. Dellow", "E. Yeld", "N. Upham", "A. Varley", "Y. Upham", "V. Dunmore", "Z. Pellow"}},
    {18, "tealeaf",
     {"Q. Dellow", "F. Brackley", "D. Enfield", "F. Mercer", "U. Buckle", "G. Marsh", "G. Pellow", "H. Jessop", "Z. Nuttall", "O. Stanway", "I. Carver", "Z. Kemble", "Q. Varley", "K. Orme", "D. Tebbit", "A. Nuttall", "M. Elstow", "Z. Brackley"}},
    {18, "nightbus",
     {"K. Brackley", "U. Stanway", "J. Carver", "S. Stanway", "R. Zouch", "W. Mercer", "S. Tebbit", "C. Ingle", "U. Buckle", "Y. Marsh", "R. Kemble", "Z. Marsh", "P. Dellow", "V. Buckle", "Q. Nuttall", "J. Orme", "G. Zouch", "Q. Farrow"}},
    {18, "copperpot",
     {"T. Yeld", "D. Marsh", "L. Stanway", "C. Tebbit", "C. Corran", "D. Tebbit", "C. Orme", "S. Rudd", "N. Hallam", "D. Farrow", "O. Hallam", "K. Zouch", "Q. Ingle", "K. Dellow", "O. Buckle", "Q. Dellow", "H. Jessop", "T. Orme"}},
    {18, "marshland",
     {"Y. Rudd", "K. Marsh", "K. Tebbit", "G. Zouch", "C. Pellow", "N. Mercer", "N. Carver", "Q. Farrow", "Q. Elstow", "W. Carver", "U. Tebbit", "L. Buckle", "Z. Kemble", "P. Corran", "A. Varley", "O. Rudd", "R. Mercer", "F. Kemble"}},
    {18, "whistler",
     {"R. Gisby", "M. Ashdown", "Z. Marsh", "U. Jessop", "K. Wetherby", "M. Carver", "C. Carver", "C. Lathom", "J. Upham", "M. Rudd", "Q. Carver", "O. Corran", "O. Dunmore", "V. Farrow", "V. Gisby", "F. Zouch", "L. Upham", "N. Buckle"}},
    {14, "paintpot",
     {"Q. Gisby", "G. Zouch", "L. Buckle", "B. Elstow", "H. Nuttall", "D. Orme", "H. Dellow", "U. Pellow", "S. Orme", "K. Farrow", "F. Nuttall", "D. Kemble", "I. Ingle", "Y. Gisby"}},
    {18, "oldcrane",
     {"T. Zouch", "W. Enfield", "J. Orme", "G. Nuttall", "M. Kemble", "B. Brackley", "I. Lathom", "W. Upham", "V. Nuttall", "Q. Jessop", "W. Kemble", "Q. Stanway", "L. Lathom", "O. Dunmore", "R. Quarry", "T. Rudd", "D. Rudd", "A. Dellow"}},
    {18, "greenroom",
     {"U. Hallam", "U. Enfield", "F. Lathom", "B. Ingle", "O. Farrow", "S. Gisby", "V. Pellow", "H. Wetherby", "D. Pellow", "Y. Corran", "H. Jessop", "R. Farrow", "E. Ashdown", "B. Elstow", "S. Enfield", "K. Wetherby", "O. Corran", "F. Ashdown"}},
    {18, "longshot",
     {"P. Stanway", "F. Ashdown", "R. Upham", "K. Hallam", "I. Gisby", "S. Gisby", "V. Marsh", "T. Lathom", "A. Mercer", "C. Hallam", "W. Rudd", "A. Tebbit", "N. Jessop", "Q. Marsh", "E. Ashdown", "V. Buckle", "T. Jessop", "Z. Ingle"}},
    {18, "bluebells",
     {"K. Brackley", "A. Jessop", "C. Dellow", "V. Orme", "F. Upham", "J. Mercer", "Y. Elstow", "C. Ashdown", "E. Upham", "K. Wetherby", "M. Lathom", "D. Enfield", "A. Mercer", "L. Wetherby", "L. Varley", "U. Dellow", "B. Quarry", "H. Lathom"}},
    {18, "tidewater",
     {"N. Lathom", "H. Jessop", "Z. Yeld", "N. Pellow", "K. Varley", "M. Kemble", "U. Upham", "P. Quarry", "N. Ashdown", "O. Zouch", "J. Jessop", "K. Elstow", "P. Enfield", "Y. Ingle", "Z. Orme", "D. Dellow", "E. Elstow", "Y. Tebbit"}},
    {0, "", {}},
};

} // namespace

// Compares the whole text and trims nothing: "KitBag" finds the kitbag roster, while "kit" or
// "kitbag " with a trailing blank finds none. The result points into the table, so count and names
// arrive together without a copy. If two records shared a trigger, the upper one would win.
const HiddenSquad *TEAMDBfindHiddenSquad(const char *text)
{
  // Null must leave here because strcasecmp needs two valid strings. The empty text leaves here
  // too, before any record is looked at.
  if (!text || !*text)
    return nullptr;
  // The loop condition tests the count before the trigger is read, so the end record is not
  // compared with the text.
  for (const HiddenSquad *h = kSquads; h->count; ++h)
    if (strcasecmp(h->trigger, text) == 0)
      return h;
  return nullptr;
}

// The length is not passed along, so a caller walks from this first record until it meets a count
// of 0.
const HiddenSquad *TEAMDBhiddenSquads() { return kSquads; }
