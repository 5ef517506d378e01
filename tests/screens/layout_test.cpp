// ctest-labels: threads
// Layouts compiled by the data builder build screens whose object order,
// ids, parents, positions and search table match their sources; every
// compiled layout dumps back to source that compiles to the same bytes; bad
// layouts give empty screens with a report.
#include "mosk/cmn/print.h"
#include "tests/screens/screen_fixture.h"

#include "host/host_sys.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/layman.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace screentest;
namespace fs = std::filesystem;

namespace {

// Holds the layout compiler and the game's layout reader against one another. Sources are parsed
// into command lists, while the same layouts, built beforehand by the data builder, are opened as
// screens whose live objects must match those commands. Other tests turn compiled bytes back into
// source and compile them again, damage files that the reader must refuse, and give the compiler
// wrong or shorthand sources. The file layer and the screen system are shared state, so layouts
// are registered before a screen is opened.
const fs::path source_root = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path test_sources = source_root / "content" / "layouts" / "test";

fs::path builtFolder() { return fs::path(tavotest::build_dir()) / "game" / "data" / "test" / "layouts"; }

std::string readText(const fs::path &p)
{
  // Binary mode keeps the bytes as they are; compiled layouts are read here too, and a newline
  // translation would change them.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, Layout> sourceLayouts()
{
  std::map<std::string, Layout> all;
  for (const auto &e : fs::directory_iterator(test_sources)) {
    Layout l;
    std::string error;
    EXPECT_TRUE(LAYCOMP_parse(readText(e.path()), l, error)) << e.path() << error;
    all[l.name] = l;
  }
  return all;
}

// What a source says the screen's objects are, in drawing order.
struct Expected {
  uint32_t id = 0;
  int type = 0;
  int x = 0, y = 0; // as the layout gives them
  uint32_t parent = 0;
  // The parent's position is kept because a layout gives screen coordinates while a live object
  // stores its place relative to its parent: a box at x 100 with a child at x 130 gives the child
  // 30.
  int absParentX = 0, absParentY = 0;
};

// Replays a layout's commands into a flat list in drawing order. A property goes to the object
// opened last; those before the first object are screen-wide and are skipped. A box's y command
// opens its sub-layout, so the children stand directly after the box, and its id and x must have
// come before. The set must hold the sub-layouts and have no cycle, or the lookup throws or the
// recursion doesn't end.
void expand(const std::map<std::string, Layout> &all, const std::string &name, const Expected *parent,
            std::vector<Expected> &out)
{
  const Layout &l = all.at(name);
  int current = -1;
  for (const LayCommand &c : l.commands) {
    if (c.code == LAYCMD_OBJECT) {
      Expected e;
      e.type = int(c.words[0].value);
      if (parent) {
        e.parent = parent->id;
        e.absParentX = parent->x;
        e.absParentY = parent->y;
      }
      out.push_back(e);
      current = int(out.size()) - 1;
    } else if (current >= 0 && c.code == LAYP_ID) {
      out[size_t(current)].id = FEUTILnormaliseId(c.words[0].value);
    } else if (current >= 0 && c.code == LAYP_X) {
      // The words are unsigned; the cast through int32_t brings negative coordinates back:
      // 0xFFFFFFF8 is -8.
      out[size_t(current)].x = int(int32_t(c.words[0].value));
    } else if (current >= 0 && c.code == LAYP_Y) {
      out[size_t(current)].y = int(int32_t(c.words[0].value));
      if (out[size_t(current)].type == FEOBJ_BOX) {
        // A copy, because the recursive call appends to the same vector and a reference into it
        // would dangle once it reallocates.
        Expected box = out[size_t(current)];
        expand(all, FEUTILidToText(box.id), &box, out);
      }
    }
  }
}

class Layouts : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    ASSERT_TRUE(fs::exists(builtFolder() / "bly.viv")) << "the data builder's test layouts";
    HIFILEaddSearchPath(builtFolder().string().c_str());
    HIFILEregisterArchiveUnpacked("bly.viv");
  }
};

TEST_F(Layouts, BuiltScreensMatchTheirSources)
{
  std::map<std::string, Layout> all = sourceLayouts();
  // Set before the screens are built, as the check for an F at the start of the title's file name
  // rests on it.
  FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, 2); // French titles
  FESYSopen(0);
  for (const char *name : {"TS00", "TS01"}) {
    SCOPED_TRACE(name);
    tavotest::ErrorRecorder errors;
    ASSERT_EQ(FESYSgotoScreen(name), 1);
    EXPECT_EQ(errors.count(), 0u);
    std::vector<Expected> want;
    expand(all, name, nullptr, want);
    FEobj *o = FEOBJgetListHead();
    for (const Expected &e : want) {
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->id, e.id) << FEUTILidToText(e.id);
      EXPECT_EQ(o->type, e.type);
      EXPECT_EQ(o->x, e.x - e.absParentX) << FEUTILidToText(e.id);
      EXPECT_EQ(o->y, e.y - e.absParentY) << FEUTILidToText(e.id);
      EXPECT_EQ(o->parent ? o->parent->id : 0u, e.parent);
      if (o->parent && o->clipRight == 928) {
        EXPECT_TRUE(o->layoutFlags & FELF_CLIPPARENT) << FEUTILidToText(e.id);
      }
      // found by id in either case, through the page its prefix names
      EXPECT_EQ(FEOBJfindById(e.id), o);
      // 0x2020 sets the lower-case bit in the two low bytes, which hold the first two characters:
      // TX00 becomes tx00.
      EXPECT_EQ(FEOBJfindById(e.id | 0x2020u), o); // lower-case letters
      int index = -1;
      int page = FEOBJsearchPage(o, &index);
      std::string idText = FEUTILidToText(e.id);
      bool digits = isdigit(uint8_t(idText[2])) && isdigit(uint8_t(idText[3]));
      // Seventeen two-letter prefixes, where the place of a prefix gives its page: BN starts at
      // 10, so BN02 lies on page 5 at index 2. Page 17 takes the ids with another prefix or
      // without two digits.
      static const std::string prefixes = "TXTYBPBFBCBNAUADSLSBTUTVTWTZTRTCCE";
      size_t at = prefixes.find(idText.substr(0, 2));
      // An odd place is a match across two prefixes, such as XT at 1, and doesn't count.
      if (digits && at != std::string::npos && at % 2 == 0) {
        EXPECT_EQ(page, int(at / 2));
        EXPECT_EQ(index, std::stoi(idText.substr(2)));
      } else {
        EXPECT_EQ(page, 17);
      }
      o = o->next;
    }
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(FEOBJcount(), int(want.size()));
  }
  // the screen-wide settings of TS01, then TS00
  EXPECT_EQ(FESYSgetScreen()->startDest, FE4CC("TS00"));
  EXPECT_EQ(FESYSgetScreen()->startDestIsId, 1);
  FESYSgotoScreen("TS00");
  FEscreen *s = FESYSgetScreen();
  EXPECT_EQ(s->startDest, FE4CC("RTRN"));
  EXPECT_EQ(s->startDestIsId, 0);
  EXPECT_EQ(s->hiliteId, FE4CC("BN01"));
  EXPECT_EQ(LAYMANgetCurveCount(), 3);
  EXPECT_EQ(LAYMANgetCurveKind(2), 6);
  FEobj *title = FEOBJfindById(FE4CC("TX96"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->fileName[0], 'F');
  EXPECT_EQ(title->shape, FE4CC("t000"));
  FEobj *tx00 = FEOBJfindById(FE4CC("TX00"));
  EXPECT_EQ(tx00->alpha, 128); // set through "on"
  EXPECT_EQ(tx00->textColour, FE4CC("tgry"));
  EXPECT_EQ(tx00->textColourRow, 1);
  FEobj *bn02 = FEOBJfindById(FE4CC("BN02"));
  EXPECT_EQ(bn02->subKind, FESUB_LIST_FIXED);
  EXPECT_EQ(bn02->visibleRows, 5);
  EXPECT_EQ(bn02->selectionRow, 1);
  EXPECT_EQ(bn02->listDown, FE4CC("BN01"));
  EXPECT_TRUE(bn02->layoutFlags & FELF_TEXTEXTRA);
  FEobj *bn01 = FEOBJfindById(FE4CC("BN01"));
  EXPECT_TRUE(bn01->layoutFlags & FELF_OWNPICTURE);
  EXPECT_STREQ(bn01->fileName, "BTNS.FSH");
  EXPECT_EQ(bn01->destination, FE4CC("TS01"));
  EXPECT_EQ(bn01->destIsLink, 1);
  FEobj *bn00 = FEOBJfindById(FE4CC("BN00"));
  EXPECT_STREQ(bn00->modelName, "btn0");
  EXPECT_EQ(bn00->colourRow, 2);
  EXPECT_EQ(FEOBJfindById(FE4CC("BN10"))->modelName, std::string("bt10.bin"));
}

// Compares the built bytes with those compiled from their own dump and with those encoded from the
// source. The first comparison tests the dump; the second shows whether the built files and the
// sources are in step.
TEST_F(Layouts, EveryBuiltLayoutDumpsBackToItsSource)
{
  std::map<std::string, Layout> all = sourceLayouts();
  int seen = 0;
  for (const auto &e : fs::directory_iterator(builtFolder())) {
    if (e.path().extension() != ".BLY")
      continue;
    std::string bytes = readText(e.path());
    std::string name = e.path().stem().string(), source, error;
    ASSERT_TRUE(LAYCOMP_dump(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), name, source, error))
        << error;
    std::string again;
    std::vector<uint8_t> recompiled, fromSource;
    ASSERT_TRUE(LAYCOMP_compile(source, again, recompiled, error)) << error << "\n" << source;
    EXPECT_EQ(std::string(recompiled.begin(), recompiled.end()), bytes) << name;
    ASSERT_TRUE(LAYCOMP_encode(all.at(name), fromSource, error));
    EXPECT_EQ(std::string(fromSource.begin(), fromSource.end()), bytes) << name;
    seen++;
  }
  EXPECT_EQ(seen, int(all.size()));
}

// The message boxes build from the game's own layout archive, as the data
// builder writes it.
class BuiltBoxes : public ShellTest {
protected:
  // The order matters: the base set-up registers the fixture's own layouts, HIFILEinit drops them,
  // and the built archive is added after that. Otherwise the boxes could come from the fixture's
  // copies and the test would say nothing about the archive.
  void SetUp() override
  {
    ShellTest::SetUp();
    HIFILEinit(); // without the layouts the fixture compiled itself
    fs::path folder = fs::path(tavotest::build_dir()) / "game" / "data" / "cmn" / "fe" / "bly";
    ASSERT_TRUE(fs::exists(folder / "bly.viv")) << "the data builder's layouts";
    HIFILEaddSearchPath(folder.string().c_str());
    HIFILEregisterArchiveUnpacked("bly.viv");
  }
};

TEST_F(BuiltBoxes, TheMessageBoxLayoutsComeFromTheArchive)
{
  FESYSopen(0);
  tavotest::ErrorRecorder errors;
  FEBOXopen(2, FE4CC("mb00"));
  LayoutPanel *p = FEBOXget();
  ASSERT_NE(p, nullptr);
  for (const char *id : {"TX00", "TX01", "TX02", "TX03", "TX04", "TX05", "BN00", "BN01", "BN02", "BT00", "BT01",
                         "BT02", "CRH0", "CRS0", "PLYR"})
    EXPECT_NE(FEPANELfind(p, FE4CC(id)), nullptr) << id;
  // The entry box: its typing field and cursor, no buttons.
  FEBOXopenEntry(1, FE4CC("mb01"));
  ASSERT_NE(FEBOXget(), nullptr);
  for (const char *id : {"GREY", "MARK", "SHD2"})
    EXPECT_NE(FEPANELfind(FEBOXget(), FE4CC(id)), nullptr) << id;
  EXPECT_EQ(FEPANELfind(FEBOXget(), FE4CC("BT02")), nullptr);
  FEBOXopenChat();
  ASSERT_NE(FEBOXget(), nullptr);
  EXPECT_NE(FEPANELfind(FEBOXget(), FE4CC("ENTR")), nullptr);
  EXPECT_EQ(errors.count(), 0u);
}

// ---------------------------------------------------------------------------
// Bad input

std::vector<uint8_t> compiled(const std::string &source)
{
  std::string name, error;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(LAYCOMP_compile(source, name, bytes, error)) << error;
  return bytes;
}

// A file-level list, since the print device takes a plain function and passes it no data of the
// caller's. It has to be cleared before a capture.
std::vector<std::string> badAlerts;
int captureBadAlert(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    badAlerts.emplace_back(text);
  return 1;
}

class BadLayouts : public ShellTest {
protected:
  // A damaged layout is reported as a failure; a missing one only on the
  // alert channel. Either way the screen comes up empty.
  void expectEmptyScreen(const char *name, const char *report)
  {
    tavotest::ErrorRecorder errors;
    badAlerts.clear();
    PRINT_adddevice(3, "capture", captureBadAlert);
    PRINT_setdevice(3, 1);
    FESYSopen(0);
    EXPECT_EQ(FESYSgotoScreen(name), 1);
    EXPECT_STREQ(FESYSgetScreen()->id, name);
    EXPECT_EQ(FEOBJgetListHead(), nullptr);
    EXPECT_EQ(FEOBJcount(), 0);
    PRINT_setdevice(3, 0);
    bool alerted = false;
    // A match at the start is enough, so a caller may leave out the reason at the end of the
    // report.
    for (const std::string &a : badAlerts)
      alerted = alerted || a.compare(0, std::strlen(report), report) == 0;
    EXPECT_TRUE(errors.has(report) || alerted) << (errors.count() ? errors.reports()[0] : std::string("no report"));
    FESYSdrawScreen();
    FESYSclose();
  }
};

TEST_F(BadLayouts, MissingLayoutGivesAnEmptyScreen)
{
  expectEmptyScreen("XX44", "LAYMANcountBlyObjects - unable to load layout XX44");
}

// A front-end screen whose layout is missing or damaged is not opened: a
// box names the file and the screen shown stays; as the first screen the
// program ends with a message naming it.
TEST_F(BadLayouts, AFrontEndScreenWithoutItsLayoutIsRefused)
{
  addLayout("layout SC45\nobject textbox\n  id TX00\n  x 0\n  y 0\n");
  // SC46 is present but damaged, sixteen zero bytes, and SC44 isn't registered at all; both must
  // be refused in the same way.
  registerImage("SC46.BLY", std::vector<uint8_t>(16, 0));
  FESYSopen(0);
  ASSERT_EQ(FESYSgotoScreen("SC45"), 1);
  for (const char *bad : {"SC44", "SC46"}) {
    SCOPED_TRACE(bad);
    FEBOXclose();
    EXPECT_EQ(FESYSgotoScreen(bad), 0);
    EXPECT_STREQ(FESYSgetScreen()->id, "SC45");
    ASSERT_NE(FEBOXget(), nullptr);
    EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MBLY"));
    EXPECT_NE(std::string(FEBOXgetLine(0)).find(std::string(bad) + ".BLY"), std::string::npos) << FEBOXgetLine(0);
  }
  FEBOXclose();
  FESYSclose();
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // the timer thread runs
  // The child process opens a missing first screen. The answerer takes the place of the message
  // box and prints its text to stderr, where the exit test looks for the name. std::exit(0) is
  // reached if the call returns, so code 2 proves that the program ended before that.
  EXPECT_EXIT(
      {
        HOST_setboxanswerer([](const char *, const char *text, int) {
          std::fprintf(stderr, "%s\n", text);
          return 0;
        });
        FESYSopen(0);
        FESYSgotoScreen("SC44");
        std::exit(0);
      },
      testing::ExitedWithCode(2), "SC44.BLY");
}

// Damages copies of one good file. The header is 16 bytes, with the argument area's offset at byte
// 8, and the commands follow up to that area. A copy must be refused twice: by the check itself,
// which returns null for a file it accepts, and when the file is opened as a screen.
TEST_F(BadLayouts, DamagedFilesAreRejected)
{
  const std::vector<uint8_t> good = compiled("layout BD00\nobject picture\n  id TX00\n  file \"pics.fsh\"\n"
                                             "  x 1\n  y 2\ncomment \"c\"\n");
  const uint32_t argOff = MEM_getle(good.data() + 8, 4);
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)});
  cases.push_back({"cut inside the commands", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
  auto edit = [&](const char *what, auto fn) {
    std::vector<uint8_t> b = good;
    fn(b);
    cases.push_back({what, b});
  };
  edit("argument area past the end", [&](std::vector<uint8_t> &b) { MEM_putle(b.data() + 8, uint32_t(b.size() + 4), 4); });
  edit("argument area inside the header", [&](std::vector<uint8_t> &b) { MEM_putle(b.data() + 8, 4, 4); });
  // Byte 17 belongs to the first command and counts its argument words; 200 words reach past the
  // end of this small file.
  edit("words past the end", [&](std::vector<uint8_t> &b) { b[17] = 200; });
  // The object's type and its id take the first two argument words, 4 bytes each, so the file
  // name's word is at 8. It holds the text's offset from the start of the file.
  edit("text outside the file", [&](std::vector<uint8_t> &b) { MEM_putle(b.data() + argOff + 8, 0x7FFFFFF0u, 4); });
  edit("text without its zero", [&](std::vector<uint8_t> &b) {
    uint32_t off = MEM_getle(b.data() + argOff + 8, 4);
    for (size_t i = off; i < b.size(); i++)
      b[i] = 'A';
  });
  edit("comment without its end", [&](std::vector<uint8_t> &b) {
    for (size_t i = 16; i < argOff; i++)
      if (b[i] == LAYCMD_COMMENTEND)
        b[i] = 'x';
  });
  // The file is cut where the arguments began and the offset moved to the new end, so the offset
  // itself doesn't point past the file.
  edit("no end of the commands", [&](std::vector<uint8_t> &b) {
    b.resize(argOff);
    for (size_t i = 16; i < b.size(); i++)
      if (b[i] == LAYCMD_END)
        b[i] = 21;
    MEM_putle(b.data() + 8, uint32_t(b.size()), 4);
  });
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(LAYMANcheckBly(c.bytes.data(), c.bytes.size()), nullptr);
    char name[16];
    std::snprintf(name, sizeof name, "BD%02d", n++ % 100);
    registerImage(std::string(name) + ".BLY", c.bytes);
    expectEmptyScreen(name, (std::string("LAYMANcountBlyObjects - layout ") + name + " rejected").c_str());
  }
}

// SE00 holds itself, CY00 comes back to itself through two others, and DP00 to DP09 form a chain
// without a cycle. The last link of CY is written cy00, so the search for a cycle has to ignore
// case; the report shows the id as written. In the chain DP00 to DP07 are eight levels and pass,
// and DP08, the ninth, is refused before the absent DP10 is reached.
TEST_F(BadLayouts, RecursiveAndCyclicSubLayoutsAreRejected)
{
  addLayout("layout SE00\nobject box\n  id SE00\n  x 0\n  y 0\n");
  addLayout("layout CY00\nobject box\n  id CY01\n  x 0\n  y 0\n");
  addLayout("layout CY01\nobject textbox\n  id TX00\nobject box\n  id CY02\n  x 0\n  y 0\n");
  addLayout("layout CY02\nobject box\n  id cy00\n  x 0\n  y 0\n");
  for (int i = 0; i < 10; i++) {
    char src[96];
    std::snprintf(src, sizeof src, "layout DP%02d\nobject box\n  id DP%02d\n  x 0\n  y 0\n", i, i + 1);
    addLayout(src);
  }
  expectEmptyScreen("SE00", "LAYMANcountBlyObjects - layout SE00 rejected: sub-layouts form a cycle");
  expectEmptyScreen("CY00", "LAYMANcountBlyObjects - layout cy00 rejected: sub-layouts form a cycle");
  expectEmptyScreen("DP00", "LAYMANcountBlyObjects - layout DP08 rejected: sub-layouts nested too deep");
}

// Forty names of 90 letters with their zeros need 40 * 91 = 3640 bytes, more than the pool has. An
// object whose name finds no room is still built, with a null name, so code that reads the name
// must allow for null.
TEST_F(BadLayouts, FullStringPoolDropsTheNameWithAReport)
{
  std::string src = "layout PL00\n";
  for (int i = 0; i < 40; i++)
    src += "object picture\n  id TX" + std::to_string(10 + i) + "\n  file \"" + std::string(90, 'a') + "\"\n";
  addLayout(src);
  tavotest::ErrorRecorder errors;
  FESYSopen(0);
  FESYSgotoScreen("PL00");
  EXPECT_EQ(FEOBJcount(), 40);
  EXPECT_TRUE(errors.has("LAYMANparseProperty - string pool full"));
  EXPECT_NE(FEOBJfindById(FE4CC("TX10"))->fileName, nullptr);
  EXPECT_EQ(FEOBJfindById(FE4CC("TX49"))->fileName, nullptr);
}

TEST_F(BadLayouts, ObjectsBeyondTheHeaderCountAreIgnored)
{
  std::vector<uint8_t> b = compiled("layout HC00\nobject button\n  id BN00\nobject button\n  id BN01\n");
  // Bytes 4 and 5 of the header hold the object count. Lowering it from 2 to 1 leaves both objects
  // in the commands, so the reader has to go by the count.
  MEM_putle(b.data() + 4, 1, 2);
  registerImage("HC00.BLY", b);
  FESYSopen(0);
  FESYSgotoScreen("HC00");
  EXPECT_EQ(FEOBJcount(), 1);
  EXPECT_NE(FEOBJfindById(FE4CC("BN00")), nullptr);
  EXPECT_EQ(FEOBJfindById(FE4CC("BN01")), nullptr);
}

// ---------------------------------------------------------------------------
// The compiler's checks

TEST(LayoutChecks, ProblemsAreFound)
{
  struct Case {
    const char *what;
    std::vector<std::string> sources;
    const char *problem; // nullptr: no problem
  };
  // The first case guards against false alarms: a dash is no link, XXXX passes as a link, and SC02
  // as a destination although the set lacks it. The duplicate is written BN00 and bn00, so ids are
  // compared without case. A box's id must come before its y, because y is what opens the
  // sub-layout, as in expand.
  const Case cases[] = {
      {"sound", {"layout SC01\nfirst_hilite BN00\nobject button\n  id BN00\n  links - BN01 - -\n  dest SC02\n"
                 "object button\n  id BN01\n  link XXXX\n"},
       nullptr},
      {"duplicate id", {"layout SC01\nobject button\n  id BN00\nobject button\n  id bn00\n"}, "duplicate id BN00"},
      {"prefix without digits", {"layout SC01\nobject button\n  id BNx1\n"}, "indexed prefix"},
      {"dangling link", {"layout SC01\nobject button\n  id BN00\n  links BN09 - - -\n"}, "link to BN09"},
      {"destination without a screen", {"layout SC01\nobject button\n  id BN00\n  dest SC12\n"},
       "destination SC12"},
      {"start destination", {"layout SC01\nstart \"nowhere\"\nobject button\n  id BN00\n"}, "start destination"},
      {"box y before its id", {"layout SC01\nobject box\n  y 0\n  id SB00\n", "layout SB00\nobject nothing\n"},
       "its id before its y"},
      {"missing sub-layout", {"layout SC01\nobject box\n  id SB01\n  y 0\n"}, "SB01 does not exist"},
      {"cycle", {"layout SC01\nobject box\n  id SB00\n  y 0\n", "layout SB00\nobject box\n  id SB01\n  y 0\n",
                 "layout SB01\nobject box\n  id SB00\n  y 0\n"},
       "cycle"},
      {"too many curve entries", {"layout SC01\ncurve 1 2 3 4 5 6 7 8 9 10\n"}, "curve-bar"},
      {"on a later object", {"layout SC01\nobject button\n  id BN00\non BN01 alpha 3\nobject button\n  id BN01\n"},
       "not an earlier object"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Layout> set;
    for (const std::string &s : c.sources) {
      Layout l;
      std::string error;
      ASSERT_TRUE(LAYCOMP_parse(s, l, error)) << error;
      set[l.name] = l;
    }
    std::vector<std::string> problems = LAYCOMP_validate(set);
    if (!c.problem) {
      EXPECT_TRUE(problems.empty()) << problems[0];
      continue;
    }
    bool found = false;
    for (const std::string &p : problems)
      found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << (problems.empty() ? std::string("no problem found") : problems[0]);
  }
}

TEST(LayoutChecks, SourceErrorsNameTheirLine)
{
  const struct {
    const char *source;
    const char *error;
  } cases[] = {
      {"object button\n", "line 1"},
      {"layout SC01\nobject button\n  colour toolong\n", "line 3: a code has at most four characters"},
      {"layout SC01\nobject button\n  x ten\n", "line 3: expected a number"},
      {"layout SC01\nobject button\n  file pics\n", "expected a text"},
      {"layout SC01\nobject button\n  frobnicate 1\n", "unknown command"},
      {"layout SC01\ncomment \"unquoted\n", "closing quote"},
      {"layout SC01\nrepeat 2 y 10\nobject button\n", "line 2: repeat without its end"},
      {"layout SC01\nobject button\nend\n", "line 3: end closes a repeat"},
      {"layout SC01\nrepeat 0\nend\n", "repeat takes a count"},
      {"layout SC01\nrepeat 2 y\nend\n", "repeat takes a count"},
      {"layout SC01\nrepeat 2 file 3\nend\n", "a step names a property, id or an id prefix"},
      {"layout SC01\nrepeat 3\nobject button\n  id BN98\nend\n", "line 5: the repeat steps BN98 past 99"},
      {"layout SC01\nuse nothere\n", "line 2: no fragment lib/nothere.lay"},
      {"layout SC01\n\nuse bad\n", "line 3: lib/bad.lay line 3: unknown command"},
      {"layout SC01\nuse outer\n", "line 2: lib/outer.lay line 2: lib/bad.lay line 3"},
      {"layout SC01\nuse loop\n", "too deeply"},
      {"layout SC01\nrepeat 2\nuse closer\nend\n", "lib/closer.lay line 1: end closes a repeat of the same file"},
      {"layout SC01\nuse named\n", "a fragment has no layout name"},
  };
  const LayLibrary lib = {
      {"bad", "object button\n  id BN00\n  frobnicate 1\n"},
      {"loop", "use loop\n"},
      {"closer", "end\n"},
      {"named", "layout SC02\n"},
      {"outer", "object nothing\nuse bad\n"},
  };
  for (const auto &c : cases) {
    Layout l;
    std::string error;
    EXPECT_FALSE(LAYCOMP_parse(c.source, l, error, &lib)) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string name, error;
  std::vector<uint8_t> bytes;
  // The letter q is byte 0x71, which a compiled comment can't hold, so the text quit is refused.
  EXPECT_FALSE(LAYCOMP_compile("layout SC01\ncomment \"quit\"\n", name, bytes, error));
  EXPECT_NE(error.find("0x71"), std::string::npos);
}

// A repeat or a fragment compiles to the commands written out by hand.
TEST(LayoutSources, RepeatsAndFragmentsWriteOutTheirCommands)
{
  const LayLibrary lib = {
      {"back", "object button\n  id BN90\n  x 10\n  y 400\n  dest SC00\n"},
      {"row", "object button\n  id BN00\n  y 100\n  link BN01\n"},
  };
  // Passes count from 0 and a step is multiplied by the pass: y 100 with step 40 gives 100, 140,
  // 180. Ids and links step by 1 unless told otherwise, and = keeps a value. In nested repeats the
  // passes add up for the id, so TX01 comes out twice, from outer pass 0 with inner pass 1 and the
  // other way round. A use adds its numbers once: x 10 moved by 20 is 30.
  const struct {
    const char *what;
    const char *source;
    const char *written;
  } cases[] = {
      {"ids, links and coordinates step; = keeps an id",
       "layout SC01\nrepeat 3 y 40 textid 1\nobject button\n  id BN00\n  x 50\n  y 100\n  textid 200\n"
       "  link BN01\n  link =BN20\n  dest SC10\nend\nobject button\n  id BN20\n",
       "layout SC01\nobject button\n  id BN00\n  x 50\n  y 100\n  textid 200\n  link BN01\n  link BN20\n"
       "  dest SC10\nobject button\n  id BN01\n  x 50\n  y 140\n  textid 201\n  link BN02\n  link BN20\n"
       "  dest SC10\nobject button\n  id BN02\n  x 50\n  y 180\n  textid 202\n  link BN03\n  link BN20\n"
       "  dest SC10\nobject button\n  id BN20\n"},
      {"a repeat inside a repeat: source order kept",
       "layout SC01\nrepeat 2 x 100\nrepeat 2 y 10\nobject picture\n  id TX00\n  x 0\n  y 0\nend\nend\n",
       "layout SC01\nobject picture\n  id TX00\n  x 0\n  y 0\nobject picture\n  id TX01\n  x 0\n  y 10\n"
       "object picture\n  id TX01\n  x 100\n  y 0\nobject picture\n  id TX02\n  x 100\n  y 10\n"},
      {"an indirect property steps with its target",
       "layout SC01\nrepeat 2 y 5\non BN00 y 30\nend\n", "layout SC01\non BN00 y 30\non BN01 y 35\n"},
      {"a fragment moved", "layout SC01\nuse back x 20 y -8\n",
       "layout SC01\nobject button\n  id BN90\n  x 30\n  y 392\n  dest SC00\n"},
      {"id prefixes and codes step on their own",
       "layout SC01\nrepeat 2 y 60 CT 2 shape 1\nobject picture\n  id CT01\n  shape key0\n  y 0\nobject picture\n"
       "  id ARR1\n  shape =arr2\nend\n",
       "layout SC01\nobject picture\n  id CT01\n  shape key0\n  y 0\nobject picture\n  id ARR1\n  shape arr2\n"
       "object picture\n  id CT03\n  shape key1\n  y 60\nobject picture\n  id ARR2\n  shape arr2\n"},
      {"a fragment's ids moved", "layout SC01\nuse row id 5\n",
       "layout SC01\nobject button\n  id BN05\n  y 100\n  link BN06\n"},
      {"a fragment repeated", "layout SC01\nrepeat 2 y 30\nuse row\nend\n",
       "layout SC01\nobject button\n  id BN00\n  y 100\n  link BN01\nobject button\n  id BN01\n  y 130\n"
       "  link BN02\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Layout made, written;
    std::string error;
    ASSERT_TRUE(LAYCOMP_parse(c.source, made, error, &lib)) << error;
    ASSERT_TRUE(LAYCOMP_parse(c.written, written, error)) << error;
    EXPECT_EQ(LAYCOMP_format(made), LAYCOMP_format(written));
  }
}

} // namespace

namespace {

// Any file the reader takes dumps to source that compiles to a file with
// the same commands: mutations of a compiled layout, kept when the reader
// accepts them.
TEST(LayoutDump, AcceptedFilesSurviveTheRoundTrip)
{
  std::string name, error;
  std::vector<uint8_t> good;
  ASSERT_TRUE(LAYCOMP_compile(readText(test_sources / "TS00.lay"), name, good, error)) << error;
  // A fixed seed and a generator of its own give the same mutations on each run, so a failure can
  // be repeated. The low bits of such a generator have short periods, hence the shift.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int accepted = 0;
  for (int round = 0; round < 1500; round++) {
    std::vector<uint8_t> b = good;
    // The limit is drawn again before each pass, giving one to three writes. The first 16 bytes,
    // the header, are spared.
    for (int k = 0; k < 1 + int(next() % 3); k++)
      b[16 + next() % (b.size() - 16)] = uint8_t(next());
    if (LAYMANcheckBly(b.data(), b.size()))
      continue;
    accepted++;
    std::string first, second, again;
    ASSERT_TRUE(LAYCOMP_dump(b.data(), b.size(), "MU00", first, error)) << error;
    std::vector<uint8_t> recompiled;
    ASSERT_TRUE(LAYCOMP_compile(first, again, recompiled, error)) << error << "\n" << first;
    ASSERT_TRUE(LAYCOMP_dump(recompiled.data(), recompiled.size(), "MU00", second, error)) << error;
    // The texts are compared, since the recompiled file need only hold the same commands, not the
    // same bytes as the mutated one.
    ASSERT_EQ(first, second);
  }
  // Keeps the test from passing on nothing, as it would if the reader refused nearly every
  // mutation.
  EXPECT_GT(accepted, 50);
}

} // namespace
