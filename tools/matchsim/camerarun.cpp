// matchsim's camera path; see the header.
#include "tools/matchsim/camerarun.h"

#include "tools/matchsim/journal.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/present/replay.h"
#include "pc/source/players/motion.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/matchpresent.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <array>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Measures a match's camera framing and checks its replay ring, keeping results in the file-local
// cr, pc, s_orders and s_seen. The options fill cr, begin opens the path file, and each tick adds
// to the counters and, with the replay check on, compares poses and hashes ring frames. The report
// has to run before the journal check, because it adds the pose mismatches to the total which that
// check judges. The batch summary uses none of this state: it parses the closing line that the
// report left in each seed's file.
struct CameraRun {
  const char *path = nullptr;
  int mode = -1;
  bool recorderOff = false;
  std::FILE *file = nullptr;
  uint64_t openTicks = 0, inCone = 0, outsideBox = 0, bigSteps = 0, modeChanges = 0;
  int lastMode = -1;
  int firstMode = -1;
  // The ring check: the rounds and frames stepped through, compared with
  // the journal once it is written.
  bool replayCheck = false;
  uint64_t rounds = 0, framesChecked = 0, mismatches = 0;
  std::string firstMismatch;
  uint16_t lastYaw = 0;
  bool havePrevious = false;
};
CameraRun cr;

// Radians per angle unit, 65536 units to the turn: 0x4000 is a quarter turn, about 1.571.
constexpr double kTurn = 6.283185307179586 / 65536.0;

// A null or nonexistent path gives false, so begin takes such a name as a file to create.
bool isFolder(const char *p)
{
  struct stat st{};
  return p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writer and batch reader both build names here, so they stay in step: seed 7 in folder out gives
// out/camera_seed7_fast.txt.
std::string pathFile(const std::string &dir, unsigned long long seed, bool threaded)
{
  return dir + "/camera_seed" + std::to_string(seed) + (threaded ? "_threaded" : "_fast") + ".txt";
}

} // namespace

bool CameraRun_option(const char *a, const char *v, bool *ok)
{
  if (!std::strcmp(a, "--camera")) {
    *ok = v != nullptr;
    // The pointer is kept, not the text, so the argument must outlive the run.
    cr.path = v;
    return true;
  }
  // Exactly one digit from 0 to 3 is accepted; "12" fails on its second character and leaves the
  // mode at -1.
  if (!std::strcmp(a, "--camera-mode")) {
    *ok = v && v[0] >= '0' && v[0] <= '3' && !v[1];
    if (*ok)
      cr.mode = v[0] - '0';
    return true;
  }
  if (!std::strcmp(a, "--replay-check")) {
    *ok = v && (!std::strcmp(v, "on") || !std::strcmp(v, "off"));
    cr.replayCheck = *ok && !std::strcmp(v, "on");
    return true;
  }
  if (!std::strcmp(a, "--recorder")) {
    *ok = v && (!std::strcmp(v, "on") || !std::strcmp(v, "off"));
    cr.recorderOff = *ok && !std::strcmp(v, "off");
    return true;
  }
  return false;
}

bool CameraRun_recorderOff() { return cr.recorderOff; }

bool CameraRun_begin(unsigned long long seed, bool threaded)
{
  // Done even without a path file, so --camera-mode works alone; -1 is passed when no mode was
  // given.
  Match_setCameraModeOverride(cr.mode);
  if (!cr.path)
    return true;
  const std::string file = isFolder(cr.path) ? pathFile(cr.path, seed, threaded) : std::string(cr.path);
  cr.file = std::fopen(file.c_str(), "w");
  if (!cr.file) {
    std::fprintf(stderr, "matchsim: cannot write the camera path %s\n", file.c_str());
    return false;
  }
  std::fprintf(cr.file, "# tick phase mode x y z yaw pitch fov ball_x ball_y ball_z\n");
  return true;
}

namespace {

// The values a frame shares with the journal: per figure x, z (parked
// figures at 32,016) and the 16-bit heading, the referee's x and z, the ball.
using Shared = std::vector<int32_t>;

// Mixes whole 32-bit values in order, so both sides must push the same fields in the same
// sequence. Only equality of two hashes is used.
uint64_t hashOf(const Shared &v)
{
  uint64_t h = 1469598103934665603ull;
  for (int32_t x : v)
    h = (h ^ uint32_t(x)) * 1099511628211ull;
  return h;
}

bool parked(int32_t x, int32_t z) { return x > 32000 || x < -32000 || z > 32000 || z < -32000; }

// Drops the sign and halves the recorded time: 7 and -7 both give 3. The result is the key that
// ties a ring frame to its entry in s_orders.
int32_t frameTick(const ReplayFrame &f)
{
  int32_t t = 0;
  std::memcpy(&t, f.bytes + RF_TIME, 4);
  return t == -1 ? 0 : (t < 0 ? -t : t) / 2;
}

Shared frameShared(const ReplayFrame &f)
{
  Shared v;
  uint16_t n[2];
  std::memcpy(&n[0], f.bytes + RF_COUNT0, 2);
  std::memcpy(&n[1], f.bytes + RF_COUNT1, 2);
  for (int figure = 0; figure < 23; figure++) {
    // The low four bits of each count limit a team's figures: with a count of 9, figures 9 and 10
    // of that team are skipped. Figure 22, the referee, is kept whatever the counts.
    if (figure < 22 && (figure % 11) >= (n[figure / 11] & 0xF))
      continue;
    ReplayPosition p;
    std::memcpy(&p, f.bytes + RF_POSITIONS + 8 * figure, 8);
    v.insert(v.end(), {p.x, p.z});
    if (figure < 22)
      v.push_back(p.heading);
  }
  for (int i = 0; i < 3; i++) {
    int16_t c = 0;
    std::memcpy(&c, f.bytes + RF_BALL + 2 * i, 2);
    v.push_back(c);
  }
  return v;
}

// The same values from the journal's frame, the figures in the team order
// the hook saw at that tick.
Shared journalShared(const JournalFrame &j, const std::array<int8_t, 22> &order)
{
  Shared v;
  // One coordinate out of range parks both, so x and z get the marker together, as the frame holds
  // them.
  const auto put = [&](int32_t x, int32_t z) {
    const bool p = parked(x, z);
    v.push_back(p ? int32_t(REPLAY_PARKED) : int16_t(x));
    v.push_back(p ? int32_t(REPLAY_PARKED) : int16_t(z));
  };
  for (int8_t k : order) {
    if (k < 0)
      continue;
    const JournalPlayer &q = j.players[k];
    put(q.x, q.z);
    // Scales the journal's heading to the frame's units: 256 becomes 16384.
    v.push_back(int16_t(q.heading << 6));
  }
  put(j.refereeX, j.refereeZ);
  v.insert(v.end(), {int16_t(j.ballX), int16_t(j.ballY), int16_t(j.ballZ)});
  return v;
}

// Links a ring frame's tick to the journal's tick, which is counted separately, and keeps the
// line-up of that moment, as the journal lists players in another order.
struct TickOrder {
  uint64_t journalTick;
  std::array<int8_t, 22> order;  // the journal's player of each figure, -1 none
};
std::unordered_map<int32_t, TickOrder> s_orders;
struct SeenFrame {
  int32_t tick;
  uint64_t hash;
};
std::vector<SeenFrame> s_seen;

// Must run while the newest frame belongs to the current tick, since it files the present team
// order under that frame's tick. Players are stored as indexes into the array of all players;
// unfilled places stay -1 and journalShared skips them.
void noteOrder()
{
  TickOrder o;
  o.journalTick = Match_ticksRun();
  o.order.fill(-1);
  const PlayerObject *all = Team_allPlayers();
  for (int t = 0; t < 2; t++) {
    const TeamRecord *team = Team_get(t);
    for (int i = 0; team && i < team->playerCount && i < 11; i++)
      o.order[size_t(11 * t + i)] = int8_t(team->players[i] - all);
  }
  s_orders[frameTick(*Replay_newestFrame())] = o;
}

// Stores a hash instead of the frame, so the comparison can wait until the journal is written. A
// frame met going back and again going forward is counted twice.
void see(const ReplayFrame &f)
{
  cr.framesChecked++;
  s_seen.push_back({frameTick(f), hashOf(frameShared(f))});
}

// Steps the ring back to frame 1 and forward again, keeping what each frame
// shows for the comparison with the journal, and the newest frame byte for
// byte.
void checkRing()
{
  const int32_t frames = Replay_getFrameCount();
  if (frames < 2)
    return;
  // Copied before the replay starts, to have the frame's original bytes for the comparison after
  // the round trip.
  ReplayFrame newest = *Replay_newestFrame();
  const int32_t n = Replay_start(nullptr, -1);
  if (n <= 0)
    return;
  cr.rounds++;
  // The last position is one below the returned count: with n 500 the forward loop stops at 499.
  const int32_t count = n - 1;
  see(*Replay_shownFrame());
  while (Replay_getPosition() > 1) {
    Replay_stepBack(1 << 16);
    see(*Replay_shownFrame());
  }
  while (Replay_getPosition() < count) {
    Replay_stepForward(1 << 16);
    see(*Replay_shownFrame());
  }
  // The increment sits in the condition so that each difference is counted but only the first one
  // sets the message.
  if (std::memcmp(Replay_shownFrame()->bytes, newest.bytes, REPLAY_FRAME_BYTES) != 0 && !cr.mismatches++)
    cr.firstMismatch = "the newest frame after the round trip";
  Replay_stop(-1);
}

// Pose check: the newest frame's poses rebuilt, against the live chain
// sampled at the recorded quarter-frame time (its first two layers copied
// with their times cut to quarter frames, the angle the animation step left).
// Chains of one layer must be equal; blended chains differ by what the
// recorded weight leaves out (B's own weight, the spine turns blended at the
// full weight), shown as the largest difference.
struct PoseCheck {
  uint64_t figures = 0, exact = 0, blended = 0, blendedExact = 0, deeper = 0, mismatches = 0;
  int32_t largest = 0;  // largest difference of a blended pose's value
} pc;

// Copies a layer for sampling away from the live chain. The links are cleared so that evaluation
// cannot walk from the copy into live layers; checkPose joins the copies again where there are
// two.
void copyLayer(MotionState *to, const MotionState *from)
{
  *to = *from;
  to->prev = to->next = nullptr;
  // Clears the low six bits to match the recorded precision: 1000 becomes 960.
  to->time = (from->time >> 6) << 6;
  // The key index and ring came over with the copy and belong to the live layer's sampling, so
  // they are reset before the time-cut copy is evaluated.
  to->cacheFlags = 4;
  to->keyIndex = -1;
  to->ring.clip = nullptr;
  to->ring.clipId = -1;
  to->ring.first = to->ring.next = to->ring.head = to->ring.tail = 0;
}

// Returns the largest absolute difference in any bone's position or rotation value, so 0 means the
// poses are identical.
int32_t poseDifference(const Pose &a, const Pose &b)
{
  int32_t d = 0;
  for (int i = 0; i < SKELETON_BONES; i++) {
    const BonePose &x = a.bone[i], &y = b.bone[i];
    for (int32_t e : {x.x - y.x, x.y - y.y, x.z - y.z, x.qx - y.qx, x.qy - y.qy, x.qz - y.qz, x.qw - y.qw})
      d = std::max(d, std::abs(e));
  }
  return d;
}

void checkPose(int figure, const MotionState *chain)
{
  ReplayPose packed;
  std::memcpy(&packed, Replay_newestFrame()->bytes + RF_POSES + 24 * figure, 24);
  Pose rebuilt{}, live{};
  Replay_rebuildPose(&packed, &rebuilt, figure);
  static MotionState layers[2];
  // Without a clip this reference pose stays as the live side, and the figure is then held to the
  // exact comparison like a single layer.
  Motion_buildReferencePose(&live);
  int depth = 0;
  if (chain && chain->clip) {
    copyLayer(&layers[0], chain);
    depth = 1;
    if (chain->next && chain->next->clip) {
      copyLayer(&layers[1], chain->next);
      // Joins the two copies to each other, leaving out any third live layer. The weight set below
      // comes from seven bits of the packed pose: a recorded 8 gives 65536 - 8 * 2048 = 49152.
      layers[0].next = &layers[1];
      layers[1].prev = &layers[0];
      depth = 2;
      // The frame keeps the blend weight in 1/32: the live chain is sampled
      // with the recorded weight.
      layers[0].weight = 0x10000 - int32_t(packed.word[0] >> 1 & 0x7F) * 2048;
      if (chain->next->next)
        pc.deeper++;
    }
    Motion_evaluatePose(&layers[0], &live);
  }
  pc.figures++;
  const int32_t d = poseDifference(rebuilt, live);
  // With one layer or none, any difference is a mismatch. Blended poses only feed the statistics
  // and cannot fail the check.
  if (depth < 2) {
    if (d == 0)
      pc.exact++;
    else if (!pc.mismatches++)
      cr.firstMismatch = "pose of figure " + std::to_string(figure) + " at tick " + std::to_string(Match_ticksRun());
    return;
  }
  pc.blended++;
  if (d == 0)
    pc.blendedExact++;
  pc.largest = std::max(pc.largest, d);
}

// Figures are numbered as in the frame: 0 to 10 for team 0, 11 to 21 for team 1, and 22 for the
// referee.
void checkPoses()
{
  for (int t = 0; t < 2; t++) {
    const TeamRecord *team = Team_get(t);
    for (int i = 0; team && i < team->playerCount && i < 11; i++)
      checkPose(11 * t + i, team->players[i]->anim.motion);
  }
  checkPose(22, Referee_state()->figureAnim.motion);
}

} // namespace

void CameraRun_tick()
{
  if (cr.replayCheck) {
    // The hook runs after the tick was recorded: its frame is the newest.
    // While the presentation pauses the recorder no frame is added, and the
    // newest frame is an older tick's.
    static int32_t lastTick = -1;
    const int32_t t = Replay_getFrameCount() > 0 ? frameTick(*Replay_newestFrame()) : -1;
    // Skips ticks that added no frame; otherwise an old frame would be paired with the current
    // line-up and live poses.
    if (t >= 0 && t != lastTick) {
      noteOrder();
      checkPoses();
    }
    lastTick = t;
    // Comes after noteOrder, so the newest frame already has its order entry when the ring is
    // stepped through.
    if (Match_ticksRun() % 500 == 0)
      checkRing();
  }
  // Without camera data only the replay check above runs; no path line is written and no framing
  // is counted.
  if (!Camera_getData())
    return;
  int32_t pos[3];
  uint16_t yaw = 0, pitch = 0;
  int32_t fov = 0;
  Camera_getView(pos, &yaw, &pitch, &fov);
  const int mode = Camera_getMode();
  if (cr.firstMode < 0)
    cr.firstMode = Camera_getUserMode();
  const Point3 &b = Ball_record()->position;
  const int phase = Match_playState()->phase;
  if (cr.file)
    std::fprintf(cr.file, "%" PRIu64 " %d %d %d %d %d %u %u %d %d %d %d\n", Match_ticksRun(), phase, mode, pos[0],
                 pos[1], pos[2], yaw, pitch, fov, b.x, b.y, b.z);
  const bool changed = mode != cr.lastMode;
  // The first tick has no predecessor, so its mode does not count as a change.
  if (changed && cr.havePrevious)
    cr.modeChanges++;
  if (phase == 9 && mode < 4) {
    cr.openTicks++;
    // The view direction from yaw and pitch, against the direction to the
    // ball; the field of view is the cone's half angle.
    const double y = yaw * kTurn, p = int16_t(pitch) * kTurn;
    // With yaw and pitch both 0 this points along +z; a yaw of 0x4000 turns it to -x.
    const double d[3] = {-std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
    const double v[3] = {double(b.x - pos[0]), double(b.y - pos[1]), double(b.z - pos[2])};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A ball exactly at the camera has no direction; cosine 1 counts it as inside the cone and
    // avoids dividing by zero.
    const double c = len > 0 ? (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / len : 1.0;
    // Rounding can push the cosine just past 1, where acos gives NaN and the tick would count as
    // outside, hence the clamp.
    if (std::acos(std::fmax(-1.0, std::fmin(1.0, c))) <= fov * kTurn)
      cr.inCone++;
    const CameraModeRecord &r = Camera_getData()->records[mode];
    // Half sizes around the centre, in x and z only; the camera's height is not tested. A position
    // exactly on an edge is inside.
    const int32_t hw = r.boxWidth >> 1, hd = r.boxDepth >> 1;
    if (pos[0] < r.boxCentreX - hw || pos[0] > r.boxCentreX + hw || pos[2] < r.boxCentreZ - hd ||
        pos[2] > r.boxCentreZ + hd)
      cr.outsideBox++;
    // The 16-bit subtraction takes the short way round: from 0xFF00 to 0x0100 is a step of 0x200,
    // not 0xFE00. The limit 0x800 is 11.25 degrees, and a step of exactly that size passes.
    if (cr.havePrevious && !changed && std::abs(int(int16_t(uint16_t(yaw - cr.lastYaw)))) > 0x800)
      cr.bigSteps++;
  }
  cr.lastMode = mode;
  cr.lastYaw = yaw;
  cr.havePrevious = true;
}

void CameraRun_report(std::vector<std::string> *lines)
{
  if (cr.replayCheck) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "replay_poses figures %" PRIu64 " exact %" PRIu64 " blended %" PRIu64 " blended_exact %" PRIu64
                  " blended_largest %d deeper_chains %" PRIu64 " mismatches %" PRIu64,
                  pc.figures, pc.exact, pc.blended, pc.blendedExact, pc.largest, pc.deeper, pc.mismatches);
    lines->emplace_back(text);
    // Adds to the shared total, so a second report in the same run would count the pose mismatches
    // twice.
    cr.mismatches += pc.mismatches;
  }
  if (!cr.path && cr.mode < 0)
    return;
  char text[256];
  const double share = cr.openTicks ? 100.0 * double(cr.inCone) / double(cr.openTicks) : 0.0;
  // The batch summary parses this text with a matching scanf format, so wording and field order
  // must change in both places.
  std::snprintf(text, sizeof text,
                "camera mode %d open_play_ticks %" PRIu64 " ball_in_cone %.2f%% outside_box %" PRIu64
                " yaw_steps_over_0x800 %" PRIu64 " mode_changes %" PRIu64,
                cr.firstMode, cr.openTicks, share, cr.outsideBox, cr.bigSteps, cr.modeChanges);
  lines->emplace_back(text);
  if (cr.file) {
    // The "# " prefix sets the summary apart from the tick lines and is what the batch reader
    // looks for.
    std::fprintf(cr.file, "# %s\n", text);
    std::fclose(cr.file);
    cr.file = nullptr;
  }
}

// Reads the fast paths only. A file that cannot be opened yields no lines, so it is reported as
// having no summary and fails the batch, while the remaining seeds are still read.
bool CameraRun_batchSummary(const std::string &dir, unsigned first, unsigned last)
{
  uint64_t open = 0, cone = 0, box = 0, steps = 0;
  bool ok = true;
  for (unsigned s = first; s <= last; s++) {
    std::ifstream f(pathFile(dir, s, false));
    std::string line, summary;
    while (std::getline(f, line))
      if (line.rfind("# camera ", 0) == 0)
        summary = line;
    int mode = 0;
    uint64_t o = 0, x = 0, st = 0, changes = 0;
    double share = 0;
    if (summary.empty() || std::sscanf(summary.c_str(),
                                       "# camera mode %d open_play_ticks %" SCNu64 " ball_in_cone %lf%% outside_box %" SCNu64
                                       " yaw_steps_over_0x800 %" SCNu64 " mode_changes %" SCNu64,
                                       &mode, &o, &share, &x, &st, &changes) != 6) {
      std::printf("camera seed %u no path summary\n", s);
      ok = false;
      continue;
    }
    // The file holds a percentage, not the count, so the count is recovered by rounding: 98.76 %
    // of 5000 ticks gives 4938. This lets the batch share weigh seeds by their open-play ticks.
    const uint64_t c = uint64_t(std::llround(share * double(o) / 100.0));
    open += o;
    cone += c;
    box += x;
    steps += st;
    // A seed without open-play ticks has a share of 0 and therefore fails.
    const bool good = share >= 98.0 && x == 0 && st == 0;
    ok = ok && good;
    std::printf("camera seed %u mode %d ball_in_cone %.2f%% outside_box %" PRIu64 " yaw_steps %" PRIu64
                " mode_changes %" PRIu64 " %s\n",
                s, mode, share, x, st, changes, good ? "ok" : "FAILED");
  }
  std::printf("camera batch ball_in_cone %.2f%% outside_box %" PRIu64 " yaw_steps %" PRIu64 " %s\n",
              open ? 100.0 * double(cone) / double(open) : 0.0, box, steps, ok ? "ok" : "FAILED");
  return ok;
}

// Passes at once when the replay check is off; when it is on, an absent or unreadable journal is a
// failure.
bool CameraRun_checkJournal(const char *journalPath)
{
  if (!cr.replayCheck)
    return true;
  uint64_t compared = 0, missing = 0;
  if (!journalPath) {
    std::printf("replay_check no journal to compare with (--journal FILE)\n");
    return false;
  }
  Journal j;
  std::string error;
  if (!Journal_load(journalPath, &j, &error)) {
    std::printf("replay_check cannot read the journal: %s\n", error.c_str());
    return false;
  }
  std::unordered_map<uint64_t, size_t> byTick;
  for (size_t i = 0; i < j.frames.size(); i++)
    byTick[j.frames[i].tick] = i;
  for (const SeenFrame &f : s_seen) {
    const auto o = s_orders.find(f.tick);
    // Two lookups: the frame's tick finds its order entry, whose journal tick finds the journal
    // frame. Failing either gives the end iterator and counts as missing.
    const auto k = o == s_orders.end() ? byTick.end() : byTick.find(o->second.journalTick);
    if (k == byTick.end()) {
      missing++;
      continue;
    }
    compared++;
    if (hashOf(journalShared(j.frames[k->second], o->second.order)) != f.hash && !cr.mismatches++)
      cr.firstMismatch = "frame of tick " + std::to_string(f.tick) + " differs from the journal";
  }
  std::printf("replay_check rounds %" PRIu64 " frames %" PRIu64 " against_journal %" PRIu64 " missing %" PRIu64
              " mismatches %" PRIu64 "%s%s\n",
              cr.rounds, cr.framesChecked, compared, missing, cr.mismatches, cr.mismatches ? " first " : "",
              cr.firstMismatch.c_str());
  // Missing frames fail the check too, so a journal that lacks some ticks cannot pass on the rest
  // alone.
  return cr.mismatches == 0 && missing == 0;
}
