/*
 * Turns text numbers into strings from two sources: the table loaded for a language and part, and
 * a fixed set of slots for strings added at run time. TEXTopen loads the table and empties the
 * slots, so strings must be added after it. TEXTget picks the source by the number's range and
 * counts the lookups that end in the placeholder text.
 */
#include "pc/source/shell/text.h"

#include "host/host_file.h"
#include "mosk/cmn/loctext.h"
#include "mosk/cmn/print.h"
#include "pc/source/shell/system.h"

#include <cstdio>
#include <cstring>

namespace {

struct TextState {
  const char *added[TEXT_ADDED_SLOTS] = {};
};
TextState tx;

const char *const suffixes[] = {"ENG.loc", "", "FRE.loc", "GER.loc", "ITA.loc", "SPA.loc", "SWE.loc", "DUT.loc"};

bool readable(const char *path)
{
  char host[4096];
  if (!HOST_translatepath(path, host, sizeof host))
    return false;
  FILE *f = std::fopen(host, "rb");
  if (!f)
    return false;
  std::fclose(f);
  return true;
}

} // namespace

// Language 1 and those outside 0..7 get no suffix. A name cut short to fit out gives 0.
int TEXTfileName(int language, int part, char *out, int size)
{
  const char *base = part == TEXT_MATCH ? "data\\cmn\\be\\text\\Vbe" : "data\\cmn\\fe\\text\\Vfe";
  const char *suffix = language >= 0 && language < 8 ? suffixes[language] : "";
  int n = std::snprintf(out, size_t(size), "%s%s", base, suffix);
  return n > 0 && n < size;
}

void TEXTopen(int language, int part)
{
  LOCTEXT_init();
  char name[SYS_PATHMAX];
  // The name is tried as it stands first; the data root is put before it when that cannot be
  // opened.
  if (TEXTfileName(language, part, name, sizeof name) && !readable(name) && SYSpathsReady()) {
    char full[SYS_PATHMAX];
    const char *root = SYSgetDataRoot(nullptr);
    if (root[0] && std::snprintf(full, sizeof full, "%s%s", root, name) < int(sizeof full))
      std::memcpy(name, full, std::strlen(full) + 1);
  }
  if (!LOCTEXT_load(name, 0)) {
    // Every text then shows as "NOSTRING!": the table is named once here.
    char host[4096];
    PRINT_alert("TEXTopen - the text table %s cannot be read (missing, a folder or damaged)\n",
                HOST_translatepath(name, host, sizeof host) ? host : name);
  }
  TEXTclearStrings();
}

void TEXTclose()
{
  LOCTEXT_free();
  LOCTEXT_shutdown();
}

namespace {
uint32_t s_missCount = 0;
}

const char *TEXTget(int32_t number)
{
  if (number >= TEXT_ADDED_FIRST && number < TEXT_ADDED_FIRST + TEXT_ADDED_SLOTS)
    return tx.added[number - TEXT_ADDED_FIRST];
  if (number >= 0 && number < TEXT_ADDED_FIRST) {
    const char *t = LOCTEXT_isopen() ? LOCTEXT_get(number) : nullptr;
    if (t)
      return t;
  }
  s_missCount++;
  return "NOSTRING!";
}

uint32_t TEXTmissCount() { return s_missCount; }

int32_t TEXTaddString(const char *text)
{
  for (int i = 0; i < TEXT_ADDED_SLOTS; i++)
    if (!tx.added[i]) {
      // The pointer is kept, not a copy, so the string must stay valid until its slot is cleared.
      tx.added[i] = text;
      return TEXT_ADDED_FIRST + i;
    }
  PRINT_alert("TEXTaddString - ALL %d SLOTS TAKEN\n", TEXT_ADDED_SLOTS);
  return 0;
}

void TEXTremoveString(int32_t number)
{
  if (number >= TEXT_ADDED_FIRST && number < TEXT_ADDED_FIRST + TEXT_ADDED_SLOTS)
    tx.added[number - TEXT_ADDED_FIRST] = nullptr;
}

void TEXTclearStrings()
{
  for (const char *&t : tx.added)
    t = nullptr;
}
