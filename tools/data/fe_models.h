// The models of the front end's backdrop scenes, made from boxes, prisms
// and turned profiles through the model writer: grounds and pitches,
// stands, floodlight towers and their lamps, the cup, aircraft, buildings,
// coaches, the mower, flags, cones and balls, rooms and boards. The model
// id's first letter chooses the kind, its digits the variant (the scene's
// number); the second letter 'n' makes the night version (darker paint,
// lit windows and lamps).
#pragma once
#include "tools/t3dwrite/t3dwrite.h"

#include <string>
#include <vector>

// False for an id whose kind has no model.
bool FEM_model(const std::string &id, T3wModel &out);
// The model's one picture, named by the day id: a weathered white the
// vertex colours tint.
std::vector<TplImage> FEM_images(const std::string &dayId);

// The front end's emblem "embl": a flat mesh of FEM_EMBLEM_COLUMNS x
// FEM_EMBLEM_ROWS vertices in the x-y plane facing +z (the front-end
// camera looks down -z), and its picture: the game's crest on a shield,
// clear around it.
enum { FEM_EMBLEM_COLUMNS = 24, FEM_EMBLEM_ROWS = 17 };
T3wModel FEM_emblem();
std::vector<TplImage> FEM_emblemImages();
