// One running copy per user: a lock file held for the life of the process,
// and the desktop's size.
#pragma once

// 0 when this process now holds the lock of that name, 1 when another
// holder has it, -1 when the lock file cannot be made. The name is reduced
// to letters, digits, '.', '-' and '_'.
int HOST_instancelock(const char *name);
// The desktop size; false without a display.
bool HOST_desktopsize(int *width, int *height);
