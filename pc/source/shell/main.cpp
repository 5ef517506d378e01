// The program's entry.
#include "pc/source/shell/mainprog.h"

int main(int argc, char **argv) { MAINrun(argc, argv); }
