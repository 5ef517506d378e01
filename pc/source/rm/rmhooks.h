// Render hooks the player renderer and the render records call where a
// feature of another version of the renderer would sit: each answers a
// fixed value or does nothing.
#pragma once

// No person is singled out: -1.
int RenderHook_chosenPerson();
// Every person is drawn: 1.
int RenderHook_drawsPerson(int person);
// The ball's shadow is always the plain ground quad: kind 0.
int RenderHook_ballShadowKind();
// 0.
int RenderHook_zero();
// The hooks that do nothing.
void RenderHook_nothing();
