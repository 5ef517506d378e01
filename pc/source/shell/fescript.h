// Stand-in for the front-end screens, until they are built: the front end's
// choices are played by a script named in TAVO2000_SCRIPT, one command a line:
// "wait N" lets N frames pass, "match" opens the mode's pre-match screen,
// which starts the match on its third frame, "quit" quits; "key
// NAME [down|up]", "type TEXT" (letters, digits, spaces) and "mouse X Y
// [click]" enter through SDL's event queue as real input does, "pad BUTTON
// [down|up]" presses a button of a virtual standard pad the script plugs in
// (a b x y back start ls rs lb rb, up down left right the d-pad), "shot FILE" saves the page shown as TGA, "expect screen
// ID" quits with a message unless that screen is showing, "goto ID" changes
// to that screen as a screen's exit does and prints the screen shown after it
// and the change's time; the link commands (serial, modem, host, join,
// start, sides, chat: fescriptlink.h) link the game as the link screens
// would. Without
// a script the front end shows cleared frames until its window is closed
// (headless, it quits at its first frame), since no screen can be used yet. The front-end loop calls FESCRIPTtick once a frame, before the
// screen ticks.
#pragma once

void FESCRIPTtick();
// Forgets the script read so far (tests change TAVO2000_SCRIPT between runs).
void FESCRIPTreset();
// The script's pad's joystick index, -1 when it has none.
int FESCRIPTpad();
