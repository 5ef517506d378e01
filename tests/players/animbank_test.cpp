// The bank builder and its checker: a bank built from content/anim loads
// through the game's loaders with every record resolved and no invariant
// broken; the checker notices a broken bank.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/players/anim_fixture.h"

#include "pc/source/players/animate.h"
#include "pc/source/players/face.h"
#include "tests/support/test_support.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/bank_check.h"
#include "tools/animbuild/clip_encode.h"
#include "tools/animbuild/contact_sheet.h"

namespace {

TEST(AnimBank, BuildsAndPassesTheChecker) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  std::string dir = tavotest::temp_root(), err;
  ASSERT_TRUE(animbuild::writeBank(b, dir, &err)) << err;
  std::vector<uint8_t> moai, aiseqs;
  ASSERT_TRUE(animbuild::readFile(dir + "/moai.viv", moai));
  ASSERT_TRUE(animbuild::readFile(dir + "/aiseqs.tbi", aiseqs));
  animbuild::CheckReport r = animbuild::checkBank(moai, aiseqs, &b.roles);
  EXPECT_EQ(r.resolved, 437);
  for (const std::string &p : r.problems) ADD_FAILURE() << p;
  for (const std::string &w : b.warnings) ADD_FAILURE() << w;
  // The build is deterministic.
  animbuild::BuiltBank again = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  EXPECT_EQ(again.moai, b.moai);
  EXPECT_EQ(again.aiseqs, b.aiseqs);
  EXPECT_FALSE(b.mirrorPairs.empty());
}

TEST(AnimBank, CheckerReportsABrokenBank) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  // Cut the bank short: clips at its end are missing, their ids substituted.
  std::vector<uint8_t> cut(b.moai.begin(), b.moai.begin() + (long)b.moai.size() / 2);
  animbuild::CheckReport r = animbuild::checkBank(cut, b.aiseqs);
  EXPECT_LT(r.resolved, 437);
  EXPECT_FALSE(r.problems.empty());
}

// The motion measures judge each record by its role: a contact met by the
// wrong body part or at the wrong height, and one clip serving two roles,
// are reported.
TEST(AnimBank, CheckerMeasuresRecordsAgainstTheirRoles) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  struct Case {
    int id;
    void (*change)(animbuild::RecordRole &);
    const char *problem;
  } cases[] = {
      {42, [](animbuild::RecordRole &r) { r.part = "foot"; }, "id 42 (header): the ball meets the head"},
      {133, [](animbuild::RecordRole &r) { r.height = 140; }, "id 133 (dive_catch): contact at height"},
      {133, [](animbuild::RecordRole &r) { r.across = -r.across; }, "id 133 (dive_catch): contact"},
      {134, [](animbuild::RecordRole &r) { r.role = "celebrate"; }, "its clip serves records of the roles"},
      {1, [](animbuild::RecordRole &r) { r.reach = 10; }, "id 1: strike contact"},
  };
  for (const Case &c : cases) {
    std::vector<animbuild::RecordRole> roles = b.roles;
    c.change(roles[(size_t)c.id]);
    animbuild::CheckReport r = animbuild::checkBank(b.moai, b.aiseqs, &roles);
    bool found = false;
    for (const std::string &p : r.problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.problem;
  }
  // The measures are reported.
  animbuild::CheckReport r = animbuild::checkBank(b.moai, b.aiseqs, &b.roles);
  bool distinct = false, lowest = false;
  for (const std::string &l : r.lines) {
    distinct = distinct || l.find("distinct clips") != std::string::npos;
    lowest = lowest || l.find("lowest joint") != std::string::npos;
  }
  EXPECT_TRUE(distinct && lowest);
}

// A copy of content/anim with one file replaced.
std::string contentWith(const std::string &name, const std::string &file, const std::string &text) {
  std::string src = std::string(TAVO_SOURCE_DIR) + "/content/anim", dir = tavotest::temp_root() + "/" + name;
  std::filesystem::create_directories(dir);
  for (const char *f : {"gaits.txt", "families.txt", "faces.txt", "skeleton.txt", "records.txt"})
    std::filesystem::copy_file(src + "/" + f, dir + "/" + f, std::filesystem::copy_options::overwrite_existing);
  tavotest::write_file(dir + "/" + file, std::vector<uint8_t>(text.begin(), text.end()));
  return dir;
}
std::string contentWithRecords(const std::string &name, const std::string &records) {
  return contentWith(name, "records.txt", records);
}
std::string contentFile(const std::string &file) {
  std::vector<uint8_t> b = tavotest::read_file(std::string(TAVO_SOURCE_DIR) + "/content/anim/" + file);
  return std::string(b.begin(), b.end());
}

// Motion faults in the sources are measured in the built bank: a stride
// too long for the legs slides the planted foot, turning cycles without a
// root turn, a root pushed into the ground, and a one-shot clip for a
// record that the cycle choice plays as a locomotion cycle.
TEST(AnimBank, CheckerMeasuresMotionFaults) {
  std::string gaits = contentFile("gaits.txt"), records = contentFile("records.txt");
  size_t sprint = gaits.find("gait sprint"), eol = gaits.find('\n', sprint);
  ASSERT_NE(sprint, std::string::npos);
  std::string longStride = gaits.substr(0, sprint) +
                           "gait sprint speed 8.0 period 40 lift 22 arm 44 bob 2.4 lean 14 stance 0.9 dir fwd" +
                           gaits.substr(eol);
  size_t turn = gaits.find("turnangle 10");
  ASSERT_NE(turn, std::string::npos);
  std::string noTurn = gaits.substr(0, turn) + "turnangle 0" + gaits.substr(turn + 12);
  size_t ready = gaits.find("cycle 4 ready\n");
  ASSERT_NE(ready, std::string::npos);
  std::string noReady = gaits.substr(0, ready) + gaits.substr(ready + 14);
  struct Case {
    const char *name, *file;
    std::string text;
    const char *problem;
  } cases[] = {
      {"slide", "gaits.txt", longStride, "planted foot slides"},
      {"noturn", "gaits.txt", noTurn, "turning cycle with a root turn of 0"},
      {"sunk", "records.txt", records + "42 header lift=-60\n", "below the ground"},
      {"oneshot", "gaits.txt", noReady, "id 4: chosen as a locomotion cycle"},
      {"nowindow", "records.txt", records + "351 look\n", "id 351: a dribbling variant (row 3) without an action window"},
  };
  for (const Case &c : cases) {
    animbuild::BuiltBank b = animbuild::buildBank(contentWith(c.name, c.file, c.text));
    ASSERT_EQ(b.error, "") << c.name;
    animbuild::CheckReport r = animbuild::checkBank(b.moai, b.aiseqs, &b.roles);
    bool found = false;
    for (const std::string &p : r.problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": " << c.problem;
  }
}

// A later line for an id replaces the earlier one whole: the options of an
// earlier overlapping line (a save's lift) do not leak into the record, and
// the clash of families is reported.
TEST(AnimBank, LaterRecordLineReplacesTheEarlierWhole) {
  animbuild::BuiltBank merged = animbuild::buildBank(
      contentWithRecords("merged", "default idle\n129 130 save_stand lift=50 height=120\n129 smother\n"));
  animbuild::BuiltBank plain = animbuild::buildBank(
      contentWithRecords("plain", "default idle\n130 save_stand lift=50 height=120\n129 smother\n"));
  ASSERT_EQ(merged.error, "");
  ASSERT_EQ(plain.error, "");
  EXPECT_EQ(merged.moai, plain.moai);
  EXPECT_EQ(merged.aiseqs, plain.aiseqs);
  ASSERT_EQ(merged.warnings.size(), 1u);
  EXPECT_NE(merged.warnings[0].find("id 129"), std::string::npos) << merged.warnings[0];
  EXPECT_TRUE(plain.warnings.empty());
  EXPECT_EQ(merged.roles[129].role, "smother");
  EXPECT_NE(animbuild::buildBank(contentWithRecords("nodefault", "129 smother\n")).error, "");
}

} // namespace

namespace {

// The bank of content/anim, built and set up in the animation system.
struct LoadedContentBank {
  animbuild::BuiltBank built = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  std::vector<uint8_t> moai, recs;
  LoadedContentBank() {
    if (!built.error.empty()) return;
    moai.assign(built.moai.begin(), built.moai.begin() + (long)animbuild::sizeWithoutTrailer(built.moai));
    recs.assign(built.aiseqs.begin(), built.aiseqs.begin() + (long)animbuild::sizeWithoutTrailer(built.aiseqs));
    Animate_initMatch(moai.data(), (uint32_t)moai.size(), nullptr, 0, recs.data(), (uint32_t)recs.size(), 0, nullptr);
  }
  ~LoadedContentBank() { Animate_shutdown(); }
};

// Faces: tracks move (more than one distinct frame) and clips pick them by
// their role.
TEST(AnimBank, FaceTracksMoveAndFollowTheRole) {
  LoadedContentBank bank;
  ASSERT_EQ(bank.built.error, "");
  for (int t = 0; t < 5; ++t) {
    const uint8_t *track = Face_findTrack(t);
    ASSERT_NE(track, nullptr) << t;
    EXPECT_GE(track[4] | (track[5] << 8), 4) << t;  // frames
  }
  auto face = [](int id) { return (int)(uint8_t)Animate_record(id)->clip->name[9]; };
  EXPECT_EQ(face(ANIM_STAND), 0);
  EXPECT_EQ(face(216), 1);  // a shot: effort
  EXPECT_EQ(face(432), 2);  // a celebration: shout
  EXPECT_EQ(face(404), 3);  // a fall: pain
  EXPECT_EQ(face(133), 4);  // a save: alert
}

// Bone matrices of the built skeleton: the reference pose stands on the
// ground, and a mirrored layer is the reflection of the plain one.
TEST(AnimBank, SkeletonFromReferenceAndMirroredLayers) {
  LoadedContentBank bank;
  ASSERT_EQ(bank.built.error, "");
  Pose ref;
  Motion_buildReferencePose(&ref);
  BoneMatrix m[SKELETON_BONES];
  int32_t origin[3] = {0, 0, 0};
  Skeleton_buildMatrices(m, &ref, origin);
  EXPECT_NEAR(m[12].t[1] / 65536.0, 3.0, 0.1);   // ankles at a flat foot's height
  EXPECT_NEAR(m[15].t[1] / 65536.0, 3.0, 0.1);
  EXPECT_NEAR(m[3].t[1] / 65536.0, 107.0, 0.2);  // head joint
  EXPECT_NEAR(m[4].t[0] / 65536.0, -m[7].t[0] / 65536.0, 0.01);

  MotionState *plain = nullptr, *mirrored = nullptr;
  MotionStartRequest r{};
  r.clip = Animate_record(1)->clip;  // a kick
  Motion_start(&plain, &r);
  r.reqFlags = MF_MIRROR;
  Motion_start(&mirrored, &r);
  for (int step = 0; step < 12; ++step) {
    Motion_advanceClock(512);
    Motion_advanceChain(&plain);
    Motion_advanceChain(&mirrored);
    if (!plain || !mirrored) break;
    BoneMatrix a[SKELETON_BONES], c[SKELETON_BONES];
    Pose pa, pc;
    Motion_buildSkeleton(plain, a, &pa);
    Motion_buildSkeleton(mirrored, c, &pc);
    for (int k = 0; k < SKELETON_BONES; ++k) {
      const BoneMatrix &x = a[k], &y = c[Skeleton_mirror[k]];
      ASSERT_NEAR(x.t[0] / 65536.0, -y.t[0] / 65536.0, 0.6) << "step " << step << " bone " << k;
      ASSERT_NEAR(x.t[1] / 65536.0, y.t[1] / 65536.0, 0.6) << "step " << step << " bone " << k;
      ASSERT_NEAR(x.t[2] / 65536.0, y.t[2] / 65536.0, 0.6) << "step " << step << " bone " << k;
    }
  }
  // The bone that meets the ball at the strike is the kicking foot's, and it
  // is moving; the search stays inside the clip either way.
  int8_t dx, dy, dz;
  EXPECT_EQ(Animate_findContactBone(1, 0, &dx, &dy, &dz), 12);
  EXPECT_NE(dx | dy | dz, 0);
  EXPECT_EQ(Animate_findContactBone(202, 1, &dx, &dy, &dz), 15);
  EXPECT_EQ(Animate_findContactBone(ANIM_STAND, 0, &dx, &dy, &dz), -1);  // no strike frame
}

} // namespace

namespace {

// Contact sheets: one row per clip of the family, the strike frame framed
// and the ball drawn there; the TGA carries the image bottom-up in BGR.
TEST(AnimBank, ContactSheetOfAFamily) {
  animbuild::BuiltBank b = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
  ASSERT_EQ(b.error, "");
  animbuild::Image im = animbuild::renderFamilySheet(b, "shot");
  ASSERT_GT(im.width, 0);
  int clips = 0;
  for (int id = 0; id < ANIM_RECORDS; ++id) clips += b.roles[(size_t)id].role == "shot" ? 1 : 0;
  EXPECT_GT(im.height, 0);
  EXPECT_LE(im.height, clips * 96);  // mirrored records share a row
  auto count = [&](uint8_t r, uint8_t g, uint8_t bl) {
    int n = 0;
    for (size_t i = 0; i + 2 < im.rgb.size(); i += 3) n += im.rgb[i] == r && im.rgb[i + 1] == g && im.rgb[i + 2] == bl;
    return n;
  };
  EXPECT_GT(count(220, 40, 40), 0);   // strike frame
  EXPECT_GT(count(250, 230, 60), 0);  // ball
  EXPECT_GT(count(250, 150, 50), 0);  // side 0 limbs
  std::vector<uint8_t> tga = animbuild::encodeTga(im);
  ASSERT_EQ(tga.size(), 18 + (size_t)im.width * im.height * 3);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(tga[12] | (tga[13] << 8), im.width);
  EXPECT_EQ(tga[16], 24);
  // The first pixel of the file is the bottom-left one, blue first.
  size_t last = (size_t)(im.height - 1) * im.width * 3;
  EXPECT_EQ(tga[18], im.rgb[last + 2]);
  EXPECT_TRUE(animbuild::renderFamilySheet(b, "no such family").rgb.empty());
}

} // namespace
namespace {

// A diving parry pushes the ball away from the goal: after the strike the
// contact hand moves forward, out of the goal, not only down with the
// falling body (the parry sends the ball along the hand's movement, and a
// hand that only falls drives a ball at the line down and on over it).
TEST(AnimBank, DivingParriesPushTheBallOutOfTheGoal) {
  LoadedContentBank bank;
  ASSERT_EQ(bank.built.error, "");
  int dives = 0;
  for (int id = 0; id < ANIM_RECORDS; ++id) {
    if (bank.built.roles[(size_t)id].role != "dive_parry") continue;
    dives++;
    int8_t dx, dy, dz;
    ASSERT_GE(Animate_findContactBone(id, 0, &dx, &dy, &dz), 0) << id;
    EXPECT_GE(dz, 3) << "animation " << id << " pushes " << int(dx) << " " << int(dy) << " " << int(dz);
  }
  EXPECT_GE(dives, 20);
}

} // namespace
