// The misc page: one texture page of small images (goal frames, nets,
// corner flags) shared by the render modules that draw them; an 8-bit
// display takes its own version.
#pragma once

struct ShapeBank;

// Match resource list entries of the misc page.
enum { MISC_SHAPES = 33, MISC_LAYOUT = 34 };

void Misc_setResources();
void Misc_open();
void Misc_close();
const ShapeBank *Misc_getBank();
