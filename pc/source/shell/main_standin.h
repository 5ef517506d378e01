// Stand-ins for the services the program's start-up, main loops and shutdown
// call before their own modules exist: the sound request manager and audio,
// the front-end screen globals, the configuration options file, chat lines,
// highlight files, loading screens and the tournament front end (which
// hands the next match's teams to the match-day set-up). Each does the
// least the spine needs; the ones the start-up order names note themselves
// in the start-up log.
#pragma once
#include <cstdint>

void SRM_init();
void SRM_shutdown();
void Audio_setHeapSize(int32_t bytes);
void Audio_init();
void Audio_shutdown();
void FESCGLOB_init();
void FESCGLOB_setStadiumChoice(int stadium);
int FESCGLOB_getStadiumChoice();
void SAVEloadConfigOptions();
void FECHATopen();
void FECHATclose();
void Highlight_scanFiles();
void Loading_showLogoScreen();
void Loading_showLoadScreen(int first);
void Loading_layoutBar();
void FETMopen(int mode);
void FETMclose(int flag);
int FETMspecialFlagOn();
void FETMupdateAfterMatch();
uint32_t FETMgetScreenAfterMatch();
void FETMsetMatchTitle();
void FETMsetUserTeams();
void FETMsetNextMatchTeams();
void FETMenterBackendForMatch();
void fesc82_syncHostSettings();
