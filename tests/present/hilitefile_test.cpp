// ctest-labels: threads
// Highlight files and the playlist, from a fresh save folder: what a saved
// file holds, the numbers taken and freed, the automatic writer, damaged
// files refused with their name and skipped by the list and the playlist,
// and a playlist's clips played to their end.
#include "host/host_file.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/present/behisched.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/replay.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Turns a file number into the path on the host's disk, for the automatic or the manual series. An
// empty string means that the path could not be translated.
std::string hostFile(int automatic, int n)
{
  char path[128], host[4096];
  if (automatic)
    Highlight_autoFilePath(n, path, sizeof path);
  else
    Highlight_filePath(n, path, sizeof path);
  return HOST_translatepath(path, host, sizeof host) ? host : "";
}

// Copies the four bytes instead of casting the pointer, so any offset works without regard to
// alignment. The caller must make sure that the file is long enough.
uint32_t word(const std::vector<uint8_t> &f, size_t at)
{
  uint32_t v = 0;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}
void setWord(std::vector<uint8_t> &f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
// The first word holds a 16-bit checksum of everything after it. Without this step after an edit,
// a reader could refuse the file for its checksum and the intended damage would go untested.
void reseal(std::vector<uint8_t> &f) { setWord(f, 0, CRC_calc16(f.data() + 4, int32_t(f.size() - 4)) & 0xFFFF); }

class HighlightFiles : public testing::Test {
protected:
  TeamInfo home{}, away{};

  void SetUp() override
  {
    // The memory and file systems are started once per process, by the first test that runs; a
    // static initialiser does not run again for later tests.
    [[maybe_unused]] static const bool ready = [] {
      MEM_initdefault();
      FILESYS_init(0, 0, 0);
      return true;
    }();
    std::error_code ec;
    fs::remove_all(std::string(HOST_savesdir()), ec);
    // The scan must follow the removal: the marks of used numbers are kept in memory, and would
    // still name the files of the test before.
    Highlight_scanFiles();
    Event_clearAll();
    Ball_clear();
    Team_clearRecords();
    Replay_free();
    Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
    std::strcpy(home.fullName, "Northport Athletic");
    home.teamId = 41;
    std::strcpy(away.fullName, "Vale Rovers");
    away.teamId = 77;
    Match_settings()->teams[0].teamInfo = &home;
    Match_settings()->teams[1].teamInfo = &away;
    // Each tick stores its own number times 3 as the ball's x, so a position read back from a clip
    // tells which tick it came from. Tick 1, for example, is x = 3.
    for (int i = 0; i < 40; i++) {
      Ball_record()->position.x = i * 3;
      Replay_recordTick();
    }
  }
  void TearDown() override
  {
    // Automatic highlights are written in the background, so waiting comes first, before the team
    // pointers and the replay are taken away. The settings outlive the fixture and must not keep
    // pointers to its members.
    Highlight_flushWrites();
    Match_settings()->teams[0].teamInfo = Match_settings()->teams[1].teamInfo = nullptr;
    Replay_free();
  }
};

TEST_F(HighlightFiles, ASavedFileHoldsTheClipTeamsAndTitleAndTakesTheFirstFreeNumber)
{
  ASSERT_EQ(Highlight_saveFile(0, "first", nullptr), 1);
  ASSERT_EQ(Highlight_saveFile(2, "third", nullptr), 1);
  // The title field has 32 bytes, so of these 40 letters 31 are kept and the last byte ends the
  // string. The number -1 asks for the first free one, which is 1 between the saved 0 and 2.
  const std::string title(40, 'T');
  ASSERT_EQ(Highlight_saveFile(-1, title.c_str(), nullptr), 1);
  EXPECT_EQ(Highlight_isSlotUsed(1), 1);
  EXPECT_EQ(Highlight_countFiles(), 3);
  EXPECT_EQ(Highlight_firstFreeSlot(), 3);

  const std::vector<uint8_t> f = tavotest::read_file(hostFile(0, 1));
  ASSERT_EQ(f.size(), size_t(HLT_CLIP_OFFSET) + REPLAY_CLIP_BYTES);
  EXPECT_EQ(word(f, HLT_HEADER_SIZE), 7420u);
  EXPECT_EQ(word(f, HLT_TOTAL_SIZE), f.size());
  EXPECT_EQ(word(f, HLT_SLOT_NUMBER), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.data() + HLT_TITLE)), std::string(31, 'T'));
  EXPECT_STREQ(reinterpret_cast<const char *>(f.data() + HLT_TEAM_NAMES), "Northport Athletic");
  EXPECT_STREQ(reinterpret_cast<const char *>(f.data() + HLT_TEAM_NAMES + 32), "Vale Rovers");
  EXPECT_EQ(word(f, HLT_TEAM_IDS + 4), 77u);
  EXPECT_EQ(word(f, HLT_INFO), uint32_t(HLT_MANUAL_KIND));
  EXPECT_EQ(word(f, HLT_SLOT_OFFSET), 0u);  // the address words stay zero
  EXPECT_EQ(word(f, HLT_SLOT_OFFSET + 8), uint32_t(REPLAY_CLIP_BYTES));
  // The 40 recorded ticks make a clip of 39 records.
  EXPECT_EQ(Replay_checkClip(f.data() + HLT_CLIP_OFFSET, REPLAY_CLIP_BYTES), 39);

  // hltdump reads it as the game does.
  const tavotest::CommandRun dump = tavotest::run_command(tavotest::build_dir() + "/tools/hltdump " + hostFile(0, 1));
  EXPECT_EQ(dump.code, 0) << dump.out;
  for (const char *line : {"header: crc", "header size 7420, total size 107564, slot 1", "team 1: \"Vale Rovers\" id 77",
                           "info: kind 7", "clip: 39 records", "sound"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;

  // Deleting 5 (never saved) does nothing; deleting 1 frees the number for
  // the next save, and the automatic marks are untouched.
  EXPECT_EQ(Highlight_deleteFile(5), 0);
  EXPECT_EQ(Highlight_deleteFile(1), 1);
  EXPECT_FALSE(fs::exists(hostFile(0, 1)));
  EXPECT_EQ(Highlight_firstFreeSlot(), 1);
  EXPECT_EQ(Highlight_countAutoFiles(), 0);

  // A failed write leaves the mark as it was and the number free.
  HOST_failwrites(1, ENOSPC);
  EXPECT_EQ(Highlight_saveFile(-1, nullptr, nullptr), 0);
  HOST_failwrites(0, 0);
  EXPECT_EQ(Highlight_isSlotUsed(1), 0);

  // A new start finds the files on disk.
  Highlight_scanFiles();
  // Numbers 0 and 2 remain, since 1 was deleted and its second save failed. The count now comes
  // from the disk, not from the marks set while saving.
  EXPECT_EQ(Highlight_countFiles(), 2);
  EXPECT_EQ(Highlight_isSlotUsed(2), 1);
}

TEST_F(HighlightFiles, AutomaticHighlightsAreWrittenInTheBackgroundAndDeletedTogether)
{
  HighlightInfo goal{0, 23, 41, 1, 9001, "Scorer"};
  HighlightInfo booking{3, 60, 5, 0, 9002, "Defender"};
  // Passing highlight details makes the save automatic, with numbers of its own: these two become
  // automatic files 0 and 1, and the manual count stays 0.
  ASSERT_EQ(Highlight_saveFile(-1, nullptr, &goal), 1);
  ASSERT_EQ(Highlight_saveFile(-1, nullptr, &booking), 1);
  // A result of 1 does not yet mean that the file is on disk. The writes have to finish before the
  // files are counted and read.
  Highlight_flushWrites();
  EXPECT_EQ(Highlight_countAutoFiles(), 2);
  EXPECT_EQ(Highlight_countFiles(), 0);
  const std::vector<uint8_t> f = tavotest::read_file(hostFile(1, 1));
  ASSERT_EQ(f.size(), size_t(HLT_CLIP_OFFSET) + REPLAY_CLIP_BYTES);
  EXPECT_EQ(word(f, HLT_INFO), 3u);
  EXPECT_EQ(f[HLT_INFO + 4], 60);
  EXPECT_STREQ(reinterpret_cast<const char *>(f.data() + HLT_INFO + 16), "Defender");
  HighlightRead r = Highlight_loadFile(0, nullptr, 0, 1);
  ASSERT_EQ(r.status, HLT_READ_OK) << r.why;
  // The loaded block belongs to the caller, who frees it.
  MEM_free(r.block);
  EXPECT_EQ(Highlight_deleteAllFiles(1), 1);
  EXPECT_EQ(Highlight_countAutoFiles(), 0);
  EXPECT_FALSE(fs::exists(hostFile(1, 0)));
  EXPECT_EQ(Highlight_deleteAllFiles(1), 0);
}

TEST_F(HighlightFiles, DamagedFilesAreRefusedByNameListedAsDamagedAndSkippedByThePlaylist)
{
  ASSERT_EQ(Highlight_saveFile(0, "good", nullptr), 1);
  const std::vector<uint8_t> good = tavotest::read_file(hostFile(0, 0));
  struct Case {
    const char *what;
    int number;
    bool listed;  // the header alone still reads
    void (*damage)(std::vector<uint8_t> &);
  };
  const Case cases[] = {
      {"cut by a byte", 1, true, [](std::vector<uint8_t> &f) { f.pop_back(); }},
      {"checksum", 2, true, [](std::vector<uint8_t> &f) { f[0] ^= 1; }},
      {"header size", 3, false, [](std::vector<uint8_t> &f) { setWord(f, HLT_HEADER_SIZE, 7424), reseal(f); }},
      {"total size", 4, true, [](std::vector<uint8_t> &f) { setWord(f, HLT_TOTAL_SIZE, 7564), reseal(f); }},
      {"slot number", 5, false, [](std::vector<uint8_t> &f) { setWord(f, HLT_SLOT_NUMBER, 150), reseal(f); }},
      {"clip count", 6, true, [](std::vector<uint8_t> &f) { setWord(f, HLT_CLIP_OFFSET, 5000), reseal(f); }},
      {"record length", 7, true,
       [](std::vector<uint8_t> &f) {
         f[size_t(HLT_CLIP_OFFSET) + REPLAY_CLIP_HEAD] = 0x7F;  // a first record far past the clip
         reseal(f);
       }},
      {"unterminated title", 8, false,
       [](std::vector<uint8_t> &f) {
         std::memset(f.data() + HLT_TITLE, 'x', 32);
         reseal(f);
       }},
      {"short header", 9, false, [](std::vector<uint8_t> &f) { f.resize(3000); }},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> f = good;
    // Each copy first gets its own number and a matching checksum, so the damage that follows is
    // its one fault. Cases that reseal afterwards are about the field they change; the first two
    // leave the checksum as it is.
    setWord(f, HLT_SLOT_NUMBER, uint32_t(c.number));
    reseal(f);
    c.damage(f);
    tavotest::write_file(hostFile(0, c.number), f);
  }
  const tavotest::CommandRun dump = tavotest::run_command(tavotest::build_dir() + "/tools/hltdump " + hostFile(0, 7));
  EXPECT_EQ(dump.code, 1) << dump.out;
  EXPECT_NE(dump.out.find("damaged: the clip's record count or a record's length lies outside the clip"),
            std::string::npos)
      << dump.out;
  // The files were written past the highlight code, so their numbers are unknown to it until the
  // folder is scanned.
  Highlight_scanFiles();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HighlightRead r = Highlight_loadFile(c.number, nullptr, 0, 0);
    EXPECT_EQ(r.block, nullptr);
    EXPECT_EQ(r.status, HLT_READ_DAMAGED);
    EXPECT_NE(r.why.find("hilight0" + std::to_string(c.number) + ".hlt"), std::string::npos) << r.why;
  }
  int count = 0;
  uint8_t *list = Highlight_loadAllHeaders(&count, 0, nullptr);
  ASSERT_NE(list, nullptr);
  std::vector<int> listed;
  for (int i = 0; i < count; i++) {
    // The headers lie one after another, HLT_HEADER_BYTES apart, and the slot number is the word
    // at byte 12. Only file 0 is whole, so a listed entry must be marked damaged exactly when its
    // number is not 0.
    listed.push_back(int(word(std::vector<uint8_t>(list + i * HLT_HEADER_BYTES, list + i * HLT_HEADER_BYTES + 16), 12)));
    EXPECT_EQ(Highlight_listedDamaged(i), listed.back() != 0) << listed.back();
  }
  MEM_free(list);
  EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 4, 6, 7}));
  // A filter keeps what it answers non-zero for.
  list = Highlight_loadAllHeaders(&count, 0, [](const uint8_t *h) { return h[HLT_SLOT_NUMBER] == 0 ? 1 : 0; });
  EXPECT_EQ(count, 1);
  MEM_free(list);

  // The playlist: a damaged entry loads as null and the next one plays on.
  HighlightPlaylist *p = BEHISCHED_createPlaylist(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(BEHISCHED_addHilight(p, 0, 2), 1);
  EXPECT_EQ(BEHISCHED_addHilight(p, 0, 0), 1);
  // The damaged entry is used up although it gives null, so the next call moves on to file 0. Null
  // alone therefore does not mean the end of the list; BEHISCHED_countLeft tells the difference.
  EXPECT_EQ(BEHISCHED_loadNextHilight(p), nullptr);
  EXPECT_EQ(BEHISCHED_getHilightFile(p), nullptr);
  const uint8_t *clip = BEHISCHED_loadNextHilight(p);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip, BEHISCHED_getHilightFile(p) + HLT_CLIP_OFFSET);
  EXPECT_EQ(BEHISCHED_countLeft(p), 0);
  EXPECT_EQ(BEHISCHED_freePlaylist(p), 1);
}

TEST_F(HighlightFiles, APlaylistPlaysEachClipToItsEnd)
{
  HighlightInfo goal{0, 10, 0, 0, 1, "A"};
  ASSERT_EQ(Highlight_saveFile(-1, nullptr, &goal), 1);
  // The ring still holds the first 40 ticks, so the second clip covers 60 and is longer than the
  // first, with the same beginning.
  for (int i = 0; i < 20; i++) {
    Ball_record()->position.x = 500 + i;
    Replay_recordTick();
  }
  ASSERT_EQ(Highlight_saveFile(-1, nullptr, &goal), 1);
  Highlight_flushWrites();

  HighlightPlaylist *p = BEHISCHED_createPlaylist(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(BEHISCHED_addHilight(p, 1, 0), 1);
  EXPECT_EQ(BEHISCHED_addHilight(p, 1, 1), 1);
  EXPECT_EQ(BEHISCHED_addHilight(p, 1, 2), 0);  // beyond the capacity
  BEHISCHED_setAutoPlay(p, 5);
  EXPECT_EQ(BEHISCHED_getAutoPlay(p), 1);
  BEHISCHED_setReturnScreen(p, 0x4F563239);
  BEHISCHED_setCurrent(p);
  ASSERT_EQ(BEHISCHED_getCurrent(), p);

  for (int round = 0; round < 2; round++) {
    std::vector<int32_t> lengths, lastBall;
    // Both files are whole, so null here means the end of the list. With a damaged entry this loop
    // would stop early.
    while (const uint8_t *clip = BEHISCHED_loadNextHilight(p)) {
      const int32_t size = BEHISCHED_loadedClipSize(p);
      ASSERT_EQ(size, REPLAY_CLIP_BYTES);
      ASSERT_NE(Replay_start(clip, 1, size_t(size)), 0);
      int steps = 0;
      while (Replay_stepBack(1 << 16) == 0)
        steps++;
      lengths.push_back(steps);
      int32_t ball[3];
      Replay_getBallPosition(ball);
      lastBall.push_back(ball[0]);
      Replay_stop(1);
    }
    // Back from the newest frame to the first shown (tick 1, x = 3).
    EXPECT_EQ(lengths, (std::vector<int32_t>{37, 57})) << round;
    EXPECT_EQ(lastBall, (std::vector<int32_t>{3, 3})) << round;
    EXPECT_EQ(BEHISCHED_nextEntry(p), nullptr);
    EXPECT_EQ(BEHISCHED_countLeft(p), 0);
    // Puts the list back to its first entry, so the second round must load the same two clips with
    // the same lengths and positions.
    BEHISCHED_rewind(p);
  }
  EXPECT_EQ(BEHISCHED_getReturnScreen(BEHISCHED_getCurrent()), 0x4F563239u);
  // Frees the playlist made current above, so p must not be used or freed after this. With no
  // current playlist left, a second call does nothing and gives 0.
  EXPECT_EQ(BEHISCHED_freeCurrent(), 1);
  EXPECT_EQ(BEHISCHED_getCurrent(), nullptr);
  EXPECT_EQ(BEHISCHED_freeCurrent(), 0);
}

} // namespace
