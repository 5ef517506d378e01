// The data check on the built data, and on copies with one file missing or
// one CRC broken.
#include "tests/support/test_support.h"

#include "mosk/cmn/crc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the datacheck tool on built game data and judges it by exit code and printed messages. The
// untouched build must pass; otherwise a test copies the data, damages one thing and expects code
// 1 with a message naming it. Some tests also start the match simulator on the damaged copy, to
// see that it stops instead of playing on. Since the copies are separate, the build's own data
// stays intact for other tests. The root is found three folders above this source file and
// supplies the placeholder manifest.
const fs::path source_root = fs::path(__FILE__).parent_path().parent_path().parent_path();

struct CheckRun {
  int code;
  std::string out;
};

// Passes the real placeholder manifest each time; tests of bad manifests build their own command
// line. Error output is merged in, so messages are found whichever stream they were written to.
CheckRun check(const fs::path &game)
{
  tavotest::CommandRun run = tavotest::run_command(tavotest::build_dir() + "/tools/datacheck " + game.string() +
                                                   " --manifest " +
                                                   (source_root / "tools/data/placeholders.txt").string() + " 2>&1");
  return {run.code, run.out};
}

// Copies the whole data tree, so a test may damage it freely. The copy does not overwrite: using a
// name again while its folder still exists throws, which is why the cases use distinct names or
// remove the folder when done.
fs::path copy_of_data(const std::string &name)
{
  fs::path game = fs::path(tavotest::temp_root()) / name;
  fs::create_directories(game);
  fs::copy(fs::path(tavotest::build_dir()) / "game/data", game / "data", fs::copy_options::recursive);
  return game;
}

// A built font with a glyph reaching past its picture is refused by name.
TEST(DataCheck, ABadFontImageIsNamed)
{
  fs::path game = copy_of_data("badfont");
  const fs::path font = game / "data/cmn/be/ZKFont/aurora16.ffn";
  // Opened for both reading and writing because output alone would empty the file. Only two bytes
  // change, at 36 and 37, and the rest of the font stays as built.
  std::fstream f(font, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f.good());
  f.seekp(32 + 4); // the first glyph's x
  f.put(char(255));
  f.put(char(255));
  // Closing writes the buffered bytes out; the tool runs as another program and would otherwise
  // see the old file.
  f.close();
  CheckRun r = check(game);
  EXPECT_EQ(r.code, 1);
  // Two messages are expected: one names the entry and the file, the other carries the font
  // loader's own reason.
  EXPECT_NE(r.out.find("entry 42 data\\cmn\\be\\ZKFont\\aurora16.ffn: not a sound font image"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("FONT_create - bad font image: glyph outside the picture"), std::string::npos) << r.out;
}

TEST(DataCheck, BuiltDataPasses)
{
  CheckRun r = check(fs::path(tavotest::build_dir()) / "game");
  EXPECT_EQ(r.code, 0) << r.out;
  // The number is fixed here, so a change in how many entries are checked has to be matched in
  // this line.
  EXPECT_NE(r.out.find("76 entries checked"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zones.big"), std::string::npos);
  EXPECT_NE(r.out.find("placeholders\n"), std::string::npos);
}

TEST(DataCheck, AnEarlyFailureLeavesNoTemporaryFolder)
{
  // TMPDIR points the tool at an empty folder, where anything it leaves behind can be seen. The
  // plain file given as the game folder lies beside it and not inside, or the folder would never
  // be empty.
  fs::path tmp = fs::path(tavotest::temp_root()) / "tmp";
  fs::create_directories(tmp);
  std::ofstream(tmp.parent_path() / "notafolder") << "x";
  tavotest::CommandRun run = tavotest::run_command("TMPDIR=" + tmp.string() + " " + tavotest::build_dir() +
                                                   "/tools/datacheck " + (tmp.parent_path() / "notafolder").string() +
                                                   " 2>&1");
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("cannot enter"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(DataCheck, MissingEntryFails)
{
  fs::path game = copy_of_data("missing");
  fs::remove(game / "data/enviro/gen1/crwd.tpl");
  CheckRun r = check(game);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("entry 40 data\\enviro\\gen1\\crwd.tpl: missing"), std::string::npos) << r.out;
  // The closing summary must be absent, so a failed run cannot be taken for a finished one.
  EXPECT_EQ(r.out.find("entries checked"), std::string::npos);
}

TEST(DataCheck, BrokenCrcFails)
{
  fs::path game = copy_of_data("crc");
  fs::path f = game / "data/cmn/be/camera.dat";
  {
    // Changes the first byte only and leaves the trailer in place, so the file has its full length
    // but no longer matches its CRC. The inner block closes the stream before the check runs.
    std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(0);
    io.put('Q');
  }
  CheckRun r = check(game);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("entry 4 data\\cmn\\be\\camera.dat: does not load"), std::string::npos) << r.out;
}

// A file the builder writes with a check trailer is refused when cut short
// or grown, as when a bit flips; the match simulator refuses it the same way.
TEST(DataCheck, CutOrGrownFilesLoseTheirTrailerAndAreRefused)
{
  // The entry number is part of the expected message, so it has to agree with the file's place in
  // the tool's list.
  struct Case {
    const char *what;
    const char *file;
    int entry;
    bool cut;  // else 4 bytes appended
  };
  const Case cases[] = {
      {"bank cut to 8 bytes", "moai.viv", 1, true},
      {"sequences grown", "aiseqs.tbi", 2, false},
      {"cameras cut", "camera.dat", 4, true},
      {"set plays grown", "stplay.dti", 6, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::path game = copy_of_data(std::string("trailer_") + c.file);
    const fs::path f = game / "data/cmn/be" / c.file;
    if (c.cut) {
      // The trailer is the last 8 bytes of a file. Cutting to 8 keeps only the file's beginning,
      // and appending 4 bytes shifts the trailer away from the end, so in both cases it is not
      // found where it belongs.
      fs::resize_file(f, 8);
    } else {
      std::ofstream(f, std::ios::app | std::ios::binary) << "xxxx";
    }
    CheckRun r = check(game);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("entry " + std::to_string(c.entry) + " data\\cmn\\be\\" + c.file +
                         ": has no check trailer at its end (cut short or grown)"),
              std::string::npos)
        << r.out;
    // Entry 1 is the one file also tried with the simulator, which must fail on its own and must
    // not print a result.
    if (c.entry == 1) {
      tavotest::CommandRun sim = tavotest::run_command("TAVO2000_DATA=" + game.string() + " " +
                                                       tavotest::build_dir() + "/tools/matchsim --seed 7 --half 1 2>&1");
      EXPECT_NE(sim.code, 0) << sim.out;
      EXPECT_NE(sim.out.find("moai.viv: it is damaged (cut short or grown"), std::string::npos) << sim.out;
      EXPECT_EQ(sim.out.find("result complete"), std::string::npos) << sim.out;
    }
    // Each case holds a full copy of the data, so it is removed before the next one is made.
    fs::remove_all(game);
  }
}

// A records block whole by its trailer but too short for its records is an
// error of the match set-up, not a match with neutral animations.
TEST(DataCheck, ARecordsBlockTooShortForItsRecordsEndsTheMatch)
{
  fs::path game = copy_of_data("short_records");
  std::vector<uint8_t> b(100, 1);
  // The CRC covers the 100 data bytes and not the trailer. The trailer adds 8 bytes, with the
  // CRC's low byte first, giving a file of 108 bytes that passes the trailer check, so what
  // remains to be refused is its length.
  const uint32_t crc = CRC_calc16(b.data(), int32_t(b.size()));
  b.insert(b.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), 0, 0});
  tavotest::write_file((game / "data/cmn/be/aiseqs.tbi").string(), b);
  tavotest::CommandRun sim = tavotest::run_command("TAVO2000_DATA=" + game.string() + " " + tavotest::build_dir() +
                                                   "/tools/matchsim --seed 7 --half 1 2>&1");
  // The set-up error ends the simulator with code 2, and the message reports 100 bytes, the size
  // without the trailer.
  EXPECT_EQ(sim.code, 2) << sim.out;
  EXPECT_NE(sim.out.find("Animate_initTables - the records block holds 100 bytes"), std::string::npos) << sim.out;
  EXPECT_EQ(sim.out.find("result complete"), std::string::npos) << sim.out;
  fs::remove_all(game);
}

// A manifest that is no manifest, and a layout archive replaced by a folder,
// are failures named as such, not counted as nothing.
TEST(DataCheck, ManifestsThatDoNotParseAndFolderArchivesFail)
{
  const std::string folder = tavotest::temp_root() + "/manifestfolder";
  fs::create_directories(folder);
  const std::string garbage = tavotest::temp_root() + "/garbage.txt";
  tavotest::write_file(garbage, {'c', 'm', 'n', '/', 'x', ' ', 'q', 'q', '\n'});
  // Three ways for a manifest to be unusable: a folder, a device that never ends and so needs a
  // size limit, and a line that does not parse. The game data itself is sound, so code 1 can only
  // come from the manifest.
  struct Case {
    std::string manifest, says;
  } cases[] = {{folder, folder + " is a folder"},
               {"/dev/zero", "/dev/zero is larger than"},
               {garbage, garbage + " line 1: not a manifest line"}};
  const std::string game = tavotest::build_dir() + "/game";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.manifest);
    tavotest::CommandRun r = tavotest::run_command(tavotest::build_dir() + "/tools/datacheck " + game +
                                                   " --manifest " + c.manifest + " 2>&1");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  fs::path copy = copy_of_data("blyfolder");
  fs::remove(copy / "data/cmn/fe/bly/bly.viv");
  // The folder takes the archive's exact name, so a check that only asks whether the path exists
  // would accept it.
  fs::create_directories(copy / "data/cmn/fe/bly/bly.viv");
  CheckRun r = check(copy);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("bly.viv is a folder, not an archive"), std::string::npos) << r.out;
}

// A layout archive cut short: the members past its end are named, never read.
TEST(DataCheck, MemberOutsideTheArchiveFails)
{
  fs::path game = copy_of_data("cut");
  fs::path f = game / "data/cmn/fe/bly/bly.viv";
  const auto size = fs::file_size(f);
  // Half the length still leaves enough of the directory for a member to be named, while the data
  // of later members is gone.
  fs::resize_file(f, size / 2);
  CheckRun r = check(game);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("data\\cmn\\fe\\bly\\bly.viv member "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": lies outside the archive"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("entries checked"), std::string::npos);
}

} // namespace

// A layout naming a picture file, a picture or a text that the built data
// lacks is refused with the layout, the object and the name.
TEST(DataCheck, LayoutNamesResolve)
{
  // One copy serves all the cases, because each overwrites the same ZZ00.BLY and touches nothing
  // else.
  fs::path game = copy_of_data("laynames");
  const struct {
    const char *object, *says;
  } cases[] = {
      {"object picture\n  id BN00\n  file \"flag.fsh\"\n  shape fl00\n  textid 72\n", nullptr},
      {"object picture\n  id BN01\n  file \"nofile.fsh\"\n  shape bm00\n",
       "ZZ00.BLY BN01: picture file nofile.fsh (nofile.fsh) is not found"},
      {"object picture\n  id BN02\n  file \"flag.fsh\"\n  shape fl99\n", "ZZ00.BLY BN02: picture fl99 is not in flag.fsh"},
      {"object textbox\n  id TX03\n  textid 29999\n", "ZZ00.BLY TX03: text 29999 is in no text table"},
  };
  const std::string src = tavotest::temp_root() + "/ZZ00.lay";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.object);
    std::ofstream(src, std::ios::trunc) << "layout ZZ00\n" << c.object;
    tavotest::CommandRun made = tavotest::run_command(tavotest::build_dir() + "/tools/layc compile " + src + " " +
                                                      (game / "data/cmn/fe/bly/ZZ00.BLY").string() + " 2>&1");
    // The layout compiler must accept the unknown names, since resolving them is left to the data
    // check. If it failed, the layout of the case before could still be there and be checked
    // instead.
    ASSERT_EQ(made.code, 0) << made.out;
    CheckRun r = check(game);
    if (!c.says) {
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_NE(r.out.find("names resolved"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  fs::remove_all(game);
}
