// Stand-ins for neighbouring services of the screen system.
#include "pc/source/shell/fe_standins.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/file.h"
#include "pc/source/shell/feutil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace {
struct NoCase {
  bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct {
  std::vector<std::string> paths;
  std::map<std::string, std::vector<uint8_t>, NoCase> images;
  std::map<int, std::string> texts;
  std::string textBuf[4];
  int textNext = 0;
  StandinState state;
  std::vector<std::string> log;
} s_si;

void note(const char *fmt, ...)
{
  char line[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  s_si.log.push_back(line);
}

void *blockOf(const uint8_t *data, size_t size)
{
  void *b = MEM_alloc("HIFILE", int32_t(size ? size : 1), 0);
  if (b && size)
    std::memcpy(b, data, size);
  return b;
}
} // namespace

void HIFILEaddSearchPath(const char *folder)
{
  for (const std::string &p : s_si.paths)
    if (p == folder)
      return;
  s_si.paths.push_back(folder);
}

void *HIFILEload(const char *name, int)
{
  auto it = s_si.images.find(name);
  if (it != s_si.images.end())
    return blockOf(it->second.data(), it->second.size());
  for (const std::string &p : s_si.paths) {
    std::string path = p + "\\" + name;
    if (void *b = FILE_loadquiet(path.c_str(), 0))
      return b;
  }
  return nullptr;
}

void HIFILErelease(void *data)
{
  if (data)
    MEM_free(data);
}

namespace {
void registerMembers(const void *archive, size_t length)
{
  uint32_t count = BIG_entrycount(archive, length);
  for (uint32_t i = 0; i < count; i++) {
    char member[260];
    uint32_t offset = 0, size = 0;
    if (!BIG_entryname(archive, length, int(i), member, sizeof member))
      continue;
    if (!BIG_findentry(archive, length, nullptr, int(i), &offset, &size))
      continue;
    const uint8_t *data = static_cast<const uint8_t *>(archive) + offset;
    if (UNPACK_lookspacked(data, size)) {
      uint32_t n = UNPACK_size(data, size);
      std::vector<uint8_t> out(n);
      if (n && UNPACK_data(data, size, out.data(), n) == n)
        s_si.images[member] = out;
    } else {
      s_si.images[member] = std::vector<uint8_t>(data, data + size);
    }
  }
}
} // namespace

void HIFILEregisterArchiveUnpacked(const char *archiveName)
{
  void *archive = HIFILEload(archiveName, 0);
  if (!archive)
    return;
  registerMembers(archive, size_t(MEM_blocksize(archive)));
  HIFILErelease(archive);
}

void HIFILEregisterArchiveImage(void *archive, int32_t length, const char *)
{
  if (archive && length > 0)
    registerMembers(archive, size_t(length));
}

int32_t HIFILEdataSize(const void *data) { return data ? MEM_blocksize(data) : 0; }

void HIFILEinit()
{
  std::vector<std::string>().swap(s_si.paths);
  s_si.images.clear();
}

const char *TEXTget(int32_t number)
{
  if (number >= 30000) {
    auto it = s_si.texts.find(number);
    return it != s_si.texts.end() ? it->second.c_str() : nullptr;
  }
  std::string &b = s_si.textBuf[s_si.textNext++ & 3];
  b = "T" + std::to_string(number);
  return b.c_str();
}

int32_t TEXTaddString(const char *text)
{
  for (int32_t n = 30000; n < 30256; n++)
    if (!s_si.texts.count(n)) {
      s_si.texts[n] = text ? text : "";
      return n;
    }
  return 0;
}

void TEXTremoveString(int32_t number) { s_si.texts.erase(number); }
void TEXTclearStrings() { s_si.texts.clear(); }
void TEXTclose() { note("TEXTclose"); }
void TEXTopen(int language, int part)
{
  note("TEXTopen %d %d", language, part);
  s_si.texts.clear();
}

int FEOPTgetLanguage() { return s_si.state.language; }
uint32_t FEOPTgetWord(int byteOffset)
{
  if (byteOffset == 8)
    return uint32_t(s_si.state.language);
  if (byteOffset == 12)
    return s_si.state.volumes;
  return 0;
}
void FEOPTsetSetupFlag(int flag) { note("FEOPTsetSetupFlag %d", flag); }

void Audio_loadFrontEndSfx() { note("Audio_loadFrontEndSfx"); }
void Audio_freeFrontEndSfx() { note("Audio_freeFrontEndSfx"); }
void Audio_playFrontEndSfx(int sound) { note("Audio_playFrontEndSfx %d", sound); }
void Audio_setOptionVolume(int channel, int volume) { note("Audio_setOptionVolume %d %d", channel, volume); }
void Music_play(int volume) { note("Music_play %d", volume); }
void Music_fadeOut(int time) { note("Music_fadeOut %d", time); }
void Music_update() {}

void FETMpushScreenHistory() {}
const char *FETMgetPendingMessage()
{
  return s_si.state.pendingMessage.empty() ? nullptr : s_si.state.pendingMessage.c_str();
}
void FETMfreeMessage() { s_si.state.pendingMessage.clear(); }
void FETMsetBackdropForAction() { note("FETMsetBackdropForAction"); }
void FETMclearPendingAction() {}
int FETMgetNextScreenNumber() { return s_si.state.nextScreenNumber; }
uint32_t FETMrunPendingAction()
{
  uint32_t a = s_si.state.pendingAction;
  s_si.state.pendingAction = 0;
  return a;
}
void FETMloadLanguageDatabase(int language) { note("FETMloadLanguageDatabase %d", language); }

int FETMgetGameMode() { return s_si.state.gameMode; }
int FETMhasTournament() { return s_si.state.tournamentExists; }
int FETMisTournamentComplete() { return s_si.state.tournamentComplete; }
int FETMspecialFlag() { return s_si.state.specialFlag; }
int FETMgetTournamentByte(int offset) { return offset == 137 ? s_si.state.tournamentByte137 : 0; }

int FESCGLOB_get_sides_screen() { return s_si.state.sidesScreen; }
uint32_t FESCGLOB_get_menu_overlay() { return s_si.state.menuOverlay; }
void FESCGLOB_set_team_management_team_to_user() { note("team management: user"); }
void FESCGLOB_set_team_management_team_to_opponent() { note("team management: opponent"); }
void FESCGLOB_swap_team_management_team() { note("team management: swap"); }
void FESCGLOB_free_blocks() {}
uint16_t FESCGLOB_get_match_team(int side) { return uint16_t(side + 1); }
void FESCGLOB_set_current_teams(uint16_t user, uint16_t opponent) { note("current teams %d %d", user, opponent); }
void FESCGLOB_open_two_button_box(uint32_t boxId, int textId)
{
  note("two-button box %s %d", FEUTILidToText(boxId), textId);
}

int MPLYcommand(int, void *, int) { return 0; }
int COMMcommand(int, void *, int) { return 0; }
int COMMsession(int) { return 0; }
int FEPADgetMatchSide(int pad) { return pad >= 0 && pad < 8 ? s_si.state.padSide[pad] : 0; }
int FEPADgetLocalSide(int pad) { return pad >= 0 && pad < 8 ? s_si.state.padSide[pad] : 0; }
void FEPADunfreezeSides() {}
void FEPADreleaseNetInput() {}
void FEPADholdNetInput() {}
int FEINPUTfindPad(uint32_t) { return -1; }
int FEINPUTgetPadType(int) { return 1; }
int INPUTQcount() { return 0; }

void Match_cancelRequests(int kind) { note("Match_cancelRequests %d", kind); }
void Match_setExitCode(int code) { note("Match_setExitCode %d", code); }
void Match_queueRequest(int request) { note("Match_queueRequest %d", request); }
void Match_handleCommand(int command) { note("Match_handleCommand %d", command); }
void BEMENU_gotoMenu(int menu, int arg) { note("BEMENU_gotoMenu %d %d", menu, arg); }

int FECHATtick() { return 0; }
void FECHATupdateIcons() {}
void FECHATonScreenOpen() {}
void FECHATonScreenClose() {}

StandinState &Standin_state() { return s_si.state; }
std::vector<std::string> &Standin_log() { return s_si.log; }
void Standin_reset()
{
  s_si.state = StandinState{};
  std::vector<std::string>().swap(s_si.log);
  s_si.texts.clear();
}
