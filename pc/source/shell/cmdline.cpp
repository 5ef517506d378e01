/*
 * Matches program arguments against a table of named options and hands the values out as text,
 * integer or float. CMDLINEregister has to come first; it keeps only a pointer, so the caller's
 * table must stay alive and writable until CMDLINEclear. Parsing writes the value and the set mark
 * into the matching entry, and the getters read them back by index. A wrong argument goes to
 * CMDLINEshowHelp, which does not return, and the parser relies on that.
 */
#include "pc/source/shell/cmdline.h"

#include "host/host_sys.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/system.h"

#include <cstdio>
#include <cstring>

// The order must follow the CMDLINE_ indexes, which the getters use to pick an entry.
CmdLineOption MAINoptions[CMDLINE_OPTIONS] = {
    {"MVER", nullptr, "", 0},
    {"GAMMA", "Set Gamma (3DFX only)", "", 0},
    {"DS3D", "Disable DirecT3D Sound", "", 0},
    {"AUDIO", "Disable Audio", "", 0},
    {"VIDEO", "Disable FMV playing", "", 0},
};

namespace {

struct CmdState {
  int registered = 0;
  CmdLineOption *table = nullptr;
  int count = 0;
};
CmdState cmd;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Null for a bad index or when no table is registered, so the getters then answer as for an option
// not given.
CmdLineOption *option(int index)
{
  return cmd.table && index >= 0 && index < cmd.count ? &cmd.table[index] : nullptr;
}

} // namespace

void CMDLINEregister(CmdLineOption *table, int count)
{
  cmd.table = table;
  cmd.count = table ? count : 0;
  cmd.registered = 1;
  for (int i = 0; i < cmd.count; i++) {
    table[i].set = 0;
    // Ends the name by force, since the loop below and the parser run to its zero.
    table[i].name[CMDLINE_NAMEMAX - 1] = 0;
    for (char *c = table[i].name; *c; c++)
      *c = upper(*c);
  }
}

void CMDLINEparse(int argc, char **argv)
{
  for (int i = 1; i < argc; i++)
    CMDLINEparseArg(argv[i]);
}

void CMDLINEparseArg(const char *arg)
{
  if (!arg || (arg[0] != '-' && arg[0] != '/'))
    CMDLINEshowHelp("Command line parameters must be prefixed by '-' \n");
  const char *rest = arg + 1;
  CmdLineOption *best = nullptr;
  size_t bestlen = 0;
  for (int i = 0; i < cmd.count; i++) {
    const char *name = cmd.table[i].name;
    size_t n = std::strlen(name);
    size_t k = 0;
    // The names were raised to capitals at registration, so only the argument's letters are
    // converted.
    while (k < n && rest[k] && upper(rest[k]) == name[k])
      k++;
    // The longest matching name wins: with options GA and GAMMA, "-GAMMA1.5" picks GAMMA and
    // leaves "1.5" as the value.
    if (k == n && (!best || n > bestlen)) {
      best = &cmd.table[i];
      bestlen = n;
    }
  }
  // Tested before the missing match, which would otherwise report "-?" as an error.
  if (rest[0] == '?')
    CMDLINEshowHelp(nullptr);
  if (!best)
    CMDLINEshowHelp("ERROR: Invalid command line parameter\n");
  const char *value = rest + bestlen;
  size_t len = std::strlen(value);
  if (len >= CMDLINE_VALUEMAX)
    CMDLINEshowHelp("ERROR: Command line parameters too long \n");
  best->set = 1;
  std::memcpy(best->value, value, len + 1);
}

void CMDLINEhelpText(const char *error, char *out, int size)
{
  if (!out || size <= 0)
    return;
  std::memset(out, 0, size_t(size));
  size_t used = 0;
  auto add = [&](const char *s) {
    size_t n = std::strlen(s);
    // Cuts the text so that the last byte stays zero.
    if (used + n >= size_t(size))
      n = size_t(size) - 1 - used;
    std::memcpy(out + used, s, n);
    used += n;
  };
  if (error) {
    add(error);
    add("\n");
  }
  add("Command Line Parameters : \n");
  for (int i = 0; i < cmd.count; i++) {
    if (!cmd.table[i].help)
      continue;
    char name[CMDLINE_NAMEMAX + 1];
    std::snprintf(name, sizeof name, "%.16s", cmd.table[i].name);
    add(" \t-");
    add(name);
    add("\t: ");
    add(cmd.table[i].help);
    add("            \n");
  }
}

void CMDLINEshowHelp(const char *error)
{
  char text[3000];
  CMDLINEhelpText(error, text, sizeof text);
  // The user's own help request is a normal end; a wrong argument is not.
  SYSmessageBoxExit(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL, error ? SYS_EXIT_FATAL : SYS_EXIT_OK);
  // Keeps the promise not to return should the message box come back.
  HOST_exit(error ? SYS_EXIT_FATAL : SYS_EXIT_OK);
}

int CMDLINEisSet(int index)
{
  CmdLineOption *o = option(index);
  return o ? o->set : 0;
}

const char *CMDLINEgetString(int index)
{
  CmdLineOption *o = option(index);
  return o && o->set ? o->value : nullptr;
}

void CMDLINEgetInt(int index, int32_t *out)
{
  CmdLineOption *o = option(index);
  if (o && o->set && out) {
    int v;
    // Text that is no number leaves the caller's default in place.
    if (std::sscanf(o->value, "%d", &v) == 1)
      *out = v;
  }
}

void CMDLINEgetFloat(int index, float *out)
{
  CmdLineOption *o = option(index);
  if (o && o->set && out) {
    float v;
    if (std::sscanf(o->value, "%f", &v) == 1)
      *out = v;
  }
}

void CMDLINEclear()
{
  cmd.table = nullptr;
  cmd.count = 0;
  cmd.registered = 0;
}
