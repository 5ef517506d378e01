// The user's game options: a 32-byte record of eight little-endian words
// (bit fields in words 0, 4, 8 and 12, integers in 16, 20 and 24), a user
// copy and a temporary copy with a pointer to the current one, and the
// option file "saves\options_fe.dat" (a 16-byte header with the record's
// CRC, then the record).
#pragma once
#include <cstdint>

struct FEOptions {
  uint32_t word[8]; // word[i] is the word at byte 4 * i
};

enum { FEOPT_RECORD = 32, FEOPT_HEADER = 16, FEOPT_FILESIZE = 48 };
extern const char FEOPT_FILENAME[];

// The fields, named by where they lie.
enum FeOptField {
  FEO_HALFLENGTH, FEO_MONTH, FEO_STADIUM, FEO_WEATHER, FEO_KICKOFF, FEO_CLOCKSTOP, FEO_SUBS, FEO_EQUAL,
  FEO_DIFFICULTY, FEO_SPEED, FEO_FOULS, FEO_OFFSIDE, FEO_STAMINA, FEO_INJURIES, FEO_FIXEDREF, FEO_STRICTNESS,
  FEO_LANGUAGE, FEO_CAMERA, FEO_PRESENTATION, FEO_CUTSCENES, FEO_SCOREPANEL, FEO_FLAGSPANEL,
  FEO_VOLUME0, FEO_VOLUME1, FEO_VOLUME2, FEO_VOLUME3,
  FEO_DETAIL, FEO_RESOLUTION, FEO_SCREENSIZE,
  FEO_FIELDS
};
uint32_t FEOPTget(const FEOptions *o, int field);
void FEOPTset(FEOptions *o, int field, uint32_t value);

// The current copy (the user copy unless the temporary one is in use).
FEOptions *FEOPTcurrent();
// The current record's word at a byte offset (8: the language in the low
// byte; 12: the four volumes); 0 outside the record.
uint32_t FEOPTgetWord(int byteOffset);
int FEOPTgetLanguage();
FEOptions *FEOPTuserCopy();
int FEOPTusingTempCopy();

// The default language, set by the shell from the settings or the system.
void FEOPTsetDefaultLanguage(int language);
int FEOPTgetDefaultLanguage();

void FEOPTinit();
void FEOPTsetDefaults();
void FEOPTuseUserCopy();
void FEOPTuseTempCopy();
int FEOPTsave();
int FEOPTload();
int FEOPTwriteFile(const char *path, const FEOptions *record);
int FEOPTreadFile(const char *path, FEOptions *record);
void FEOPTmakeHeader(uint32_t header[4], const FEOptions *record);
int FEOPTbackup();
int FEOPTrestore();
// Brings every field of the user copy into its range; 1 when anything changed.
int FEOPTfixRanges();
// The same for any record (one taken from a saved game); 1 when it changed.
int FEOPTfixRangesOf(FEOptions *o);
// The start-up sequence: load the file (saving the defaults when it cannot
// be read), switch the title archive when the loaded language differs from
// the defaults', repair the ranges and save when anything changed.
void FEOPTloadAtStartup();
void FEOPTunlockNextLevel();
int FEOPTgetProgressLevel();
int FEOPTgetConfigSetting();
// The unlock level (0-11, clamped) and the goal target (low four bits).
void FEOPTsetProgressLevel(int level);
void FEOPTsetConfigSetting(int value);
uint16_t FEOPTgetLastTeam(int which);
void FEOPTsetLastTeam(int which, uint16_t team);
void FEOPTresetGameSetup();
void FEOPTsetSetupFlag(int value);
int FEOPTgetSetupFlag();

void FEOPTdefaultWord0();
void FEOPTdefaultWord4();
void FEOPTdefaultWord8();
void FEOPTdefaultVolumes();
void FEOPTdefaultBytes16();
void FEOPTsetVolumeBytes(int b0, int b1, int b2, int b3);
