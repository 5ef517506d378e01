// The match renderer's file checks; see the header.
#include "pc/source/rm/rmfile.h"

#include <cstring>

#include "mosk/cmn/shape.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/tm.h"

namespace {

// Gives the renderer checked access to match files that the resource list holds in memory. Every
// request passes through loaded(), and the bank and layout calls then test the contents. A failed
// check ends in T3D_fatalIn with the banner and the file's name.
const char kBanner[] = "RENDER - Match render files\n";

const uint8_t *loaded(int entry, size_t *size)
{
  const ResFileEntry *e = RESLISTgetEntry(entry);
  const void *data = RESLISTget(entry);
  // The lines after this use e and data unchecked, so they rely on T3D_fatalIn not returning.
  if (!e || !data || e->size <= 0)
    T3D_fatalIn(kBanner, "render file missing", RenderFile_name(entry));
  *size = size_t(e->size);
  return static_cast<const uint8_t *>(data);
}

} // namespace

const char *RenderFile_name(int entry)
{
  const ResFileEntry *e = RESLISTgetEntry(entry);
  // The substitute name lets the error report work for an entry that does not exist.
  return e ? e->name : "(no such match file)";
}

const uint8_t *RenderFile_model(int entry, size_t *size) { return loaded(entry, size); }

const ShapeBank *RenderFile_bank(int entry)
{
  size_t size = 0;
  const uint8_t *data = loaded(entry, &size);
  char why[128] = {};
  if (!SHAPE_bankcheck(data, size, why)) {
    char message[200];
    std::snprintf(message, sizeof message, "damaged shape bank (%s)", why);
    T3D_fatalIn(kBanner, message, RenderFile_name(entry));
  }
  return reinterpret_cast<const ShapeBank *>(data);
}

std::string RenderFile_layout(int entry)
{
  size_t size = 0;
  const uint8_t *data = loaded(entry, &size);
  std::string text(reinterpret_cast<const char *>(data), size);
  // The text ends at its first NUL, as the layout reader reads it.
  text.resize(std::strlen(text.c_str()));
  char why[256] = {};
  // Without a TPAGE the layout check is not run and why stays empty, so the message says "no
  // page".
  if (text.find("TPAGE") == std::string::npos || !TM_checkLayout(text.c_str(), why)) {
    char message[300];
    std::snprintf(message, sizeof message, "damaged texture layout (%s)", why[0] ? why : "no page");
    T3D_fatalIn(kBanner, message, RenderFile_name(entry));
  }
  return text;
}
