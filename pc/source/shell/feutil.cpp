// Four-character code utilities of the screen system.
#include "pc/source/shell/feutil.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
struct {
  char text[5];
} s_feutil;
} // namespace

const char *FEUTILidToText(uint32_t code)
{
  // A zero byte within the code ends the text early for a reader of the string.
  for (int i = 0; i < 4; i++)
    s_feutil.text[i] = char((code >> (8 * i)) & 0xFF);
  s_feutil.text[4] = 0;
  return s_feutil.text;
}

char FEUTILlanguageLetter(int language)
{
  static const char letters[8] = {'E', 'E', 'F', 'G', 'I', 'S', 'W', 'D'};
  return language >= 0 && language < 8 ? letters[language] : 'E';
}

char *FEUTILupperCase(char *text)
{
  if (!text)
    return nullptr;
  for (char *p = text; *p; p++)
    if (*p >= 'a' && *p <= 'z')
      *p = char(*p - 'a' + 'A');
  return text;
}

uint32_t FEUTILnormaliseId(uint32_t code)
{
  // The blanket mask suits letters only: '8' (0x38) would become 0x18, hence the range test on the
  // last two characters.
  code &= ~0x2020u;
  for (int i = 2; i < 4; i++) {
    uint32_t c = (code >> (8 * i)) & 0xFF;
    if (c > 0x60 && c >= 'a' && c <= 'z')
      code &= ~(0x20u << (8 * i));
  }
  return code;
}

uint32_t FEUTILmakeId(const char *prefix, int n)
{
  // Clamping keeps both characters digits: 7 gives "07" and 150 gives "99".
  n = std::clamp(n, 0, 99);
  return uint32_t(uint8_t(prefix[0])) | uint32_t(uint8_t(prefix[1])) << 8 | uint32_t('0' + n / 10) << 16 |
         uint32_t('0' + n % 10) << 24;
}

int FEUTILidNumber(uint32_t code)
{
  int c3 = int((code >> 16) & 0xFF), c4 = int((code >> 24) & 0xFF);
  return (c3 - '0') * 10 + (c4 - '0');
}

void FEUTILalignText(Dispobj *display, int *x, int *y, int boxWidth, int boxHeight, int alignment)
{
  if (!display)
    return;
  // Text larger than the box counts as box-sized, so the offsets below do not go negative. A width
  // of 40 in a box of 100 is centred at 50 - 20 = 30.
  int tw = std::min(int(display->width), boxWidth);
  int th = std::min(int(display->height), boxHeight);
  // 0x80 is matched as the whole value and gives no offset. Any other alignment clears the flag,
  // so a display used again does not keep it.
  if (alignment == 0x80) {
    display->flags |= 0x4000;
    alignment = 0;
  } else {
    display->flags &= ~0x4000u;
  }
  int dx = 0, dy = 0;
  if ((alignment & 0x0F) == 2)
    dx = boxWidth / 2 - tw / 2;
  else if ((alignment & 0x0F) == 4)
    dx = boxWidth - tw;
  if ((alignment & 0xF0) == 0x20)
    dy = boxHeight / 2 - th / 2;
  else if ((alignment & 0xF0) == 0x40)
    dy = boxHeight - th;
  *x += dx;
  *y += dy;
}

int FEUTILsubstituteNumber(const char *text, int value, char *out, int cap)
{
  if (!out || cap <= 0)
    return 0;
  if (!text)
    text = "";
  char number[16];
  std::snprintf(number, sizeof number, "%d", value);
  // Later markers stay as text: "Day %d of %d" with 5 gives "Day 5 of %d".
  const char *at = std::strstr(text, "%d");
  int n;
  if (at)
    n = std::snprintf(out, size_t(cap), "%.*s%s%s", int(at - text), text, number, at + 2);
  else
    n = std::snprintf(out, size_t(cap), "%s", text);
  // snprintf returns the length it wanted, not what fitted: 20 characters into a cap of 8 must
  // report 7. A negative error result becomes 0.
  return std::clamp(n, 0, cap - 1);
}

void MPLYeventHook() {}
