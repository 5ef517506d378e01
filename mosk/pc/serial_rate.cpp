// Line rates outside the standard speed constants, through termios2. Kept
// apart because the kernel's termbits header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

int32_t SERIAL_ttyrate(int fd)
{
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0)
    return 0;
  return int32_t(t.c_ospeed);
}

int SERIAL_ttysetother(int fd, int32_t rate)
{
  struct termios2 t {};
  if (rate <= 0 || ioctl(fd, TCGETS2, &t) != 0)
    return 0;
  t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = speed_t(rate);
  t.c_ospeed = speed_t(rate);
  return ioctl(fd, TCSETS2, &t) == 0 ? 1 : 0;
}
