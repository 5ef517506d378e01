// The command line: a caller-owned table of named options, parsed once at
// start-up. An argument is '-' or '/' followed by an option name (any case)
// and, with no separator, its value ("-GAMMA1.5"). A wrong argument or "-?"
// ends the program with the option list.
#pragma once
#include <cstdint>

enum { CMDLINE_NAMEMAX = 16, CMDLINE_VALUEMAX = 100 };

struct CmdLineOption {
  char name[CMDLINE_NAMEMAX];
  const char *help; // NULL: not listed
  char value[CMDLINE_VALUEMAX];
  int32_t set;
};

// The program's table, by index.
enum { CMDLINE_MVER = 0, CMDLINE_GAMMA, CMDLINE_DS3D, CMDLINE_AUDIO, CMDLINE_VIDEO, CMDLINE_OPTIONS };
extern CmdLineOption MAINoptions[CMDLINE_OPTIONS];

void CMDLINEregister(CmdLineOption *table, int count);
void CMDLINEparse(int argc, char **argv);
void CMDLINEparseArg(const char *arg);
[[noreturn]] void CMDLINEshowHelp(const char *error);
// The help box text (for the box and for tests); NULL error: none.
void CMDLINEhelpText(const char *error, char *out, int size);
int CMDLINEisSet(int index);
const char *CMDLINEgetString(int index);
void CMDLINEgetInt(int index, int32_t *out);
void CMDLINEgetFloat(int index, float *out);
void CMDLINEclear();
