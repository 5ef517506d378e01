/*
 * Wraps the loader calls and turns away null paths, handles and names first.
 */
#include "host/host_dll.h"

#include <dlfcn.h>

HostDll HOST_dllopen(const char *path) {
  if (!path || path[0] != '/')
    return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void *HOST_dllsym(HostDll dll, const char *name) {
  if (!dll || !name)
    return nullptr;
  return dlsym(dll, name);
}

void HOST_dllclose(HostDll dll) {
  if (dll)
    dlclose(dll);
}

std::string HOST_dllerror() {
  // dlerror also clears the text, so a second call gives "".
  const char *e = dlerror();
  return e ? e : "";
}
