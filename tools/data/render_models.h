// The match renderer's models and textures, made procedurally: the ball at
// two levels of detail panelled like a football (twelve pentagons among
// twenty hexagons), its panel and shadow images, the cup of a presentation
// and its gold and plinth images, the misc page's images and the small
// files of the pitch-marking page.
#pragma once
#include "tools/t3dwrite/t3dwrite.h"

inline constexpr double RM_BALL_RADIUS = 8;
enum { RM_LOW_BALL_TRIANGLES = 80, RM_HIGH_BALL_TRIANGLES = 400 };

// The low-detail ball: the icosahedron split once (80 triangles); the
// high-detail ball: the truncated icosahedron's 32 panels, each a fan of
// split triangles (360).
T3wModel RM_ballModel(bool high);
// The panel images "bpen" (pentagon) and "bhex" (hexagon) and the ground
// shadow "bshd"; the snow ball is orange with dark blue pentagons.
std::vector<TplImage> RM_ballImages(bool snow);
// The cup: a plinth, stem, bowl and two handles turned about the y axis,
// all on bone 0, standing on y = 0.
T3wModel RM_trophyModel();
std::vector<TplImage> RM_trophyImages();
// The misc page: white goal-post paint and the net's mesh; the 8-bit
// page's mesh is wholly opaque or wholly clear.
std::vector<TplImage> RM_miscImages(bool eightBit);
// The pitch lines' page: the line's paint "line" and the penalty spot
// "pdot", each a page of its own (the line's texture repeats along it).
std::vector<TplImage> RM_pitchLineImages();
// The pitch-marking page's image and a flat line model.
std::vector<TplImage> RM_markingImages();
T3wModel RM_lineModel();
