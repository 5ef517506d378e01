// Driver binding: names, the "z" retry, the "3oxen" folder, the environment
// override, required and optional entry points, and the eight slots.
#include <cstdlib>
#include <dlfcn.h>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mosk/pc/ploxen.h"
#include "tests/support/test_support.h"

namespace {

std::string stub_dir() { return tavotest::build_dir() + "/testdrivers"; }
std::string game_dir() { return tavotest::build_dir() + "/game"; }
// Whether a library is loaded in the process (without loading it).
bool loaded(const std::string &path) {
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h)
    dlclose(h);
  return h != nullptr;
}

class Binding : public ::testing::Test {
protected:
  void SetUp() override {
    PLOXEN_reset();
    PLOXEN_setfolder(stub_dir().c_str());
    unsetenv("PLOXEN_DRIVERNAME");
  }
  void TearDown() override {
    PLOXEN_reset();
    unsetenv("PLOXEN_DRIVERNAME");
  }
  tavotest::ErrorRecorder errors;
};

const char *bound_name() {
  return PLOXEN_entries.about && PLOXEN_entries.about() ? PLOXEN_entries.about()->name : "";
}

TEST_F(Binding, OpensByNameWithRetryAndSubfolder) {
  struct Case {
    const char *name;
    int result;
    const char *bound; // about name of the driver bound, "" for none
    const char *report;
  } cases[] = {
      {"plxstub", 1, "plxstubz", nullptr},      // not found as given: "z" appended
      {"plxstub.so", 1, "plxstubz", nullptr},   // the file name form retries the same way
      {"plxsub", 1, "plxsub", nullptr},         // found in the "3oxen" subfolder
      {"plxnoget", 1, "plxnoget", nullptr},     // getstate and tfree are optional
      {"plxmissing", 0, "", nullptr},           // neither name loads: no report
      {"plxnotri", 0, "", "PLOXEN_opendll - not a 3oxen DLL"},
      {"plxoldabi", 0, "", "PLOXEN_opendll - not a 3oxen DLL"},
      {"../testdrivers/plxsub", 0, "", nullptr},// names never leave the driver folders
      {"", 0, "", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PLOXEN_reset();
    PLOXEN_setfolder(stub_dir().c_str());
    errors.clear();
    EXPECT_EQ(PLOXEN_opendll(c.name), c.result);
    EXPECT_STREQ(bound_name(), c.bound);
    if (c.report) {
      EXPECT_TRUE(errors.has(c.report));
    } else {
      EXPECT_EQ(errors.count(), 0u);
    }
    if (!c.result) {
      EXPECT_EQ(PLOXEN_entries.module, nullptr);
    }
  }
}

TEST_F(Binding, NullNameIsReported) {
  EXPECT_EQ(PLOXEN_opendll(nullptr), 0);
  EXPECT_TRUE(errors.has("PLOXEN_opendll - NO LIBRARY SPECIFIED.\n"));
}

TEST_F(Binding, BindingSendsVersionAndFillsAliases) {
  ASSERT_EQ(PLOXEN_open("plxstub"), 1);
  const PloxenEntryTable &t = PLOXEN_entries;
  EXPECT_EQ(t.getstate(PLOXEN_STATE_ABI), PLOXEN_ABI_VERSION); // the stub keeps what it was sent
  EXPECT_EQ(t.setstate2, t.setstate);
  EXPECT_EQ(t.setstate3, t.setstate);
  EXPECT_EQ(t.getstate2, t.getstate);
  EXPECT_EQ(t.getstate3, t.getstate);
  // Every entry point is bound.
  const void *const *p = reinterpret_cast<const void *const *>(&t);
  for (size_t i = 0; i < sizeof t / sizeof(void *); ++i)
    EXPECT_NE(p[i], nullptr) << "entry " << i;
  EXPECT_STREQ(PLOXEN_lastname(), "plxstub");
}

TEST_F(Binding, MissingOptionalEntriesReturnZero) {
  ASSERT_EQ(PLOXEN_opendll("plxnoget"), 1);
  ASSERT_NE(PLOXEN_entries.getstate, nullptr);
  ASSERT_NE(PLOXEN_entries.tfree, nullptr);
  EXPECT_EQ(PLOXEN_entries.setstate(3, 77), 1);
  for (int s : {3, 31, 58, 500})
    EXPECT_EQ(PLOXEN_entries.getstate(s), 0);
  PLOXEN_entries.tfree(1234);
}

TEST_F(Binding, EnvironmentOverride) {
  setenv("PLOXEN_DRIVERNAME", "", 1);
  EXPECT_EQ(PLOXEN_open("plxstub"), 0); // an empty override still replaces the name
  EXPECT_EQ(PLOXEN_open("!plxstub"), 1);// "!" ignores the variable
  EXPECT_STREQ(bound_name(), "plxstubz");
  setenv("PLOXEN_DRIVERNAME", "plxsub", 1);
  EXPECT_EQ(PLOXEN_open("plxstub"), 1);
  EXPECT_STREQ(bound_name(), "plxsub");
  EXPECT_EQ(PLOXEN_open("!"), 0);       // nothing left after the "!"
  EXPECT_EQ(PLOXEN_entries.module, nullptr);
}

TEST_F(Binding, SlotsKeepDrivers) {
  EXPECT_EQ(PLOXEN_slotcount(), 8);
  EXPECT_EQ(PLOXEN_getslot(), 0);
  ASSERT_EQ(PLOXEN_open("plxstub"), 1);
  EXPECT_EQ(PLOXEN_getslot(), 1);
  const PloxenEntryTable first = PLOXEN_entries;

  // Park the first driver in slot 3, bind a second into slot 2.
  PLOXEN_saveslot(3);
  PLOXEN_selectslot(2);
  EXPECT_EQ(PLOXEN_entries.drawtri, nullptr);
  ASSERT_EQ(PLOXEN_opendll("plxsub"), 1);
  EXPECT_STREQ(bound_name(), "plxsub");
  PLOXEN_selectslot(3);
  EXPECT_EQ(PLOXEN_entries.about, first.about);
  EXPECT_STREQ(bound_name(), "plxstubz");

  // Out of range means slot 0: nothing bound.
  PLOXEN_selectslot(9);
  EXPECT_EQ(PLOXEN_getslot(), 0);
  const void *const *p = reinterpret_cast<const void *const *>(&PLOXEN_entries);
  for (size_t i = 0; i < sizeof PLOXEN_entries / sizeof(void *); ++i)
    EXPECT_EQ(p[i], nullptr);
  PLOXEN_saveslot(-1); // slot 0 stays empty
  PLOXEN_selectslot(0);
  EXPECT_EQ(PLOXEN_entries.about, nullptr);

  // Closing empties the current slot and makes slot 0 current.
  PLOXEN_selectslot(2);
  PLOXEN_close();
  EXPECT_EQ(PLOXEN_getslot(), 0);
  PLOXEN_selectslot(2);
  EXPECT_EQ(PLOXEN_entries.about, nullptr);
  PLOXEN_selectslot(3);
  EXPECT_STREQ(bound_name(), "plxstubz"); // other slots stay loaded

  // open(null) unloads the current driver and succeeds; the next open binds slot 1.
  EXPECT_EQ(PLOXEN_open(nullptr), 1);
  EXPECT_EQ(PLOXEN_getslot(), 0);
  EXPECT_EQ(PLOXEN_entries.module, nullptr);
  ASSERT_EQ(PLOXEN_open("plxsub"), 1);
  EXPECT_EQ(PLOXEN_getslot(), 1);
}

// One library saved into two slots stays loaded until the last slot that
// holds it is closed: closing one slot must not leave the other calling into
// an unloaded library.
TEST_F(Binding, ClosingOneOfTwoSlotsOfALibraryKeepsItLoaded) {
  ASSERT_EQ(PLOXEN_open("plxstub"), 1);
  PLOXEN_saveslot(3);
  PLOXEN_close(); // slot 1
  PLOXEN_selectslot(3);
  ASSERT_NE(PLOXEN_entries.about, nullptr);
  EXPECT_STREQ(bound_name(), "plxstubz");
  EXPECT_EQ(PLOXEN_entries.setstate(3, 5), 1);
  PLOXEN_close(); // the last holder: now the library goes
  EXPECT_EQ(PLOXEN_entries.module, nullptr);
  EXPECT_FALSE(loaded(stub_dir() + "/plxstubz.so"));
}

TEST(BindingTypes, LockFormatsMapToShapeTypes) {
  const int want[][2] = {{0, 0}, {1, 122}, {2, 123}, {3, 126}, {4, 120}, {5, 127}, {6, 125},
                         {7, 109}, {8, 0}, {11, 126}, {12, 0}, {static_cast<int>(0x80000004u), 120}};
  for (const auto &w : want)
    EXPECT_EQ(PLOXEN_locktype(w[0]), w[1]) << w[0];
}

TEST_F(Binding, ProjectDriversDescribeTheirClass) {
  PLOXEN_setfolder(game_dir().c_str());
  struct Case {
    const char *file;
    bool software;
  } cases[] = {{PLOXEN_SOFT_DRIVER PLOXEN_DRIVER_SUFFIX ".so", true},
               {PLOXEN_HARD_DRIVER PLOXEN_DRIVER_SUFFIX, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(PLOXEN_open(c.file), 1);
    const PloxenAbout *a = PLOXEN_entries.about();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->abiversion, static_cast<uint32_t>(PLOXEN_ABI_VERSION));
    EXPECT_EQ((a->flags & PLOXEN_ABOUT_SOFTWARE) != 0, c.software);
    EXPECT_EQ(std::strstr(c.file, "soft") != nullptr, c.software);
    ASSERT_GT(a->nmodes, 0u);
    bool eight = false, depth = false;
    for (uint32_t m = 1; m <= a->nmodes; ++m) {
      eight |= a->modes[m].bits == 8;
      depth |= a->modes[m].maxpagesdepth > 0;
    }
    EXPECT_EQ(eight, c.software);
    EXPECT_EQ(depth, !c.software);
    // A frame through the bound table: open, mode, clear, lock.
    EXPECT_EQ(PLOXEN_entries.init(), 1);
    ASSERT_EQ(PLOXEN_entries.setvideomode(1, 2, 0), 1);
    ASSERT_EQ(PLOXEN_entries.window(2), 1);
    PLOXEN_entries.clearwindow();
    PloxenLock *lock = PLOXEN_entries.lockwindow();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->width, a->modes[1].width);
    PLOXEN_entries.unlockwindow(lock);
    PLOXEN_entries.restore();
  }
}

} // namespace
