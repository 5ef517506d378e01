// The credits screen; see the header.
#include "pc/source/fe/fesc99.h"

#include "mosk/cmn/mem.h"
#include "pc/source/audio/music.h"
#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/system.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr char kFile[] = "data\\cmn\\fe\\text\\credits.txt";
enum { START = 480 };

struct Data {
  CreditsLine *lines;
  int count;
  int spacing;
  int total;
  int offset;
  char *file;
  float position;
};
Data *s_d;


FEobj *object(int i) { return FEOBJgetById(FEUTILmakeId("tx", i)); }

void clear()
{
  if (!s_d)
    return;
  if (s_d->file)
    MEM_free(s_d->file);
  if (s_d->lines)
    MEM_free(s_d->lines);
  MEM_free(s_d);
  s_d = nullptr;
}

void draw()
{
  int a = s_d->offset;
  int first = 0;
  if (a >= START + s_d->spacing) {
    const int d = (a - START - s_d->spacing) / s_d->spacing + 1;
    first = d;
    a -= d * s_d->spacing;
  }
  int y = START - a;
  int i = 0;
  for (int line = first; i < FESC99_OBJECTS && line < s_d->count && y < START; line++, i++, y += s_d->spacing) {
    FEobj *o = object(i);
    if (!o)
      continue;
    // The box and its text are placed from the object's y at each draw.
    o->y = int16_t(DISPOBJscreenToVirtualY(float(y)));
    const CreditsLine &l = s_d->lines[line];
    FEOBJclearText(o);
    o->text = nullptr;
    o->textId = 0;
    if (l.flags & CREDITS_HEADING)
      o->textId = l.textId;
    else if (l.flags & CREDITS_STRING)
      o->text = l.string;
    else
      o->text = " ";
  }
  for (; i < FESC99_OBJECTS; i++)
    if (FEobj *o = object(i)) {
      FEOBJclearText(o);
      o->text = nullptr;
      o->textId = 0;
    }
}

} // namespace

int fesc99_parse(char *buffer, size_t size, CreditsLine *out, int capacity)
{
  int kept = 0;
  size_t at = 0;
  while (at < size) {
    // The line runs to its CR or LF (a CR LF pair ends one line), or to
    // the end of the buffer.
    size_t end = at;
    while (end < size && buffer[end] != '\r' && buffer[end] != '\n')
      end++;
    const bool whole = end < size;
    char *line = buffer + at;
    std::string_view text(line, end - at);
    at = end + 1;
    if (whole) {
      if (buffer[end] == '\r' && at < size && buffer[at] == '\n')
        at++;
      buffer[end] = 0;
    }
    if (text.substr(0, 5) == "[END]")
      break;
    CreditsLine l{};
    if (text.find(':') != std::string_view::npos) {
      if (text.substr(0, 3) != "PC:")
        continue;
      text.remove_prefix(3);
      line += 3;
    }
    if (!text.empty() && text[0] == '[') {
      int n = 0;
      // Headings number 0..9999: digits past the fourth are not read, so a
      // long number never wraps into another text's id.
      for (size_t k = 1; k < text.size() && text[k] >= '0' && text[k] <= '9' && n < 1000; k++)
        n = n * 10 + (text[k] - '0');
      l.textId = uint16_t(FESC99_HEADING_TEXT + n);
      l.flags = CREDITS_HEADING;
    } else if (text.empty()) {
      l.flags = CREDITS_BLANK;
    } else if (whole) {
      l.string = line;
      l.flags = CREDITS_STRING;
    } else {
      // The last line has no end inside the buffer: it cannot be ended in
      // place, so it shows as blank rather than reading past the end.
      l.flags = CREDITS_BLANK;
    }
    if (out && kept < capacity)
      out[kept] = l;
    kept++;
  }
  return kept;
}

int fesc99_offset() { return s_d ? s_d->offset : -1; }
int fesc99_totalHeight() { return s_d ? s_d->total : -1; }

int32_t fesc99_handler(FEscreen *screen, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    Music_playCredits();
    clear();
    s_d = static_cast<Data *>(MEM_alloc("_SC99_DATA_DEF", int32_t(sizeof(Data)), MEM_defaultflags | MEM_FROMTOP));
    if (!s_d)
      return 0;
    std::memset(s_d, 0, sizeof *s_d);
    // The file through the resource layer, else below the data root.
    char path[SYS_PATHMAX];
    const char *name = kFile;
    if (HIFILEgetSize(name) <= 0 && SYSpathsReady() && SYSmakeDataPath(path, sizeof path, kFile))
      name = path;
    const int32_t size = HIFILEgetSize(name);
    if (size > 0) {
      s_d->file = static_cast<char *>(MEM_alloc("SC99 Credits File", size + 1, MEM_defaultflags));
      if (s_d->file) {
        const int32_t got = HIFILEreadInto(name, s_d->file, size);
        const size_t n = got > 0 && got <= size ? size_t(got) : 0;
        s_d->file[n] = 0;
        // At most one kept line a line end, and a last line without one.
        int capacity = 1;
        for (size_t k = 0; k < n; k++)
          capacity += s_d->file[k] == '\n' || s_d->file[k] == '\r';
        s_d->lines = static_cast<CreditsLine *>(
            MEM_alloc("_SC99_LINE_DATA_DEF", int32_t(sizeof(CreditsLine)) * capacity, MEM_defaultflags));
        if (s_d->lines) {
          const int kept = fesc99_parse(s_d->file, n, s_d->lines, capacity);
          s_d->count = kept < capacity ? kept : capacity;
        }
      }
    }
    const FEobj *a = object(0), *b = object(1);
    s_d->spacing = a && b ? (b->y - a->y) * 480 / 768 + 1 : 20;
    if (s_d->spacing < 1)
      s_d->spacing = 1;
    s_d->total = s_d->spacing * s_d->count + START;
    return 0;
  }
  case FEMSG_TICK_SCREEN:
    if (!s_d)
      return 0;
    s_d->position += 0.05f;
    s_d->offset = int(s_d->position * 10.0f);
    draw();
    if (s_d->offset >= s_d->total)
      FEMSGsend(screen, FEMSG_BACK, 0);
    return 0;
  case FEMSG_PRE_EXIT:
    Music_restart();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    clear();
    return 0;
  default:
    return 0;
  }
}
