// datacheck: loads every entry of the match resource list and every archive
// the resource registry takes its members from, through the game's own
// loaders, and prints for each its name, size, CRC status, packed status and
// whether it is still a placeholder; the number of placeholders comes last.
// It stops at the first file that does not load; the camera data must also
// pass the game's camera data parser, and the football database the checks
// of its load.
//
//   datacheck GAMEDIR [--manifest FILE] [--render]
// With --render the render files (models, layouts, banks) of the match list
// and the builder's test set are also read through the engine and checked
// against its limits.
#include "host/host_file.h"
#include "host/host_settings.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/font.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "pc/source/data/kqcheck.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/present/camdata.h"
#include "pc/source/present/camrep.h"
#include "pc/source/present/cutscene.h"
#include "pc/source/present/scenetable.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"
#include "pc/source/shell/layman.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"
#include "mosk/cmn/shape.h"
#include "tools/laycomp/laycomp.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <set>
#include <tuple>
#include <iterator>
#include <sstream>
#include <climits>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// The run's own settings folder (under TMPDIR, else /tmp), removed with all
// it holds however the run ends: a return from main or an exit on the way.
struct TempFolder {
  std::string path;
  bool make()
  {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/datacheck.XXXXXX";
    if (!mkdtemp(pattern.data()))
      return false;
    path = pattern;
    return true;
  }
  ~TempFolder()
  {
    if (!path.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};
TempFolder settings_folder;

// Archives whose members the registry registers; checked when built.
const char *const registered_archives[] = {"data\\cmn\\fe\\bly\\bly.viv"};

// Font images are checked as the game checks them and made into fonts.
void *fontalloc(int32_t bytes) { return bytes > 0 ? std::malloc(size_t(bytes)) : nullptr; }
const FontDriverOps font_ops = {nullptr, nullptr, nullptr, nullptr, nullptr, fontalloc, std::free};

// The check's reason is printed and the run goes on to name the file.
int print_error(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stdout, format, ap);
  va_end(ap);
  return 0;
}

bool sound_font(const void *data, int32_t size)
{
  const SysErrorHook saved = SYS_errorhook;
  SYS_errorhook = print_error;
  const bool checked = FONT_checkimage(data, size_t(size)) != 0;
  SYS_errorhook = saved;
  if (!checked)
    return false;
  FONT_setdriver(&font_ops);
  Font *f = FONT_create(data);
  FONT_destroy(f);
  FONT_setdriver(nullptr);
  return f != nullptr;
}

bool ends_with(const std::string &s, const char *tail)
{
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string lower_slashed(std::string s)
{
  std::replace(s.begin(), s.end(), '\\', '/');
  for (char &c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The placeholder manifest: "path kind owner" a line, '#' comments. False
// with the reason (naming the file and line) when it is not a manifest: a
// folder, too large, a NUL byte, or a line whose kind is not big or stub.
bool read_manifest(const std::string &path, std::set<std::string> *names, std::string *why)
{
  std::vector<uint8_t> bytes;
  if (!HOST_readwhole(path.c_str(), size_t(1) << 20, &bytes, why)) {
    *why = "the manifest: " + *why;
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    const std::string where = path + " line " + std::to_string(number);
    if (line.find('\0') != std::string::npos) {
      *why = where + ": not a manifest line (a NUL byte)";
      return false;
    }
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string p, kind;
    if (!(words >> p))
      continue;
    if (!(words >> kind) || (kind != "big" && kind != "stub") || p[0] == '/' || p.find("..") != std::string::npos) {
      *why = where + ": not a manifest line (\"path kind owner\", kind big or stub): " + line.substr(0, 60);
      return false;
    }
    names->insert(lower_slashed("data/" + p));
  }
  return true;
}

int fail(const std::string &what)
{
  std::fprintf(stderr, "datacheck: %s\n", what.c_str());
  return 1;
}

// The raw file as found on the data paths, for its trailer and header.
bool raw_file(const char *name, std::vector<uint8_t> &bytes)
{
  char path[SYS_PATHMAX];
  if (!SYSmakeDataPath(path, sizeof path, name))
    return false;
  int32_t n = FILE_sizequiet(path);
  if (n <= 0)
    return false;
  bytes.resize(size_t(n));
  return FILE_loadatquiet(path, bytes.data(), n) == n;
}

const char *crc_status(const std::vector<uint8_t> &b)
{
  size_t n = b.size();
  return n > 8 && b[n - 8] == 0 && b[n - 7] == 'c' && b[n - 6] == 'R' && b[n - 5] == 'C' ? "crc-ok" : "no-crc";
}

} // namespace

// Render files: models through the engine's check (at most 350 kept
// elements), layouts (square power-of-two pages, slots inside them), banks
// (every entry has a slot in a layout read), at most 12 texture groups.
struct RenderState {
  int models = 0, layouts = 0;
  std::set<std::string> slots;
  std::set<std::tuple<int, int, int>> groups; // side, type, mip levels
  std::vector<std::pair<std::string, std::vector<std::string>>> banks;
} render_state;

// The scene archive: a BIG archive whose "sctable.sti" passes the scene
// table's check and whose ".sci" members the cut-scene manager would play.
std::string scene_check(const void *archive, size_t length)
{
  if (BIG_headertype(archive, length) == 0)
    return "not a BIG archive";
  uint32_t offset = 0, size = 0;
  if (!BIG_findentry(archive, length, "sctable.sti", 0, &offset, &size))
    return "no sctable.sti";
  std::string why;
  const uint8_t *base = static_cast<const uint8_t *>(archive);
  if (!SceneTable_check({base + offset, size}, &why))
    return "sctable.sti: " + why;
  const uint32_t n = BIG_entrycount(archive, length);
  for (uint32_t k = 0; k < n; k++) {
    char entry[64];
    if (!BIG_entryname(archive, length, int(k), entry, sizeof entry) || !BIG_findentry(archive, length, nullptr, int(k), &offset, &size))
      continue;
    const std::string e = entry;
    if (e.size() > 4 && e.substr(e.size() - 4) == ".sci")
      if (const int bad = CutScene_checkScript(base + offset, size))
        return e + ": the script is refused (" + std::to_string(bad) + ")";
  }
  return "";
}

std::string render_check(const std::string &name, const uint8_t *data, size_t size)
{
  char why[256] = {};
  if (ends_with(name, ".t3d")) {
    if (!T3D_checkFile(data, size, nullptr, why))
      return name + ": " + why;
    render_state.models++;
  } else if (ends_with(name, ".tpl")) {
    std::string text(reinterpret_cast<const char *>(data), size);
    if (!TM_checkLayout(text.c_str(), why))
      return name + ": " + why;
    TM_init(80, 600, 0);
    TM_parseLayout(text.c_str(), 0, name.c_str());
    for (int i = TM_firstSlot(); i >= 0; i = TM_nextSlot(i))
      render_state.slots.insert(TM_getSlot(i)->name);
    for (int i = TM_firstPage(); i >= 0; i = TM_nextPage(i)) {
      const TexturePage *p = TM_getPage(i);
      render_state.groups.insert({p->width, p->type, p->mips});
    }
    TM_shutdown();
    render_state.layouts++;
  } else if (ends_with(name, ".fsh")) {
    if (!SHAPE_bankcheck(data, size, why))
      return name + ": " + why;
    const auto *bank = reinterpret_cast<const ShapeBank *>(data);
    std::vector<std::string> entries;
    for (int i = 0; i < SHAPE_bankcount(bank); i++) {
      char n[5];
      TM_bankEntryName(bank, i, n);
      entries.push_back(n);
    }
    render_state.banks.push_back({name, entries});
  }
  return "";
}

std::string render_finish()
{
  if (render_state.groups.size() > 12)
    return "render files: " + std::to_string(render_state.groups.size()) + " texture groups, at most 12";
  // Banks are bound to slots only where a layout names them: the test bank
  // beside the test layout; the match's banks once their layouts exist.
  for (const auto &[name, entries] : render_state.banks) {
    if (name.find("/test/t3d/") == std::string::npos)
      continue;
    for (const std::string &e : entries)
      if (!render_state.slots.count(e))
        return name + ": entry " + e + " has no slot in any layout";
  }
  return "";
}

// Every picture file, shape and text id the compiled front-end and menu
// layouts name, resolved as the screens resolve them: the banks through the
// front end's search paths and archives, the texts in the English table of
// the part the layout belongs to (the stage fills the other languages from
// English). Names the screens rewrite before drawing (the language title
// pictures TX96/TX97, the plain slabs "sl" that take no file, "NULL") are
// left out. Answers the first fault, and counts what it checked.
std::string layout_check(const std::string &game, int &layouts, int &names)
{
  namespace fs = std::filesystem;
  const std::string folder = game + "/data/cmn/fe/bly";
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && ends_with(e.path().filename().string(), ".BLY"))
      files.push_back(e.path().filename().string());
  if (ec || files.empty())
    return folder + ": no layouts";
  std::sort(files.begin(), files.end());
  HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
  HIFILEaddSearchPath("data\\cmn\\fe\\still\\");
  for (const char *a : {"FE.viv", "BE.viv", "e_title.viv"})
    HIFILEregisterArchive(a);
  std::map<std::string, std::string> bankFault; // bank name -> "" when it loads
  std::map<std::string, std::set<std::string>> shapes;
  // texture mode's still tiles (objects BMnn) come from stillh
  auto bank = [&](const std::string &file, bool tile) -> std::string {
    std::string name = file.substr(0, file.find('.')).substr(0, 8);
    for (char &c : name)
      c = char(std::tolower(uint8_t(c)));
    name = (tile ? "data\\cmn\\fe\\stillh\\" : "") + name + ".fsh";
    if (bankFault.count(name))
      return name;
    void *data = HIFILEload(name.c_str(), 0);
    char why[160] = {};
    const int32_t size = data ? HIFILEdataSize(data) : 0;
    if (!data)
      bankFault[name] = "is not found";
    else if (size <= 0 || !SHAPE_bankcheck(data, size_t(size), why))
      bankFault[name] = std::string("is refused: ") + why;
    else {
      bankFault[name] = "";
      const ShapeBank *b = static_cast<const ShapeBank *>(data);
      for (int i = 0; i < SHAPE_bankcount(b); i++) {
        char n[8] = {};
        if (SHAPE_bankname(b, i, n))
          shapes[name].insert(n);
      }
    }
    if (data)
      HIFILErelease(data);
    return name;
  };
  std::string fault;
  for (int part : {TEXT_FRONTEND, TEXT_MATCH}) {
    TEXTopen(0, part);
    for (const std::string &f : files) {
      const bool menu = f.rfind("OL", 0) == 0 || f.rfind("OV", 0) == 0;
      const bool screen = f.rfind("SC", 0) == 0;
      std::ifstream in(folder + "/" + f, std::ios::binary);
      const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      Layout l;
      std::string error;
      if (!LAYCOMP_decode(b.data(), b.size(), f.substr(0, 4), l, error))
        return folder + "/" + f + ": " + error;
      if (part == TEXT_FRONTEND)
        layouts++;
      // the objects' names: file, shape, texts
      struct Named {
        uint32_t id = 0, shape = 0;
        std::string file;
        std::vector<uint32_t> texts;
      };
      std::vector<Named> objects;
      Named head;
      for (const LayCommand &c : l.commands) {
        Named &o = objects.empty() ? head : objects.back();
        if (c.code == LAYCMD_OBJECT)
          objects.emplace_back();
        else if (c.code == LAYP_ID && !c.words.empty())
          o.id = c.words[0].value;
        else if (c.code == LAYP_FILE && !c.words.empty())
          o.file = c.words[0].text;
        else if (c.code == LAYP_SHAPE && !c.words.empty())
          o.shape = c.words[0].value;
        else if ((c.code == LAYP_TEXTID || c.code == LAYP_TEXT) && !c.words.empty() && c.words[0].value)
          o.texts.push_back(c.words[0].value);
      }
      for (const Named &o : objects) {
        const std::string where = f + " " + LAYCOMP_codeText(o.id) + ": ";
        // the texts of the layout's own part; a layout of neither (boxes,
        // panels) may take either
        if (part == (menu ? TEXT_MATCH : TEXT_FRONTEND) || (!menu && !screen && part == TEXT_FRONTEND))
          for (uint32_t t : o.texts) {
            names++;
            const uint32_t before = TEXTmissCount();
            TEXTget(int32_t(t));
            bool missing = TEXTmissCount() != before;
            if (missing && !menu && !screen) {
              TEXTopen(0, TEXT_MATCH);
              const uint32_t again = TEXTmissCount();
              TEXTget(int32_t(t));
              missing = TEXTmissCount() != again;
              TEXTopen(0, TEXT_FRONTEND);
            }
            if (missing && fault.empty())
              fault = where + "text " + std::to_string(t) + " is in no text table";
          }
        if (part != TEXT_FRONTEND || o.file.empty() || !o.shape)
          continue;
        const std::string shape = LAYCOMP_codeText(o.shape);
        std::string upper = o.file;
        for (char &c : upper)
          c = char(std::toupper(uint8_t(c)));
        const bool slab = shape.size() == 4 && shape.compare(0, 2, "sl") == 0 && (uint8_t(shape[3]) & 1) == 0;
        if (slab || upper.rfind("NULL", 0) == 0 || o.id == FE4CC("TX96") || o.id == FE4CC("TX97"))
          continue;
        names++;
        const std::string n = bank(o.file, (o.id & 0xFFFF) == FE4CC("BM"));
        if (!bankFault[n].empty()) {
          if (fault.empty())
            fault = where + "picture file " + o.file + " (" + n + ") " + bankFault[n];
        } else if (!shapes[n].count(shape) && fault.empty()) {
          fault = where + "picture " + shape + " is not in " + n;
        }
      }
    }
  }
  TEXTclose();
  return fault;
}

int main(int argc, char **argv)
{
  // --render (anywhere after the folder) adds the render files' limits.
  bool render = false;
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (i > 1 && std::strcmp(argv[i], "--render") == 0)
      render = true;
    else
      args.push_back(argv[i]);
  }
  argc = int(args.size());
  argv = args.data();
  if (argc < 2 || argc == 3 || argc > 4 || (argc == 4 && std::strcmp(argv[2], "--manifest") != 0)) {
    std::fprintf(stderr, "usage: datacheck GAMEDIR [--manifest FILE] [--render]\n");
    return 2;
  }
  char *real = realpath(argv[1], nullptr);
  if (!real)
    return fail(std::string("no folder ") + argv[1]);
  std::string game = real;
  std::free(real);
  std::set<std::string> placeholders;
  if (argc == 4) {
    std::string why;
    if (!read_manifest(argv[3], &placeholders, &why))
      return fail(why);
  }
  // Install settings of our own, so the user's are neither read nor made.
  if (!settings_folder.make())
    return fail("cannot make a settings folder");
  setenv("XDG_CONFIG_HOME", settings_folder.path.c_str(), 1);
  setenv("TAVO2000_HEADLESS", "1", 1);
  HOST_settingsreset();
  HOST_settingswrite("Language", "english");
  HOST_settingswrite("CD Drive", (game + "/").c_str());
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  if (!HOST_setcurrentdir(game.c_str()))
    return fail("cannot enter " + game);
  SYSinitPaths();
  HIFILEinit();
  RESLISTinstallMatchFiles();

  int result = 0, checked = 0;
  std::set<std::string> placeholdersseen; // a file listed twice counts once
  for (int i = 0; i < RESLIST_MATCH_ENTRIES && result == 0; i++) {
    ResFileEntry *e = RESLISTgetEntry(i);
    char name[SYS_PATHMAX];
    std::snprintf(name, sizeof name, "%s\\%s", RESLISTgetDirectory(e->folder), e->name);
    std::vector<uint8_t> raw;
    int32_t size = 0;
    void *data = raw_file(name, raw)
                     ? SYSloadFile(name, nullptr, 0, e->heapflags, 0, 1, &size, RESLISTentryHasTrailer(i))
                     : nullptr;
    if (!data) {
      const bool untrailed = RESLISTentryHasTrailer(i) && crc_status(raw)[0] == 'n';
      result = fail(std::string("entry ") + std::to_string(i) + " " + name +
                    (raw.empty()    ? ": missing"
                     : untrailed    ? ": has no check trailer at its end (cut short or grown)"
                                    : ": does not load (CRC mismatch or bad packing)"));
      break;
    }
    bool placeholder = placeholders.count(lower_slashed(name)) != 0;
    if (placeholder)
      placeholdersseen.insert(lower_slashed(name));
    if (!placeholder && ends_with(name, ".ffn") && !sound_font(data, size)) {
      result = fail(std::string("entry ") + std::to_string(i) + " " + name + ": not a sound font image");
      MEM_free(data);
      break;
    }
    if (render && !placeholder) {
      const std::string why = render_check(name, static_cast<const uint8_t *>(data), size_t(size));
      if (!why.empty()) {
        result = fail(std::string("entry ") + std::to_string(i) + " " + why);
        MEM_free(data);
        break;
      }
    }
    // The camera data through the game's own parser.
    if (!placeholder && i == 4) {
      CameraData camera;
      std::string why;
      if (!CamData_parse({static_cast<const uint8_t *>(data), size_t(size)}, &camera, &why)) {
        result = fail(std::string("entry 4 ") + name + ": " + why);
        MEM_free(data);
        break;
      }
    }
    // The replay data through the game's own parser.
    if (!placeholder && i == 5) {
      CamRepData replay;
      std::string why;
      if (!CamRep_parse({static_cast<const uint8_t *>(data), size_t(size)}, &replay, &why)) {
        result = fail(std::string("entry 5 ") + name + ": " + why);
        MEM_free(data);
        break;
      }
    }
    // The scene archive: its table and every script through the game's checks.
    if (!placeholder && i == 3) {
      const std::string why = scene_check(data, size_t(size));
      if (!why.empty()) {
        result = fail(std::string("entry 3 ") + name + ": " + why);
        MEM_free(data);
        break;
      }
    }
    std::printf("%2d %-40s %8d %-6s %-6s %s\n", i, name, int(size), crc_status(raw),
                UNPACK_size(raw.data(), raw.size()) ? "packed" : "raw", placeholder ? "placeholder" : "real");
    MEM_free(data);
    checked++;
  }
  for (const char *a : registered_archives) {
    if (result)
      break;
    if (!SYSdataFileExists(a)) {
      char path[SYS_PATHMAX], host[4096];
      if (SYSmakeDataPath(path, sizeof path, a) && HOST_translatepath(path, host, sizeof host) &&
          HOST_isdirectory(host)) {
        result = fail(std::string(a) + ": " + host + " is a folder, not an archive");
        break;
      }
      std::printf("   %-40s not built yet\n", a);
      continue;
    }
    int32_t length = 0;
    void *archive = SYSloadFile(a, nullptr, 0, 0, 0, 0, &length);
    if (!archive || BIG_headertype(archive, size_t(length)) == 0) {
      result = fail(std::string(a) + ": not an archive");
      break;
    }
    uint32_t count = BIG_entrycount(archive, size_t(length));
    bool placeholder = placeholders.count(lower_slashed(a)) != 0;
    if (placeholder)
      placeholdersseen.insert(lower_slashed(a));
    std::printf("   %-40s %8d %u members %s\n", a, int(length), count, placeholder ? "placeholder" : "real");
    for (uint32_t m = 0; m < count && result == 0; m++) {
      char member[FILE_MAXPATH];
      uint32_t offset = 0, msize = 0;
      if (!BIG_findentry(archive, size_t(length), nullptr, int(m), &offset, &msize)) {
        result = fail(std::string(a) + ": the directory lists " + std::to_string(count) + " members but holds " +
                      std::to_string(m));
        break;
      }
      BIG_entryname(archive, size_t(length), int(m), member, sizeof member);
      const uint8_t *b = static_cast<const uint8_t *>(BIG_entrybynumber(archive, size_t(length), int(m)));
      if (!b) {
        result = fail(std::string(a) + " member " + member + ": lies outside the archive (" +
                      std::to_string(msize) + " bytes at " + std::to_string(offset) + " of " +
                      std::to_string(length) + ")");
        break;
      }
      int32_t out = 0;
      void *u = UNPACK_size(b, msize) ? HIFILEunpack(b, int32_t(msize), &out) : nullptr;
      if (!u) {
        result = fail(std::string(a) + " member " + member + ": not packed or does not unpack");
        break;
      }
      std::printf("      %-37s %8d packed\n", member, int(out));
      MEM_free(u);
    }
    MEM_free(archive);
  }
  if (result == 0) {
    // The football database through the checks its load runs, in all seven
    // languages.
    std::vector<uint8_t> main, names;
    std::array<std::vector<uint8_t>, 7> languages;
    std::string why = KQCHECKloadFolder(game + "/data/cmn/fe", main, names, languages);
    std::vector<std::string> faults;
    if (why.empty())
      faults = KQCHECKdatabase(main, names, languages);
    if (!why.empty())
      result = fail(why);
    else if (!faults.empty())
      result = fail("the football database in " + game + "/data/cmn/fe: " + faults[0] + " (" +
                    std::to_string(faults.size()) + " faults in all)");
    else
      std::printf("   %-40s %d competitions, %d teams, %d players\n", "data\\cmn\\fe\\kqdb*.dbi",
                  int(KQDBtable(KQDB_COMPETITIONS)->count), int(KQDBtable(KQDB_TEAMS)->count),
                  int(KQDBtable(KQDB_PLAYERS)->count));
    KQDBdetachFiles();
  }
  if (result == 0) {
    // The game's sound: banks through the library's check, the rest by
    // size, and what a match loads against the 3 MiB audio heap with a
    // tenth to spare (next to the library's block, the commentary's and the
    // music's players and the chant buffer).
    const char *const sounds[] = {
        "data\\audio\\sndmisc\\audsfx00.big", "data\\audio\\sndmisc\\audsfx01.big", "data\\audio\\sndmisc\\audsfx10.big",
        "data\\audio\\sndmisc\\audsfx11.big", "data\\audio\\sndmisc\\audres.big",   "data\\audio\\sndmisc\\audtmp.big",
        "data\\audio\\sndmisc\\chant.cat",    "data\\audio\\sndmisc\\fesfx.bnk",    "data\\audio\\music\\music.inf",
        "data\\audio\\music\\credits0.str",   "data\\audio\\spceng\\speech.inf",    "data\\audio\\spceng\\speech.str",
        "data\\audio\\spceng\\teams.str",     "data\\audio\\spceng\\players.str",   "data\\audio\\spceng\\audspc.big",
        "data\\cmn\\be\\audsfx.w"};
    int32_t matchload = 0, sfx = 0;
    for (const char *n : sounds) {
      if (!SYSdataFileExists(n)) {
        std::printf("   %-40s not built yet\n", n);
        continue;
      }
      int32_t size = 0;
      void *d = SYSloadFile(n, nullptr, 0, 0, 0, 0, &size);
      if (!d) {
        result = fail(std::string(n) + ": does not load");
        break;
      }
      const bool bank = ends_with(n, ".bnk");
      if (bank && SND_bankcheck(static_cast<const uint8_t *>(d), size_t(size)) < 0) {
        result = fail(std::string(n) + ": " + SND_bankerror());
        MEM_free(d);
        break;
      }
      std::printf("   %-40s %8d %s\n", n, int(size), bank ? "sound bank" : "sound");
      if (std::strstr(n, "audsfx") && ends_with(n, ".big"))
        sfx = std::max(sfx, size);
      else if (ends_with(n, "audres.big") || ends_with(n, "audtmp.big") || ends_with(n, "speech.inf"))
        matchload += size;
      MEM_free(d);
    }
    if (result == 0) {
      const int32_t load = matchload + sfx + 204800 + 2 * 262144 + 102400, heap = 3145728;
      std::printf("   match sound %d of the audio heap's %d bytes\n", int(load), int(heap));
      if (load > heap / 10 * 9)
        result = fail("the match's sound does not leave a tenth of the audio heap free");
    }
  }
  if (result == 0) {
    int layouts = 0, names = 0;
    const std::string why = layout_check(game, layouts, names);
    if (!why.empty())
      result = fail(why);
    else
      std::printf("   %-40s %d layouts, %d names resolved\n", "data\\cmn\\fe\\bly\\*.BLY", layouts, names);
  }
  if (render && result == 0) {
    // The builder's test models, layout and bank beside the match list's.
    for (const char *f : {"cube.t3d", "bar.t3d", "quads.t3d", "host.t3d", "guest.t3d", "test.tpl", "test.fsh"}) {
      const std::string path = game + "/data/test/t3d/" + f;
      std::ifstream in(path, std::ios::binary);
      const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string why = b.empty() ? path + ": missing" : render_check(path, b.data(), b.size());
      if (!why.empty()) {
        result = fail(why);
        break;
      }
    }
    if (result == 0) {
      const std::string why = render_finish();
      if (!why.empty())
        result = fail(why);
      else
        std::printf("render files: %d models, %d layouts, %d banks within limits, %d texture groups\n",
                    render_state.models, render_state.layouts, int(render_state.banks.size()),
                    int(render_state.groups.size()));
    }
  }
  RESLISTreleaseAll();
  HIFILEshutdown();
  SYSclosePaths();
  FILESYS_shutdown();
  if (result)
    return result;
  std::printf("%d entries checked, %zu placeholders\n", checked, placeholdersseen.size());
  return 0;
}
