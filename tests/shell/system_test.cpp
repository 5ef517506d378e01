// ctest-labels: threads
// Install settings, the message language, system messages and boxes, and the
// data-file loader with its CRC trailer.
#include "host/host_file.h"
#include "host/host_settings.h"
#include "host/host_sys.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "tests/shell/shell_fixture.h"
#include "tools/packers/packers.h"
#include "tools/textc/textc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using shelltest::bytes;
using shelltest::write_host;

namespace {

// Exercises the shell's system layer: install settings, language choice, messages and boxes, disk
// checks, and loading and saving of data files. Tests write settings or files first and then call
// SYSinitPaths or a loader, because the results depend on what is on disk at that moment. The
// helpers here build the inputs: a file with its check trailer, whose CRC can be spoiled by a
// damage value, and a message archive. Fatal paths run as death tests in a child process, so the
// parent test goes on after an expected exit. Hooks for answers, disk space and failing reads or
// writes are shared state and are put back after use.
std::vector<uint8_t> with_trailer(std::vector<uint8_t> v, int damage = 0)
{
  uint32_t crc = CRC_calc16(v.data(), int32_t(v.size())) ^ uint32_t(damage);
  v.insert(v.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), 0, 0});
  return v;
}

// A message archive with one message table per language; texts[l][i].
std::vector<uint8_t> message_archive(const std::vector<std::vector<std::string>> &texts)
{
  // Both vectors get their full size up front because the archive members keep raw pointers to the
  // names and table bytes. Growing either one later could move what those pointers refer to.
  std::vector<std::vector<uint8_t>> tables(texts.size());
  std::vector<std::string> names(texts.size());
  std::vector<BigMember> members;
  for (size_t l = 0; l < texts.size(); l++) {
    // Each table is compiled from its own one-column source, so the column is headed ENG whatever
    // language the texts are in. The row number is the message id.
    std::string src = "id\tENG\n";
    for (size_t i = 0; i < texts[l].size(); i++)
      src += std::to_string(i) + "\t" + texts[l][i] + "\n";
    TextSource s;
    std::string err;
    EXPECT_TRUE(TEXTC_parse(src, s, err)) << err;
    EXPECT_TRUE(TEXTC_build(s, TextTableOptions{}, tables[l], err)) << err;
    names[l] = "msg" + std::to_string(l);
  }
  for (size_t l = 0; l < texts.size(); l++)
    members.push_back({names[l].c_str(), tables[l].data(), uint32_t(tables[l].size())});
  std::vector<uint8_t> out;
  BIG_write(members.data(), int(members.size()), 0, out);
  return out;
}

// The button index the next box will report, counted from 0. With -1 no button is reported, and an
// OK box still answers OK.
int scripted_answer = -1;
// Stands in for the user once given to HOST_setboxanswerer. It ignores the title, text and kind,
// so a test must set scripted_answer before each box.
int answer(const char *, const char *, int) { return scripted_answer; }

class System : public shelltest::Install {};

TEST(Settings, CreatedWithWorkingDefaultsOnFirstRead)
{
  HOST_settingsreset();
  char value[256];
  ASSERT_TRUE(HOST_settingsread("Language", value, sizeof value));
  EXPECT_GE(SYSlanguageIndex(value), 0);
  EXPECT_TRUE(HOST_settingsread("CD Drive", value, sizeof value));
  EXPECT_TRUE(HOST_settingsread("Ploxen Driver", value, sizeof value));
  EXPECT_TRUE(HOST_settingsread("SafeMode", value, sizeof value));
  EXPECT_STREQ(value, "0");
  EXPECT_TRUE(HOST_settingswrite("Language", "GERMAN"));
  // Setting names match in either case, while the value comes back exactly as written.
  EXPECT_TRUE(HOST_settingsread("language", value, sizeof value));
  EXPECT_STREQ(value, "GERMAN");
  // GERMAN needs seven bytes with its terminator. A buffer of four makes the read fail instead of
  // giving a shortened value.
  EXPECT_FALSE(HOST_settingsread("Language", value, 4)); // does not fit
  EXPECT_FALSE(HOST_settingswrite("Bad\nName", "x"));
  // A find that may only match at position 0 is a starts-with check: the settings file must lie
  // under the test's config folder.
  EXPECT_EQ(std::string(HOST_settingspath()).rfind(tavotest::config_home(), 0), 0u);
}

TEST(Settings, AFileFarLargerThanItsValuesIsNamedAndKept)
{
  // Read whole at every look-up, a file of many megabytes held a start up
  // for seconds; it is refused at its first megabyte, named, and neither
  // repaired nor written over.
  const std::string file = tavotest::config_home() + "/tavo2000/settings.ini";
  std::string text = "Language=english\n";
  // The loop stops at the first size above 1048576 bytes, the limit named in the message. Each
  // junk line adds 67 bytes, so the file passes the limit by at most that much.
  while (text.size() <= (size_t(1) << 20))
    text += "Junk" + std::string(60, 'x') + "=1\n";
  tavotest::write_file(file, std::vector<uint8_t>(text.begin(), text.end()));
  HOST_settingsreset();
  char value[64];
  EXPECT_FALSE(HOST_settingsread("Language", value, sizeof value));
  EXPECT_NE(std::string(HOST_settingserror()).find(file + " is larger than 1048576 bytes"), std::string::npos)
      << HOST_settingserror();
  // Writing must fail as well, since a write would replace a file whose contents were not read.
  // The size check after it shows that the file was left alone.
  EXPECT_FALSE(HOST_settingswrite("Language", "german"));
  EXPECT_EQ(tavotest::read_file(file).size(), text.size());
  // The oversized file is removed so that later settings tests do not meet it.
  std::remove(file.c_str());
  HOST_settingsreset();
}

TEST(Settings, AFileWithoutTheValuesIsRepairedAndKeepsTheRest)
{
  const std::string file = tavotest::config_home() + "/tavo2000/settings.ini";
  // Empty, cut in the middle of a line, or only some values: each start
  // fills in what is missing, as the first start does.
  for (const char *text : {"", "Langu", "SafeMode=1\nPloxen Driver=plxhard\n"}) {
    SCOPED_TRACE(text);
    tavotest::write_file(file, std::vector<uint8_t>(text, text + std::strlen(text)));
    // The temporary stream closes at the end of this statement, so the leftover file is complete
    // before the repair starts. The repair has to succeed despite it and leave no .tmp file
    // behind.
    std::ofstream(file + ".tmp") << "left by a killed writer";
    HOST_settingsreset();
    EXPECT_EQ(SYSreadInstallSettings(), 1);
    EXPECT_STREQ(HOST_settingserror(), "");
    char value[256];
    EXPECT_TRUE(HOST_settingsread("CD Drive", value, sizeof value));
    // Only the third text is longer than five characters (Langu has exactly five). It is the one
    // case with values of its own that the repair must keep.
    if (std::strlen(text) > 5) {
      ASSERT_TRUE(HOST_settingsread("Ploxen Driver", value, sizeof value));
      EXPECT_STREQ(value, "plxhard");
      ASSERT_TRUE(HOST_settingsread("SafeMode", value, sizeof value));
      EXPECT_STREQ(value, "1");
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  }
}

TEST(Settings, ASymlinkedFileIsRepairedThroughItsLink)
{
  // The settings kept elsewhere behind a link: the repair writes the
  // target and the link stays a link.
  namespace fs = std::filesystem;
  const std::string file = tavotest::config_home() + "/tavo2000/settings.ini";
  const std::string elsewhere = tavotest::temp_root() + "/kept/settings.ini";
  // The target holds SafeMode alone, so the repair has something to keep and something to add.
  tavotest::write_file(elsewhere, {'S', 'a', 'f', 'e', 'M', 'o', 'd', 'e', '=', '1', '\n'});
  fs::create_directories(fs::path(file).parent_path());
  // Creating a symlink fails if the path already exists, so a settings file from an earlier test
  // has to go first.
  fs::remove(file);
  fs::create_symlink(elsewhere, file);
  HOST_settingsreset();
  EXPECT_EQ(SYSreadInstallSettings(), 1);
  EXPECT_TRUE(HOST_settingswrite("Language", "GERMAN"));
  // A repair that renamed a new file over this path would turn the link into a plain file and
  // leave the target stale.
  EXPECT_TRUE(fs::is_symlink(file));
  std::vector<uint8_t> kept = tavotest::read_file(elsewhere);
  const std::string text(kept.begin(), kept.end());
  EXPECT_NE(text.find("SafeMode=1"), std::string::npos);
  EXPECT_NE(text.find("Language=GERMAN"), std::string::npos);
  EXPECT_NE(text.find("CD Drive="), std::string::npos);
  // Removing the path deletes the link, not its target.
  fs::remove(file);
  HOST_settingsreset();
}

TEST(Settings, AFileThatCannotBeWrittenIsNamedWithItsReason)
{
  // The config folder cannot be made: its parent is a plain file.
  const std::string blocker = tavotest::temp_root() + "/plainfile";
  std::ofstream(blocker) << "x";
  // Taken before the variable changes, so that the real test folder can be put back at the end.
  std::string saved = tavotest::config_home();
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  HOST_settingsreset();
  char value[64];
  EXPECT_FALSE(HOST_settingsread("Language", value, sizeof value));
  EXPECT_EQ(std::string(HOST_settingserror()),
            "cannot write " + blocker + "/tavo2000/settings.ini: Not a directory");
  EXPECT_EXIT(SYSreadInstallSettings(), testing::ExitedWithCode(2),
              "cannot keep its settings: cannot write .*plainfile/tavo2000/settings.ini: Not a directory");
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  HOST_settingsreset();
}

TEST(Settings, LocaleAndLanguageFromTheEnvironment)
{
  // The id is a hexadecimal language id whose low ten bits are the primary language. For example
  // 0x0809 & 0x3ff is 9 for en_GB, and 0x0416 & 0x3ff is 22 for pt_BR. Locales without an id give
  // an empty string, 0 and -1.
  struct Case {
    const char *lang;
    const char *id;
    int primary;
    int language;
  } cases[] = {
      {"en_GB.UTF-8", "00000809", 9, 0}, {"fr_BE", "0000080c", 12, 2}, {"de_AT.UTF-8@euro", "00000c07", 7, 3},
      {"pt_BR.UTF-8", "00000416", 22, 8}, {"ja_JP.UTF-8", "", 0, -1},   {"C", "", 0, -1},
  };
  // LC_ALL and LC_MESSAGES take precedence over LANG, so either one left set would hide the values
  // tried in the loop.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case &c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_STREQ(HOST_localeid(), c.id) << c.lang;
    EXPECT_EQ(HOST_systemlanguage(), c.primary) << c.lang;
    EXPECT_EQ(SYSsystemLanguage(), c.language) << c.lang;
  }
  // LANG is still C from the last case, so a result of 6 can only come from LC_ALL.
  setenv("LC_ALL", "sv_SE.UTF-8", 1);
  EXPECT_EQ(SYSsystemLanguage(), 6);
  unsetenv("LC_ALL");
}

TEST_F(System, PathsAndInstallLanguage)
{
  // The install folder gains a backslash, whereas the data root keeps the slash it was given.
  EXPECT_EQ(std::string(SYSgetInstallFolder()), install + "\\");
  EXPECT_EQ(std::string(SYSgetDataRoot(nullptr)), root + "/");
  EXPECT_EQ(SYSgetInstallLanguage(), 0);
  // A root without its separator gets one.
  HOST_settingswrite("CD Drive", root.c_str());
  HOST_settingswrite("Language", "AMERICAN");
  // The changed settings reach the paths through another SYSinitPaths, so the writes must come
  // first.
  SYSinitPaths();
  EXPECT_EQ(std::string(SYSgetDataRoot(nullptr)), root + "\\");
  EXPECT_EQ(SYSgetLanguage(), 1);
}

TEST_F(System, OverlongInstallFolderIsReportedAndNamesStayRelative)
{
  tavotest::ErrorRecorder errors;
  std::string deep = install;
  // Nested folders bring the path to at least 300 characters while each single name stays short
  // enough for the file system.
  while (deep.size() < 300)
    deep += "/a_long_folder_name";
  std::filesystem::create_directories(deep);
  write_host(deep + "/here.dat", bytes("in the current folder"));
  ASSERT_TRUE(HOST_setcurrentdir(deep.c_str()));
  SYSinitPaths();
  EXPECT_TRUE(errors.has("SYSinitPaths - INSTALL FOLDER TOO LONG"));
  EXPECT_STREQ(SYSgetInstallFolder(), "");
  int32_t size = 0;
  // With the install folder left empty, the name is opened relative to the current folder. The 21
  // bytes expected below are the length of the text written there.
  void *data = SYSloadFile("here.dat", nullptr, 0, 0, 0, 0, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 21);
  MEM_free(data);
  ASSERT_TRUE(HOST_setcurrentdir(install.c_str()));
}

TEST_F(System, MessageLanguageBeforeThePathsExist)
{
  // With the paths closed, the language has to be worked out from the settings themselves.
  SYSclosePaths();
  // For english the locale decides: 00000809 gives 0, while 00000409 or no locale gives 1. A
  // language that is not known stays -1 even with a usable locale.
  struct Case {
    const char *language;
    const char *locale;
    int expect;
  } cases[] = {
      {"english", "00000809", 0}, {"english", "00000409", 1}, {"English", "", 1},
      {"portbrzl", "", 8},        {"klingon", "00000809", -1}, {"FRENCH", "", 2},
  };
  for (const Case &c : cases) {
    HOST_settingswrite("Language", c.language);
    HOST_settingswrite("Locale", c.locale);
    EXPECT_EQ(SYSgetLanguage(), c.expect) << c.language << " " << c.locale;
  }
}

TEST_F(System, NotInstalledIsFatal)
{
  HOST_settingswrite("Language", "klingon");
  EXPECT_EXIT(SYSinitPaths(), testing::ExitedWithCode(2), "not installed correctly");
  // The message names the setting, its value and the file: reinstalling
  // would keep the settings file as it is.
  EXPECT_EXIT(SYSinitPaths(), testing::ExitedWithCode(2),
              "Language=klingon in .*/tavo2000/settings.ini: not a language of the game");
  // An empty value is reported differently from an unknown one, so the user can tell which of the
  // two is in the file.
  HOST_settingswrite("Language", "");
  EXPECT_EXIT(SYSinitPaths(), testing::ExitedWithCode(2), "Language= in .*settings.ini: the value is empty");
  // The language is valid again and only the data root is missing, so the failure text must now
  // appear in German.
  HOST_settingswrite("Language", "german");
  HOST_settingswrite("CD Drive", "");
  EXPECT_EXIT(SYSinitPaths(), testing::ExitedWithCode(2), "nicht korrekt installiert");
  EXPECT_EXIT(SYSinitPaths(), testing::ExitedWithCode(2), "CD Drive= in .*settings.ini: the value is empty");
}

TEST(Rewrite, ThirtiesBeforeTheFirstNameBecomeFifties)
{
  // The name matches in either case, but only its first occurrence changes. In "303030 end" the
  // pair at 0 changes, position 2 is skipped, and the next match is at 4, which gives 503050.
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"30 QORV 30", "50 TAVO 30"},
      {"x30qorv", "x50TAVO"},
      {"303030 end", "503050 end"}, // the character after a pair is skipped
      {"3030", "5030"},  // the last three positions are never tested
      {"abc30", "abc30"},
      {"300", "300"},
      {"30", "30"},
      {"", ""},
      {"qorv qorv", "TAVO qorv"},
      {"QORV", "TAVO"},
  };
  for (const Case &c : cases) {
    // The text is rewritten in place. Both replacements have the length of what they replace, so
    // the buffer does not need to grow.
    char buf[64];
    std::strcpy(buf, c.in);
    SYSrewriteMessage(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST_F(System, MessagesComeFromTheArchiveOrTheBuiltInTexts)
{
  // No archive: the not-installed text of the language, whatever is asked.
  EXPECT_STREQ(SYSgetMessage(3, 3), "TAVO 2000 ist nicht korrekt installiert. Bitte neu installieren.");
  EXPECT_STREQ(SYSgetMessage(2, 0), SYSbuiltinMessage(0));
  // The first argument of SYSgetMessage picks the row and the second the table. So (3, 1) is the
  // fourth text of the second table, and (2, 0) also shows that archive texts pass through the
  // rewriting.
  write_host(install + "/data/sys/sysmsg.big",
             message_archive({{"zero", "one", "Depth 30 QORV 30", "Space"}, {"null", "eins", "Tiefe", "Platz %s%n"}}));
  EXPECT_STREQ(SYSgetMessage(2, 0), "Depth 50 TAVO 30");
  EXPECT_STREQ(SYSgetMessage(3, 1), "Platz %s%n"); // shown as it stands
  EXPECT_STREQ(SYSgetMessage(3, 7), "Space");      // fewer tables: table 0
  EXPECT_STREQ(SYSgetMessage(9, 1), "null");       // unknown index: message 0
}

TEST_F(System, MessageWithoutItsTextGivesTheBuiltInText)
{
  write_host(install + "/data/sys/sysmsg.big", message_archive({{"only zero"}}));
  EXPECT_STREQ(SYSgetMessage(0, 0), "only zero");
  // The archive is readable but has no row 3, so the built-in text fills in for this one message.
  EXPECT_STREQ(SYSgetMessage(3, 0), SYSbuiltinMessage(0));
  // Ten characters over the limit: an overlong text is replaced by the built-in one, not cut
  // short. Language 2 has no table here, so table 0 is used, but the fallback is still the text of
  // language 2.
  std::string huge(SYS_MESSAGEMAX + 10, 'x');
  write_host(install + "/data/sys/sysmsg.big", message_archive({{huge}}));
  EXPECT_STREQ(SYSgetMessage(0, 2), SYSbuiltinMessage(2));
}

TEST_F(System, AMessageArchiveThatCannotBeUsedIsNamed)
{
  // The built-in texts still serve, and the message names the archive.
  const std::string file = install + "/data/sys/sysmsg.big";
  const struct {
    const char *what;
    std::function<void()> make;
    const char *why;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directories(file); }, "it is a folder"},
      {"no archive", [&] { write_host(file, std::vector<uint8_t>(64, 'x')); }, "it is damaged"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The path may hold a folder from the previous case, and a file cannot be written over a
    // folder.
    std::filesystem::remove_all(file);
    c.make();
    // The report goes to standard output, so it is captured around this one call.
    testing::internal::CaptureStdout();
    EXPECT_STREQ(SYSgetMessage(3, 0), SYSbuiltinMessage(0));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("SYSgetMessage - the message archive " + file + " cannot be used (" + c.why), std::string::npos)
        << said;
  }
  std::filesystem::remove_all(file);
}

TEST_F(System, BoxAnswersAndExitRules)
{
  HOST_setboxanswerer(answer);
  // Buttons count from the first one of each kind: kind 0 has Abort at 0 and Ignore at 2, kind 5
  // has Yes at 0 and Cancel at 2.
  struct Case {
    int kind;
    int pressed;
    int answer;
  } cases[] = {
      {0, 0, SYSANS_ABORT}, {0, 2, SYSANS_IGNORE}, {1, 0, SYSANS_OK},  {2, 1, SYSANS_CANCEL}, {3, 0, SYSANS_RETRY},
      {4, 1, SYSANS_NO},    {5, 2, SYSANS_CANCEL}, {5, 0, SYSANS_YES}, {1, -1, SYSANS_OK},
  };
  for (const Case &c : cases) {
    scripted_answer = c.pressed;
    EXPECT_EQ(SYSmessageBox("t", "x", c.kind, 0), c.answer) << c.kind << " " << c.pressed;
  }
  scripted_answer = 0;
  // The exit flag acts on the answer, not on the box: Retry returns to the caller, and Cancel ends
  // the program with code 1. Fatal boxes and unknown kinds end it with code 2.
  EXPECT_EQ(SYSmessageBox(nullptr, "low", SYSBOX_RETRYCANCEL, SYSEXIT_ON_CANCEL), SYSANS_RETRY);
  scripted_answer = 1;
  EXPECT_EXIT(SYSmessageBox(nullptr, "low", SYSBOX_RETRYCANCEL, SYSEXIT_ON_CANCEL), testing::ExitedWithCode(1), "");
  HOST_setboxanswerer(nullptr);
  EXPECT_EXIT(SYSmessageBox(nullptr, "box", 9, 0), testing::ExitedWithCode(2), "Invalid message type");
  EXPECT_EXIT(SYSmessageBox(nullptr, "fatal", SYSBOX_OK, SYSEXIT_FATAL), testing::ExitedWithCode(2), "fatal");
}

TEST_F(System, DiskSpaceOfTheSavesFolder)
{
  HOST_setboxanswerer(answer);
  scripted_answer = 0; // Retry goes on
  // The folder does not exist yet and must still give a figure, since saves can be checked before
  // their folder is made.
  EXPECT_GT(SYScheckDiskSpace("saves\\not\\made\\yet", 0), 0u);
  // No disk can hold this many bytes, so the box does appear. Retry lets the call return the space
  // that was found.
  EXPECT_GT(SYScheckDiskSpace("saves", ~uint64_t(0)), 0u);
  scripted_answer = 1;
  EXPECT_EXIT(SYScheckDiskSpace("saves", ~uint64_t(0)), testing::ExitedWithCode(1), "");
  // A completely full disk warns (Cancel ends the program); a query that
  // fails gives no answer and no box.
  HOST_setdiskfreehook([](const char *, uint64_t *bytes) { return *bytes = 0, true; });
  // 52428800 bytes is 50 MiB. With the hook reporting 0 free, the Cancel still scripted from above
  // ends the program.
  EXPECT_EXIT(SYScheckDiskSpace("saves", 52428800u), testing::ExitedWithCode(1), "");
  scripted_answer = 0;
  EXPECT_EQ(SYScheckDiskSpace("saves", 52428800u), 0u);
  HOST_setdiskfreehook([](const char *, uint64_t *) { return false; });
  scripted_answer = 1;
  EXPECT_EQ(SYScheckDiskSpace("saves", 52428800u), 0u); // no box: Cancel would have ended it
  // Both hooks outlive the test body, so they are cleared before other tests can meet them.
  HOST_setdiskfreehook(nullptr);
  HOST_setboxanswerer(nullptr);
  EXPECT_EQ(SYScheckColourDepth(8), 0); // headless: no depth, no message
}

TEST_F(System, BuiltMessageArchiveHasEveryInstallLanguage)
{
  // Uses the game folder made by the build instead of the fixture's empty data root, so this test
  // needs that folder to be there.
  HOST_settingswrite("CD Drive", (tavotest::build_dir() + "/game/").c_str());
  SYSinitPaths();
  for (int l = 0; l < SYS_LANGUAGES; l++) {
    // The Brazilian install shows the English texts of the archive.
    EXPECT_STREQ(SYSgetMessage(0, l), SYSbuiltinMessage(l == 8 ? 0 : l)) << l;
    // The built-in text is what a failed lookup returns. A different text therefore shows that the
    // message really came from the archive. Message 0 cannot show this, as it equals the built-in
    // text.
    for (int m = 2; m < SYS_MESSAGES; m++)
      EXPECT_STRNE(SYSgetMessage(m, l), SYSbuiltinMessage(l)) << l << " " << m;
  }
  EXPECT_EQ(std::string(SYSgetMessage(3, 8)), SYSgetMessage(3, 0)); // Brazilian: English texts
  EXPECT_EQ(std::string(SYSgetMessage(2, 3)).rfind("TAVO 2000 braucht", 0), 0u);
}

// ---- the data-file loader -------------------------------------------------

TEST_F(System, TrailerCases)
{
  std::vector<uint8_t> body = bytes("some data file");
  // These eight bytes have the shape of a trailer with no data in front of it. The file must load
  // whole, without the bytes being checked or removed.
  std::vector<uint8_t> exact8 = {0, 'c', 'R', 'C', 1, 2, 0, 0};
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int32_t size; // -1: the load fails
  } cases[] = {
      {"plain.dat", body, int32_t(body.size())},
      {"good.dat", with_trailer(body), int32_t(body.size())},
      {"bad.dat", with_trailer(body, 1), -1},
      {"eight.dat", exact8, 8},
      {"empty.dat", {}, -1},
      {"missing.dat", {}, -2},
  };
  for (const Case &c : cases) {
    // A size of -2 marks a file that is not written at all, so that its load meets a missing file.
    if (c.size != -2)
      write_host(root + "/" + c.name, c.file);
    int32_t size = 0;
    void *data = SYSloadFile(c.name, nullptr, 0, 0, 0, 0, &size);
    if (c.size >= 0) {
      ASSERT_NE(data, nullptr) << c.name;
      EXPECT_EQ(size, c.size) << c.name;
      // The comparison covers only the returned size. For good.dat that is the body, and the
      // trailer at the end of c.file is left out.
      EXPECT_EQ(std::memcmp(data, c.file.data(), size_t(size)), 0) << c.name;
      MEM_free(data);
    } else {
      EXPECT_EQ(data, nullptr) << c.name;
      EXPECT_EQ(size, 0) << c.name;
    }
  }
}

TEST_F(System, WrongCrcIsTriedThreeTimes)
{
  int32_t size = 20;
  // Twelve data bytes and the eight of the trailer make the 20 passed below. The damage value of 1
  // flips the lowest bit of the CRC.
  std::vector<uint8_t> f = with_trailer(std::vector<uint8_t>(12, 7), 1);
  // Attempts are counted across calls, so the count must start from zero for the results below to
  // be 1, 1 and 2.
  SYSresetAttempts();
  EXPECT_EQ(SYScheckTrailer(f.data(), 20, &size), 1);
  EXPECT_EQ(SYScheckTrailer(f.data(), 20, &size), 1);
  // A result of 1 asks for another try and 2 gives up. The size stays 20 because a trailer that
  // does not match is not taken off.
  EXPECT_EQ(SYScheckTrailer(f.data(), 20, &size), 2);
  EXPECT_EQ(size, 20);
  write_host(root + "/bad.dat", f);
  // The box names the file and what is wrong with it.
  EXPECT_EXIT(SYSloadFile("bad.dat", nullptr, 0, 0, 1, 0), testing::ExitedWithCode(2),
              "Device Error\n\n.*/bad.dat: it is damaged");
  EXPECT_EXIT(SYSloadFile("absent.dat", nullptr, 0, 0, 1, 0), testing::ExitedWithCode(2),
              "Device Error\n\n.*/absent.dat: it is missing or cannot be read");
  // With an archive mounted, a missing member is named with its archive.
  const std::string member = "there.dat";
  const BigMember m[] = {{member.c_str(), "x", 1}};
  std::vector<uint8_t> image;
  ASSERT_NE(BIG_write(m, 1, 1, image), 0);
  write_host(root + "/pack.big", image);
  const int32_t archive = SYSmountArchive("pack.big");
  ASSERT_NE(archive, 0);
  // The fifth argument is 1 here, which makes a failed load end the program with a box. With 0, as
  // in the trailer cases, the caller gets null instead.
  EXPECT_EXIT(SYSloadFile("absent.dat", nullptr, 0, 0, 1, 0), testing::ExitedWithCode(2),
              "Device Error\n\nabsent.dat in the archive .*/pack.big: it is missing or cannot be read");
  // The archive is unmounted before the next load, which has to find flaky.dat in the data root.
  SYSunmountArchive(archive);
  // A read that fails once is made again, and the second attempt counts.
  write_host(root + "/flaky.dat", with_trailer(bytes("flaky data")));
  HOST_failreads(0, EIO);
  int32_t got = 0;
  void *data = SYSloadFile("flaky.dat", nullptr, 0, 0, 1, 0, &got);
  HOST_failreads(0, 0);
  ASSERT_NE(data, nullptr);
  // The file holds 18 bytes, and ten remain once its trailer is taken off.
  EXPECT_EQ(got, 10);
  MEM_free(data);
}

TEST_F(System, PackedFilesAreUnpacked)
{
  std::vector<uint8_t> raw(3000);
  // A pattern that repeats every 13 bytes gives the packer something to shorten, and a misplaced
  // byte shows up in the comparison.
  for (size_t i = 0; i < raw.size(); i++)
    raw[i] = uint8_t(i % 13);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(PACKER_encode(PACKER_QUORDEL, raw, packed));
  // The trailer is added after packing, so its CRC covers the packed bytes and has to be dealt
  // with before they are unpacked.
  write_host(root + "/p.dat", with_trailer(packed));
  int32_t size = 0;
  void *data = SYSloadFile("p.dat", nullptr, 0, 0, 0, 1, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3000);
  EXPECT_EQ(std::memcmp(data, raw.data(), raw.size()), 0);
  if (const char *name = MEM_blockname(data)) { // heaps that keep names
    EXPECT_NE(std::string(name).find("p.dat"), std::string::npos);
  }
  MEM_free(data);
  // Into a destination: it must fit.
  std::vector<uint8_t> dest(3000);
  // With a destination the loader returns that same pointer and allocates nothing for the caller
  // to free. The unpacked size counts, so 3000 bytes fit and 2999 are refused.
  EXPECT_EQ(SYSloadFile("p.dat", dest.data(), 3000, 0, 0, 1, &size), dest.data());
  EXPECT_EQ(size, 3000);
  EXPECT_EQ(dest, raw);
  EXPECT_EQ(SYSloadFile("p.dat", dest.data(), 2999, 0, 0, 1), nullptr);
  std::vector<uint8_t> small(4);
  write_host(root + "/r.dat", bytes("plain text"));
  EXPECT_EQ(SYSloadFile("r.dat", small.data(), 4, 0, 0, 0), nullptr);
  // Unpacking is asked for, but the file is not packed. It comes back as it is, with its ten
  // bytes.
  data = SYSloadFile("r.dat", nullptr, 0, 0, 0, 1, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 10);
  MEM_free(data);
}

TEST_F(System, InstallFolderComesBeforeTheDataRoot)
{
  write_host(root + "/data/x.dat", bytes("root"));
  write_host(install + "/data/x.dat", bytes("install"));
  int32_t size = 0;
  void *data = SYSloadFile("data\\x.dat", nullptr, 0, 0, 0, 0, &size);
  ASSERT_NE(data, nullptr);
  // Both folders hold data/x.dat with different contents, so the text itself tells which one was
  // opened.
  EXPECT_EQ(std::string(static_cast<char *>(data), size_t(size)), "install");
  MEM_free(data);
  EXPECT_TRUE(SYSdataFileExists("data\\x.dat"));
  SYSclosePaths();
  // The files are still on disk, but with the paths closed the loader no longer finds them.
  EXPECT_EQ(SYSloadFile("data\\x.dat", nullptr, 0, 0, 0, 0), nullptr);
}

TEST_F(System, OverlongPathsFailVisibly)
{
  tavotest::ErrorRecorder errors;
  char path[SYS_PATHMAX];
  std::string name(300, 'n');
  EXPECT_EQ(SYSmakeDataPath(path, sizeof path, name.c_str()), 0);
  // The buffer starts uninitialised, so the empty string must have been written by the failed
  // call. A cut path could otherwise name some other file.
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(errors.has("SYSmakeDataPath - PATH TOO LONG"));
  EXPECT_EQ(SYSloadFile(name.c_str(), nullptr, 0, 0, 0, 0), nullptr);
}

TEST_F(System, SaveFileReplacesWholeOrNotAtAll)
{
  std::vector<uint8_t> first = bytes("first"), second = bytes("second version");
  EXPECT_EQ(SYSsaveFile("s.dat", first.data(), 5), 5);
  // Makes the second save fail while it writes. The save must return 0 and leave the first
  // contents readable, which rules out writing straight over the old file.
  HOST_failwrites(1, 28);
  EXPECT_EQ(SYSsaveFile("s.dat", second.data(), int32_t(second.size())), 0);
  // Injected failures are switched off before anything else is written.
  HOST_failwrites(0, 0);
  EXPECT_EQ(shelltest::read_host(install + "/s.dat"), first);
}

} // namespace
