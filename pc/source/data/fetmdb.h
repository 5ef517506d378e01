// Loading the football database for the tournament front end: the main
// file, the player-name file and the language file of the options'
// language from data\cmn\fe, attached to freshly opened tables.
#pragma once
#include <cstdint>

// How the files are read: a loaded block and its size (nullptr when the
// file is missing), and its release. Plain file reads below data\cmn\fe of
// the current folder until FETMloadDatabase installs the resource
// registry's.
struct FetmFileOps {
  void *(*load)(const char *name, int32_t *size);
  void (*release)(void *data);
};
void FETMsetFileOps(const FetmFileOps &ops);

// 1 loaded and attached; 0 when a file is missing or damaged (reported,
// naming the file), and the database stays closed. Each file must end in
// its check trailer, and the attached database must pass the checks of
// `kqtool validate`.
int FETMloadDatabase();
// The same with the language given (FETMloadDatabase takes the options').
int FETMloadDatabaseIn(int language);
void FETMcloseDatabase();
// Replaces the language file: 2 French, 3 German, 4 Italian, 5 Spanish,
// 6 Swedish, 7 Dutch, English for any other number. A file that is missing
// or damaged keeps the one loaded before.
void FETMloadLanguageDatabase(int language);
int FETMdatabaseLoaded();
const char *FETMlanguageFileName(int language);
