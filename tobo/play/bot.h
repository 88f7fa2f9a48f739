// The bot: a player made of code, at a chosen skill.
//
// It looks at the field the way a player does and answers with a bat
// position and, now and then, a click (the HeadlessInput of one step):
//  * it follows every free ball's straight path, reflected by the walls
//    and, roughly, by the bricks it will meet, to where the ball comes down
//    to the bat, and holds the bat there for the ball that arrives first;
//  * it aims: the part of the bat that meets the ball decides where the ball
//    goes, so it picks the part whose outgoing path (as the game corrects
//    it) reaches a brick that can still be broken, soonest, or else heads
//    for the side where bricks are left; it aims only so far from the bat's
//    centre that its aim error (two spreads of it) still meets the bat;
//  * when no brick has been hit for 20 s its aims did not work out (the bat
//    cannot get under a ball that near a wall, say): every time a ball comes
//    down, even where it came down before, it meets it with a part of the
//    bat it aims with, at random, as a player tries something else;
//  * a ball riding the bat is carried to where its launch path reaches such
//    a brick, then released;
//  * with the laser bat it fires whenever a breakable brick is above a gun;
//  * it catches the falling items it wants, when no ball needs the bat
//    first (by default everything but extend while it has the laser bat;
//    bot_leave adds kinds to leave).
// Skill: the bat acts on what the bot saw `reaction_ms` earlier, moves at
// most `speed_px_s` (0: at once), and each aim is off by a normally
// distributed error of spread `aim_error_px` (one per approach, from the
// bot's own generator, never the game's), so now and then a ball meets the
// bat's very end or misses it.  A perfect bot has no delay and no error.
//
// Lifetime: one bot (module state) for the process; bot_reset starts it
// over for a new level or demo.
#pragma once

#include <cstdint>
#include <string_view>

#include "geom.h"
#include "play/headless.h"

struct BotSkill {
    const char* name = "perfect";
    uint32_t reaction_ms = 0;   // the bat acts on what was seen this long ago
    float aim_error_px = 0;     // spread (standard deviation) of the aim along the bat
    float speed_px_s = 0;       // how fast the hand moves the bat; 0: at once
};

// The named skills, best first.  "average" stands for an average player.
constexpr BotSkill BOT_SKILLS[] = {
    {"perfect", 0, 0, 0},
    {"good", 80, 7, 4000},
    {"average", 160, 16, 2500},
    {"poor", 260, 26, 1600},
};
// The skill of that name; false when there is none.
bool bot_skill_named(std::string_view name, BotSkill* out);

// Starts over: the skill, the bot's own generator seeded with seed, nothing
// seen yet, every item kind wanted.
void bot_reset(uint32_t seed, const BotSkill& skill);
// Leaves items of `type` (play/tobo-specials.h ItemType) from now on.
void bot_leave(uint32_t type);
// The input for the step about to run at game-clock time now_ms.
HeadlessInput bot_decide(uint32_t now_ms);

// Path finding (for the bot and its tests; each call looks at the field as
// it is now) ---------------------------------------------------------------------

// Where a ball at p moving at v (px/s) next comes down to the height y_line,
// following walls and present bricks (a fire ball passes breakable ones);
// false when it does not within t_max seconds.  *t gets the time.
bool bot_ball_crossing(Vec2 p, Vec2 v, float y_line, float t_max, bool fire, float* x, float* t);
// The first present brick a ball leaving p at velocity v meets within t_max
// seconds: its cell index (col * 18 + row) or -1; walls reflect it.
int bot_first_brick(Vec2 p, Vec2 v, float t_max, bool fire, float* t);
// The direction a ball leaves the bat in when it meets it `e` pixels right of
// the bat's centre (the game's bat bounce), for a bat the ball rules see as
// `width` wide.
Vec2 bot_bat_direction(float e, int width);
// The way the ball then flies: the game turns a path within 7.5 degrees of
// straight up away from it at its next update (the bot aims by this one).
Vec2 bot_bat_path(float e, int width);
