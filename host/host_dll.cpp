#include "host/host_dll.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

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
  const char *e = dlerror();
  return e ? e : "";
}

std::string HOST_exefolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "";
  buf[n] = 0;
  std::string s(buf);
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "" : s.substr(0, slash);
}
