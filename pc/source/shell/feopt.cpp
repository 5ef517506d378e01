/*
 * Keeps the game options as packed bit fields, reaches them through one table of field positions,
 * and stores the user copy in a small checked file. Two records share one state object: the
 * default setters and FEOPTgetWord work on whichever one the current pointer selects, while
 * saving, loading, backup and start-up repair work on the user copy. The defaults have to be in
 * place before the start-up load, because a failed load keeps them and writes them out. The
 * default and start-up paths also close and reopen the title archive around a language change.
 */
#include "pc/source/shell/feopt.h"

#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session_standin.h"

#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/standins.h" // the title archive
#include "pc/source/shell/fepad.h"
#include "pc/source/data/fetm.h"

#include <cstring>

const char FEOPT_FILENAME[] = "saves\\options_fe.dat";

namespace {

// Where each field lies: word, first bit, bit count, largest valid value.
struct FieldRow {
  uint8_t word;
  uint8_t shift;
  uint8_t bits;
  uint32_t max;
};

// Indexed by FeOptField, so the rows must stay in the enum's order. The row {0, 3, 4, 13} for
// FEO_MONTH means word 0, bits 3 to 6, largest value 13.
const FieldRow fields[FEO_FIELDS] = {
    {0, 0, 3, 6},   {0, 3, 4, 13},  {0, 7, 6, 52},   {0, 13, 3, 6}, {0, 16, 4, 14}, {0, 20, 1, 1},
    {0, 21, 2, 2},  {0, 23, 1, 1},  {1, 0, 2, 2},    {1, 2, 2, 3},  {1, 4, 1, 1},   {1, 5, 1, 1},
    {1, 6, 1, 1},   {1, 7, 1, 1},   {1, 8, 1, 1},    {1, 9, 7, 99}, {2, 0, 8, 7},   {2, 8, 8, 3},
    {2, 16, 2, 3},  {2, 18, 1, 1},  {2, 19, 1, 1},   {2, 20, 1, 1}, {3, 0, 8, 100}, {3, 8, 8, 100},
    {3, 16, 8, 100}, {3, 24, 8, 100}, {4, 0, 32, 100}, {5, 0, 32, 3}, {6, 0, 32, 10},
};

struct OptState {
  FEOptions user{};
  FEOptions temp{};
  FEOptions *current = &user;
  int tempflag = 0;
  FEOptions backup{};
  int backupvalid = 0;
  uint16_t teams[2] = {0, 0};
  // The high four bits hold the progress level and the low four the setting; 1 is level 0 with
  // setting 1.
  uint8_t config = 1;
  int defaultlanguage = -1;
};
OptState opt;

// A full-word field is handled apart because shifting a 32-bit 1 by 32 is undefined. Four bits at
// shift 3 give 0xF << 3 = 0x78.
uint32_t mask_of(const FieldRow &f) { return f.bits == 32 ? 0xFFFFFFFFu : ((1u << f.bits) - 1) << f.shift; }

bool valid_language(uint32_t l) { return l == 0 || (l >= 2 && l <= 7); }

void put_record(uint8_t *out, const FEOptions *r)
{
  // Writing the bytes in a fixed order keeps the file and its CRC independent of the machine's own
  // byte order.
  for (int i = 0; i < 8; i++)
    MEM_putle(out + 4 * i, r->word[i], 4);
}

} // namespace

uint32_t FEOPTget(const FEOptions *o, int field)
{
  if (!o || field < 0 || field >= FEO_FIELDS)
    return 0;
  const FieldRow &f = fields[field];
  return (o->word[f.word] & mask_of(f)) >> f.shift;
}

void FEOPTset(FEOptions *o, int field, uint32_t value)
{
  if (!o || field < 0 || field >= FEO_FIELDS)
    return;
  const FieldRow &f = fields[field];
  uint32_t m = mask_of(f);
  // The value is cut to the field's width, not clamped: 16 in the four-bit month field would store
  // 0. Range repair is left to FEOPTfixRangesOf.
  o->word[f.word] = (o->word[f.word] & ~m) | ((value << f.shift) & m);
}

FEOptions *FEOPTcurrent() { return opt.current; }
FEOptions *FEOPTuserCopy() { return &opt.user; }
int FEOPTusingTempCopy() { return opt.tempflag; }
void FEOPTsetDefaultLanguage(int language) { opt.defaultlanguage = language; }
int FEOPTgetDefaultLanguage() { return opt.defaultlanguage; }

void FEOPTinit()
{
  if (opt.defaultlanguage == -1)
    opt.defaultlanguage = 0;
  // Must come before the defaults, which are written through opt.current and would otherwise land
  // in the temporary copy if that was in use.
  FEOPTuseUserCopy();
  opt.config = 1; // progress level 0, setting 1
  opt.teams[0] = opt.teams[1] = 0;
  FEOPTsetDefaults();
  // The pad sides are all none: FEOPTuseUserCopy above reset them.
}

void FEOPTsetDefaults()
{
  FEOPTdefaultWord0();
  FEOPTdefaultWord4();
  FEOPTdefaultWord8();
  // The volumes depend on the language, so this has to follow FEOPTdefaultWord8.
  FEOPTdefaultVolumes();
  FEOPTdefaultBytes16();
}

void FEOPTdefaultWord0()
{
  FEOptions *o = opt.current;
  // Clearing the word first also zeroes the fields not set below. The result is 1 | 13 << 3 | 51
  // << 7 | 6 << 13 | 14 << 16 = 0xED9E9.
  o->word[0] = 0;
  FEOPTset(o, FEO_HALFLENGTH, 1);
  FEOPTset(o, FEO_MONTH, 13);
  FEOPTset(o, FEO_STADIUM, 51);
  FEOPTset(o, FEO_WEATHER, 6);
  FEOPTset(o, FEO_KICKOFF, 14);
}

void FEOPTdefaultWord4()
{
  FEOptions *o = opt.current;
  o->word[1] = 0;
  FEOPTset(o, FEO_SPEED, 1);
  FEOPTset(o, FEO_FOULS, 1);
  FEOPTset(o, FEO_OFFSIDE, 1);
  FEOPTset(o, FEO_STAMINA, 1);
  FEOPTset(o, FEO_INJURIES, 1);
  FEOPTset(o, FEO_STRICTNESS, 50);
}

void FEOPTdefaultWord8()
{
  FEOptions *o = opt.current;
  // Closed before word 2 is cleared, since that word holds the language the archive was opened
  // with.
  DISPOBJcloseTitleArchive();
  o->word[2] = 0;
  FEOPTset(o, FEO_LANGUAGE, uint32_t(opt.defaultlanguage));
  FEOPTset(o, FEO_PRESENTATION, 1);
  FEOPTset(o, FEO_CUTSCENES, 1);
  FEOPTset(o, FEO_SCOREPANEL, 1);
  FEOPTset(o, FEO_FLAGSPANEL, 1);
  DISPOBJopenTitleArchive(int(FEOPTget(o, FEO_LANGUAGE)));
}

void FEOPTdefaultVolumes()
{
  switch (FEOPTget(opt.current, FEO_LANGUAGE)) {
  case 0: case 2: case 6: case 7: FEOPTsetVolumeBytes(70, 50, 50, 50); break;
  case 3: FEOPTsetVolumeBytes(70, 60, 50, 50); break;
  case 4: case 5: FEOPTsetVolumeBytes(70, 70, 50, 50); break;
  // Other language values leave word 3 as it was.
  default: break;
  }
}

void FEOPTdefaultBytes16()
{
  opt.current->word[4] = 75;
  opt.current->word[5] = 1;
  opt.current->word[6] = 10;
}

void FEOPTsetVolumeBytes(int b0, int b1, int b2, int b3)
{
  // The first volume lies in the low byte: 70, 50, 50, 50 gives 0x32323246.
  opt.current->word[3] = uint32_t(b0 & 0xFF) | uint32_t(b1 & 0xFF) << 8 | uint32_t(b2 & 0xFF) << 16 |
                         uint32_t(b3 & 0xFF) << 24;
}

void FEOPTuseUserCopy()
{
  opt.current = &opt.user;
  opt.tempflag = 0;
  FEPADclearSides();
}

void FEOPTuseTempCopy()
{
  // Edits start from the user's values but stay in the temporary copy; nothing here copies them
  // back, and FEOPTsave writes the user copy.
  opt.temp = opt.user;
  opt.current = &opt.temp;
  opt.tempflag = 1;
}

int FEOPTsave() { return FEOPTwriteFile(FEOPT_FILENAME, &opt.user); }
int FEOPTload() { return FEOPTreadFile(FEOPT_FILENAME, &opt.user); }

void FEOPTmakeHeader(uint32_t header[4], const FEOptions *record)
{
  uint8_t bytes[FEOPT_RECORD];
  put_record(bytes, record);
  header[0] = 1;
  header[1] = FEOPT_HEADER;
  header[2] = FEOPT_RECORD;
  header[3] = CRC_calc16(bytes, FEOPT_RECORD) & 0xFFFF;
}

int FEOPTwriteFile(const char *path, const FEOptions *record)
{
  uint8_t file[FEOPT_FILESIZE];
  uint32_t header[4];
  FEOPTmakeHeader(header, record);
  for (int i = 0; i < 4; i++)
    MEM_putle(file + 4 * i, header[i], 4);
  put_record(file + FEOPT_HEADER, record);
  // The file layer writes a temporary file and renames it over the old one.
  return FILE_savequiet(path, file, FEOPT_FILESIZE) ? 1 : 0;
}

int FEOPTreadFile(const char *path, FEOptions *record)
{
  if (!FILE_exists(path) || FILE_sizequiet(path) != FEOPT_FILESIZE)
    return 0;
  void *data = HIFILEload(path, 0x10);
  if (!data)
    return 0;
  int ok = 0;
  // The loaded size is checked as well, because the reads below rely on 48 bytes being present.
  if (HIFILEdataSize(data) == FEOPT_FILESIZE) {
    const uint8_t *b = static_cast<const uint8_t *>(data);
    FEOptions r;
    for (int i = 0; i < 8; i++)
      r.word[i] = MEM_getle(b + FEOPT_HEADER + 4 * i, 4);
    uint32_t header[4];
    // The expected header is rebuilt from the record just read, so one comparison covers the
    // leading 1, both lengths and the CRC.
    FEOPTmakeHeader(header, &r);
    ok = 1;
    for (int i = 0; i < 4; i++)
      if (MEM_getle(b + 4 * i, 4) != header[i])
        ok = 0;
    // The caller's record is written only after the whole header matches, so a failed read leaves
    // it unchanged.
    if (ok)
      *record = r;
  }
  HIFILErelease(data);
  return ok;
}

int FEOPTbackup()
{
  opt.backup = opt.user;
  opt.backupvalid = 1;
  return 1;
}

int FEOPTrestore()
{
  if (!opt.backupvalid)
    return 0;
  opt.user = opt.backup;
  return 1;
}

int FEOPTfixRanges() { return FEOPTfixRangesOf(&opt.user); }

int FEOPTfixRangesOf(FEOptions *o)
{
  FEOptions before = *o;
  FEOptions fixed{};
  for (int f = 0; f < FEO_FIELDS; f++) {
    uint32_t v = FEOPTget(o, f);
    if (f == FEO_LANGUAGE) {
      if (!valid_language(v))
        v = valid_language(uint32_t(opt.defaultlanguage)) ? uint32_t(opt.defaultlanguage) : 0;
    } else if (f == FEO_CAMERA) {
      if (v > fields[f].max)
        v = 0; // a camera outside 1-3 already meant the default camera
    } else if (fields[f].bits == 32 && int32_t(v) < 0) {
      // Full-word fields are tested as signed first: 0xFFFFFFFF becomes 0 rather than the maximum,
      // while 150 in word 4 becomes 100.
      v = 0;
    } else if (v > fields[f].max) {
      v = fields[f].max;
    }
    FEOPTset(&fixed, f, v);
  }
  // The driver's own limits: the hardware path draws the whole screen, the
  // software path runs at its two lower resolutions.
  if (SYSisSoftwareDriver()) {
    // The table has already limited this word to 0 to 3, so here 2 and 3 become 1.
    if (fixed.word[5] != 0 && fixed.word[5] != 1)
      fixed.word[5] = 1;
  } else if (fixed.word[6] < 10) {
    // The table's maximum is also 10, so without the software driver the word ends up exactly 10.
    fixed.word[6] = 10;
  }
  *o = fixed; // bits no field uses, and word 28, become 0
  return std::memcmp(&before, o, sizeof before) != 0;
}

void FEOPTloadAtStartup()
{
  // Taken before the load overwrites it; it is the language the title archive is open under.
  uint32_t deflang = FEOPTget(&opt.user, FEO_LANGUAGE);
  if (!FEOPTload()) {
    FEOPTsave();
  } else if (FEOPTget(&opt.user, FEO_LANGUAGE) != deflang) {
    // The title archive is closed under the language it was opened with.
    uint32_t loaded = FEOPTget(&opt.user, FEO_LANGUAGE);
    FEOPTset(&opt.user, FEO_LANGUAGE, deflang);
    DISPOBJcloseTitleArchive();
    FEOPTset(&opt.user, FEO_LANGUAGE, loaded);
    DISPOBJopenTitleArchive(int(loaded));
  }
  if (FEOPTfixRanges())
    FEOPTsave();
}

void FEOPTunlockNextLevel()
{
  // A config of 0x31 becomes 0x41; at level 11 it stays as it is, and the low four bits are kept.
  int level = opt.config >> 4;
  if (level < 11)
    level++;
  opt.config = uint8_t((opt.config & 0x0F) | level << 4);
}

int FEOPTgetProgressLevel() { return opt.config >> 4; }
void FEOPTsetProgressLevel(int level) { opt.config = uint8_t((opt.config & 0x0F) | (level < 0 ? 0 : level > 11 ? 11 : level) << 4); }
void FEOPTsetConfigSetting(int value) { opt.config = uint8_t((opt.config & 0xF0) | (value & 0x0F)); }
int FEOPTgetConfigSetting() { return opt.config & 0x0F; }
uint16_t FEOPTgetLastTeam(int which) { return opt.teams[which & 1]; }
void FEOPTsetLastTeam(int which, uint16_t team) { opt.teams[which & 1] = team; }

uint32_t FEOPTgetWord(int byteOffset)
{
  const FEOptions *o = FEOPTcurrent();
  // Offsets inside a word round down to it, so 13 reads word 3.
  return o && byteOffset >= 0 && byteOffset < FEOPT_RECORD ? o->word[byteOffset / 4] : 0;
}

int FEOPTgetLanguage() { return int(FEOPTgetWord(8) & 0xFF); }

namespace {
// The set-up flag of the game set-up block (the block's other facts live
// with their owners: the game mode and the next match's teams in the
// tournament globals, the controller-side rows with the pads).
uint8_t setup_flag = 0;
} // namespace

void FEOPTresetGameSetup()
{
  // The game set-up block: every fact back to its unset value, then the
  // start-up game mode and the set-up flag.
  FetmGlobals *g = FETMglobals();
  g->gameMode = 22;
  g->nextTeams[0] = g->nextTeams[1] = 0xFFFF;
  FEPADclearSides();
  setup_flag = 1;
  // The match settings, cleared whole; stamina is on unless the options
  // say otherwise.
  *Match_settings() = MatchSettings{};
  // Set after the clear above, which would overwrite it.
  Match_settings()->staminaOn = 1;
}

void FEOPTsetSetupFlag(int value) { setup_flag = uint8_t(value); }
int FEOPTgetSetupFlag() { return setup_flag; }
