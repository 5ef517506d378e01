// Shared screen-handler routines; see the header.
#include "pc/source/fe/fesc90.h"

#include "pc/source/data/kqdblist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>

uint32_t fesc90_makeObjectId(uint32_t id, int n)
{
  const char prefix[2] = {char(id & 0xFF), char((id >> 8) & 0xFF)};
  return FEUTILmakeId(prefix, n);
}

uint32_t fesc90_offsetObjectId(uint32_t id, int delta)
{
  return fesc90_makeObjectId(id, std::clamp(FEUTILidNumber(id) + delta, 0, 99));
}

void fesc90_setString(FEobj *object, const char *string)
{
  object->flags &= ~(FEF_NUMBER | FEF_PERCENT);
  object->text = string;
}

void fesc90_setTextId(FEobj *object, int textId)
{
  fesc90_setString(object, nullptr);
  object->textId = uint16_t(textId);
}

void fesc90_setNumber(FEobj *object, int value)
{
  object->flags = (object->flags & ~FEF_PERCENT) | FEF_NUMBER;
  object->text = nullptr;
  object->textId = uint16_t(value);
}

void fesc90_setPercent(FEobj *object, int value)
{
  object->flags = (object->flags & ~FEF_NUMBER) | FEF_PERCENT;
  object->text = nullptr;
  object->textId = uint16_t(value);
}

namespace {
int asciiUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
} // namespace

int fesc90_compareNames(char *a, char *b)
{
  const char keepA = a[0], keepB = b[0];
  a[0] = char(KQDBfoldChar(uint8_t(keepA)));
  b[0] = char(KQDBfoldChar(uint8_t(keepB)));
  int result = 0;
  for (int i = 0;; i++) {
    const int ca = asciiUpper(uint8_t(a[i])), cb = asciiUpper(uint8_t(b[i]));
    if (ca != cb) {
      result = ca - cb;
      break;
    }
    if (ca == 0)
      break;
  }
  a[0] = keepA;
  b[0] = keepB;
  return result;
}
