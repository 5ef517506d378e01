// Save slots and database saves; see the header.
#include "pc/source/data/saveslot.h"
#include "mosk/pc/sys.h"

#include "host/host_file.h"
#include "mosk/cmn/crc.h"
#include "pc/source/comm/comm.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournplayoff.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/standins.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char SLOT_MAGIC[4] = {'S', 'L', 'O', 'T'};
constexpr const char *CONFIG_FILE = "saves\\cfgopt.dat";
enum { CONFIG_BYTES = 8, FAILURE_TEXT = 925, FAILURE_BUTTON_RELOAD = 24, FAILURE_BUTTON_LEAVE = 25 };
constexpr uint32_t FAILURE_BOX = 0xFABFAB01u;

bool writeHostFile(const char *path, const void *data, size_t length);

struct SaveState {
  int32_t errorWord = 0;
  int32_t resultWord = 0;
  std::unique_ptr<SaveSlot[]> slots{new SaveSlot[SAVE_SLOTS]()};
  bool damaged[SAVE_SLOTS] = {};
  std::string damage[SAVE_SLOTS]; // why each damaged slot was refused
  bool boxOpen = false;
  SaveWriteFn writer = writeHostFile;
};
SaveState sv;

bool writeHostFile(const char *path, const void *data, size_t length)
{
  const int fd = HOST_fileopen(path, HOST_FILE_WRITE | HOST_FILE_CREATE | HOST_FILE_EXCL);
  if (fd < 0)
    return false;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < length) {
    const int64_t n = HOST_filewrite(fd, p + done, length - done);
    if (n <= 0)
      break;
    done += size_t(n);
  }
  const bool ok = done == length && HOST_filesync(fd) == 0;
  return HOST_fileclose(fd) == 0 && ok;
}

std::string hostPath(const char *libraryPath)
{
  char out[4096];
  return HOST_translatepath(libraryPath, out, sizeof out) ? std::string(out) : std::string();
}

// A temporary of this writer's own beside the target, written whole and
// synced; "" when it could not be made.
std::string writeTemporary(const std::string &target, const void *data, size_t length)
{
  const size_t slash = target.rfind('/');
  if (slash != std::string::npos && !HOST_makefolders(target.substr(0, slash).c_str()))
    return "";
  for (int tries = 0; tries < 8; ++tries) {
    char suffix[48];
    HOST_tempsuffix(suffix, sizeof suffix);
    const std::string tmp = target + suffix;
    if (sv.writer(tmp.c_str(), data, length))
      return tmp;
    HOST_filedelete(tmp.c_str());
  }
  return "";
}

// Files replaced as a set: every temporary first, then the renames; on a
// failure before the renames every old file stays.
bool replaceFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files)
{
  std::vector<std::string> targets, temps;
  for (const auto &[name, bytes] : files) {
    const std::string target = hostPath(name.c_str());
    const std::string tmp = target.empty() ? "" : writeTemporary(target, bytes.data(), bytes.size());
    if (tmp.empty()) {
      for (const std::string &t : temps)
        HOST_filedelete(t.c_str());
      return false;
    }
    targets.push_back(target);
    temps.push_back(tmp);
  }
  bool ok = true;
  for (size_t i = 0; i < temps.size(); ++i)
    if (HOST_filerename(temps[i].c_str(), targets[i].c_str()) != 0) {
      HOST_filedelete(temps[i].c_str());
      ok = false;
    } else {
      // The temporaries of writers killed mid-save go with a good write.
      HOST_removestaletemps(targets[i].c_str());
    }
  return ok;
}

// The whole file, at most limit bytes (a longer file reads as limit + 1);
// false when it does not exist or cannot be read.
bool readFile(const char *libraryPath, size_t limit, std::vector<uint8_t> *out)
{
  const std::string path = hostPath(libraryPath);
  const int fd = path.empty() ? -1 : HOST_fileopen(path.c_str(), HOST_FILE_READ);
  if (fd < 0)
    return false;
  const int64_t size = HOST_filesize(fd);
  bool ok = size >= 0;
  if (ok) {
    const size_t want = size_t(size) > limit ? limit + 1 : size_t(size);
    out->assign(want, 0);
    size_t done = 0;
    while (done < want) {
      const int64_t n = HOST_fileread(fd, out->data() + done, want - done);
      if (n <= 0)
        break;
      done += size_t(n);
    }
    ok = done == want;
  }
  HOST_fileclose(fd);
  return ok;
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}

uint16_t slotCrc(const uint8_t *slotBytes) { return uint16_t(CRC_calc16(slotBytes + 2, SAVE_SLOT_BYTES - 2)); }

bool validSlot(int slot) { return slot >= 0 && slot < SAVE_SLOTS; }

std::string text(int id) { return TEXTget(id) ? TEXTget(id) : ""; }

std::string teamName(int team)
{
  const char *t = TEXTget(2000 + team);
  if (t && std::strcmp(t, "NOSTRING!") != 0)
    return t;
  static TeamInfo info;
  return KQDBgetTeam(&info, team) ? std::string(info.fullName, strnlen(info.fullName, sizeof info.fullName))
                                  : std::to_string(team);
}

void copyText(char *dest, size_t size, const std::string &s)
{
  std::memset(dest, 0, size);
  std::memcpy(dest, s.data(), std::min(s.size(), size - 1));
}

// The slot's title and lines from the competition as it stands.
void describe(SaveSlot &s)
{
  const FetmGlobals &g = *FETMglobals();
  Cup *t = FETMcup();
  const int user = g.userTeams[0];
  std::string title, line1, line2;
  CupStage *stage = t ? TOURNgetStage(t, 0) : nullptr;
  const CupFixture *f = nullptr;
  if (t && stage && FETMhasUserFixturePending())
    f = TOURNgetNextTeamFixture(t, 0, TOURNfindTeamGroup(t, 0, user), user);
  if (f) {
    int stageText = 0;
    switch (TOURNgetStageType(t, 0)) {
    case 0: stageText = g.gameMode == 4 ? 79 : g.gameMode == 5 ? 78 : 0; break;
    case 1: {
      const int r = TOURNgetRoundType(t);
      stageText = r == 3 ? 90 : r == 4 ? 91 : r == 5 ? 92 : 0;
      break;
    }
    case 2: stageText = 109; break;
    default: break;
    }
    const int year = g.gameMode == 24 ? 1960 + 4 * g.classicNumber : 1998 + f->year;
    const std::string texts[4] = {text(480 + f->day), text(331 + f->month), text(g.gameMode == 24 ? 113 : 14),
                                  stageText ? text(stageText) : std::string()};
    line2 = texts[0] + " " + texts[1] + " " + std::to_string(year) + " " + texts[2] + " " + texts[3];
    title = teamName(f->home == user ? f->home : f->away);
    line1 = teamName(f->home) + " " + text(6) + " " + teamName(f->away);
  } else if (t && user != 0xFFFF) {
    // The competition is over for the user (or has no next match): the
    // outcome and the last result of the schedule.
    const std::string name = teamName(user);
    if (TOURNisRunning(t) && TOURNgetWinner(t, 0) == user) {
      const int number = g.gameMode == 4 ? 2000 : 60 + 4 * g.classicNumber;
      line2 = FETMformat(TEXTget(1104), &name, 1, &number, 1);
    } else {
      line2 = FETMformat(TEXTget(1105), &name, 1, nullptr, 0);
    }
    if (FullSchedule *fs = TOURNisRunning(t) ? TOURNbuildFullSchedule(t) : nullptr) {
      if (fs->count) {
        const ScheduleEntry &e = fs->entries[fs->count - 1];
        line1 = teamName(int(e.teams & 0x3FFF)) + "  " + std::to_string(e.homeGoals) + " - " +
                std::to_string(e.awayGoals) + "  " + teamName(int(e.teams >> 14 & 0x3FFF));
      }
      TOURNfreeFullSchedule(fs);
    }
    title = name;
  }
  copyText(s.title, sizeof s.title, title);
  copyText(s.line1, sizeof s.line1, line1);
  copyText(s.line2, sizeof s.line2, line2);
}

} // namespace

bool SAVEslotFileName(int slot, char *out, size_t size)
{
  if (!validSlot(slot))
    return false;
  const int n = std::snprintf(out, size, "%s%02d", "saves\\tavodata.s", slot);
  return n > 0 && size_t(n) < size;
}

std::string SAVEcheckSlotFile(std::span<const uint8_t> file, SaveSlot *out)
{
  if (file.size() != size_t(SAVE_FILE_BYTES))
    return "the file holds " + std::to_string(file.size()) + " bytes, not " + std::to_string(SAVE_FILE_BYTES);
  if (std::memcmp(file.data(), SLOT_MAGIC, 4) != 0)
    return "the file is no save slot";
  if (le32(file.data() + 4) != uint32_t(SAVE_FILE_BYTES))
    return "the length field is " + std::to_string(le32(file.data() + 4));
  const uint8_t *slot = file.data() + SAVE_FILE_HEADER;
  const uint16_t stored = uint16_t(slot[0] | slot[1] << 8);
  if (stored != slotCrc(slot))
    return "the checksum does not match";
  if (slot[2] == 1) {
    const std::string why = TOURNcheckImage(std::span<const uint8_t>(slot + SAVE_HEAD, IMG_SIZE));
    if (!why.empty())
      return "its competition is damaged: " + why;
  }
  if (out) {
    std::memcpy(out, slot, SAVE_SLOT_BYTES);
    out->title[sizeof out->title - 1] = 0;
    out->line1[sizeof out->line1 - 1] = 0;
    out->line2[sizeof out->line2 - 1] = 0;
  }
  return "";
}

void SAVEclearSlots()
{
  std::memset(static_cast<void *>(sv.slots.get()), 0, sizeof(SaveSlot) * SAVE_SLOTS);
  for (bool &d : sv.damaged)
    d = false;
}

// Every slot is read (a bad one hides none after it); the first failure's
// code is kept for the screen, once.
void SAVEloadAllSlots(int flag)
{
  if (flag == 1)
    return;
  SAVEclearSlots();
  int first = 0;
  const bool host = COMMcommand(COMM_IS_HOST, nullptr, 0) != 0;
  const bool linked = COMMcommand(COMM_IS_CONNECTED, nullptr, 0) != 0;
  for (int i = 0; i < SAVE_SLOTS; ++i) {
    SaveSlot &s = sv.slots[i];
    if (host) {
      const int code = SAVEreadSlotFile(i);
      if (code && !first)
        first = code;
      // The other machines see the head: checksum, use, title and lines.
      if (linked)
        COMMcommand(COMM_SEND_WAIT_ALIAS, &s, SAVE_HEAD);
    } else {
      uint8_t head[SAVE_HEAD] = {};
      COMMcommand(COMM_RECEIVE_WAIT_ALIAS, head, SAVE_HEAD);
      std::memcpy(&s, head, SAVE_HEAD);
      if (s.inUse > 2)
        s.inUse = 0;
      s.title[sizeof s.title - 1] = s.line1[sizeof s.line1 - 1] = s.line2[sizeof s.line2 - 1] = 0;
      sv.resultWord = 0;
    }
  }
  if (first)
    sv.resultWord = first;
}

const SaveSlot *SAVEgetSlot(int slot) { return validSlot(slot) ? &sv.slots[slot] : nullptr; }
int SAVEisSlotUsed(int slot) { return validSlot(slot) ? sv.slots[slot].inUse : 0; }
bool SAVEisSlotDamaged(int slot) { return validSlot(slot) && sv.damaged[slot]; }
const char *SAVEslotDamage(int slot) { return validSlot(slot) && sv.damaged[slot] ? sv.damage[slot].c_str() : ""; }

// A missing file is a free slot; a damaged one is free in memory, marked
// damaged and left on disk untouched.
int SAVEreadSlotFile(int slot)
{
  char name[64];
  if (!SAVEslotFileName(slot, name, sizeof name))
    return SAVE_DAMAGED;
  SaveSlot &s = sv.slots[slot];
  std::memset(static_cast<void *>(&s), 0, sizeof s);
  sv.damaged[slot] = false;
  std::vector<uint8_t> file;
  if (!readFile(name, SAVE_FILE_BYTES, &file))
    return SAVE_OK;
  const std::string why = SAVEcheckSlotFile(file, &s);
  if (!why.empty()) {
    std::memset(static_cast<void *>(&s), 0, sizeof s);
    sv.damaged[slot] = true;
    sv.damage[slot] = file.size() > size_t(SAVE_FILE_BYTES)
                          ? "the file holds more than " + std::to_string(SAVE_FILE_BYTES) + " bytes"
                          : why;
    return SAVE_DAMAGED;
  }
  return SAVE_OK;
}

int SAVEwriteSlot(int slot)
{
  char name[64];
  if (!SAVEslotFileName(slot, name, sizeof name))
    return SAVE_WRITE_FAILED;
  const uint8_t *image = FETMstoreToSave();
  if (!image)
    return SAVE_WRITE_FAILED;
  SaveSlot &s = sv.slots[slot];
  // The slot keeps its previous head and image when the write fails.
  auto previous = std::make_unique<SaveSlot>(s);
  const bool wasDamaged = sv.damaged[slot];
  s.inUse = 1;
  describe(s);
  std::memcpy(s.image, image, IMG_SIZE);
  s.crc = slotCrc(reinterpret_cast<const uint8_t *>(&s));
  std::vector<uint8_t> file(SAVE_FILE_BYTES, 0);
  std::memcpy(file.data(), SLOT_MAGIC, 4);
  put32(file.data() + 4, SAVE_FILE_BYTES);
  std::memcpy(file.data() + SAVE_FILE_HEADER, &s, SAVE_SLOT_BYTES);
  // In a linked game only the host keeps slot files (an unlinked machine is
  // its own host); the others hold the slot in memory.
  if (!COMMcommand(COMM_IS_HOST, nullptr, 0))
    return SAVE_OK;
  if (!replaceFiles({{name, std::move(file)}})) {
    s = *previous;
    sv.damaged[slot] = wasDamaged;
    return SAVE_WRITE_FAILED;
  }
  sv.damaged[slot] = false;
  return SAVE_OK;
}

int SAVErestoreSlot(int slot, uint32_t *nextScreen)
{
  if (SAVEisSlotUsed(slot) != 1)
    return 0;
  SaveSlot &s = sv.slots[slot];
  if (COMMcommand(COMM_IS_CONNECTED, nullptr, 0)) {
    if (COMMcommand(COMM_IS_HOST, nullptr, 0)) {
      COMMcommand(COMM_SEND_WAIT, &s, SAVE_SLOT_BYTES);
    } else {
      // The host's slot, taken only when whole and its checksum matches.
      auto got = std::make_unique<SaveSlot>();
      if (!COMMcommand(COMM_RECEIVE_WAIT, got.get(), SAVE_SLOT_BYTES) ||
          got->crc != slotCrc(reinterpret_cast<const uint8_t *>(got.get())) || got->inUse != 1)
        return SAVE_DAMAGED;
      s = *got;
    }
  }
  const std::string why = TOURNcheckImage(std::span<const uint8_t>(s.image, IMG_SIZE));
  if (!why.empty())
    return SAVE_DAMAGED;
  if (!FETMsaveLayoutIsCurrent(s.image)) {
    char name[64] = "";
    SAVEslotFileName(slot, name, sizeof name);
    SYS_errorhook("%s: saved by an earlier version of the game, whose competition cannot be restored\n", name);
    return SAVE_DAMAGED;
  }
  const uint32_t language = FEOPTget(FEOPTcurrent(), FEO_LANGUAGE);
  const uint32_t screen = FETMrestoreFromSave(sv.slots[slot].image);
  if (nextScreen)
    *nextScreen = screen;
  // The game brings the options it was played with: their volumes and, when
  // it differs, their language (the title archive is closed under the
  // language it was opened with).
  FESYSsetVolumes();
  const uint32_t restored = FEOPTget(FEOPTcurrent(), FEO_LANGUAGE);
  if (restored != language) {
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, language);
    DISPOBJcloseTitleArchive();
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, restored);
    DISPOBJopenTitleArchive(int(restored));
    FESYSchangeLanguage();
  }
  return 0;
}

int SAVEshowWriteError(int code)
{
  if (code > 0)
    return code;
  if (code == SAVE_WRITE_FAILED) {
    // The failure box: text 925, buttons 24 (try again) and 25 (leave),
    // shown over the screen that wrote; its buttons reach the screen, which
    // hands them to SAVEsetErrorAnswer.
    sv.boxOpen = true;
    sv.errorWord = SAVE_WRITE_FAILED;
    if (const FEscreen *screen = FESYSgetScreen(); screen && screen->id[0]) {
      FEBOXopen(2, FAILURE_BOX);
      FEBOXsetLineId(0, FAILURE_TEXT);
      FEBOXsetButtonId(0, FAILURE_BUTTON_RELOAD);
      FEBOXsetButtonId(1, FAILURE_BUTTON_LEAVE);
    }
  }
  return 0;
}

void SAVEsetErrorAnswer(int button)
{
  if (sv.errorWord != SAVE_WRITE_FAILED)
    return;
  if (button == 0)
    sv.resultWord = 2;
  else if (button == 1)
    sv.resultWord = 1;
  else
    return;
  sv.boxOpen = false;
}

// The answer is handed over once; the box's error word goes with it.
int SAVEtakeResult()
{
  const int r = sv.resultWord;
  sv.resultWord = 0;
  if (r == 1 || r == 2)
    sv.errorWord = 0;
  return r;
}

void SAVEonScreenExit() {}
bool SAVEfailureBoxOpen() { return sv.boxOpen; }
void SAVEsetWriter(SaveWriteFn fn) { sv.writer = fn ? fn : writeHostFile; }

int SAVEwriteDatabaseEdits()
{
  static const struct {
    int table;
    const char *name;
  } files[] = {{KQDB_EDITTEAMS, "saves\\team.sve"},
               {KQDB_EDITPLAYERS, "saves\\player.sve"},
               {KQDB_LINKS, "saves\\transfer.sve"},
               {KQDB_MANAGE, "saves\\manage.sve"}};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> set;
  for (const auto &f : files) {
    const int32_t size = KQDBtableImageSize(f.table);
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (size <= 0 || KQDBwriteTableImage(f.table, bytes) != size)
      return SAVE_WRITE_FAILED;
    set.push_back({f.name, std::move(bytes)});
  }
  return replaceFiles(set) ? SAVE_OK : SAVE_WRITE_FAILED;
}

int SAVEloadDatabaseEdits()
{
  static const struct {
    int table;
    const char *name;
  } files[] = {{KQDB_EDITTEAMS, "saves\\team.sve"},
               {KQDB_EDITPLAYERS, "saves\\player.sve"},
               {KQDB_MANAGE, "saves\\manage.sve"},
               {KQDB_LINKS, "saves\\transfer.sve"}};
  for (const auto &f : files) {
    std::vector<uint8_t> bytes;
    const int32_t capacity = 4 + 2 * KQDBtableImageSize(f.table) + (1 << 20);
    // The reader checks size, count, table and order; a bad file keeps the table.
    if (readFile(f.name, size_t(capacity), &bytes) && !KQDBreadTableImage(f.table, bytes))
      std::fprintf(stderr, "%s is damaged and was not read: %s\n", f.name, KQDBlastError());
  }
  return SAVE_OK;
}

int SAVEwriteFrontEndOptions() { return FEOPTsave() ? SAVE_OK : SAVE_WRITE_FAILED; }

int SAVEwriteConfigOptions()
{
  std::vector<uint8_t> b(CONFIG_BYTES, 0);
  const uint16_t a = FEOPTgetLastTeam(0), c = FEOPTgetLastTeam(1);
  b[0] = uint8_t(a);
  b[1] = uint8_t(a >> 8);
  b[2] = uint8_t(c);
  b[3] = uint8_t(c >> 8);
  put32(b.data() + 4, uint32_t(FEOPTgetConfigSetting() & 0x0F) | uint32_t(FEOPTgetProgressLevel() & 0x0F) << 4);
  return replaceFiles({{CONFIG_FILE, std::move(b)}}) ? SAVE_OK : SAVE_WRITE_FAILED;
}

// Values from the file are brought into range: goal target 1-10, unlock
// level at most 11, a team the database does not hold becomes 0.
int SAVEloadConfigOptions()
{
  std::vector<uint8_t> b;
  if (!readFile(CONFIG_FILE, CONFIG_BYTES, &b)) {
    SAVEwriteConfigOptions();
    return SAVE_OK;
  }
  if (b.size() != CONFIG_BYTES)
    return SAVE_OK;  // a foreign file: the values stay as they are
  static TeamInfo info;
  for (int i = 0; i < 2; ++i) {
    const int team = b[2 * i] | b[2 * i + 1] << 8;
    const bool known = team != 0 && KQDBfilesAttached() && KQDBgetTeam(&info, team);
    FEOPTsetLastTeam(i, uint16_t(known || (team != 0 && !KQDBfilesAttached()) ? team : 0));
  }
  const uint32_t word = le32(b.data() + 4);
  const int goal = int(word & 0x0F), level = int(word >> 4 & 0x0F);
  FEOPTsetConfigSetting(goal < 1 ? 1 : goal > 10 ? 10 : goal);
  FEOPTsetProgressLevel(level > 11 ? 11 : level);
  return SAVE_OK;
}
