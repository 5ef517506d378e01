// Stand-in for the front-end screens, until they are built: the front end's
// choices are played by a script named in TAVO2000_SCRIPT, one command a line:
// "wait N" lets N frames pass, "match" opens the mode's pre-match screen,
// which starts the match on its third frame, "quit" quits; "key
// NAME [down|up]", "type TEXT" (letters, digits, spaces) and "mouse X Y
// [click]" enter through SDL's event queue as real input does, "pad BUTTON
// [down|up]" presses a button of a virtual standard pad the script plugs in
// (a b x y back start ls rs lb rb, up down left right the d-pad), "shot FILE" saves the page shown as TGA, "expect screen
// ID" quits with a message unless that screen is showing, "until screen ID"
// holds until that screen shows (3000 frames at most), "goto ID" changes
// to that screen as a screen's exit does and prints the screen shown after it
// and the change's time; the link commands (serial, modem, host, join,
// start, sides, chat: fescriptlink.h) link the game as the link screens
// would. Without
// a script the screens are the user's (headless, the front end quits at its
// first frame). The front-end loop calls FESCRIPTtick once a frame, before
// the screen ticks.
#pragma once

void FESCRIPTtick();
// A frame of a movie the front end plays: the script's waits count it and
// its key and pad lines run (a key held through the first movie skips the
// second); any other line waits for the screens' frames.
void FESCRIPTmovieFrame();
// Reads the script now: called before the input devices are registered, so
// that the script's pad is among them (a pad plugged in later is not read).
void FESCRIPTload();
// Forgets the script read so far (tests change TAVO2000_SCRIPT between runs).
void FESCRIPTreset();
// The script's pad's joystick index, -1 when it has none.
int FESCRIPTpad();
