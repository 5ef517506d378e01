// The machine's install settings and locale: a key=value settings file,
// $XDG_CONFIG_HOME/tavo2000/settings.ini (default ~/.config/tavo2000/), in
// place of the install key of the original platform. Value names keep their
// spaces ("CD Drive", "Ploxen Driver"). The file is created with working
// defaults the first time a value is read, so a fresh machine is installed;
// a file that lacks those values (empty, cut, unreadable) is repaired the
// same way, keeping the values it has.
#pragma once
#include <cstddef>

// Reads a value into buf (at most size bytes with the NUL); false when the
// value is missing, the file cannot be read or the value does not fit.
bool HOST_settingsread(const char *name, char *buf, size_t size);
// Sets a value (written through a temporary file and a rename); false when
// the name or value cannot be stored (empty name, '=' or a line break).
bool HOST_settingswrite(const char *name, const char *value);
// The settings file's path.
const char *HOST_settingspath();
// Forgets the cached path (tests change XDG_CONFIG_HOME).
void HOST_settingsreset();
// Why the settings file could not be made or repaired (names the file and
// the reason, or that there is no home folder); "" when it is in order.
const char *HOST_settingserror();

// The user's locale from LC_ALL, LC_MESSAGES or LANG ("fr_BE.UTF-8"), as
// the eight-hex-digit locale id of the original platform ("0000080c");
// "" when there is none or it is not known.
const char *HOST_localeid();
// The primary language id of the user's language (the low 10 bits of a
// language id: en 9, fr 12, de 7, it 16, es 10, sv 29, nl 19, pt 22), or 0
// when unknown.
int HOST_systemlanguage();

// Bits per pixel of the desktop, 0 when it cannot be read (headless).
int HOST_desktopbits();
