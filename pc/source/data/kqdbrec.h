// The unpacked team and player records of the football database. Every
// consumer (screens, tournaments, match set-up, commentary, highlight files)
// works from these two layouts, so both are fixed byte for byte: a field
// whose role is open carries the byte offset it sits at as its name (a134 at
// byte 134). Only add to this file; never rename or move a field.
#pragma once
#include <cstddef>
#include <cstdint>

struct TeamKit {
  uint8_t design;   // 0..50: how many of colours 1-3 the shirt uses
  uint8_t colour1;  // colours are indexes 0..22
  uint8_t colour2;
  uint8_t colour3;
  uint8_t optionA;  // 0..8
  uint8_t colour4;
  uint8_t colour5;
  uint8_t c7;       // C174 (home kit) or C186 (away kit)
  uint8_t optionB;  // 0..3
  uint8_t colour6;
  uint8_t colour7;
};
static_assert(sizeof(TeamKit) == 11);

struct TeamInfo {
  char fullName[32];        // 0
  char shortName[8];        // 32
  char middleName[13];      // 40
  uint8_t pad53;            // 53
  uint16_t teamId;          // 54
  uint16_t speechId;        // 56: the team id, 0 when an edit renamed the team
  uint16_t countryCode;     // 58
  uint32_t moneyCopy1;      // 60
  uint32_t zero64;          // 64: always 0
  uint32_t money;           // 68
  uint32_t moneyCopy2;      // 72
  uint16_t rivalId;         // 76
  uint8_t areaRating[4];    // 78
  uint8_t overallRating;    // 82
  uint8_t shirt[30];        // 83: shirt numbers in squad order
  uint8_t spare113[21];     // 113
  uint8_t a134;             // 134
  uint8_t a135;
  uint8_t a136;
  uint8_t a137;
  uint8_t a138;
  uint8_t a139;             // 139: 2 bits
  uint8_t clubFlag;         // 140: 1 club, 0 national team
  uint8_t a141;             // 141
  uint8_t mentality;        // 142: default mentality
  uint8_t spare143;         // 143
  uint8_t tactic4;          // 144: tactic option defaults 4, 2, 1, 3
  uint8_t tactic2;
  uint8_t tactic1;
  uint8_t tactic3;
  uint8_t attackCode;       // 148: formation codes
  uint8_t midfieldCode;
  uint8_t defenceCode;
  uint8_t a151;             // 151
  uint8_t a152;             // 152
  uint8_t setPlay[6];       // 153: free-kick slots 0-2, corner slots 3-5
  uint8_t a159;             // 159
  uint8_t a160;             // 160
  uint8_t homeSetting;      // 161: H, 0..18
  uint8_t t162;             // 162
  uint8_t t163;             // 163
  uint8_t k1;               // 164: kit values K1-K3
  uint8_t k2;
  uint8_t k3;
  TeamKit home;             // 167
  uint8_t spare178;         // 178
  TeamKit away;             // 179
  uint8_t spare190;         // 190
  uint8_t t191;             // 191
  uint8_t squadCount;       // 192: 0..30
  uint8_t pad193;           // 193
  uint16_t squad[50];       // 194: the first squadCount are the squad
  uint16_t goals;           // 294: goals of the squad
  uint16_t cardPoints;      // 296: card points of the squad
  uint16_t pad298;          // 298
};
static_assert(sizeof(TeamInfo) == 300);
static_assert(offsetof(TeamInfo, middleName) == 40);
static_assert(offsetof(TeamInfo, teamId) == 54);
static_assert(offsetof(TeamInfo, moneyCopy1) == 60);
static_assert(offsetof(TeamInfo, shirt) == 83);
static_assert(offsetof(TeamInfo, a134) == 134);
static_assert(offsetof(TeamInfo, clubFlag) == 140);
static_assert(offsetof(TeamInfo, a141) == 141);
static_assert(offsetof(TeamInfo, a151) == 151);
static_assert(offsetof(TeamInfo, setPlay) == 153);
static_assert(offsetof(TeamInfo, a159) == 159);
static_assert(offsetof(TeamInfo, t162) == 162);
static_assert(offsetof(TeamInfo, home) + offsetof(TeamKit, c7) == 174);
static_assert(offsetof(TeamInfo, away) + offsetof(TeamKit, c7) == 186);
static_assert(offsetof(TeamInfo, t191) == 191);
static_assert(offsetof(TeamInfo, squad) == 194);
static_assert(offsetof(TeamInfo, goals) == 294);

struct PlayerInfo {
  uint16_t id;              // 0: database id
  uint16_t speechId;        // 2: the player id, 0 when an edit renamed him
  uint16_t skillSum;        // 4: sum of the twelve database skills
  uint16_t nationality;     // 6
  uint8_t p8;               // 8
  uint8_t p9;
  uint8_t p10;
  uint8_t p11;              // 11: body size class 0..3
  uint8_t p12;
  uint8_t p13;              // 13
  uint8_t p14;
  uint8_t p15;
  uint8_t p16;
  uint8_t p17;
  uint8_t p18;              // 18
  uint8_t position;         // 19: 0 keeper, 1-7 defender, 8-14 midfield, 15-18 forward
  uint8_t dbPosition;       // 20: position code of the database record
  uint8_t skill[12];        // 21: skills 21..32, each 0..6
  uint8_t shirt;            // 33: preferred shirt number
  uint8_t rating;           // 34: 0..127
  char name[18];            // 35
  uint8_t p53;              // 53
  uint8_t p54;              // 54
  uint8_t pad55;            // 55
};
static_assert(sizeof(PlayerInfo) == 56);
static_assert(offsetof(PlayerInfo, nationality) == 6);
static_assert(offsetof(PlayerInfo, position) == 19);
static_assert(offsetof(PlayerInfo, skill) == 21);
static_assert(offsetof(PlayerInfo, shirt) == 33);
static_assert(offsetof(PlayerInfo, rating) == 34);
static_assert(offsetof(PlayerInfo, name) == 35);
static_assert(offsetof(PlayerInfo, p53) == 53);
