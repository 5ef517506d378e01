// The venue's stadium, floodlights and crowd; see the header.
#include "pc/source/rm/rmstadium.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mosk/cmn/shape.h"
#include "mosk/pc/sys.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddaynight.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

// The one open stadium, shared by all functions here. A slot of 0 means that no object is loaded,
// which the drawing and closing code tests.
StadiumState st;

// Stadiums 13 and 14 are small grounds: one model for every detail, no
// floodlights. Numbers of 17 and above always count as detailed.
const uint8_t kDetailed[STADIUM_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};
// Separate from kDetailed because the two treat high numbers differently: 17 and above count as
// detailed but have no floodlights.
const uint8_t kLights[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
// Runs up to frame 7 and back down to 1; the wrap supplies the next 0, so neither end frame is
// shown twice in a row.
const int kCrowdSequence[STADIUM_CROWD_STEPS] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};
// Indexed by the material number of Crowd_setFrame: 0 takes the "cw" frames, 1 the "s0" and 2 the
// "s1" frames. The palettes below use the same numbering.
const char *const kCrowdMaterials[3] = {"cwa0", "cws0", "cws1"};
const char *const kSvcFile = "data\\be\\stadium\\hi\\svc0.fsh";

// Three 256-entry 32-bit palette shapes (type 0x2a), of which the crowd uses 16.
struct PaletteShape {
  // Crowd_loadPalette writes the colours through SHAPE_pixels of this header, so the array has to
  // stay directly behind it.
  Shape header;
  uint32_t colours[256];
};
// Owned here: openCrowd allocates them and freePalettes deletes them. They serve only to carry
// colours from the palette bank into the crowd frames.
PaletteShape *palettes[3] = {};

// Without match conditions stadium 0 is used.
int stadiumNumber()
{
  const MatchConditions *c = WEATHERconditions();
  return c ? c->stadiumCode : 0;
}

bool floodlit() { return Render_state()->floodlit != 0; }

bool highDetail() { return Render_detail().stadiumHigh != 0; }

int loadModel(int entry)
{
  size_t size = 0;
  const uint8_t *image = RenderFile_model(entry, &size);
  return T3D_loadObject(image, size, nullptr, RenderFile_name(entry));
}

void attachLayout(int layoutEntry, int bankEntry, int halfSize)
{
  const std::string layout = RenderFile_layout(layoutEntry);
  TM_parseLayout(layout.c_str(), halfSize, RenderFile_name(layoutEntry));
  const ShapeBank *bank = RenderFile_bank(bankEntry);
  TM_attachBank(bank);
  TM_applyBank(bank);
}

// Hands the two colour sets to the day/night tables; reported and left
// without them when svc0.fsh is missing or damaged.
void initColourSets(int a, int b)
{
  // The old tables go first and the flag is cleared, so after any failure below
  // Stadium_setDayNightLevel does nothing.
  T3D_freeDayNight();
  st.dayNight = 0;
  void *data = HIFILEload(kSvcFile, 0);
  if (!data) {
    SYS_errorhook("STADIUM - %s is missing\n", kSvcFile);
    return;
  }
  const Shape *first = nullptr, *second = nullptr;
  // Both shapes point into data, which is released right after this call.
  if (Stadium_readColourSets(data, HIFILEdataSize(data), a, b, &first, &second, kSvcFile))
    st.dayNight = T3D_initDayNight(st.slot, first, second, 1);
  HIFILErelease(data);
}

void freePalettes()
{
  for (PaletteShape *&p : palettes) {
    delete p;
    p = nullptr;
  }
}

// A side without team information counts as team 0.
int teamIndex(int side)
{
  const TeamInfo *t = Match_settings()->teams[side].teamInfo;
  return t ? FESCGLOB_get_team_index(t->teamId) : 0;
}

void openCrowd()
{
  const std::string layout = RenderFile_layout(STADIUM_CROWD_LAYOUT);
  TM_parseLayout(layout.c_str(), Render_detail().stadiumTexture, RenderFile_name(STADIUM_CROWD_LAYOUT));
  freePalettes();
  for (PaletteShape *&p : palettes) {
    // Zero-filled, so a palette that fails to load leaves black entries instead of random ones.
    p = new PaletteShape{};
    p->header.type = 0x2a;
    p->header.width = 256;
    p->header.height = 1;
  }
  const ShapeBank *colours = RenderFile_bank(STADIUM_CROWD_PALETTES);
  char first[8], second[8];
  Crowd_paletteName(teamIndex(0), first);
  Crowd_paletteName(teamIndex(1), second);
  Crowd_loadPalette(&palettes[1]->header, colours, first, 1);
  Crowd_loadPalette(&palettes[2]->header, colours, second, 1);
  // The first team's colours are loaded a second time, now keeping entry 0; the copy for the "s0"
  // frames has that entry cleared.
  Crowd_loadPalette(&palettes[0]->header, colours, first, 0);
  // The frames are recoloured in the bank before it goes into the pages.
  ShapeBank *frames = const_cast<ShapeBank *>(RenderFile_bank(STADIUM_CROWD_BANK));
  // Each frame number exists in three sets, each with its own palette: for frame 3, s103 takes
  // palette 2, cw03 palette 0 and s003 palette 1.
  for (int f = 0; f < 8; f++) {
    char name[8];
    std::snprintf(name, sizeof name, "s1%.2d", f);
    Crowd_recolour(frames, name, 2);
    std::snprintf(name, sizeof name, "cw%.2d", f);
    Crowd_recolour(frames, name, 0);
    std::snprintf(name, sizeof name, "s0%.2d", f);
    Crowd_recolour(frames, name, 1);
  }
  TM_attachBank(frames);
  TM_applyBank(frames);
  T3D_selectObject(st.slot);
  // Shows frame 0 on all three materials, so the crowd is complete before stepCrowd first runs.
  Crowd_setFrame(1, "s000");
  Crowd_setFrame(2, "s100");
  Crowd_setFrame(0, "cw00");
}

void stepCrowd()
{
  const int frame = Crowd_frameAt(st.crowdStep);
  char name[8];
  // The software driver animates only the "cw" material.
  if (!T3D_isSoftware()) {
    std::snprintf(name, sizeof name, "s0%.2d", frame);
    Crowd_setFrame(1, name);
    std::snprintf(name, sizeof name, "s1%.2d", frame);
    Crowd_setFrame(2, name);
  }
  std::snprintf(name, sizeof name, "cw%.2d", frame);
  Crowd_setFrame(0, name);
  st.crowdStep = (st.crowdStep + 1) % STADIUM_CROWD_STEPS;
}

} // namespace

int Stadium_detailAllowed(int n) { return n >= STADIUM_COUNT ? 1 : n >= 0 ? kDetailed[n] : 0; }
int Stadium_hasFloodlights(int n) { return n >= 0 && n < 20 ? kLights[n] : 0; }
// The second modulo brings negative steps into range, so -1 picks the last step of the sequence,
// frame 1.
int Crowd_frameAt(int step) { return kCrowdSequence[((step % STADIUM_CROWD_STEPS) + STADIUM_CROWD_STEPS) % STADIUM_CROWD_STEPS]; }

// Looks up the shapes svcA and svcB in the bank. Success must be judged by the return value: if
// only the second set fails, first is already filled in. The shapes returned point into data.
int Stadium_readColourSets(const void *data, int32_t size, int a, int b, const Shape **first, const Shape **second,
                           const char *file)
{
  *first = *second = nullptr;
  char why[128] = {};
  if (!data || size <= 0 || !SHAPE_bankcheck(data, size_t(size), why)) {
    SYS_errorhook("STADIUM - %s is damaged: %s\n", file, why);
    return 0;
  }
  const ShapeBank *bank = static_cast<const ShapeBank *>(data);
  const Shape **out[2] = {first, second};
  const int sets[2] = {a, b};
  for (int i = 0; i < 2; i++) {
    char name[16];
    // Only the low byte of a set number counts, so 261 means svc5.
    std::snprintf(name, sizeof name, "svc%d", sets[i] & 0xFF);
    const Shape *s = SHAPE_bankfind(bank, name);
    if (!s) {
      SYS_errorhook("STADIUM - %s has no %s\n", file, name);
      return 0;
    }
    // The low seven bits give the pixel type. 64 bytes are sixteen 32-bit colours.
    if ((s->type & 0x7F) != SHAPE_TYPE_8888 || SHAPE_bytes(s) < 64) {
      SYS_errorhook("STADIUM - %s: %s holds under 64 bytes of colours\n", file, name);
      return 0;
    }
    *out[i] = s;
  }
  return 1;
}

void Crowd_paletteName(int teamIndex, char out[8])
{
  // Teams 0 to 50 have their own palette, such as cp07; any other index shares cp99.
  std::snprintf(out, 8, "cp%.2d", teamIndex > 50 || teamIndex < 0 ? 99 : teamIndex);
}

// Only names the files in the resource list, loading nothing itself. Stadium_open reads these
// entries later, so the names have to be set before it runs.
void Stadium_load()
{
  const int n = stadiumNumber();
  char base[16], name[RESLIST_NAMEMAX];
  std::snprintf(base, sizeof base, "st%.2d", n);
  RESLISTsetDirectory(STADIUM_FOLDER,
                      T3D_isSoftware() || !highDetail() ? "data\\be\\stadium\\lo" : "data\\be\\stadium\\hi");
  std::snprintf(name, sizeof name, "%s.T3D", base);
  RESLISTsetName(STADIUM_MODEL, name);
  std::snprintf(name, sizeof name, "%s.fsh", base);
  RESLISTsetName(STADIUM_BANK, name);
  std::snprintf(name, sizeof name, "%s.tpl", base);
  RESLISTsetName(STADIUM_LAYOUT, name);
  // The names are set whether or not the match is floodlit; Stadium_openLights decides if they are
  // used.
  if (Stadium_hasFloodlights(n)) {
    for (const char *ext : {"T3D", "FSH", "tpl"}) {
      std::snprintf(name, sizeof name, "sl%.2d.%s", n, ext);
      // The first letter tells the three extensions apart, and case matters: capital T is the
      // model, small t the layout.
      RESLISTsetName(ext[0] == 'T' ? STADIUM_LIGHTS_MODEL : ext[0] == 'F' ? STADIUM_LIGHTS_BANK : STADIUM_LIGHTS_LAYOUT,
                     name);
    }
  }
  T3D_setStadiumOcclusion(0);
  if (!T3D_isSoftware()) {
    const MatchConditions *c = WEATHERconditions();
    // Above 10 degrees the crowd uses cwp0, otherwise cwp1, which also serves when there are no
    // match conditions.
    RESLISTsetName(STADIUM_CROWD_PALETTES, c && c->temperature > 10 ? "cwp0.fsh" : "cwp1.fsh");
  }
}

void Stadium_open(int a, int b)
{
  // Forgets the slots without destroying their objects, so an open stadium must go through
  // Stadium_close first.
  st = StadiumState{};
  const int n = stadiumNumber();
  const bool software = T3D_isSoftware() != 0;
  st.detailed = Stadium_detailAllowed(n) && highDetail();
  st.slot = loadModel(STADIUM_MODEL);
  T3D_selectObject(st.slot);
  T3D_Object *o = T3D_getObject();
  for (int e = 0; o && e < o->elementCount; e++) {
    uint32_t f = o->elements[e].flags | T3D_ELEM_CULL | T3D_ELEM_VOLUME;
    // The double flag is forced on for hardware and off for software, whatever the model file
    // says.
    f = software ? f & ~uint32_t(T3D_ELEM_DOUBLE) : f | T3D_ELEM_DOUBLE;
    o->elements[e].flags = f;
  }
  T3D_setObjectBlend(4);
  T3D_setObjectLit(0);
  attachLayout(STADIUM_LAYOUT, STADIUM_BANK, Render_detail().stadiumTexture);
  T3D_selectObject(st.slot);
  if (st.detailed && !software)
    initColourSets(a, b);
  Stadium_openLights(n);
  // Stadium_openLights may have selected its own object; the settings that follow are meant for
  // the stadium.
  T3D_selectObject(st.slot);
  // The crowd is opened only on hardware in high detail.
  if (software || !highDetail()) {
    T3D_setObjectDepthSort(0);
    T3D_setObjectPalette(Pal8_getTable());
    return;
  }
  openCrowd();
}

void Stadium_close()
{
  freePalettes();
  if (st.slot)
    T3D_destroyObject(st.slot);
  if (st.dayNight)
    T3D_freeDayNight();
  Stadium_closeLights();
  // Cleared last, because the steps above need the slots. A second close then finds nothing to do.
  st = StadiumState{};
}

void Stadium_openLights(int n)
{
  // Both the match and the ground must have floodlights; otherwise the slot stays 0 and drawing
  // and closing skip them.
  if (!floodlit() || !Stadium_hasFloodlights(n))
    return;
  st.lightsSlot = loadModel(STADIUM_LIGHTS_MODEL);
  T3D_selectObject(st.lightsSlot);
  attachLayout(STADIUM_LIGHTS_LAYOUT, STADIUM_LIGHTS_BANK, 0);
  T3D_selectObject(st.lightsSlot);
  if (!T3D_isSoftware())
    T3D_setObjectBlend(4);
  T3D_setObjectLit(0);
  st.lights = 1;
}

void Stadium_drawLights()
{
  if (!st.lights || !st.lightsSlot)
    return;
  T3D_selectObject(st.lightsSlot);
  T3D_setObjectPosition(0, 0, 0);
  T3D_drawObject(nullptr);
}

void Stadium_closeLights()
{
  if (st.lightsSlot)
    T3D_destroyObject(st.lightsSlot);
  st.lightsSlot = 0;
  st.lights = 0;
}

void Stadium_draw()
{
  const bool software = T3D_isSoftware() != 0;
  if (!st.slot || (software && !highDetail()))
    return;
  T3D_selectObject(st.slot);
  // The state is switched off only when no flag is set and restored below under the same test, so
  // the flags must not change in between.
  if (!st.flags)
    T3D_setRenderState6(0);
  if (!software)
    T3D_setRenderState7(1);
  // The toggle flips on each draw, so the crowd moves on every second drawn frame, starting with
  // the first after opening.
  if ((st.crowdToggle ^= 1) != 0)
    stepCrowd();
  const FogParams fog = RParams_fog(RP_STADIUM_FOG);
  Fog_apply(st.flags & 2 ? nullptr : &fog);
  T3D_setObjectPosition(0, 0, 0);
  if (software)
    Pal8_setShadeTable(Pal8_getShadeTable());
  T3D_drawObject(nullptr);
  if (software)
    Pal8_clearShade();
  Stadium_drawLights();
  if (!st.flags)
    T3D_setRenderState6(1);
  // Ends the stadium's fog so that it does not carry over to whatever is drawn next.
  Fog_apply(nullptr);
}

void Stadium_setDayNightLevel(float level)
{
  // The same conditions under which Stadium_open builds the tables, plus the flag that building
  // them succeeded.
  if (st.detailed && st.dayNight && !T3D_isSoftware())
    T3D_setDayNightLevel(level);
}

void Stadium_setColourSets(int a, int b)
{
  if (st.detailed && st.slot && !T3D_isSoftware())
    initColourSets(a, b);
}

int Stadium_getObject() { return st.slot; }
int Stadium_isDetailed() { return st.detailed; }
float Stadium_getPitchLight(int, int) { return 1.0f; }
// Flips bit 2 and returns the new flags. Stadium_draw then passes no fog and, as the flags are no
// longer zero, also leaves render state 6 alone.
uint32_t Stadium_toggleFog() { return st.flags ^= 2; }
const StadiumState &Stadium_state() { return st; }

void Crowd_setFrame(int material, const char *frame)
{
  if (!highDetail() || material < 0 || material > 2)
    return;
  const int slot = TM_findSlot(frame);
  // An unknown frame name leaves the material showing its previous frame.
  if (slot == TM_NONE)
    return;
  // TM_setMaterial is meant for the stadium, so the caller's selected object is remembered and put
  // back.
  const int current = T3D_getObjectSlot();
  if (st.slot)
    T3D_selectObject(st.slot);
  TM_setMaterial(kCrowdMaterials[material], slot, 0, 0);
  T3D_selectObject(current);
}

Shape *Crowd_findShape(const ShapeBank *bank, const char *name) { return bank ? SHAPE_bankfind(bank, name) : nullptr; }

int Crowd_loadPalette(Shape *palette, const ShapeBank *bank, const char *name, int clearFirst)
{
  Shape *s = Crowd_findShape(bank, name);
  Shape *clut = s ? SHAPE_clut(s) : nullptr;
  if (!palette || !clut || SHAPE_clutentrybytes(clut->type) != 4 || clut->width < 16) {
    SYS_errorhook("STADIUM - %s has no 16-colour palette %s\n", RenderFile_name(STADIUM_CROWD_PALETTES), name);
    return 0;
  }
  // Sixteen entries of four bytes, which the checks above make sure the source has.
  std::memcpy(SHAPE_pixels(palette), SHAPE_pixels(clut), 64);
  // Zeroes all four bytes of entry 0, alpha included.
  if (clearFirst)
    std::memset(SHAPE_pixels(palette), 0, 4);
  return 1;
}

// Overwrites the frame's own colour table inside the bank, leaving the pixel indices as they are.
// It has to run before TM_attachBank takes the frames. Unlike Crowd_loadPalette it reports nothing
// when a frame or palette is unusable and just returns 0.
int Crowd_recolour(ShapeBank *bank, const char *frame, int palette)
{
  Shape *s = Crowd_findShape(bank, frame);
  Shape *clut = s ? SHAPE_clut(s) : nullptr;
  if (!clut || palette < 0 || palette > 2 || !palettes[palette] || SHAPE_clutentrybytes(clut->type) != 4 ||
      clut->width < 16)
    return 0;
  std::memcpy(SHAPE_pixels(clut), SHAPE_pixels(&palettes[palette]->header), 64);
  return 1;
}
