// The display objects' virtual screen: 928 units wide, one unit the same size
// on both axes, a 928 x 768 screen centred vertically. With a screen of W x H
// pixels the scale is s = W / 928 and the y origin oy = R((H - 768 s) / 2);
// pixel x = R(s x), pixel y = R(s y + oy), where R rounds away from zero
// (whole numbers stay). Also the pointer: the system cursor moved to and
// confined within virtual places. Main thread only.
#pragma once

// Takes the current display size (the display set-up calls it when it opens;
// the conversions take it up by themselves when the size changed).
void DISPOBJcomputeMapping();
// For tests and tools: the mapping of a W x H screen.
void DISPOBJsetMappingSize(int width, int height);
float DISPOBJgetScale();
float DISPOBJgetOriginY();
// The screen size W x H the mapping is made for.
void DISPOBJgetScreenSize(int *width, int *height);

float DISPOBJround(float v);
float DISPOBJscreenToVirtualX(float x);
// The result maps back to the same pixel.
float DISPOBJscreenToVirtualY(float y);
float DISPOBJvirtualToScreenX(float v);
float DISPOBJvirtualToScreenY(float v);
int DISPOBJpixelX(float v);
int DISPOBJpixelY(float v);

// Moves the system cursor and the library's mouse position to the pixel of a
// virtual place.
void DISPOBJsetMousePos(float x, float y);
// The last place set.
void DISPOBJgetMousePos(float *x, float *y);
// Confines the system cursor to a virtual rectangle {left, top, right,
// bottom}, converted to pixels in place; only a change reaches the host.
// Null releases a confinement.
void DISPOBJclipMouse(float *rect);
// Forgets the last confinement (the display set-up's open: the whole screen).
void DISPOBJresetMouseClip();
