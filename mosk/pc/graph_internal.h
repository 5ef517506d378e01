// What the window, keyboard and display files of the GRAPH_ module share.
#pragma once
#include <cstdint>

// Sets up the key ring and installs the library's message handlers, once.
void graph_setupinput();
// The key handlers' part of the window: the ring code of a special key (the
// cursor block, the keypad and the function keys) for a set-1 code, 0 for
// any other key; and the character of a key-down as the window translates it.
int graph_specialkey(int code);
int graph_translatekey(int code);
// Installs the key handlers into the handler table.
void graph_installkeyhandlers();
// Calls the window-change callback.
void graph_notifychange();
