// Render parameters and fog; see the header.
#include "pc/source/rm/rparms.h"

#include <algorithm>
#include <cstring>

#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3d.h"

namespace {

// Ties an object and key word of the text to an index into RenderParams::value.
struct Key {
  const char *object, *key;
  int place;
};

// Searched in this order ("argbmiddle" right after "argbtop").
const Key kKeys[64] = {
    {"player", "ambclothes", 0},      {"player", "ambskin", 1},         {"player", "ambshoes", 2},
    {"player", "difclothes", 3},      {"player", "difskin", 4},         {"player", "difshoes", 5},
    {"player", "fog:mode", 6},        {"player", "fog:density", 7},     {"player", "fog:argb", 8},
    {"player", "argbshadow", 9},      {"player", "argbshadowfade", 10}, {"ball", "ambient:min", 11},
    {"ball", "ambient:max", 12},      {"ball", "ambient:argbmin", 13},  {"ball", "ambient:argbmax", 14},
    {"ball", "fog:mode", 15},         {"ball", "fog:density", 16},      {"ball", "fog:argb", 17},
    {"ball", "argbshadow", 18},       {"pitch", "hsv:hueRot", 19},      {"pitch", "hsv:satGamma", 20},
    {"pitch", "hsv:satMin", 21},      {"pitch", "hsv:satMax", 22},      {"pitch", "hsv:valGamma", 23},
    {"pitch", "hsv:valMin", 24},      {"pitch", "hsv:valMax", 25},      {"pitch", "fog:mode", 26},
    {"pitch", "fog:density", 27},     {"pitch", "fog:argb", 28},        {"pitch", "nlinesargb", 29},
    {"pitch", "flinesargb", 30},      {"stadium", "hsv:hueRot", 31},    {"stadium", "hsv:satGamma", 32},
    {"stadium", "hsv:satMin", 33},    {"stadium", "hsv:satMax", 34},    {"stadium", "hsv:valGamma", 35},
    {"stadium", "hsv:valMin", 36},    {"stadium", "hsv:valMax", 37},    {"stadium", "fog:mode", 38},
    {"stadium", "fog:density", 39},   {"stadium", "fog:argb", 40},      {"stadium", "argblights", 41},
    {"net", "ambient:min", 42},       {"net", "ambient:max", 43},       {"net", "ambient:argbmin", 44},
    {"net", "ambient:argbmax", 45},   {"net", "fog:mode", 46},          {"net", "fog:density", 47},
    {"net", "fog:argb", 48},          {"net", "argb", 49},              {"net", "argbshadow", 50},
    {"flag", "ambient:min", 51},      {"flag", "ambient:max", 52},      {"flag", "ambient:argbmin", 53},
    {"flag", "ambient:argbmax", 54},  {"flag", "fog:mode", 55},         {"flag", "fog:density", 56},
    {"flag", "fog:argb", 57},         {"flag", "argbshadow", 58},       {"sky", "argbtop", 59},
    {"sky", "argbmiddle", 62},        {"sky", "argbbottom", 60},        {"sky", "argbground", 61},
    {"sky", "middleposition", 63},
};
const char *const kWeathers[RP_WEATHERS] = {"clear", "hot", "rain", "snow"};
const char *const kTimes[RP_TIMES] = {"day", "dusk", "night"};

// The active block is a copy, so a new parse shows in it only after the next RParams_select.
struct State {
  RenderParams stored[RP_BLOCKS];
  RenderParams active;
  int weather, time;
};
State rp;

// One word of the text: [start, start + length).
struct Word {
  // Points into the caller's text and has no terminating zero, so it must be used with its length
  // and only while that text exists.
  const char *p;
  size_t n;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leaves p just behind the word, so repeated calls walk the text. A returned word has at least one
// character; false means only blanks were left.
bool nextWord(const char *&p, const char *end, Word &w)
{
  while (p < end && isBlank(*p))
    p++;
  if (p >= end)
    return false;
  w.p = p;
  while (p < end && !isBlank(*p))
    p++;
  w.n = size_t(p - w.p);
  return true;
}

// Compares without regard to ASCII case. The lengths must agree first, so a word that merely
// begins with a name does not match it.
bool same(const Word &w, const char *name)
{
  const size_t n = std::strlen(name);
  if (w.n != n)
    return false;
  for (size_t i = 0; i < n; i++) {
    char a = w.p[i], b = name[i];
    if (a >= 'A' && a <= 'Z')
      a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
      b = char(b - 'A' + 'a');
    if (a != b)
      return false;
  }
  return true;
}

int indexOf(const Word &w, const char *const *names, int count)
{
  for (int i = 0; i < count; i++)
    if (same(w, names[i]))
      return i;
  return -1;
}

// Hexadecimal, an optional "0x" prefix, up to the first other character;
// more than eight digits keep the low 32 bits.
uint32_t hexValue(const Word &w)
{
  // The prefix is skipped only when both of its characters are there. "0x1F" starts at i = 2 and
  // gives 1, then 1 x 16 + 15 = 31. A word without a leading hexadecimal digit gives 0.
  size_t i = 0;
  if (w.n >= 2 && w.p[0] == '0' && (w.p[1] == 'x' || w.p[1] == 'X'))
    i = 2;
  uint32_t v = 0;
  for (; i < w.n; i++) {
    const char c = w.p[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = v << 4 | uint32_t(d);
  }
  return v;
}

// The match's weather (clear 0, hot 1, rain 2, snow 3) and time (day 0,
// night 2 in a floodlit match) from the match render state.
void matchConditions(int *weather, int *time)
{
  // The limit keeps an unexpected weather inside the block table. Dusk is not chosen here; its
  // blocks are reached through RParams_selectBlock.
  const MatchRenderState &b = *Render_state();
  *weather = std::clamp(b.weather, 0, RP_WEATHERS - 1);
  *time = b.floodlit ? 2 : 0;
}

} // namespace

int RParams_parse(const char *text, size_t size, const char *name)
{
  // A parameter the text does not name reads as 0, and nothing of an earlier parse remains.
  std::memset(rp.stored, 0, sizeof rp.stored);
  int stored = 0;
  const char *p = text, *end = text ? text + size : text;
  for (;;) {
    Word w[5];
    int got = 0;
    while (got < 5 && nextWord(p, end, w[got]))
      got++;
    // Line ends count as blanks, so a record is simply the next five words: weather, time, object,
    // key and value. A remainder of fewer than five ends the parse.
    if (got < 5)
      break;
    const int weather = indexOf(w[0], kWeathers, RP_WEATHERS);
    const int time = indexOf(w[1], kTimes, RP_TIMES);
    // The five words are already consumed, so the next round starts at the following record.
    if (weather < 0 || time < 0)
      continue;
    for (const Key &k : kKeys) {
      if (same(w[2], k.object) && same(w[3], k.key)) {
        // "rain night ball fog:argb 80FFFFFF" goes to block 2 x 3 + 2 = 8, value 17. A repeated
        // record overwrites the earlier value but is counted again.
        rp.stored[weather * RP_TIMES + time].value[k.place] = hexValue(w[4]);
        stored++;
        break;
      }
    }
  }
  // An empty result is reported but not fatal; the blocks then stay zero.
  if (stored == 0)
    SYS_errorhook("%s: no render parameters read\n", name ? name : "rparms.txt");
  return stored;
}

void RParams_load()
{
  ResFileEntry *e = RESLISTgetEntry(RP_RESOURCE);
  const char *name = e ? e->name : "rparms.txt";
  const char *text = static_cast<const char *>(RESLISTget(RP_RESOURCE));
  // The parse below reads the entry's size, so this call must not come back.
  if (!text)
    T3D_fatalIn("RPARMS - Render parameters\n", "render parameters file missing", name);
  // A negative size counts as an empty text.
  RParams_parse(text, size_t(std::max(0, e->size)), name);
  int weather, time;
  matchConditions(&weather, &time);
  // The parse fills only the stored blocks; without this step the active block would keep its old
  // values.
  RParams_selectBlock(weather, time);
}

void RParams_selectBlock(int weather, int time)
{
  // Limiting the indexes here lets RParams_select use them without a check of its own.
  rp.weather = std::clamp(weather, 0, RP_WEATHERS - 1);
  rp.time = std::clamp(time, 0, RP_TIMES - 1);
  RParams_select();
}

void RParams_select() { rp.active = rp.stored[rp.weather * RP_TIMES + rp.time]; }
void RParams_close() {}
// The reference stays valid across selections, but the values behind it change with each one.
const RenderParams &RParams_active() { return rp.active; }
const RenderParams &RParams_stored(int weather, int time)
{
  return rp.stored[std::clamp(weather, 0, RP_WEATHERS - 1) * RP_TIMES + std::clamp(time, 0, RP_TIMES - 1)];
}
FogParams RParams_fog(int place)
{
  // A fog record takes three values in a row, so 61 is the last place that fits: it reads 61, 62
  // and 63. Other places give a record of zeros.
  if (place < 0 || place > 61)
    return FogParams{};
  return FogParams{rp.active.value[place], rp.active.value[place + 1], rp.active.value[place + 2]};
}

void Fog_apply(const FogParams *fog)
{
  // The driver's entry can be absent, and then fog is left alone.
  const PloxenSetStateFn set = PLOXEN_entries.setstate;
  if (!set)
    return;
  // Switching off touches only state 21; density and colour keep what they last held.
  if (!fog) {
    set(21, 0);
    return;
  }
  set(21, fog->mode == 1 ? 4 : (fog->mode == 2 ? 8 : 2));
  // The text holds the density in millionths: 500000 becomes 0.5.
  const float density = float(fog->density) / 1000000.0f;
  uint32_t bits;
  // The state call takes an integer, so the float's bit pattern is passed, not its rounded value.
  // 0.5 travels as 0x3F000000; a plain conversion would make it 0.
  std::memcpy(&bits, &density, 4);
  set(14, intptr_t(bits));
  set(15, intptr_t(fog->argb));
  set(21, 1);
}
