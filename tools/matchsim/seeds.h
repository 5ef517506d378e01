// The batch mode of the match simulator: one match per seed of a range.
#pragma once

int seedsRun(int argc, char **argv);
