// The front-end screen globals: the state and small services the front-end
// screens and the in-match menu screens share. Which teams a one-off match
// is played between, which team the team-management screens edit, a block
// of team definitions and a block of added text ids for the list screens,
// the in-match menu overlay and several screen numbers by game mode, flag,
// rank and pad-icon ids, player names fitted to a column, one- and
// two-button message boxes and the start of the demonstration match.
// Everything runs on the main thread inside screen handlers; the blocks live
// until the screen that filled them closes (the screen system frees them).
//
// The game mode, the one-off match flag and the linked-game flag are the
// tournament front end's own (FETMglobals()).
#pragma once
#include <cstdint>

struct FEobj;
struct TeamInfo;
struct PlayerInfo;

enum {
  FESCGLOB_TEAMS = 91,          // the national teams, then the clubs
  FESCGLOB_NATIONS = 51,
  FESCGLOB_FLAGS = 53,          // flag numbers 0..52; 53 for any other team
  FESCGLOB_TEXT_IDS = 256,
  FESCGLOB_SIDE_CHOICES = 11,
  FESCGLOB_FIT_WIDTH = 140,
  FESCGLOB_FIT_BUFFER = 28,
  FESCGLOB_NAME_BUFFER = 24,
  FESCGLOB_ATTRACT_OFF = 255,
};

// The 91 team ids; a team's place here picks its kit and face files.
extern const uint16_t FESCGLOB_TEAM_IDS[FESCGLOB_TEAMS];

void FESCGLOB_init();
void FESCGLOB_free_blocks();
void FESCGLOB_free_team_defs();
void FESCGLOB_free_text_ids();

// Team definitions.
void FESCGLOB_load_team_defs(int sortMode);
void FESCGLOB_load_competition_team_defs(int sortMode, int competitionId);
void FESCGLOB_set_team_defs(int count, const uint16_t *teamIds);
void FESCGLOB_load_stage_team_defs(int nameKind);
// The index of the team's entry, 0 when none holds it (lists keep that
// answer); FESCGLOB_get_team_def gives null for a team not in the block so
// that a name look-up shows a blank instead of the first team's name.
int FESCGLOB_find_team_def(int teamId);
TeamInfo *FESCGLOB_get_team_def(int teamId);
TeamInfo *FESCGLOB_get_team_def_at(int index);
int FESCGLOB_team_def_count();

// Added text ids (30000 + slot): the index in the block of the first id added.
int FESCGLOB_add_text_strings(int count, const char *const *strings);
int FESCGLOB_add_team_texts(int nameKind);
int FESCGLOB_add_team_name_texts();
// The id at a block index, 0 outside the ids stored.
uint16_t FESCGLOB_get_text_id(int index);
int FESCGLOB_text_id_count();
// The block itself, for the lists that show it (null before the first add).
uint16_t *FESCGLOB_text_ids();

// Teams of a one-off match and of the team-management screens.
int FESCGLOB_get_language_team();
uint16_t FESCGLOB_get_match_team(int side);
// The user's and the opponent's match teams (the one-off match's pair).
void FESCGLOB_set_current_teams(uint16_t user, uint16_t opponent);
int FESCGLOB_get_user_match_team();
int FESCGLOB_get_opponent_match_team();
void FESCGLOB_FE_init_team_management_teams(int fromMatch);
void FESCGLOB_swap_team_management_team();
void FESCGLOB_set_team_management_team_to_opponent();
void FESCGLOB_set_team_management_team_to_user();
int FESCGLOB_get_team_management_team();
void FESCGLOB_set_team_management_team(int team);
// The management pair: entry 0 the user's team, 1 the opponent (0 none).
uint16_t FESCGLOB_get_management_pair(int entry);
void FESCGLOB_set_management_pair(uint16_t user, uint16_t opponent);
// Whether the pair holds a second team (the curve bar's swap entry).
int FESCGLOB_has_second_team();

// Screens and overlays by game mode.
uint32_t FESCGLOB_get_menu_overlay();
int FESCGLOB_get_sides_screen();
int FESCGLOB_get_prematch_screen();

// Flags, ranks and icons; shape ids are four-character words.
uint32_t FESCGLOB_get_flag_id(int teamId);
int FESCGLOB_get_flag_number(int teamId);
uint32_t FESCGLOB_set_flag(FEobj *picture, int teamId);
uint16_t FESCGLOB_get_team_rank(int teamId);
// The national team's world rank whatever the mode (51 for any other team).
uint16_t FESCGLOB_get_nation_rank(int teamId);
int FESCGLOB_get_team_index(int teamId);
int FESCGLOB_get_pad_icon_family(int localPadSlot);
uint32_t FESCGLOB_get_pad_icon_id(int family, int digit);

// Names and positions. The fitted and formatted names live in static
// buffers overwritten by the next call.
const char *FESCGLOB_fit_name(const char *text);
const char *FESCGLOB_get_short_player_name(const PlayerInfo *player);
const char *FESCGLOB_get_initial_and_name(const PlayerInfo *player);
int FESCGLOB_get_position_group(int positionCode);
int FESCGLOB_get_position_column(int positionCode);
int FESCGLOB_find_squad_player(int playerId, int side);
int FESCGLOB_find_list_player(int playerId, int side);

// Boxes and rows.
void FESCGLOB_open_ok_box(uint32_t boxId, int textId);
void FESCGLOB_open_two_button_box(uint32_t boxId, int textId);
void FESCGLOB_fill_fixture_rows(int first, int end, FEobj *homeName, FEobj *score, FEobj *marker);

void FESCGLOB_start_demo_match();

// Small shared state: the sides screens' choices and rows, the one-pad
// sides screen's slot, the title screen's attract state and the stadium
// chosen for the next match.
uint8_t *FESCGLOB_side_choices();
int FESCGLOB_get_side_rows();
void FESCGLOB_set_side_rows(int rows);
int FESCGLOB_get_one_pad_slot();
void FESCGLOB_set_one_pad_slot(int slot);
int FESCGLOB_get_attract_state();
void FESCGLOB_set_attract_state(int state);
void FESCGLOB_setStadiumChoice(int stadium);
int FESCGLOB_getStadiumChoice();
