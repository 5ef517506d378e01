// ctest-labels: threads
// The replay menu, its camera controls, the highlight playlist, the
// save-highlight screen and the slot lists, opened through the screen
// system's back end from their content layouts over a replay recorded here:
// speeds to the ends and refused beyond them, tap against hold of select,
// the clock's playback speed, short replays, a playlist of three played back
// to back, a name of nine characters, the slot lists' shapes and the
// highlight headers they refuse.
#include "tests/screens/screen_fixture.h"

#include "host/host_file.h"
#include "mosk/pc/timer.h"
#include "host/host_pacer.h"
#include "mosk/cmn/print.h"
#include "pc/source/be/besc20.h"
#include "pc/source/be/besc24.h"
#include "pc/source/be/besc29.h"
#include "pc/source/be/besc31.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/weather.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/present/behisched.h"
#include "pc/source/present/camdata.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/replay.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace screentest;

namespace {

namespace fs = std::filesystem;

uint32_t s_held;  // the select button's state as the replay menu reads it
std::string s_printed;  // the file channel's lines
int capture(int channel, const char *text)
{
  if (channel == PRINT_CH_FILE)
    s_printed += text;
  return 0;
}
uint32_t heldReader() { return s_held; }

TeamInfo s_teams[2];

class ReplayMenus : public ShellTest {
protected:
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *l : {"OV20", "OV24", "OV29", "OV31", "OV32"})
      addContentLayout(l);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 1);
    HIFILEaddSearchPath("data\\cmn\\fe\\fsh\\");
    FETMglobals()->gameMode = 0;
    std::error_code ec;
    fs::remove_all(std::string(HOST_savesdir()), ec);
    Highlight_scanFiles();
    Event_clearAll();
    Ball_clear();
    Team_clearRecords();
    Replay_free();
    Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
    for (int t = 0; t < 2; t++) {
      s_teams[t] = TeamInfo{};
      std::strcpy(s_teams[t].fullName, t ? "Vale Rovers" : "Northport Athletic");
      s_teams[t].teamId = t ? 77 : 41;
      Match_settings()->teams[t].teamInfo = &s_teams[t];
    }
    *WEATHERmatchDate() = MatchDate{12, 4, 99, 1, 15, 0, 3};
    HOST_pacersetmanual(true);
    TIMER_init(0);
    s_held = 0;
    besc24_setButtonReader(heldReader);
    BESCREENSinstall();
    FESYSopen(1);
    DISPOBJshowPointer(0);
    while (Match_requestCount())
      Match_runRequests();
    Match_setExitCode(EXIT_RUNNING);
  }
  void TearDown() override
  {
    FESYSclose();
    BEHISCHED_freeCurrent();
    Highlight_flushWrites();
    besc24_setButtonReader(nullptr);
    TIMER_shutdown();
    ShellTest::TearDown();
    TEXTclose();
    for (auto &t : Match_settings()->teams)
      t.teamInfo = nullptr;
    Replay_free();
  }
  static void record(int frames)
  {
    for (int i = 0; i < frames; i++) {
      Ball_record()->position.x = i * 3;
      Replay_recordTick();
    }
  }
  FEscreen *s() { return FESYSgetScreen(); }
  std::string screen() { return std::string(s()->id, strnlen(s()->id, 4)); }
  int32_t send(uint32_t message, const char *id) { return FEMSGsend(s(), message, id ? FE4CC(id) : 0); }
  void open(const char *id) { ASSERT_EQ(FESYSgotoScreen(id), 1) << id; }
  // One tick of the menu after `ticks` of the library timer.
  void tick(int ticks = 3)
  {
    TIMER_advance(ticks);
    FEMSGsendDirect(s(), FEMSG_TICK_SCREEN, 0);
  }
  // Ticks until the play stops (or the limit).
  int playOut(int limit = 2000)
  {
    int n = 0;
    while (besc24_isOpen() && besc24_state().direction != BESC24_STOPPED && n < limit) {
      tick();
      n++;
    }
    return n;
  }
};

} // namespace

// Forward at four times speed reaches the last frame, stops there with the
// stop sound, and forward is then refused; backward at the first frame is
// refused, and backward from the end runs back to the first frame.
TEST_F(ReplayMenus, SpeedsRunToTheEndsAndAreRefusedBeyondThem)
{
  record(120);
  open("OV24");
  ASSERT_TRUE(besc24_isOpen());
  const Besc24State start = besc24_state();
  EXPECT_GE(start.frameSpan, 100);
  EXPECT_EQ(start.endState, 0);
  EXPECT_EQ(start.sliderSteps, start.frameSpan) << "fewer than 250 frames: a step a frame";
  for (const char *back : {"BN04", "BN05", "BN06"})
    EXPECT_EQ(send(FEMSG_SELECT, back), 6) << back << " at the first frame";
  ASSERT_NE(send(FEMSG_SELECT, "BN09"), 6);
  s_held = 0;  // a tap: the play goes on
  const int ticks = playOut();
  EXPECT_EQ(besc24_state().endState, 2);
  EXPECT_EQ(Replay_getPosition(), besc24_state().frameSpan) << "at the last frame";
  EXPECT_EQ(FESYSgetPendingSound(), 3);
  // 3 library ticks a step at 100 Hz: four times 30 frames a second moves
  // 3.6 frames a step (the first step has no time).
  EXPECT_NEAR(ticks, start.frameSpan / 3.6, 3.0);
  const FEobj *slider = FEOBJfindById(FE4CC("SB02"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(FEOBJgetValue(slider), start.sliderSteps - 1);
  for (const char *forward : {"BN07", "BN08", "BN09"})
    EXPECT_EQ(send(FEMSG_SELECT, forward), 6) << forward << " at the last frame";
  ASSERT_NE(send(FEMSG_SELECT, "BN04"), 6);
  playOut();
  EXPECT_EQ(besc24_state().endState, 0);
  EXPECT_EQ(Replay_getPosition(), 1);
  // The slider seeks: its middle step is the middle frame.
  FEOBJfindById(FE4CC("SB02"))->value = int16_t(start.sliderSteps / 2);
  send(FEMSG_SLIDER_CHANGED, "SB02");
  EXPECT_NEAR(Replay_getPosition() - 1, (start.frameSpan - 1) / 2, 1);
  EXPECT_EQ(besc24_state().endState, 1);
}

// Holding a speed button longer than 44 ticks plays only while it is held;
// a tap plays on until select is pressed again.
TEST_F(ReplayMenus, TapPlaysOnAndHoldPlaysWhileHeld)
{
  record(200);
  open("OV24");
  struct Case {
    int holdTicks;
    bool playsOnAfterRelease;
  } cases[] = {{45, false}, {60, false}, {44, true}, {9, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.holdTicks);
    send(FEMSG_SELECT, "BN07");  // forward at a quarter: the replay lasts
    s_held = FEINPUT_BUTTON1;
    for (int t = 1; t < c.holdTicks; t++)
      tick(1);
    EXPECT_EQ(besc24_state().direction, BESC24_FORWARD) << "held: the play goes on";
    s_held = 0;
    tick(1);  // released holdTicks after the press
    EXPECT_EQ(besc24_state().direction != BESC24_STOPPED, c.playsOnAfterRelease);
    if (c.playsOnAfterRelease) {
      tick(10);
      EXPECT_EQ(besc24_state().direction, BESC24_FORWARD);
      s_held = FEINPUT_BUTTON1;  // the next press stops it
      tick(1);
      EXPECT_EQ(besc24_state().direction, BESC24_STOPPED);
      s_held = 0;
      tick(1);
    }
  }
}

// The clock's playback speed stays normal for the first 1.5 seconds the
// menu is open, then follows the chosen speed, negative backwards.
TEST_F(ReplayMenus, PlaybackSpeedIsNormalForTheFirstSecondAndAHalf)
{
  EXPECT_EQ(besc24_getPlaybackSpeed(), 0x10000) << "menu closed";
  record(400);
  open("OV24");
  send(FEMSG_SELECT, "BN07");
  s_held = 0;
  tick(1);  // the first tick has no time
  for (int t = 0; t < 14; t++)
    tick(10);
  EXPECT_LT(besc24_state().accumulated, 1.5f);
  EXPECT_EQ(besc24_getPlaybackSpeed(), 0x10000);
  tick(10);
  tick(10);
  EXPECT_EQ(besc24_getPlaybackSpeed(), 0x4000);
  send(FEMSG_SELECT, "BN05");
  EXPECT_EQ(besc24_getPlaybackSpeed(), -0x10000);
}

// A replay of no frame or of one has nothing to move through: the slider
// has a single step that cannot be taken, no speed is accepted, and the
// menu leaves at its first tick (the match resumes).
TEST_F(ReplayMenus, AReplayShorterThanTwoFramesLeaves)
{
  for (int frames : {0, 1, 2}) {
    SCOPED_TRACE(frames);
    Replay_free();
    Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
    record(frames);
    open("OV24");
    ASSERT_TRUE(besc24_isOpen());
    const FEobj *slider = FEOBJfindById(FE4CC("SB02"));
    ASSERT_NE(slider, nullptr);
    const bool shortOne = besc24_state().frameSpan < 2;
    if (shortOne) {
      EXPECT_EQ(slider->steps, 1);
      EXPECT_TRUE(slider->flags & FEF_NOTSELECTABLE);
      EXPECT_EQ(send(FEMSG_SELECT, "BN09"), 6);
      tick();
      EXPECT_EQ(Match_requestCount(), 1) << "left: the match resumes";
    } else {
      EXPECT_EQ(slider->steps, 2);
      EXPECT_NE(send(FEMSG_SELECT, "BN09"), 6);
    }
    FESYSgotoScreen("XXXX");
    EXPECT_FALSE(besc24_isOpen());
    while (Match_requestCount())
      Match_runRequests();
  }
}

// Three automatic highlights played from the playlist screen: "play all"
// plays them back to back at normal speed and the menu leaves for the
// playlist at the end; the playlist screen keeps its filter.
TEST_F(ReplayMenus, PlaylistPlaysThreeBackToBackAndLeaves)
{
  HighlightInfo info{};
  for (int k = 0; k < 3; k++) {
    record(40 + 10 * k);
    info.kind = k == 2 ? 3 : 0;
    info.minute = uint16_t(10 + 20 * k);
    std::snprintf(info.name, sizeof info.name, "Player %d", k);
    ASSERT_EQ(Highlight_saveFile(-1, nullptr, &info), 1);
  }
  Highlight_flushWrites();
  // No match runs here: its objects count as made fit for replaying.
  Match_playState()->matchFlags |= 1u << 16;
  FESYSgotoScreenAndPush("OV29");
  ASSERT_EQ(screen(), "OV29");
  LsHighlightSlotManager *m = besc29_manager();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(fesc80_getStoredCount(m), 3);
  EXPECT_EQ(FEOBJfindById(FE4CC("BN00"))->alpha, 255);
  EXPECT_STREQ(FEOBJfindById(FE4CC("TU20"))->text, "Player 0");
  send(FEMSG_CHANGE_SCREEN, "BN03");  // cards only
  EXPECT_EQ(fesc80_getStoredCount(besc29_manager()), 1);
  EXPECT_STREQ(FEOBJfindById(FE4CC("TU20"))->text, "Player 2");
  send(FEMSG_CHANGE_SCREEN, "BN01");
  send(FEMSG_CHANGE_SCREEN, "BN00");
  ASSERT_EQ(screen(), "OV24");
  EXPECT_EQ(besc24_state().autoPlay, 1);
  EXPECT_EQ(besc24_state().returnScreen, FE4CC("OV29"));
  int n = 0;
  while (besc24_isOpen() && n++ < 5000)
    tick();
  EXPECT_FALSE(besc24_isOpen());
  EXPECT_EQ(screen(), "OV29") << "back to the playlist";
  EXPECT_EQ(BEHISCHED_getCurrent(), nullptr) << "the playlist is freed";
}

// Counted in the menu itself: three clips are started one after another.
TEST_F(ReplayMenus, PlaylistStartsEachClipInTurn)
{
  HighlightInfo info{};
  for (int k = 0; k < 3; k++) {
    record(30);
    ASSERT_EQ(Highlight_saveFile(-1, nullptr, &info), 1);
  }
  Highlight_flushWrites();
  HighlightPlaylist *p = BEHISCHED_createPlaylist(3);
  for (int k = 0; k < 3; k++)
    BEHISCHED_addHilight(p, 1, k);
  BEHISCHED_setAutoPlay(p, 1);
  BEHISCHED_setReturnScreen(p, FE4CC("OV29"));
  BEHISCHED_setCurrent(p);
  open("OV24");
  int last = 0, starts = 0;
  for (int n = 0; besc24_isOpen() && n < 5000; n++) {
    if (besc24_state().clipsStarted != last) {
      last = besc24_state().clipsStarted;
      starts++;
      EXPECT_EQ(besc24_state().endState, 0) << "each clip starts at its first frame";
    }
    tick();
  }
  EXPECT_EQ(starts, 3);
}

// The save-highlight screen: twenty typed characters keep nine, Enter saves
// into the free slot under that name, and the user is back on the replay.
TEST_F(ReplayMenus, SavingAHighlightKeepsNineCharacters)
{
  record(60);
  open("OV24");
  FESYSgotoScreenAndPush("OV31");
  ASSERT_EQ(screen(), "OV31");
  EXPECT_TRUE(besc24_isOpen()) << "the replay waits";
  for (const char *row : {"BF00", "BF01", "BF05"})
    EXPECT_EQ(FEOBJfindById(FE4CC(row))->textId, 256) << row << ": an empty slot";
  send(FEMSG_CHANGE_SCREEN, "BF00");
  ASSERT_EQ(besc31_entryState(), BESC31_EDITING);
  EXPECT_EQ(FEMSGsendDirect(s(), FEMSG_BACK, 0), 1) << "keys belong to the entry";
  const std::string typed = "abcdefghijklmnopqrst";
  for (char c : typed) {
    FEEDITsetChar(uint8_t(c));
    tick(1);
  }
  EXPECT_STREQ(besc31_name(), "abcdefghi");
  FEEDITsetChar(13);
  tick(1);
  EXPECT_EQ(screen(), "OV24");
  ASSERT_EQ(Highlight_isSlotUsed(0), 1);
  const HighlightRead r = Highlight_loadFile(0, nullptr, 0, 0);
  ASSERT_NE(r.block, nullptr) << r.why;
  EXPECT_STREQ(reinterpret_cast<const char *>(r.block + HLT_TITLE), "abcdefghi");
  MEM_free(r.block);
  // Pad up on the blank gives 253, down on 253 the blank.
  EXPECT_EQ(besc31_stepChar(' ', -1), 253);
  EXPECT_EQ(besc31_stepChar(253, 1), ' ');
}

namespace {

// A highlight header as the store writes it, on disk.
std::vector<uint8_t> header(int number, int kind)
{
  std::vector<uint8_t> h(HLT_HEADER_BYTES, 0);
  auto put = [&](int at, uint32_t v) { std::memcpy(h.data() + at, &v, 4); };
  put(HLT_HEADER_SIZE, HLT_HEADER_BYTES);
  put(HLT_TOTAL_SIZE, HLT_HEADER_BYTES);
  put(HLT_SLOT_NUMBER, uint32_t(number));
  std::snprintf(reinterpret_cast<char *>(h.data() + HLT_TITLE), 32, "Goal %d", number);
  std::strcpy(reinterpret_cast<char *>(h.data() + HLT_TEAM_NAMES), "Northport Athletic");
  std::strcpy(reinterpret_cast<char *>(h.data() + HLT_TEAM_NAMES + 32), "Vale Rovers");
  put(HLT_TEAM_IDS, 41);
  put(HLT_TEAM_IDS + 4, 77);
  h[HLT_DATE] = 12;
  h[HLT_DATE + 1] = 4;
  put(HLT_INFO, uint32_t(kind));
  std::strcpy(reinterpret_cast<char *>(h.data() + 220), "Scorer");
  return h;
}

void writeHeader(int automatic, int number, const std::vector<uint8_t> &h)
{
  char path[128], host[4096];
  if (automatic)
    Highlight_autoFilePath(number, path, sizeof path);
  else
    Highlight_filePath(number, path, sizeof path);
  ASSERT_TRUE(HOST_translatepath(path, host, sizeof host));
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char *>(h.data()), std::streamsize(h.size()));
}

} // namespace

// The slot lists' shapes: slot count, the free slot after the stored ones,
// the flags of the empty slots and the scroll bar, by stored count, mode and
// type; a row beyond the rows stands for no slot.
TEST_F(ReplayMenus, SlotListsTakeTheirShapeFromTheStoredCount)
{
  struct Case {
    int stored, mode, type;
    int slots;
    bool freeSlot, bar;
  } cases[] = {
      {0, 0, 0, 6, true, false},    {0, 1, 0, 6, false, false},   {3, 0, 0, 6, true, false},
      {3, 1, 0, 6, false, false},   {6, 0, 0, 7, true, true},     {6, 1, 0, 6, false, false},
      {7, 0, 0, 8, true, true},     {7, 1, 0, 7, false, true},    {100, 0, 0, 100, false, true},
      {100, 1, 0, 100, false, true}, {7, 1, 1, 7, false, true},   {3, 1, 1, 6, false, false},
      {6, 1, 1, 6, false, false},   {7, 0, 1, 7, false, true},
  };
  open("OV32");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " stored, mode " + std::to_string(c.mode) + ", type " +
                 std::to_string(c.type));
    std::error_code ec;
    fs::remove_all(std::string(HOST_savesdir()), ec);
    for (int k = 0; k < c.stored; k++)
      writeHeader(c.type != 0, k, header(k, c.type ? k % 4 : HLT_MANUAL_KIND));
    Highlight_scanFiles();
    LsHighlightSlotManager *m =
        c.type == 0 ? fesc80_createSlotManager(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"), FE4CC("TS20"),
                                               c.mode)
                    : fesc80_createSlotManagerFull(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"),
                                                   FE4CC("TS20"), FE4CC("TT21"), 0, c.mode, c.type);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(fesc80_getStoredCount(m), c.stored);
    EXPECT_EQ(fesc80_getSlotCount(m), c.slots);
    bool anyFree = false;
    for (int k = c.stored; k < c.slots; k++) {
      const uint32_t f = fesc80_getSlot(m, k)->flags;
      EXPECT_TRUE(f & SLOTLIST_EMPTY);
      anyFree |= (f & SLOTLIST_FREE) != 0;
      EXPECT_EQ((f & SLOTLIST_FREE) != 0, c.mode == 0 && k == c.stored) << k;
    }
    EXPECT_EQ(anyFree, c.freeSlot);
    EXPECT_EQ(FEOBJfindById(FE4CC("SB00"))->alpha != 0, c.bar);
    EXPECT_EQ(FEOBJfindById(FE4CC("SL00"))->alpha != 0, c.bar);
    // Rows: the first is slot 0 (used or, in mode 1, not to be chosen), a
    // row number beyond the six rows none.
    EXPECT_EQ(fesc80_slotIndexAt(m, FE4CC("BF00")), 0);
    EXPECT_EQ(fesc80_slotIndexAt(m, FE4CC("BF06")), -1);
    EXPECT_EQ(fesc80_slotUsableAt(m, FE4CC("BF00")), c.mode == 0 || c.stored > 0 ? 1 : 0);
    EXPECT_EQ(fesc80_slotHighlightAt(m, FE4CC("BF00")), c.stored > 0 ? 0 : -1);
    fesc80_destroySlotManager(m, 1);
  }
}

// A header whose file number, strings, teams or event kind lie out of range
// is left out of the list and named on the file channel; the good ones are
// listed.
TEST_F(ReplayMenus, BadHeadersAreNotListedAndAreNamed)
{
  struct Bad {
    const char *why;
    int at;
    std::vector<uint8_t> bytes;
    int automatic;
  } cases[] = {
      {"outside 0-99", HLT_SLOT_NUMBER, {100, 0, 0, 0}, 0},
      {"not terminated", HLT_TEAM_NAMES, std::vector<uint8_t>(32, 'A'), 0},
      {"not terminated", HLT_TITLE, std::vector<uint8_t>(32, 'B'), 0},
      {"is not a team", HLT_TEAM_IDS + 4, {0xFF, 0xFF, 0, 0}, 0},
      {"the month", HLT_DATE + 1, {12}, 0},
      {"the city", HLT_DATE + 6, {88}, 0},
      {"the event kind", HLT_INFO, {6, 0, 0, 0}, 1},
      {"the event kind", HLT_INFO, {0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {"event text is not terminated", 220, std::vector<uint8_t>(20, 'C'), 1},
  };
  PRINT_adddevice(5, "test", capture);
  PRINT_setdevice(5, 1);
  PRINT_setchannel(PRINT_CH_FILE, 1);
  open("OV32");
  for (const Bad &c : cases) {
    SCOPED_TRACE(c.why);
    std::error_code ec;
    fs::remove_all(std::string(HOST_savesdir()), ec);
    writeHeader(c.automatic, 0, header(0, c.automatic ? 0 : HLT_MANUAL_KIND));
    std::vector<uint8_t> bad = header(1, c.automatic ? 0 : HLT_MANUAL_KIND);
    std::memcpy(bad.data() + c.at, c.bytes.data(), c.bytes.size());
    writeHeader(c.automatic, 1, bad);
    Highlight_scanFiles();
    s_printed.clear();
    LsHighlightSlotManager *m =
        c.automatic ? fesc80_createSlotManagerFull(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"),
                                                   FE4CC("TS20"), FE4CC("TT21"), 0, 1, 1)
                    : fesc80_createSlotManager(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"), FE4CC("TS20"), 1);
    const std::string err = s_printed;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(fesc80_getStoredCount(m), 1) << err;
    EXPECT_NE(err.find(c.automatic ? "auto_hilight" : "hilight"), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    fesc80_destroySlotManager(m, 1);
  }
  PRINT_setdevice(5, 0);
}

// The camera controls outside the replay menu offer the four user cameras;
// moving a slider writes the camera's record and leaving back puts the four
// back as they were.
TEST_F(ReplayMenus, CameraControlsRestoreTheCamerasOnBack)
{
  CameraUserSettings before[4];
  for (int c = 0; c < 4; c++)
    Camera_getUserSettings(c, &before[c]);
  open("OV20");
  const FEobj *list = FEOBJfindById(FE4CC("BP00"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->itemCount, 4) << "no free camera outside the replay menu";
  const Besc20View v = besc20_view();
  if (v.distanceMax > v.distanceMin) {
    FEOBJfindById(FE4CC("SB00"))->value = 39;
    send(FEMSG_SLIDER_CHANGED, "SB00");
    EXPECT_EQ(besc20_view().distance, v.distanceMax);
    CameraUserSettings now{};
    Camera_getUserSettings(v.mode, &now);
    EXPECT_EQ(now.fov, v.distanceMax);
  }
  FEMSGsendDirect(s(), FEMSG_BACK, 0);
  for (int c = 0; c < 4; c++) {
    CameraUserSettings after{};
    Camera_getUserSettings(c, &after);
    EXPECT_EQ(after.fov, before[c].fov) << c;
    EXPECT_EQ(after.heightOffset, before[c].heightOffset) << c;
  }
}
