// The linked-play set-up SC81 through the screen system: the name entry's
// limits, the names file written and read back, a damaged one refused with a
// box naming it, and the link each button chooses.
#include "tests/screens/screen_fixture.h"

#include "host/host_file.h"
#include "pc/source/comm/comm.h"
#include "pc/source/fe/fename.h"
#include "pc/source/fe/fesc81.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fesc83.h"
#include "pc/source/fe/fesc84.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/match/besc60.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

using namespace screentest;
namespace fs = std::filesystem;

namespace {

// Host path of the names file, or an empty string when the translation fails. Tests use it both to
// plant a file before the screen opens and to read back what the screen wrote.
std::string namesPath()
{
  char host[4096];
  return HOST_translatepath("saves\\mplyn.sav", host, sizeof host) ? host : "";
}

// Shared ground for the screen tests below: an emptied saves directory, real fonts, default
// options and the installed screens. Derived fixtures call this SetUp first and then add their own
// layouts.
class LinkSetup : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    // Wiped before the options and screens start, so a names file or address book left by an
    // earlier test can't decide what this one sees.
    fs::remove_all(HOST_savesdir());
    fs::create_directories(HOST_savesdir());
    // the built fonts, so that the name entry measures real widths
    for (const char *font : {"fn10.ffn", "fn11.ffn", "fn00.ffn", "fn01.ffn"}) {
      const std::vector<uint8_t> bytes = tavotest::read_file(tavotest::build_dir() + "/game/data/cmn/fe/fsh/" + font);
      // A missing font ends SetUp here with the font's name, instead of letting the width checks
      // fail later for no visible reason.
      ASSERT_FALSE(bytes.empty()) << font;
      void *block = MEM_alloc("test font", int32_t(bytes.size()), MEM_defaultflags);
      std::memcpy(block, bytes.data(), bytes.size());
      HIFILEregister(font, block, int32_t(bytes.size()));
    }
    addContentLayout("SC81");
    // Options come first because TEXTopen takes its language from them, and the defaults fix that
    // language for each run.
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 0);
    FESCREENSinstall();
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    COMMcommand(COMM_CLOSE, nullptr, 0);
  }
  // An ASSERT in a helper returns from the helper, not from the calling test, so a test carries on
  // after a failure here. The closing tick gives the screen one pass before the test sends it
  // anything.
  void open()
  {
    FESYSopen(0);
    FESYSgotoScreen("SC81");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC81");
    tick();
  }
  // Goes to whichever screen is current at the time of the call. The handler's answer is passed
  // back, which matters for FEMSG_PRE_EXIT: 1 keeps the screen, 0 lets it go.
  static int32_t send(uint32_t message, uint32_t argument) { return FEMSGsend(FESYSgetScreen(), message, argument); }
  static void tick() { send(FEMSG_TICK_SCREEN, 0); }
  // Keys typed through the window's character messages.
  static void type(const std::string &text)
  {
    for (char c : text) {
      // The cast keeps a char above 127 from arriving as a negative value. Each character is
      // followed by its own tick, so the screen runs between keys as it would with a person
      // typing.
      FEEDIThook(nullptr, nullptr, 258, uint8_t(c), 0, nullptr);
      tick();
    }
  }
};

TEST_F(LinkSetup, TypedNamesKeepSixteenCharactersAnd250Units)
{
  struct Case {
    const char *typed;
    const char *kept; // null: only shorter than 16 and within the width
  } cases[] = {
      {"Jill Il Lilli Tilli Jill Il Lilli Tillie", "Jill Il Lilli Ti"}, // 40 narrow: the first 16
      {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", nullptr},          // 40 wide: stops at the width
      {"Ann 42-B", "Ann B"},                                            // digits and signs are not names
  };
  open();
  for (const Case &c : cases) {
    send(FEMSG_CHANGE_SCREEN, FE4CC("BN00"));
    ASSERT_EQ(FENAMEisOpen(), 1) << c.typed;
    EXPECT_STREQ(FENAMEbuffer(), "") << "the entry starts empty";
    EXPECT_EQ(FESYSinputEnabled(), 0);
    type(c.typed);
    const std::string kept = FENAMEbuffer();
    if (c.kept) {
      EXPECT_EQ(kept, c.kept);
    } else {
      // Fewer than 16 letters shows that the width ended the entry and not the character limit;
      // more than 4 rules out an entry that hardly took anything.
      EXPECT_LT(kept.size(), 16u);
      EXPECT_GT(kept.size(), 4u);
      const float w = FEBOXtextWidth(FE4CC("TX01"), 0, int(kept.size()));
      const float one = FEBOXtextWidth(FE4CC("TX01"), 0, 1);
      EXPECT_GE(w, 250.0f) << "it stops only once the width is reached";
      // The width is tested before a letter is added, so the text may pass 250 by part of a
      // letter. With letters 20 units wide, 12 make 240 and a 13th still goes in, giving 260; 260
      // - 20 is below 250. Taking off the first letter's width works because the letters are the
      // same.
      EXPECT_LT(w - one, 250.0f) << "the last one went in below the width";
    }
    EXPECT_EQ(send(FEMSG_PRE_EXIT, 0), 1) << "the screen stays while the entry is open";
    type("\r");
    EXPECT_EQ(FENAMEisOpen(), 0);
    EXPECT_EQ(FESYSinputEnabled(), 1);
    // Return hands the buffer over as the player's name. The last case leaves "Ann B" there, which
    // the cancel check after the loop relies on.
    EXPECT_EQ(std::string(COMMnames()->name), kept);
  }
  // a cancelled entry keeps the name
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN00"));
  // Three letters and then Escape: the entry has changed its buffer by the time it is cancelled,
  // yet the stored name must not follow.
  type("Zed\x1b");
  EXPECT_EQ(FENAMEstate(), FENAME_CANCELLED);
  EXPECT_STREQ(COMMnames()->name, "Ann B");
  EXPECT_EQ(FEOBJgetById(FE4CC("BN00"))->text, FENAMEbuffer()) << "the name button shows the buffer";
}

TEST_F(LinkSetup, TheNamesFileIsWrittenWholeAndReadBack)
{
  open();
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN00"));
  type("Maja Lind\r");
  EXPECT_EQ(send(FEMSG_PRE_EXIT, 0), 0);
  // One name to a line, each closed by a comma and a newline: 11 bytes for "Maja Lind" and 10 for
  // "Tavo2000", 21 together. Comparing the whole file also catches stray bytes after the second
  // line.
  EXPECT_EQ(tavotest::read_file(namesPath()), std::vector<uint8_t>({'M', 'a', 'j', 'a', ' ', 'L', 'i', 'n', 'd', ',', '\n',
                                                                    'T', 'a', 'v', 'o', '2', '0', '0', '0', ',', '\n'}));
  // the opening kept the local options for the session's end; no temporary left
  std::vector<std::string> files;
  for (const auto &entry : fs::directory_iterator(HOST_savesdir()))
    files.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, std::vector<std::string>({"HostOpts.sav", "mplyn.sav"}));
  // the next visit starts with the saved name
  FESYSclose();
  // The name in memory is spoiled on purpose. Without this the check after reopening would pass
  // even if the file were never read.
  std::strcpy(COMMnames()->name, "other");
  open();
  EXPECT_STREQ(COMMnames()->name, "Maja Lind");
  EXPECT_STREQ(FENAMEbuffer(), "Maja Lind");
  // A name that comes from the file counts as entered, with no typing on this visit.
  EXPECT_EQ(fesc81_nameEntered(), 1);
  EXPECT_EQ(FEBOXgetOpenId(), 0u);
}

TEST_F(LinkSetup, ADamagedNamesFileIsRefusedWithABoxNamingIt)
{
  // Planted before the screen opens, since opening is when the file is read. The bytes are kept
  // for the comparison at the end.
  const std::vector<uint8_t> damaged = tavotest::pattern(180, 7);
  tavotest::write_file(namesPath(), damaged);
  open();
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("ER81"));
  EXPECT_STREQ(FEBOXgetLine(1), "saves\\mplyn.sav");
  EXPECT_STREQ(COMMnames()->name, "Tavo2000") << "the defaults are used";
  EXPECT_EQ(tavotest::read_file(namesPath()), damaged) << "nothing is lost until a name is saved";
}

TEST_F(LinkSetup, EachLinkButtonChoosesItsLink)
{
  open();
  EXPECT_EQ(FEOBJgetById(FE4CC("BN02"))->alpha, 127) << "no modem line: the modem is faded";
  const struct {
    const char *button;
    int link;
  } cases[] = {{"BN03", COMM_LINK_SERIAL}, {"BN02", COMM_LINK_MODEM}};
  for (const auto &c : cases) {
    // BN02 is pressed although it was just seen faded: fading changes its look, and the press
    // still chooses the modem link.
    send(FEMSG_CHANGE_SCREEN, FE4CC(c.button));
    EXPECT_EQ(FENAMEisOpen(), 0) << "a name was given: " << c.button;
    EXPECT_EQ(COMMcommand(COMM_GET_LINK_TYPE, nullptr, 0), c.link) << c.button;
  }
}

} // namespace

namespace {

// Adds the SC84 layout to the link set-up and opens that screen directly, without passing through
// SC81.
class DirectLink : public LinkSetup {
protected:
  void SetUp() override
  {
    LinkSetup::SetUp();
    addContentLayout("SC84");
  }
  void openLink()
  {
    FESYSopen(0);
    FESYSgotoScreen("SC84");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC84");
    // The tests read fields through st() without checking it again, so a missing state is reported
    // here.
    ASSERT_NE(st(), nullptr);
    tick();
  }
  static const Fesc84State *st() { return fesc84_state(); }
};

TEST_F(DirectLink, APickedPortIsTheOneShownSelected)
{
  openLink();
  EXPECT_EQ(FEOBJgetById(FE4CC("BF00"))->itemCount, 8);
  EXPECT_EQ(FEOBJgetById(FE4CC("BF00"))->textId, 901);
  // The order moves up as well as down the list, so a row picked earlier has to lose its mark
  // whether it lies above or below the new one.
  for (int row : {2, 0, 3}) {
    send(FEMSG_LIST_PICK, FEUTILmakeId("BF", row));
    // The port is compared with the value carried by the picked button, not with the row number.
    EXPECT_EQ(st()->port, FEOBJgetById(FEUTILmakeId("BF", row))->value);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ((FEOBJgetById(FEUTILmakeId("BF", i))->flags & FEF_SELECTED) != 0, i == row) << row << " row " << i;
  }
}

TEST_F(DirectLink, AFailedAttemptClosesItsBoxAndConnectTriesAgain)
{
  // the session layer is not open: the connection fails at once
  openLink();
  // The second pass expects the same tick counts as the first, so pressing connect must start the
  // counter afresh after a failure.
  for (int attempt = 0; attempt < 2; attempt++) {
    send(FEMSG_SELECT, FE4CC("BN00"));
    EXPECT_EQ(st()->state, FESC84_STATE_CONNECTING);
    tick();
    EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MP84")) << "the progress box on the first tick";
    for (int t = 0; t < 3; t++)
      tick();
    EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MP84")) << "the attempt runs on the fifth";
    tick();
    EXPECT_EQ(FEBOXgetOpenId(), 0u) << "attempt " << attempt;
    // The state still reads connecting after the failure. What shows that the attempt is over is
    // the closed box, with the counter at 5.
    EXPECT_EQ(st()->state, FESC84_STATE_CONNECTING);
    EXPECT_EQ(st()->counter, 5);
    for (int t = 0; t < 20; t++)
      tick();
    // Twenty more ticks take the counter from 5 to 10 and no further, so an idle screen doesn't
    // count on without end.
    EXPECT_EQ(st()->counter, 10);
    EXPECT_EQ(FEBOXgetOpenId(), 0u) << "nothing more happens until connect is pressed";
  }
  // start before the link is up stays
  send(FEMSG_START_GOTO, 0);
  // The start request is refused with 1 while there is no link; going back is then allowed with 0.
  EXPECT_EQ(send(FEMSG_PRE_EXIT, 0), 1);
  send(FEMSG_BACK, 0);
  EXPECT_EQ(send(FEMSG_PRE_EXIT, 0), 0);
}

} // namespace

namespace {

std::string bookPath()
{
  char host[4096];
  return HOST_translatepath("saves\\tavoaddr.s", host, sizeof host) ? host : "";
}

// Builds a sealed book image. After two leading bytes each entry takes 40: 20 for the name, 20 for
// the number, so entry 1 has its name at 42 and its number at 62. Text must be shorter than 20
// characters, because the zero fill supplies its end and nothing here checks the length.
std::vector<uint8_t> book(std::initializer_list<std::pair<const char *, const char *>> entries)
{
  std::vector<uint8_t> b(FESC83_BOOK, 0);
  int i = 0;
  for (auto [name, number] : entries) {
    std::memcpy(b.data() + 2 + 40 * i, name, std::strlen(name));
    std::memcpy(b.data() + 22 + 40 * i, number, std::strlen(number));
    i++;
  }
  // Sealing comes last, once the entries are in place; a change made afterwards would leave the
  // CRC out of step.
  fesc83_sealBook(b.data());
  return b;
}

TEST(AddressBook, OnlyAWholeBookWithItsCrcIsTaken)
{
  const std::vector<uint8_t> good = book({{"Ola", "0123"}, {"Birgit", "555"}});
  std::vector<uint8_t> badCrc = good;
  // One flipped bit in the leading bytes leaves the entries and the length intact, so the CRC is
  // the sole ground for refusal.
  badCrc[0] ^= 1;
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> unended = good;
  std::memset(unended.data() + 2, 'x', 20); // a name filling its field
  // Sealed again so that the CRC matches and the unended name gets as far as the reader.
  fesc83_sealBook(unended.data());
  const struct {
    const char *what;
    const std::vector<uint8_t> &bytes;
    // Kept apart from the bytes so that "cut short" can pass the good book with a length one less.
    size_t size;
    int whole;
  } cases[] = {
      {"whole", good, good.size(), 1},     {"bad CRC", badCrc, badCrc.size(), 0},
      {"cut short", good, good.size() - 1, 0}, {"too long", longer, longer.size(), 0},
      {"a name without its end", unended, unended.size(), 1},
  };
  for (const auto &c : cases) {
    uint8_t image[FESC83_BOOK];
    EXPECT_EQ(fesc83_readBook(c.bytes.data(), int32_t(c.size), image), c.whole) << c.what;
    const char *name = reinterpret_cast<const char *>(image + 2);
    if (!c.whole) {
      // The image starts uninitialised, so a refused book must still have it filled completely,
      // with a sealed book of no entries.
      EXPECT_EQ(std::vector<uint8_t>(image, image + FESC83_BOOK), book({})) << c.what << ": the empty book";
    } else {
      // The book is accepted, but the name must have its zero inside the 20 bytes, or later string
      // reads would run on into the number.
      EXPECT_LT(strnlen(name, 20), 20u) << c.what;
    }
  }
}

class ModemScreen : public LinkSetup {
protected:
  void SetUp() override
  {
    LinkSetup::SetUp();
    addContentLayout("SC83");
  }
  void openModem()
  {
    FESYSopen(0);
    FESYSgotoScreen("SC83");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC83");
    ASSERT_NE(st(), nullptr);
    tick();
  }
  static const Fesc83State *st() { return fesc83_state(); }
  // Keys as the window's key messages: down, then up.
  static void keys(const std::string &text)
  {
    for (char c : text) {
      fesc83_keyHook(nullptr, nullptr, 256, uint8_t(c), 0, nullptr);
      fesc83_keyHook(nullptr, nullptr, 257, uint8_t(c), 0, nullptr);
      tick();
    }
  }
  // Copies one field out of the live book: number 0 is the name, 1 the phone number. For field(2,
  // 1) the offset is 2 + 80 + 20 = 102. The length is bounded by 20, so a full field is read
  // without overrunning.
  static std::string field(int entry, int number)
  {
    const char *f = reinterpret_cast<const char *>(st()->book + 2 + 40 * entry + 20 * number);
    return std::string(f, strnlen(f, 20));
  }
};

TEST_F(ModemScreen, AMissingOrDamagedBookIsWrittenEmptyAndADamagedOneSaid)
{
  for (bool damaged : {false, true}) {
    // Needed on each pass, because opening the screen writes a book and the second pass would
    // otherwise find the first one's.
    fs::remove(bookPath());
    if (damaged)
      tavotest::write_file(bookPath(), tavotest::pattern(FESC83_BOOK, 3));
    openModem();
    EXPECT_EQ(tavotest::read_file(bookPath()), book({})) << damaged;
    EXPECT_EQ(FEBOXgetOpenId(), damaged ? FE4CC("MX83") : 0u);
    if (damaged) {
      EXPECT_STREQ(FEBOXgetLine(1), "saves\\tavoaddr.s");
    }
    FESYSclose();
  }
}

TEST_F(ModemScreen, AnEntryIsEditedDeletedAndTheBookSaved)
{
  fs::remove(bookPath());
  openModem();
  EXPECT_EQ(FEOBJgetById(FE4CC("BF00"))->itemCount, 50);
  send(FEMSG_LIST_PICK, FE4CC("BF02"));
  // The entry index is taken from the state, as a row's number need not be the entry's place in
  // the book.
  const int entry = st()->selected;
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN03"));
  ASSERT_EQ(st()->editorOpen, 1);
  keys("Jill Il Lilli Tilli Jill\r");
  EXPECT_EQ(field(entry, 0), "Jill Il Lilli Ti") << "16 characters at most";
  ASSERT_EQ(st()->editingNumber, 1) << "the number follows the name";
  // Traced: 0 stays, a is dropped, 1 stays, the dash is dropped, 2 goes in and the backspace
  // removes it, 3 stays. That leaves "013", and Return closes the editor.
  keys("0a1-2\b3\r");
  EXPECT_EQ(st()->editorOpen, 0);
  EXPECT_EQ(field(entry, 1), "013") << "digits only";
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN05"));
  tick();
  EXPECT_EQ(tavotest::read_file(bookPath()), std::vector<uint8_t>(st()->book, st()->book + FESC83_BOOK));
  // a dial needs a number: the empty entry 0 does nothing
  send(FEMSG_LIST_PICK, FE4CC("BF00"));
  // Skipped if this row leads to the entry just edited, since that one has a number and would
  // really dial.
  if (st()->selected != entry) {
    send(FEMSG_CHANGE_SCREEN, FE4CC("BN01"));
    EXPECT_EQ(st()->call, FESC83_CALL_IDLE);
  }
  // delete keeps the row, empty
  send(FEMSG_LIST_PICK, FE4CC("BF02"));
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN04"));
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MD83"));
  // Button 0 of the box confirms the deletion; until then BN04 has merely asked.
  send(FEMSG_BOX_BUTTON0, FE4CC("MD83"));
  EXPECT_EQ(field(entry, 0), "");
  EXPECT_EQ(field(entry, 1), "");
  EXPECT_EQ(FEOBJgetById(FE4CC("BF00"))->itemCount, 50);
}

} // namespace

namespace {

// Provides two bare screens: XX99, where the boxes appear and a player who stays remains, and
// SC00, where leaving must end up.
class NetworkMessages : public LinkSetup {
protected:
  void SetUp() override
  {
    LinkSetup::SetUp();
    addLayout("layout SC00\n");
    addLayout("layout XX99\n");
    FEMSGsetHandler(0, 0, logHandler); // the main menu itself is not under test
    FESYSopen(0);
    FESYSgotoScreen("XX99");
  }
};

TEST_F(NetworkMessages, EachStateOpensItsBoxAndALeaveEndsAtTheMainMenu)
{
  const struct {
    int state;
    uint32_t box;
  } cases[] = {{BESC60_QUIT, FE4CC("QW60")}, {BESC60_LEAVE, FE4CC("DC60")}, {BESC60_LOST, FE4CC("OS60")}};
  for (const auto &c : cases) {
    // Set again on each pass, so that the flag read after the box opens is the work of this state
    // alone.
    FEPADsetNetworkGame(1);
    BESC60_setState(c.state);
    OV60_handler(FESYSgetScreen(), FEMSG_INIT_SCREEN, 0);
    EXPECT_EQ(FEBOXgetOpenId(), c.box) << c.state;
    EXPECT_EQ(FEPADisNetworkGame(), c.state == BESC60_LOST ? 0 : 1) << "a lost game is left before its box shows";
    // Removed so that the next pass can't mistake this box for its own.
    FEBOXremove();
  }
  // staying keeps the linked game; leaving ends it at the main menu
  FEPADsetNetworkGame(1);
  BESC60_setState(BESC60_LEAVE);
  OV60_handler(FESYSgetScreen(), FEMSG_INIT_SCREEN, 0);
  // Button 1 is the answer that stays: the box closes, the network game goes on and the screen is
  // unchanged.
  BESC60_onDisconnectBox(1, FE4CC("DC60"));
  EXPECT_EQ(FEBOXgetOpenId(), 0u);
  EXPECT_EQ(FEPADisNetworkGame(), 1);
  EXPECT_STREQ(FESYSgetScreen()->id, "XX99");
  // The first answer closed the box, so the init message is sent once more before button 0 answers
  // it by leaving.
  OV60_handler(FESYSgetScreen(), FEMSG_INIT_SCREEN, 0);
  BESC60_onDisconnectBox(0, FE4CC("DC60"));
  EXPECT_EQ(FEBOXgetOpenId(), 0u);
  EXPECT_EQ(FEPADisNetworkGame(), 0);
  EXPECT_EQ(FEPADisNetInputHeld(), 0) << "the pads' network input is released again";
  EXPECT_STREQ(FESYSgetScreen()->id, "SC00");
}

} // namespace
