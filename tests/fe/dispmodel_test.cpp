// Model display objects: the 3D model, its texture layout and the bank
// whose pictures fill the layout's slots, loaded at creation and given back
// at deletion; a damaged model is refused and named; a model type without a
// draw handler falls back to the plain draw. The builder's test models
// (data\test\t3d) stand for the front end's.
#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"
#include "tests/support/test_support.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/ploxen.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs model display objects against the real model, texture and file code, with a driver faked by
// two entry points. The fixture opens the layers from the file system up to the display lists, and
// each test registers its data in memory before creating a model by its base name. Creation takes
// a T3D object slot and texture slots, a frame is begun, queued and drawn, and deletion must give
// the slots back. Refusals are seen through alerts, which a print device collects.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

std::vector<std::string> alerts;
int capture(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    alerts.emplace_back(text);
  return 0;
}

// Registers a heap copy because bytes may be a temporary that is gone after the call. The copy is
// not freed here.
void registerData(const char *name, const std::vector<uint8_t> &bytes)
{
  void *copy = MEM_alloc("test model", int32_t(bytes.size()), MEM_defaultflags);
  std::memcpy(copy, bytes.data(), bytes.size());
  HIFILEregister(name, copy, int32_t(bytes.size()));
}

std::vector<uint8_t> built(const char *name)
{
  return tavotest::read_file(tavotest::build_dir() + "/game/data/test/t3d/" + name);
}

// A hardware-class driver taking every texture format, with texture handles.
PloxenAbout g_about{};
uint32_t g_caps[13] = {};
const PloxenAbout *about() { return &g_about; }
uintptr_t g_handle = 0;
// Counts up before returning, so the first handle is 1 and not 0. The counter is not reset between
// tests, so later tests get new handles.
uintptr_t talloc(int32_t, int32_t, int32_t, int32_t, int32_t) { return ++g_handle; }

int updates = 0;
void countUpdate(void *) { ++updates; }

class DispModel : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    DISPOBJsetMappingSize(640, 480);
    std::fill(std::begin(g_caps), std::end(g_caps), 1u);
    g_about = PloxenAbout{};
    g_about.nformats = 12;
    g_about.formatcaps = g_caps;
    // The table is emptied and given its two functions before T3D and TM start, so neither sees
    // entries left from another driver.
    PLOXEN_entries = PloxenEntryTable{};
    PLOXEN_entries.about = about;
    PLOXEN_entries.talloc = talloc;
    T3D_openEngine();
    T3D_useDriver(0, 640, 480, 16);
    TM_init(100, 512, 0);
    DISPOBJopenLists();
    alerts.clear();
    PRINT_adddevice(6, "test", capture);
    PRINT_setdevice(6, 1);
    DISPOBJsetTextureMode(1); // one walk over the whole screen
  }
  // Closes the layers from the top down: the display lists go before the texture and model code
  // they use, and the entry table is emptied only after both have shut down.
  void TearDown() override
  {
    PRINT_setdevice(6, 0);
    DISPOBJsetTextureMode(0);
    DISPOBJcloseLists();
    TM_shutdown();
    T3D_closeEngine();
    PLOXEN_entries = PloxenEntryTable{};
    HIFILEinit();
    FILESYS_shutdown();
  }
};

TEST_F(DispModel, AModelTakesItsObjectAndSlotsAndGivesThemBack)
{
  registerData("cube.t3d", built("cube.t3d"));
  registerData("test.fsh", built("test.fsh"));
  registerData("test.tpl", built("test.tpl"));
  Dispobj *m = DISPOBJcreateModelEx("cube", "test", "test", 100, 200);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 100);
  EXPECT_EQ(m->width, 10);
  // A slot above 0 means the model was loaded; an object without one carries -1, as the next test
  // shows.
  ASSERT_GT(m->model.slot, 0);
  T3D_Object *o = T3D_getObjectBySlot(m->model.slot);
  ASSERT_NE(o, nullptr);
  for (int e = 0; e < o->elementCount; e++)
    EXPECT_NE(o->elements[e].flags & 4u, 0u) << e;
  EXPECT_NE(TM_findSlot("cube"), TM_NONE) << "the bank's picture is in its layout slot";
  EXPECT_EQ(m->model.tpl, nullptr) << "the layout is read and released";
  // drawn without a type: the plain draw
  DISPOBJbeginFrame();
  DISPOBJqueue(m);
  DISPOBJdrawFrame();
  // Kept aside because m must not be read after the delete, while the slot is still needed to see
  // that it was emptied.
  const int slot = m->model.slot;
  DISPOBJdelete(m);
  EXPECT_EQ(T3D_getObjectBySlot(slot), nullptr);
  EXPECT_EQ(TM_findSlot("cube"), TM_NONE) << "the slot is free again";
  // The message is evaluated only when the check fails, so alerts[0] is not touched while the list
  // is empty.
  EXPECT_TRUE(alerts.empty()) << alerts[0];
}

TEST_F(DispModel, WithoutAModelOrWithADamagedOneNothingIsMade)
{
  std::vector<uint8_t> cut = built("cube.t3d");
  // Needs a model file of more than 100 bytes, since a smaller size would wrap round in the
  // subtraction.
  cut.resize(cut.size() - 100);
  registerData("cut.t3d", cut);
  struct Case {
    const char *model;
    // Whether one alert is expected. A null, empty or unregistered name is passed over silently;
    // only data that is found but damaged is reported.
    bool alert;
  } cases[] = {{nullptr, false}, {"", false}, {"none", false}, {"cut", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model ? c.model : "null");
    alerts.clear();
    Dispobj *m = DISPOBJcreateModel(c.model, 0, 0);
    // The display object itself is still made, only without a model, so it has to be deleted like
    // any other.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->model.slot, -1);
    EXPECT_EQ(m->model.t3d, nullptr);
    // Must be an ASSERT: it stops the test before alerts[0] is read from an empty list.
    ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_NE(alerts[0].find("cut.t3d refused"), std::string::npos) << alerts[0];
    }
    DISPOBJdelete(m);
  }
}

TEST_F(DispModel, ATypeWithoutADrawHandlerFallsBackToThePlainDraw)
{
  registerData("cube.t3d", built("cube.t3d"));
  DispobjModelOps ops{};
  // The other handlers stay null from the initialiser, and the missing draw handler is the case
  // under test.
  ops.op[DISPOBJ_OP_UPDATE] = countUpdate;
  const uint32_t key = 0x43554245; // "CUBE"
  ASSERT_NE(DISPOBJregisterModelType(key, 5, &ops), 0);
  Dispobj *m = DISPOBJcreateModel("cube", 0, 0);
  ASSERT_GT(m->model.slot, 0);
  // Handed over by address, so it has to outlive the drawing and the delete below. countUpdate
  // ignores its argument, so the value does not matter.
  int instance = 0;
  DISPOBJsetModelInstance(m, key, &instance);
  updates = 0;
  DISPOBJbeginFrame();
  DISPOBJqueue(m);
  DISPOBJdrawFrame();
  // One queued frame gives exactly one update, so a missing draw handler does not keep the update
  // from being called.
  EXPECT_EQ(updates, 1);
  DISPOBJdelete(m);
}

} // namespace
