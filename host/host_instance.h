// One running copy per user: a lock file held for the life of the process,
// and the desktop's size.
#pragma once

// 0 when this process now holds the lock of that name, 1 when another
// holder has it, -1 when the lock file cannot be made. The name is reduced
// to letters, digits, '.', '-' and '_'. The file lives in XDG_RUNTIME_DIR,
// else in a private folder "tavo2000-<uid>" of the temporary folder; a link
// in place of the folder or the file is refused (-1).
int HOST_instancelock(const char *name);
// The desktop size; false without a display.
bool HOST_desktopsize(int *width, int *height);
