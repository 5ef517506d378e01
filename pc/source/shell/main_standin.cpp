// Stand-in services of the program spine; see the header.
#include "pc/source/shell/main_standin.h"
