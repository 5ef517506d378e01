// Driver binding: name resolution, the entry table and its slots.
#include "mosk/pc/ploxen.h"

#include "mosk/cmn/shape.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "host/host_dll.h"
#include "host/host_file.h"
#include "host/host_sys.h"
#include "mosk/pc/sys.h"

// Loads a rasterizer driver library, resolves its exports into a table of function pointers and
// keeps such tables in numbered slots. PLOXEN_open drops the current driver, settles the name and
// passes it to PLOXEN_opendll, which publishes the finished table to PLOXEN_entries and to the
// current slot. PLOXEN_entries is a copy of a slot, not a reference to it, so selecting another
// slot overwrites it. Several slots can hold the same library handle, so closing first looks for
// other holders.
PloxenEntryTable PLOXEN_entries;

namespace {

// One export to look up: its symbol name, where its pointer goes in the table, and whether a
// driver lacking it is refused. The offset lets a single loop fill fields of different function
// types.
struct Binding {
  const char *name;
  size_t offset;
  bool required;
};

#define BIND(n, req) {"PLOXEN_" #n, offsetof(PloxenEntryTable, n), req}
// The exports in the order they are looked up.
const Binding kBindings[] = {
    BIND(about, true),        BIND(clearwindow, true),  BIND(clip, true),
    BIND(drawline, true),     BIND(drawlinemesh, true), BIND(drawlinestrip, true),
    BIND(drawpoint, true),    BIND(drawpointmesh, true),BIND(drawquad, true),
    BIND(drawquadmesh, true), BIND(drawtri, true),      BIND(drawtrifan, true),
    BIND(drawtrimesh, true),  BIND(drawtristrip, true), BIND(flushwindow, true),
    BIND(init, true),         BIND(is, true),           BIND(lockwindow, true),
    BIND(pageflip, true),     BIND(readrect, true),     BIND(restore, true),
    BIND(selectdisplay, true),BIND(setstate, true),     BIND(getstate, false),
    BIND(settexture, true),   BIND(setvideomode, true), BIND(sync, true),
    BIND(talloc, true),       BIND(tfree, false),       BIND(treset, true),
    BIND(tupdate, true),      BIND(unlockwindow, true), BIND(window, true),
    BIND(writerect, true),
};
#undef BIND
static_assert(sizeof kBindings / sizeof kBindings[0] == 34, "34 entry points");

struct State {
  PloxenEntryTable slots[PLOXEN_SLOTS];
  int current = 0;
  std::string lastname;
  bool named = false;
  std::string folder;
  bool folderset = false;
};
State g;

intptr_t missing_getstate(int32_t) { return 0; }
void missing_tfree(uintptr_t) {}

// Copies the pointer's bytes into the field at offset, which avoids a cast to each entry's own
// function type.
void store(PloxenEntryTable &t, size_t offset, void *fn) {
  std::memcpy(reinterpret_cast<char *>(&t) + offset, &fn, sizeof fn);
}
bool present(const PloxenEntryTable &t, size_t offset) {
  void *fn;
  std::memcpy(&fn, reinterpret_cast<const char *>(&t) + offset, sizeof fn);
  return fn != nullptr;
}

// A driver name is a bare file name: no folders, nothing that leaves the
// install folder.
bool bare_name(const char *name) {
  if (!name[0] || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return false;
  return std::strlen(name) < 200;
}

std::string folder() {
  if (!g.folderset) {
    g.folder = HOST_installdir();
    g.folderset = true;
  }
  return g.folder;
}

// Loads <file> from the folder, then from its "3oxen" subfolder.
HostDll load_in_folders(const std::string &file) {
  std::string dir = folder();
  if (dir.empty())
    return nullptr;
  HostDll dll = HOST_dllopen((dir + "/" + file).c_str());
  if (!dll)
    dll = HOST_dllopen((dir + "/3oxen/" + file).c_str());
  return dll;
}

// Both "plxsoftd" and "plxsoftd.so" give the stem "plxsoftd"; plxsoftd.so is tried in both folders
// before plxsoftdz.so is.
HostDll load(const char *name) {
  if (!bare_name(name))
    return nullptr;
  std::string stem(name);
  const size_t n = stem.size();
  if (n > 3 && stem.compare(n - 3, 3, ".so") == 0)
    stem.resize(n - 3);
  HostDll dll = load_in_folders(stem + ".so");
  if (!dll)
    dll = load_in_folders(stem + "z.so");
  return dll;
}

} // namespace

int PLOXEN_opendll(const char *name) {
  if (!name) {
    SYS_errorhook("PLOXEN_opendll - NO LIBRARY SPECIFIED.\n");
    return 0;
  }
  HostDll dll = load(name);
  if (!dll)
    return 0;
  // Filled in a local, so that a refused library leaves PLOXEN_entries and the slots as they were.
  PloxenEntryTable t{};
  t.module = dll;
  bool complete = true;
  for (const Binding &b : kBindings) {
    store(t, b.offset, HOST_dllsym(dll, b.name));
    if (b.required && !present(t, b.offset))
      complete = false;
  }
  t.setstate2 = t.setstate3 = t.setstate;
  t.getstate2 = t.getstate3 = t.getstate;
  if (!complete) {
    HOST_dllclose(dll);
    SYS_errorhook("PLOXEN_opendll - not a 3oxen DLL");
    return 0;
  }
  // The aliases were copied from a null getstate above, so all three get the stub and can be
  // called without a test.
  if (!t.getstate)
    t.getstate = t.getstate2 = t.getstate3 = missing_getstate;
  if (!t.tfree)
    t.tfree = missing_tfree;
  // A driver that answers the interface version with 0 was built against
  // another interface: its records cannot be read safely.
  if (!t.setstate(PLOXEN_STATE_ABI, PLOXEN_ABI_VERSION)) {
    HOST_dllclose(dll);
    SYS_errorhook("PLOXEN_opendll - not a 3oxen DLL");
    return 0;
  }
  g.lastname = name;
  g.named = true;
  // Slot 0 must stay empty, so a bind made with no slot selected goes to slot 1.
  if (g.current == 0)
    g.current = 1;
  PLOXEN_entries = t;
  g.slots[g.current] = t;
  return 1;
}

// Null only closes and counts as success. The old driver is gone even when the new one fails to
// load. PLOXEN_close sets the current slot to 0, so a replacement is bound in slot 1, whereas
// opening with an empty slot 3 selected binds it in slot 3.
int PLOXEN_open(const char *name) {
  if (PLOXEN_entries.module)
    PLOXEN_close();
  if (!name)
    return 1;
  if (name[0] == '!') {
    ++name;
  } else if (const char *env = HOST_getenv("PLOXEN_DRIVERNAME")) {
    name = env;
  }
  if (!name[0])
    return 0;
  if (g.current == 0)
    g.current = 1;
  return PLOXEN_opendll(name);
}

void PLOXEN_close() {
  const int was = g.current;
  // A library saved into other slots as well stays loaded for them: it is
  // freed with the last slot that holds it.
  bool elsewhere = false;
  for (int i = 1; i < PLOXEN_SLOTS; ++i)
    elsewhere |= i != was && g.slots[i].module == PLOXEN_entries.module;
  if (PLOXEN_entries.module && !elsewhere)
    HOST_dllclose(PLOXEN_entries.module);
  PLOXEN_entries = PloxenEntryTable{};
  g.current = 0;
  g.slots[was] = PloxenEntryTable{};
}

// An index out of range selects slot 0 and so leaves no driver bound. The table being left is not
// written back, and no library is unloaded.
void PLOXEN_selectslot(int n) {
  if (n < 0 || n >= PLOXEN_SLOTS)
    n = 0;
  g.current = n;
  PLOXEN_entries = g.slots[n];
}

void PLOXEN_saveslot(int n) {
  if (n < 0 || n >= PLOXEN_SLOTS)
    n = 0;
  // Slot 0 stands for "no driver" and stays empty.
  if (n == 0)
    return;
  // Just the table is copied: the library is not loaded again and both slots hold the same handle,
  // which PLOXEN_close and PLOXEN_reset allow for.
  g.slots[n] = PLOXEN_entries;
}

int PLOXEN_getslot() { return g.current; }
int PLOXEN_slotcount() { return PLOXEN_SLOTS; }

int PLOXEN_locktype(int format) { return TEXTURE_shapetype(uint32_t(format)); }

int PLOXEN_window(int page) { return PLOXEN_entries.window ? int(PLOXEN_entries.window(page)) : 0; }

const char *PLOXEN_lastname() { return g.named ? g.lastname.c_str() : nullptr; }

// Null clears folderset, so the next lookup asks the host for the install folder again.
void PLOXEN_setfolder(const char *dir) {
  g.folder = dir ? dir : "";
  g.folderset = dir != nullptr;
}

void PLOXEN_reset() {
  // A library saved into several slots was loaded once: close each handle once.
  void *seen[PLOXEN_SLOTS + 1] = {};
  int n = 0;
  auto close_once = [&](void *m) {
    if (!m)
      return;
    for (int i = 0; i < n; ++i)
      if (seen[i] == m)
        return;
    seen[n++] = m;
    HOST_dllclose(m);
  };
  for (const PloxenEntryTable &t : g.slots)
    close_once(t.module);
  close_once(PLOXEN_entries.module);
  g = State{};
  PLOXEN_entries = PloxenEntryTable{};
}
