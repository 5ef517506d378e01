// Drawing windows, the current window and the driver's pages.
#include "mosk/pc/window.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Width, height and pixels stay zero here; only the clip gets a 640 x 480 default. fill_from_lock
// puts in the real size once the page has been locked.
Window page_record(uint8_t page)
{
  Window w{};
  w.page = page;
  w.clipr = 640;
  w.clipb = 480;
  return w;
}

// Module state shared by all functions below. current is a copy of the selected record, not a
// pointer to it. lock is non-null only while WINDOW_set holds a driver page, and dummy is made on
// the first failed selection and kept until WINDOW_reset.
struct WindowModule {
  Window current{};
  Window display = page_record(1);
  Window hidden = page_record(2);
  PloxenLock *lock = nullptr;
  Window *dummy = nullptr;
  PloxenWindowFn driverwindow = nullptr; // the driver's own entry while hooked
  std::atomic<int> changes{0};
};

WindowModule wn;

int storage_of(int depth) { return depth == 15 ? 16 : depth; }

// 255 marks storage below one byte a pixel, where no shift gives a byte offset.
uint8_t shift_of(int storage)
{
  switch (storage) {
  case 8: return 0;
  case 16: return 1;
  case 24: return 1; // three bytes: rounded down
  case 32: return 2;
  default: return 255;
  }
}

int display_depth()
{
  return GRAPH_settings.bits ? GRAPH_settings.bits : 16;
}

// Clears the current window, keeping the display's pixel type and depth.
void clear_current()
{
  const uint8_t type = wn.display.type, depth = wn.display.depth;
  wn.current = Window{};
  wn.current.type = type;
  wn.current.depth = depth;
  wn.current.storagebits = uint8_t(storage_of(depth));
}

// Gives the held page back to the driver and drops the pointers into it. Without a lock it does
// nothing, so callers may call it unconditionally.
void release_page()
{
  if (!wn.lock)
    return;
  if (PLOXEN_entries.unlockwindow)
    PLOXEN_entries.unlockwindow(wn.lock);
  if (wn.current.page == 1)
    wn.display.pixels = nullptr;
  else if (wn.current.page == 2)
    wn.hidden.pixels = nullptr;
  wn.current.pixels = nullptr;
  // Cleared before the driver's window entry is called: that entry may be window_hook, which calls
  // release_page again and must then find no lock.
  wn.lock = nullptr;
  if (PLOXEN_entries.window)
    PLOXEN_entries.window(0);
}

// Stands in for the driver's window entry, so a direct page selection also releases our lock
// first. On success the current window takes the display's size and format with null pixels:
// selected but not locked, which makes WINDOW_getpixel lock the page for each read.
int32_t window_hook(int32_t page)
{
  release_page();
  clear_current();
  const int32_t r = wn.driverwindow ? wn.driverwindow(page) : 0;
  if (r) {
    wn.current = wn.display;
    wn.current.page = uint8_t(page);
    wn.current.pixels = nullptr;
    wn.current.shape = nullptr;
  }
  return r;
}

void state_callback(int32_t state, intptr_t value)
{
  if (state == PLOXEN_STATE_MODE)
    GRAPH_settings.mode = int32_t(value);
}

// All checks come before the first write, so a refused lock leaves the record unchanged. The page
// number is kept, while the clip goes back to the whole page on each lock.
bool fill_from_lock(Window *w, const PloxenLock *l)
{
  const int type = TEXTURE_shapetype(uint32_t(l->format));
  const int depth = SHAPE_depth(type);
  if (!l->pixels || !type || l->width <= 0 || l->height <= 0)
    return false;
  w->tag = WINDOW_TAG;
  w->width = l->width;
  w->height = l->height;
  w->type = uint8_t(type);
  w->depth = uint8_t(depth);
  w->storagebits = uint8_t(storage_of(depth));
  w->byteshift = shift_of(w->storagebits);
  w->clipl = w->clipt = 0;
  w->clipr = l->width;
  w->clipb = l->height;
  w->pitch = l->pitch;
  w->shape = nullptr;
  w->pixels = static_cast<uint8_t *>(l->pixels);
  return true;
}

// p already points at the byte holding the pixel; x only picks the nibble at depth 4. For the byte
// 0x5A an even x reads 10 and an odd x reads 5. Assembling the bytes one by one needs no
// alignment.
uint32_t read_pixel(const uint8_t *p, int depth, int x)
{
  switch (depth) {
  case 4: return x & 1 ? *p >> 4 : *p & 15;
  case 8: return *p;
  case 15:
  case 16: return uint32_t(p[0] | p[1] << 8);
  case 24: return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
  case 32: return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
  default: return 0;
  }
}

} // namespace

// One block holds the record followed by its pixels, so a single MEM_free releases both. Failures
// return null, and report decides whether they also reach SYS_errorhook.
Window *WINDOW_create(int width, int height, int depth, int memflags, int report)
{
  // These limits also keep the byte count within int32_t: 16384 x 8192 at 32 bits is 536870912
  // bytes plus the record.
  if (width < 0 || width > 16384 || height < 0 || height > 8192) {
    if (report)
      SYS_errorhook("WINDOW_create - INVALID WINDOW DIMENSIONS\nrequested: %dx%dx%d maximum: %dx%d\n", width,
                    height, depth, 16384, 8192);
    return nullptr;
  }
  // The messages and the block name show the depth as requested, even when 0 is replaced by the
  // display's depth.
  const int asked = depth;
  if (depth == 0)
    depth = display_depth();
  const int type = SHAPE_typecode(depth);
  const int bits = SHAPE_depth(type);
  if (!type || !bits) {
    if (report)
      SYS_errorhook("WINDOW_create - INVALID DEPTH\nrequested: %dx%dx%d BPP MUST BE 1,4,8,15,16,24,OR 32\n", width,
                    height, asked);
    return nullptr;
  }
  const int storage = storage_of(bits);
  // Rows are rounded up to whole bytes: 5 pixels at 4 bits are 20 bits, so the pitch is 3.
  const int32_t pitch = int32_t((int64_t(width) * storage + 7) / 8);
  const int64_t bytes = int64_t(sizeof(Window)) + int64_t(pitch) * height;
  char name[48];
  std::snprintf(name, sizeof name, "%dx%dx%d", width, height, asked);
  auto *w = static_cast<Window *>(MEM_allocate(name, int32_t(bytes), memflags));
  if (!w) {
    if (report)
      SYS_errorhook("WINDOW_create - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %d available: %d\n", width, height,
                    asked, int(bytes), int(MEM_largestfree()));
    return nullptr;
  }
  std::memset(w, 0, sizeof(Window));
  w->tag = WINDOW_TAG;
  w->width = width;
  w->height = height;
  w->type = uint8_t(type);
  w->depth = uint8_t(bits);
  w->storagebits = uint8_t(storage);
  w->byteshift = shift_of(storage);
  w->page = 0;
  w->clipr = width;
  w->clipb = height;
  w->pitch = pitch;
  // The shape pointer leads into this very block, and copies of the record keep it. WINDOW_destroy
  // relies on that to recognise a current window copied from this one.
  w->shape = w->header;
  w->pixels = reinterpret_cast<uint8_t *>(w + 1);
  w->header[0] = uint8_t(type);
  // Width and height are stored low byte first: 640 becomes 0x80, 0x02.
  w->header[4] = uint8_t(width);
  w->header[5] = uint8_t(width >> 8);
  w->header[6] = uint8_t(height);
  w->header[7] = uint8_t(height >> 8);
  return w;
}

Window *WINDOW_new(int width, int height, int depth, int memflags)
{
  return WINDOW_create(width, height, depth, memflags, 1);
}

Window *WINDOW_newquiet(int width, int height, int depth, int memflags)
{
  return WINDOW_create(width, height, depth, memflags, 0);
}

void WINDOW_destroy(Window *w)
{
  if (!w)
    return;
  // The current window is a copy, so it is matched by its shape pointer. It must be unset before
  // the block is freed, or drawing would go on into released memory.
  if (w->shape && w->shape == wn.current.shape)
    WINDOW_unset();
  w->type = 0;
  w->depth = 0;
  w->tag = WINDOW_DEADTAG;
  MEM_free(w);
}

// No clip or null check: callers do both. Below 8 bits the result is the byte containing the
// pixel, so x = 5 at 4 bits gives byte 2 of the row.
uint8_t *WINDOW_pixeladdr(int x, int y)
{
  const Window &c = wn.current;
  return c.pixels + int64_t(y) * c.pitch + (int64_t(x) * c.storagebits) / 8;
}

void WINDOW_displaychanged() { wn.changes.fetch_add(1); }
int WINDOW_displaychanges() { return wn.changes.load(); }

// Changes made through this pointer affect drawing at once but not the window that was selected,
// and the next selection overwrites them.
Window *WINDOW_current() { return &wn.current; }

// Returns 1 when the window is current, 0 when a driver page could not be locked. For a page, the
// caller's record itself is refilled from the lock before it is copied.
int WINDOW_set(Window *window)
{
  if (!window) {
    WINDOW_unset();
    return 1;
  }
  release_page();
  bool ok = true;
  if (window->page != 0 && window->page != 255) {
    PloxenLock *l = nullptr;
    // The page has to be selected before it is locked, and a refused selection skips the lock.
    if (PLOXEN_entries.window && PLOXEN_entries.lockwindow && PLOXEN_entries.window(window->page))
      l = PLOXEN_entries.lockwindow();
    if (l && fill_from_lock(window, l)) {
      wn.lock = l;
    } else {
      // A lock with an unusable format goes back at once; wn.lock stays null, so release_page will
      // not unlock it a second time.
      if (l && PLOXEN_entries.unlockwindow)
        PLOXEN_entries.unlockwindow(l);
      ok = false;
    }
  }
  if (!ok) {
    // 2D code keeps a valid target: an 8 x 8 window stands in for the page.
    if (!wn.dummy)
      wn.dummy = WINDOW_newquiet(8, 8, display_depth(), 0);
    if (wn.dummy)
      wn.current = *wn.dummy;
    else
      clear_current();
    return 0;
  }
  wn.current = *window;
  return 1;
}

int WINDOW_display() { return WINDOW_set(&wn.display); }
int WINDOW_hidden() { return WINDOW_set(&wn.hidden); }

void WINDOW_unset()
{
  release_page();
  clear_current();
}

Window *WINDOW_getdisplay() { return &wn.display; }
Window *WINDOW_gethidden() { return &wn.hidden; }

// The page is unlocked before the flip, so a window that was on a locked page has no pixels
// afterwards and must be selected again.
void WINDOW_flip()
{
  release_page();
  if (PLOXEN_entries.pageflip)
    PLOXEN_entries.pageflip();
}

void GRAPH_flushwindow()
{
  if (PLOXEN_entries.flushwindow)
    PLOXEN_entries.flushwindow();
}

// Saves the current and display records only; the hidden record is not included.
void *WINDOW_save(void *buffer)
{
  auto *b = static_cast<Window *>(buffer);
  b[0] = wn.current;
  b[1] = wn.display;
  return buffer;
}

// Saved pixel pointers of a driver page only tell that it was locked; the page is locked afresh
// through WINDOW_set, which supplies a new address. Memory windows come back with their saved
// clip.
void WINDOW_restore(const void *buffer)
{
  const auto *b = static_cast<const Window *>(buffer);
  release_page();
  wn.display = b[1];
  Window saved = b[0];
  if (saved.page != 0 && saved.page != 255 && !saved.pixels) {
    // A page selected through the driver only.
    if (PLOXEN_entries.window)
      PLOXEN_entries.window(saved.page);
    return;
  }
  if (saved.page == 1)
    WINDOW_set(&wn.display);
  else if (saved.page == 2)
    WINDOW_set(&wn.hidden);
  else
    WINDOW_set(&saved);
}

uint32_t WINDOW_getpixel(int x, int y)
{
  const Window &c = wn.current;
  // Callers stay inside the clip; outside it the answer is 0, never a read
  // past the pixels.
  if (x < c.clipl || x >= c.clipr || y < c.clipt || y >= c.clipb)
    return 0;
  // Memory windows and locked pages are read directly; a page selected without a lock is locked
  // below for this one read.
  if (c.page == 0 || c.page == 255 || c.pixels) {
    if (!c.pixels)
      return 0;
    return read_pixel(WINDOW_pixeladdr(x, y), c.depth, x);
  }
  if (!PLOXEN_entries.lockwindow)
    return 0;
  PloxenLock *l = PLOXEN_entries.lockwindow();
  if (!l)
    return 0;
  uint32_t v = 0;
  const int depth = display_depth();
  if (l->pixels && x < l->width && y < l->height) {
    // Byte offset in the row: x = 10 at depth 15 is stored in 16 bits, giving 20, while at depth 4
    // it gives 5.
    const int64_t off = depth == 4 ? x / 2 : int64_t(x) * ((storage_of(depth) + 7) / 8);
    v = read_pixel(static_cast<const uint8_t *>(l->pixels) + int64_t(y) * l->pitch + off, depth, x);
  }
  if (PLOXEN_entries.unlockwindow)
    PLOXEN_entries.unlockwindow(l);
  return v;
}

int WINDOW_getpage() { return wn.current.page; }
int GRAPH_getmode() { return GRAPH_settings.mode; }

void GRAPH_hookdriver()
{
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_CALLBACK, reinterpret_cast<intptr_t>(&state_callback));
  // A driver bound since the last hook (or never hooked) gets the hook.
  if (PLOXEN_entries.window && PLOXEN_entries.window != window_hook) {
    // Saved before the entry is replaced. The test above keeps window_hook from being saved as the
    // driver's own entry, which would make it call itself endlessly.
    wn.driverwindow = PLOXEN_entries.window;
    PLOXEN_entries.window = window_hook;
  }
}

void GRAPH_unhookdriver()
{
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_CALLBACK, 0);
  if (wn.driverwindow) {
    // An entry bound by another driver in the meantime is left in place.
    if (PLOXEN_entries.window == window_hook)
      PLOXEN_entries.window = wn.driverwindow;
    wn.driverwindow = nullptr;
  }
}

void WINDOW_reset()
{
  // Comes first, while the driver's entries are still hooked and the lock can be returned through
  // them.
  release_page();
  GRAPH_unhookdriver();
  if (wn.dummy)
    MEM_free(wn.dummy);
  wn.dummy = nullptr;
  wn.current = Window{};
  wn.display = page_record(1);
  wn.hidden = page_record(2);
}
