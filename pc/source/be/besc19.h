// The option pages over a match: "OV19" (rules: difficulty, speed, fouls,
// offside, stamina, injuries, the referee and his strictness), "OV95"
// (presentation: language, camera, panels, cut-scenes) and "OV96" (the four
// volumes). They edit a 19-byte shadow of those fields of the options
// record, kept while the user moves between the three pages through their
// page list; start writes it to the record and hands the new values to the
// running match at once; back with changes asks, and discarding puts the
// old values (and the audio's volumes) back.
#pragma once
#include <cstdint>

struct FEscreen;

enum { BESC19_SHADOW = 19 };

int32_t OV19_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV95_handler(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t OV96_handler(FEscreen *screen, uint32_t message, uint32_t argument);

void besc19_loadShadow();
void besc19_storeShadow();
void besc19_applyToMatch();
int besc19_leave(int back);

// The shadow and its saved copy (19 bytes each), the loaded flag, and the
// options row (of the options screen's table) each shadow byte stands for
// (-1 none).
uint8_t *besc19_shadow();
const uint8_t *besc19_saved();
int besc19_loaded();
int besc19_row(int byte);
// Tests: forget the shadow (the next page opening reads the record).
void besc19_reset();
