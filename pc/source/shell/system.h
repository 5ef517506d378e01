// The system module of the shell: where the game is installed (install
// settings, install folder, data root, install language), the language of
// messages before any options exist, the start-up checks of the desktop and
// the free disk space, system message boxes localised from the message
// archive, and the data-file loader with its optional CRC trailer.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  SYS_PATHMAX = 256,      // data paths, the NUL included
  SYS_MESSAGEMAX = 1024,  // system message texts, the NUL included
  SYS_MESSAGES = 4,       // system messages 0..3
  SYS_LANGUAGES = 9,      // install languages 0..8
};

// System messages.
enum { SYSMSG_NOT_INSTALLED = 0, SYSMSG_COLOUR_DEPTH = 2, SYSMSG_DISK_SPACE = 3 };

// Message box kinds (button sets), answers and exit rules.
enum {
  SYSBOX_ABORTRETRYIGNORE = 0,
  SYSBOX_OK = 1,
  SYSBOX_OKCANCEL = 2,
  SYSBOX_RETRYCANCEL = 3,
  SYSBOX_YESNO = 4,
  SYSBOX_YESNOCANCEL = 5,
};
enum {
  SYSANS_ABORT = 0,
  SYSANS_RETRY = 1,
  SYSANS_IGNORE = 2,
  SYSANS_OK = 3,
  SYSANS_CANCEL = 4,
  SYSANS_YES = 5,
  SYSANS_NO = 6,
};
enum {
  SYSEXIT_FATAL = 1,     // the display closes first; the program always ends
  SYSEXIT_ON_CANCEL = 2,
  SYSEXIT_ON_ABORT = 3,
  SYSEXIT_ON_NO = 4,
};

// ---- Install settings and language ----------------------------------------

// Reads a value of the install settings into buf (at most size bytes).
int SYSreadRegistry(const char *name, char *buf, int size);
void SYSinitPaths();
int SYSreadInstallSettings();
void SYSfatalNotInstalled();
void SYSclosePaths();
int SYSpathsReady();
const char *SYSgetInstallFolder();
int SYSgetInstallLanguage();
// The language index of a language name (any case), -1 when unknown.
int SYSlanguageIndex(const char *name);
int SYSgetLanguage();
int SYSisListedLocale();
int SYSsystemLanguage();

// ---- System messages ------------------------------------------------------

// The text of a system message in a language (-1: the message language).
const char *SYSgetMessage(int index, int language);
// The not-installed message of the language followed by what is wrong: the
// setting, its value (made printable, shortened) and the settings file, and
// why the value cannot be used. Ends the program.
void SYSfatalSetting(const char *name, const char *value, const char *why, int language);
// The built-in not-installed text of a language (English outside 0..8).
const char *SYSbuiltinMessage(int language);
// The "30" -> "50" and "QORV" -> "TAVO" rewrite of a message text in place.
void SYSrewriteMessage(char *text);
// Shows a box; returns the answer, or ends the program when the exit rule
// says so. The text is shown as it stands (never taken as a format).
int SYSmessageBox(const char *title, const char *text, int kind, int exitrule);
// The same with the process exit code used when the box ends the program.
int SYSmessageBoxExit(const char *title, const char *text, int kind, int exitrule, int exitcode);
int SYScheckColourDepth(int minimum);
// Free bytes on the file system that holds the folder (a library path; a
// folder not made yet is measured at its nearest existing parent). Fewer
// than minimum, a full disk included, shows the low-space box; 0 without a
// box when the file system gives no answer.
uint64_t SYScheckDiskSpace(const char *root, uint64_t minimum);

// ---- Data files -----------------------------------------------------------

// The install folder followed by the name when that exists, else the data
// root followed by the name. 0 (out empty, reported) when it does not fit
// the out buffer of size bytes.
int SYSmakeDataPath(char *out, size_t size, const char *name);
const char *SYSgetDataRoot(char *buffer);

// Checks the trailer of an attempt: 0 accept (size made trailer-less), 1 try
// again, 2 give up.
int SYScheckTrailer(const void *block, int32_t bytesread, int32_t *size);
void SYSresetAttempts();
void *SYSreadWhole(const char *path, int heapflags, int32_t *bytesread, int32_t *size);
// Unpacks into a destination of capacity bytes; status 2 when it does not
// fit or fails. Frees the packed block.
void *SYSunpackInto(int *status, void *packed, int32_t size, void *dest, int32_t capacity);
void *SYSunpackNew(int *status, const char *path, void *block, int32_t size, int heapflags);
// Copies size bytes (status 2 when more than capacity) and frees the block.
void *SYScopyInto(int *status, void *block, void *dest, int32_t size, int32_t capacity);

// Loads a data file (destination of capacity bytes, or none for a new
// block): trailer check with up to three attempts, optional unpack. With
// the fatal flag a failure shows "Device Error" and ends the program.
// *loadedsize (when given) receives the data size.
// With needtrailer the file must end in its check trailer: one without it
// (cut short, or with bytes appended) is damaged.
void *SYSloadFile(const char *name, void *dest, int32_t capacity, int heapflags, int fatal, int unpack,
                  int32_t *loadedsize = nullptr, int needtrailer = 0);
int SYSdataFileExists(const char *name);
int SYSopenDataFile(const char *name, int mode, int priority, int32_t *handle);
int32_t SYSmountArchive(const char *name);
void SYSunmountArchive(int32_t archive);
// Writes the install folder followed by the name through a temporary file
// and a rename; the bytes written, 0 on failure (the old file stays).
int32_t SYSsaveFile(const char *name, const void *data, int32_t size);
