// The game's single-byte text encoding, Windows-1252 (Latin-1 plus the
// typographic characters and the Euro sign at 0x80-0x9F), to and from the
// UTF-8 of the host's boxes and of the data builder's sources.
#pragma once
#include <string>
#include <string_view>

// UTF-8 to Windows-1252; false when a character has no code there, the text
// holds a NUL, or the bytes are not UTF-8 (overlong forms and surrogates
// included).
bool CP1252_fromutf8(std::string_view utf8, std::string &out);
// Windows-1252 to UTF-8; the five unassigned codes become '?'.
std::string CP1252_toutf8(std::string_view text);
