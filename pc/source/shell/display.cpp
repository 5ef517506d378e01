// Display modes, driver choice and display probe; see the header.
#include "pc/source/shell/display.h"

#include "host/host_file.h"
#include "host/host_settings.h"
#include "host/host_sys.h"
#include "host/host_window.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/cpu.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/font.h"
#include "mosk/pc/fontsys.h"
#include "mosk/pc/fonttex.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "mosk/pc/mouse.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/startlog.h"
#include "pc/source/shell/system.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// The largest width or height SYSparseResolution accepts.
constexpr int32_t MAX_SIZE = 4096;
constexpr uint32_t MSG_HIDE_CURSOR = 1025;

// The current size and depth stay 0 until a mode is set, so the first SYSsetDisplayMode sees a
// change. Index 1 of the modes is the one that follows the resolution setting and option.
struct DisplayState {
  DisplayMode modes[2];
  int32_t curWidth = 0, curHeight = 0, curDepth = 0;
  int firstDisplay = 1;
  int fullScreen = 0;
  int safeMode = 0;
  int displayLost = 0;
  // 1 until a test finds texturing exact or the software driver makes the test needless.
  int uvTest = 1;
  DisplayCaps caps{};
  char driverName[80] = {};
  int libraryStarted = 0;
};

DisplayState ds;

// Guards cursorHidden, which the window thread sets and the thread in SYShideCursor waits for.
std::mutex cursorLock;
std::condition_variable cursorDone;
bool cursorHidden;

void hideCursorNow() { HOST_showcursor(false); }

// Runs when the posted message is handled. The mark is set under the lock before the wake-up, so
// the waiting thread cannot miss it.
intptr_t hideCursorHandler(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
  hideCursorNow();
  {
    std::lock_guard<std::mutex> g(cursorLock);
    cursorHidden = true;
  }
  cursorDone.notify_all();
  return 0;
}

// The mode flags of a hardware driver: bit 0, bit 3 for a 15-bit display
// mode, bit 4 for a 16-bit one, bits 10 to 14 for the five display sizes the
// game offers, each when the driver lists it.
uint32_t hardwareModeFlags(const PloxenAbout *about)
{
  // The position in this list gives the bit. A 1024 x 768 mode of 16 bits has k = 2 and sets bits
  // 12 and 4, which with bit 0 makes 0x1011.
  static const int32_t sizes[5][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  uint32_t flags = 1;
  if (!about || !about->modes)
    return flags;
  // Modes are numbered from 1; a count beyond any real driver's list is not
  // believed.
  const uint32_t n = about->nmodes < 1024 ? about->nmodes : 0;
  for (uint32_t i = 1; i <= n; i++) {
    const PloxenDisplayMode &m = about->modes[i];
    if (m.bits == 15)
      flags |= 1u << 3;
    if (m.bits == 16)
      flags |= 1u << 4;
    for (int k = 0; k < 5; k++)
      if (m.width == sizes[k][0] && m.height == sizes[k][1])
        flags |= 1u << (10 + k);
  }
  return flags;
}

// A driver name is a file's name: letters, digits, '_', '-' and '.', and
// not "." or "..".
bool driverNameIsBare(const char *name)
{
  if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return false;
  // The cast matters because isalnum is undefined for negative values, which a plain char above
  // 127 can be.
  for (const char *p = name; *p; p++)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '-' && *p != '.')
      return false;
  // Two dots in a row are refused inside a name as well, as in "a..b".
  return std::strstr(name, "..") == nullptr;
}

bool fileReadable(const char *path)
{
  FILE *f = std::fopen(path, "rb");
  if (!f)
    return false;
  std::fclose(f);
  return true;
}

} // namespace

// Word 0 of the caps is the one record of the driver's kind. SYSselectDriver, SYSprobeDisplay and
// SYSsetSoftwareDriver write it, and the mode choices here depend on it.
int SYSisSoftwareDriver() { return ds.caps.word[0]; }
void SYSsetSoftwareDriver(int software) { ds.caps.word[0] = software ? 1 : 0; }
int SYSisSafeMode() { return ds.safeMode; }
const char *SYSdriverName() { return ds.driverName; }
int SYSisDisplayLost() { return ds.displayLost; }
int SYSgetUvTest() { return ds.uvTest; }
// Only the lowest bit of the index counts, so the access stays inside the two modes.
const DisplayMode *SYSdisplayMode(int mode) { return &ds.modes[mode & 1]; }
const DisplayCaps *SYSdisplayCaps() { return &ds.caps; }

void SYScurrentSize(int *width, int *height)
{
  if (width)
    *width = ds.curWidth;
  if (height)
    *height = ds.curHeight;
}

// Resets the record only; it closes no display and stops no library.
void SYSresetDisplay() { ds = DisplayState{}; }
void SYSsetMode(int mode, const DisplayMode &m) { ds.modes[mode & 1] = m; }

void SYSinitDisplay()
{
  // Without a display the program would show nothing: it says so at once
  // and ends as a failure, unless a headless run was asked for.
  char why[256];
  if (!HOST_displaycheck(why, sizeof why)) {
    std::fprintf(stderr, "tavo2000: %s\nTo run without a window, set TAVO2000_HEADLESS=1.\n", why);
    HOST_exit(SYS_EXIT_FATAL);
  }
  // The order matters: the resolution depends on the driver kind and safe mode found by the first
  // call, and the memory size in the last call depends on the resolution.
  SYSselectDriver();
  SYSreadResolution();
  SYSstartLibrary();
}

int SYSselectDriver()
{
  MAINlog("SYSselectDriver");
  // The environment is set before PLOXEN_open, so a driver loaded there can find it.
  SYS_setenv("SST_VIDEO_24BPP", "");
  SYS_setenv("FX_GLIDE_SHAMELESS_PLUG", "");
  SYS_setenv("FX_GLIDE_NO_SPLASH", "1");
  SYS_setenv("SST_DUALHEAD", "1");
  SYS_setenv("SSTV2_DUALHEAD", "1");
  SYS_setenv("PLOXEN_SHAMELESSPLUG", "0");

  char base[33];
  // The software driver is the default; a missing or empty setting leaves it chosen.
  std::snprintf(base, sizeof base, "%s", PLOXEN_SOFT_DRIVER);
  char value[33] = {};
  if (SYSreadRegistry("Ploxen Driver", value, sizeof value) && value[0]) {
    value[sizeof value - 1] = 0;
    std::snprintf(base, sizeof base, "%s", value);
  }
  char safe[16] = {};
  // The setting counts as on when it begins with a number other than 0; a word such as "yes" reads
  // as 0.
  ds.safeMode = HOST_settingsread("SafeMode", safe, sizeof safe) ? std::atoi(safe) != 0 : 0;
  // Safe mode comes after the setting and overrides it.
  if (ds.safeMode)
    std::snprintf(base, sizeof base, "%s", PLOXEN_SOFT_DRIVER);
  // A first guess from the name, replaced below once the opened driver reports its own flags.
  ds.caps.word[0] = strcasestr(base, "soft") ? 1 : 0;

  // The setting names a driver file, never a path: a name with a folder in
  // it, or one that is not in the install folder or its "3oxen" folder,
  // ends the program like a driver that is missing. A name written in
  // capitals also finds the file in small letters.
  std::snprintf(ds.driverName, sizeof ds.driverName, "%s%s", base, PLOXEN_DRIVER_SUFFIX);
  const char *folder = SYSgetInstallFolder();
  if (!folder || !*folder)
    folder = HOST_installdir(); // the install paths are set later in start-up
  bool found = false;
  if (driverNameIsBare(base)) {
    char lower[33];
    std::snprintf(lower, sizeof lower, "%s", base);
    for (char *p = lower; *p; p++)
      if (*p >= 'A' && *p <= 'Z')
        *p = char(*p - 'A' + 'a');
    // Tries the name as written in the install folder, then in "3oxen/", then the small-letter
    // form in both. The first hit is kept. The stored driver name has the suffix but neither
    // folder nor ".so".
    for (const char *name : {static_cast<const char *>(base), static_cast<const char *>(lower)}) {
      for (const char *sub : {"", "3oxen/"}) {
        char path[600];
        std::snprintf(path, sizeof path, "%s/%s%s%s.so", folder && *folder ? folder : ".", sub, name,
                      PLOXEN_DRIVER_SUFFIX);
        if (!found && fileReadable(path)) {
          found = true;
          std::snprintf(ds.driverName, sizeof ds.driverName, "%s%s", name, PLOXEN_DRIVER_SUFFIX);
        }
      }
    }
  }
  // With PLOXEN_DRIVERNAME set, a setting that finds no file is not fatal, since that variable may
  // choose the driver.
  if (!found && !HOST_getenv("PLOXEN_DRIVERNAME")) {
    const bool fileName = strcasestr(base, ".so") != nullptr;
    SYSfatalSetting("Ploxen Driver", base,
                    fileName ? "name the driver without its file ending (\"plxsoft\" for plxsoftd.so)"
                             : "no driver of that name in the install folder or its 3oxen folder",
                    SYSgetLanguage());
    return 0;
  }
  const int opened = PLOXEN_open(ds.driverName);
  // PLOXEN_DRIVERNAME may have opened another driver than the setting
  // names: the display modes follow the driver that opened.
  if (const PloxenAbout *about = opened && PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr)
    ds.caps.word[0] = (about->flags & (1u << 4)) ? 1 : 0;
  return opened;
}

bool SYSparseResolution(const char *text, int32_t *width, int32_t *height)
{
  if (!text)
    return false;
  int w = 0, h = 0;
  char tail = 0;
  // The extra character catches trailing text: "800x600" converts two fields and passes,
  // "800x600x16" converts three and is refused, "800" converts one and is refused.
  if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2)
    return false;
  // The outputs are written only after this check, so a refused text leaves the caller's values as
  // they were.
  if (w <= 0 || h <= 0 || w > MAX_SIZE || h > MAX_SIZE)
    return false;
  *width = w;
  *height = h;
  return true;
}

void SYSreadResolution()
{
  MAINlog("SYSreadResolution");
  // Both modes start at 640 x 480, which stays when the setting is missing or malformed.
  for (DisplayMode &m : ds.modes)
    m = {640, 480, 16, 2, 16};
  char text[33] = {};
  if (SYSreadRegistry("Ploxen Resolution", text, sizeof text)) {
    text[sizeof text - 1] = 0;
    SYSparseResolution(text, &ds.modes[1].width, &ds.modes[1].height);
  }
  // The software driver drops the size just read; SYSmatchModeSize later puts in the one from the
  // game's options.
  if (ds.caps.word[0]) {
    ds.modes[1] = {640, 480, 8, 2, 0};
    ds.modes[0].depthBuffer = 0;
  }
  // This matters when PLOXEN_DRIVERNAME opened a hardware driver in safe mode, as the branch above
  // has already set this size for software.
  if (ds.safeMode) {
    ds.modes[1].width = 640;
    ds.modes[1].height = 480;
  }
}

int32_t SYSinitMemory()
{
  const uint64_t phys = MEM_totalphys();
  // From 60 MB of physical memory upwards the pool is 50 MB, below that 20 MB.
  int64_t size = phys >= 62914560u ? 52428800 : 20971520;
  const DisplayMode &m = ds.modes[1];
  // Adds room for two screens of mode 1: 640 x 480 at 16 bits adds 1228800 bytes. With sizes
  // limited to 4096, the sum still fits the 32-bit argument below at that depth.
  size += int64_t(m.width) * m.height * m.depth * 2 / 8;
  return MEM_init(int32_t(size));
}

void SYSstartLibrary()
{
  ds.fullScreen = 1;
  MAINlog("FONT_setdriver");
  // The driver is chosen here, ahead of FONT_initsystem at the end of the sequence.
  FONT_setdriver(&FONT_dtexdriver);
  MAINlog("PRINT_init");
  PRINT_init();
  MAINlog("SYS_installabort");
  SYS_installabort();
  MAINlog("THREAD_init");
  THREAD_init(0);
  MAINlog("MEM_init");
  SYSinitMemory();
  MAINlog("TIMER_init");
  TIMER_init(0);
  MAINlog("FILESYS_init");
  FILESYS_init(0, 0, 0);
  MAINlog("ASYNCFILE_init");
  ASYNCFILE_init(8, 0);
  MAINlog("FONT_initsystem");
  FONT_initsystem();
  // Set last, so SYSexit shuts the asynchronous files down only after they were started.
  ds.libraryStarted = 1;
}

void SYSmatchModeSize(DisplayMode *mode)
{
  // A hardware driver keeps the size from the resolution setting.
  if (!ds.caps.word[0] || !mode)
    return;
  static const int32_t sizes[4][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}};
  const FEOptions *o = FEOPTcurrent();
  if (!o)
    return;
  uint32_t choice = FEOPTget(o, FEO_RESOLUTION);
  // Choice 2 gives 800 x 600; a value of 4 or more leaves the mode's size alone.
  if (choice < 4) {
    mode->width = sizes[choice][0];
    mode->height = sizes[choice][1];
  }
}

void SYSgetMode(int mode, int32_t *width, int32_t *height, int32_t *depth)
{
  const DisplayMode &m = ds.modes[mode & 1];
  if (width)
    *width = m.width;
  if (height)
    *height = m.height;
  if (depth)
    *depth = m.depth;
}

void SYSgetModeSize(int mode)
{
  int32_t w = 0, h = 0;
  int32_t depth = 0;
  SYSgetMode(mode, &w, &h, &depth);
  // Announces the size of the coming mode only; the display itself changes in SYSsetDisplayMode.
  GRAPH_setdisplaysize(w, h);
  // The software driver's match draws on 8-bit pages, and its textures and
  // palette are made before its mode opens. (A hardware driver chosen over
  // the setting's software one keeps the depth its display opens with.)
  if (T3D_isSoftware())
    T3D_setComingDepth(depth);
}

void SYSinstallKeyHook()
{
  ds.displayLost = 0;
  MAINlog("GRAPH_setkeyhook");
  GRAPH_setkeyhook(1, nullptr);
}

void SYSsetupScreen()
{
  MOUSE_init();
  // The limits come from the current size, so the caller must update that size first.
  MOUSE_setlimits(0, 0, 0, ds.curWidth, ds.curHeight, 100);
  KEY_numlockoff();
  KEY_init();
  KEY_detectlayout();
  KEY_setstate(10, reinterpret_cast<intptr_t>(&KEY_getsubst));
}

void SYSstopInput()
{
  KEY_shutdown();
  MOUSE_shutdown();
}

void SYShideCursor()
{
  // The window thread must not post and wait here, because it would be waiting for an answer only
  // it can give.
  if (GRAPH_iswindowthread()) {
    hideCursorNow();
    return;
  }
  GraphMsgHandler previous = GRAPH_getmsghandler(MSG_HIDE_CURSOR);
  GRAPH_setmsghandler(MSG_HIDE_CURSOR, hideCursorHandler);
  {
    std::lock_guard<std::mutex> g(cursorLock);
    // Cleared before the message is posted; otherwise an earlier call's mark would end the wait at
    // once.
    cursorHidden = false;
  }
  GRAPH_postmessage(MSG_HIDE_CURSOR, 0, 0, 1);
  {
    // The window thread answers at once; a window that no longer answers
    // leaves the cursor as it is after a second instead of hanging.
    std::unique_lock<std::mutex> g(cursorLock);
    // The condition also covers an answer that arrives before the wait begins, and wake-ups
    // without cause.
    cursorDone.wait_for(g, std::chrono::seconds(1), [] { return cursorHidden; });
  }
  // Restored after a timeout too, so an answer that comes later goes to the previous handler.
  GRAPH_setmsghandler(MSG_HIDE_CURSOR, previous);
}

// Fills the caps words from the processor, the memory and the opened driver. It needs the driver's
// entries, so it has to follow SYSselectDriver.
void SYSprobeDisplay()
{
  DisplayCaps &c = ds.caps;
  c.word[1] = int32_t(CPU_detect() / 1000000);
  c.word[2] = CPU_info.amd ? 1 : (CPU_info.cyrix ? 2 : 0);
  c.word[4] = 4;
  c.word[5] = int32_t(MEM_totalphys() / 1024u);
  const PloxenAbout *about = PLOXEN_entries.about ? PLOXEN_entries.about() : nullptr;
  if (about) {
    // the driver that opened says what it is (the setting may name another:
    // the driver can also be chosen by PLOXEN_DRIVERNAME)
    c.word[0] = (about->flags & (1u << 4)) ? 1 : 0;
    c.word[6] = int32_t(about->texturememory / 1024);
  }
  // The software driver gets fixed values. In word 9, bit 10 is the 640 x 480 bit of
  // hardwareModeFlags, while bit 2 is one that function does not set.
  if (c.word[0]) {
    c.word[7] = 0;
    c.word[8] = 0;
    c.word[9] = 0x404;
    c.word[10] = 1;
    c.word[11] = 1;
    return;
  }
  // The lowest byte of the ident is ignored, so 0x33444600 to 0x334446FF count alike. A driver
  // that reports nothing falls in the other group.
  const bool family1 = about && (about->ident & 0xFFFFFF00u) == 0x33444600u;
  c.word[7] = family1 ? 1 : 2;
  c.word[8] = family1 ? 1 : 6;
  c.word[9] = int32_t(hardwareModeFlags(about));
  c.word[10] = family1 ? 7 : 6;
  c.word[11] = 7;
}

uint32_t SYSpixelToArgb(uint32_t value, int pixelType)
{
  switch (pixelType) {
  case PLOXEN_TEXTURE_ARGB_1555:
  case PLOXEN_TEXTURE_RGB_555:
  case PLOXEN_TEXTURE_RGB_565: {
    // Zero stays fully transparent, while other values in these formats become opaque; the top bit
    // of a 1555 pixel is not used.
    if (value == 0)
      return 0;
    const bool six = pixelType == PLOXEN_TEXTURE_RGB_565;
    const uint32_t r = six ? (value >> 11) & 31 : (value >> 10) & 31;
    const uint32_t g = six ? (value >> 5) & 63 : (value >> 5) & 31;
    const uint32_t b = value & 31;
    // Scales with rounding so that the full value reaches 255. Six-bit green 32 gives (32 x 255 +
    // 31) / 63 = 130, and 63 gives 255.
    const uint32_t g8 = six ? (g * 255 + 31) / 63 : (g * 255 + 16) / 31;
    return 0xFF000000u | (r * 255 + 16) / 31 << 16 | g8 << 8 | (b * 255 + 16) / 31;
  }
  case PLOXEN_TEXTURE_RGB_888:
  case PLOXEN_TEXTURE_ARGB_8888: return value | 0xFF000000u;
  default: return value;
  }
}

// Draws a striped texture one texel to a pixel and counts the dark pixels in its first row. 0
// means exact texturing; 1 means it was not, or that the test could not be made.
int SYSuvTest()
{
  PloxenEntryTable &e = PLOXEN_entries;
  if (!e.setstate || !e.getstate || !e.window || !e.lockwindow || !e.drawquad)
    return 1;
  // These states are read before the test changes any and put back at the end.
  static const int kSaved[4] = {2, 7, 10, 3};
  intptr_t saved[4];
  for (int i = 0; i < 4; ++i)
    saved[i] = e.getstate(kSaved[i]);
  e.setstate(PLOXEN_STATE_ALPHATEST, 0);
  e.setstate(2, 0);
  e.setstate(PLOXEN_STATE_BLEND, 2);
  e.setstate(PLOXEN_STATE_DEPTHWRITE, 0);
  e.setstate(PLOXEN_STATE_FILTER, 1);
  WINDOW_unset();
  e.window(2);
  e.setstate(PLOXEN_STATE_CLEARCOLOUR, intptr_t(0xFF000000u));
  // The lock tells the display's pixel format, needed to size the row buffer and read colours. It
  // stays 0 when the lock fails.
  int pixelType = 0;
  if (PloxenLock *lock = e.lockwindow()) {
    pixelType = lock->format & 0x7FFFFFFF;
    if (e.unlockwindow)
      e.unlockwindow(lock);
  }
  DTEX_select(0);
  if (e.clearwindow)
    e.clearwindow();

  // Every second texel of the first row white: exact texturing shows 64
  // dark pixels; a sample half a texel off blurs them all to grey.
  int dark = -1;
  Window *w = WINDOW_new(128, 128, 16, 0);
  DynTexture *t = nullptr;
  if (w) {
    WINDOW_set(w);
    WINDOW_clear(WINDOW_rgbtopixel(0xFF000000u));
    for (int x = 0; x < 128; x += 2)
      WINDOW_putpixel(x, 0, WINDOW_rgbtopixel(0xFFFFFFFFu));
    WINDOW_unset();
    t = DTEX_create(128, 128, PLOXEN_TEXTURE_RGB_565, 0, 0, "UV Test");
  }
  if (t) {
    DTEX_update(t, w->pixels, nullptr);
    DTEX_uploadall();
    DTEX_select(reinterpret_cast<uintptr_t>(t));
    if (e.clip)
      e.clip(0, 0, ds.curWidth > 0 ? ds.curWidth : GRAPH_displaywidth(),
             ds.curHeight > 0 ? ds.curHeight : GRAPH_displayheight());
    // The bit patterns fix the floats exactly: z is 65535/65536, just below 1, and rhw is about
    // 1/65535. Both are equal at the four corners, so perspective cannot shift the texels.
    float z, rhw;
    const uint32_t zbits = 0x3F7FFF00u, wbits = 0x37800080u;
    std::memcpy(&z, &zbits, 4);
    std::memcpy(&rhw, &wbits, 4);
    PloxenVertex v[4] = {{0, 0, z, rhw, 0xFFFFFFFFu, 0, 0, 0},
                         {128, 0, z, rhw, 0xFFFFFFFFu, 0, 1, 0},
                         {128, 128, z, rhw, 0xFFFFFFFFu, 0, 1, 1},
                         {0, 128, z, rhw, 0xFFFFFFFFu, 0, 0, 1}};
    e.drawquad(&v[0], &v[1], &v[2], &v[3]);
    if (e.sync)
      e.sync(0);
    e.window(2);
    const int bpp = pixelType == PLOXEN_TEXTURE_RGB_888 ? 3 : pixelType == PLOXEN_TEXTURE_ARGB_8888 ? 4 : 2;
    // The row read back is 128 pixels, so 140 leaves 12 pixels to spare at each pixel size.
    auto *pbuf = static_cast<uint8_t *>(MEM_alloc("PBUF", 140 * bpp, MEM_defaultflags));
    if (e.flushwindow)
      e.flushwindow();
    if (pbuf && e.readrect)
      e.readrect(0, 0, 128, 1, pbuf);
    if (WINDOW_hidden()) {
      // The count was -1 until here, so a run that reads nothing back cannot pass.
      dark = 0;
      // A pixel is dark when its blue is below 64. Black gives 0 and white 255, while a blurred
      // mid grey near 128 is not counted.
      for (int x = 0; x < 128; ++x)
        if ((SYSpixelToArgb(WINDOW_getpixel(x, 0), pixelType) & 0xC0) == 0)
          ++dark;
    }
    WINDOW_clear(WINDOW_rgbtopixel(0xFF000000u));
    WINDOW_unset();
    DTEX_release();
    DTEX_destroy(t);
    if (pbuf)
      MEM_free(pbuf);
  }
  if (w)
    WINDOW_destroy(w);
  for (int i = 0; i < 4; ++i)
    e.setstate(kSaved[i], saved[i]);
  return dark == 64 ? 0 : 1;
}

void SYSrunUvTest() { ds.uvTest = SYSuvTest(); }

// Returns 1 when the display was changed and 0 when the mode already matched.
int SYSsetDisplayMode(int mode)
{
  // Works on a copy, so the size taken from the options does not overwrite the stored mode.
  DisplayMode m = ds.modes[mode & 1];
  if ((mode & 1) == 1)
    SYSmatchModeSize(&m);
  // Whether or not the mode changes, the display's own depth holds from here.
  T3D_setComingDepth(0);
  int result = 0;
  if (m.width != ds.curWidth || m.height != ds.curHeight || m.depth != ds.curDepth) {
    result = 1;
    // The first time there is no earlier input or display to close.
    if (!ds.firstDisplay) {
      SYSstopInput();
      T3D_closeDisplay();
    }
    T3D_resetDisplayMode(m.width, m.height, m.depth, m.pages, m.depthBuffer, ds.fullScreen);
    // The software driver is not tested and counts as exact.
    if (ds.caps.word[0])
      ds.uvTest = 0;
    else
      SYSrunUvTest();
    // Must come before SYSsetupScreen, which takes the mouse limits from these values.
    ds.curWidth = m.width;
    ds.curHeight = m.height;
    ds.curDepth = m.depth;
    GRAPH_setdisplaysize(m.width, m.height);
    SYSsetupScreen();
    // Done once, after the first mode is open. The probe precedes the detail settings, so the caps
    // are filled in by then.
    if (ds.firstDisplay) {
      SYSinstallKeyHook();
      MAINlog("SYShideCursor");
      SYShideCursor();
      MAINlog("SYSprobeDisplay");
      SYSprobeDisplay();
      MAINlog("Render_initDetailSettings");
      Render_initDetailSettings();
      ds.firstDisplay = 0;
    }
  }
  // The render states are reset even when the mode stayed the same.
  T3D_resetRenderStates();
  return result;
}

void SYSexit()
{
  MAINlog("SYSexit");
  ds.displayLost = 1;
  MAINlog("ASYNCFILE_shutdown");
  // The program can end before SYSstartLibrary has finished, for instance over a bad driver
  // setting.
  if (ds.libraryStarted)
    ASYNCFILE_shutdown();
  MAINlog("GRAPH_close");
  GRAPH_close();
  SYS_exit();
}
