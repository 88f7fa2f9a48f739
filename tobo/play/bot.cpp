#include "play/bot.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string_view>

#include "play/ball.h"
#include "play/bat.h"
#include "play/game_state.h"
#include "play/level.h"
#include "play/phys.h"
#include "play/tobo-brick.h"
#include "play/tobo-specials.h"

namespace {

constexpr float TRACE_DT = 0.01f;             // seconds per step of a traced path
constexpr float CROSSING_HORIZON_S = 8;       // how far ahead a ball's way down is looked for
constexpr float AIM_HORIZON_S = 4;            // how far an aimed path is followed
constexpr int AIM_CANDIDATES = 9;
constexpr float AIM_REACH = 0.38f;            // aims within this share of the bat's width from its centre
constexpr float AIM_SAFE_SPREADS = 2;         // and this many aim-error spreads inside the bat's reach
constexpr float RELEASE_STEP_PX = 15;         // bat places tried for a release
constexpr uint32_t RELEASE_HOLD_MS = 150;     // a riding ball is carried at least this long
constexpr uint32_t RELEASE_LIMIT_MS = 3000;   // and at most this long
constexpr uint32_t CLICK_GAP_MS = 150;        // between two clicks (lasers)
constexpr float LASER_GUN_OFFSET = 42;        // the guns' distance from the bat's centre
constexpr float ITEM_MARGIN_S = 0.35f;        // an item is fetched only this much before the next ball
constexpr float ITEM_TRACK_RADIUS = 20.5f;
constexpr float REPLAN_PX = 4;                // a crossing that moves this far is a new approach
constexpr float REPLAN_S = 0.25f;             // so does one due this much later (the ball came back)
constexpr uint32_t QUIET_MS = 20000;          // no brick hit this long: the aimed paths do not work out

// The field as the bot sees it: for every cell, the anchor index of the
// present brick covering it, or -1.
struct Field {
    int cover[LEVEL_CELLS];
};

// Where one approach of a ball is aimed.
struct Approach {
    const ball* b = nullptr;
    float crossing_x = -1000;
    uint32_t due_ms = 0;   // when the ball was to come down
    float e = 0;        // chosen meeting point, right of the bat's centre
    float error = 0;    // this approach's aim error
};

struct Plan {
    uint32_t at_ms;
    float x;
};

// The bot's state; bot_reset starts it over.
struct Bot {
    BotSkill skill;
    std::mt19937 random{1};
    uint32_t leave = 0;            // ItemType bits the bot leaves
    float hand_x = BAT_START_X;
    uint32_t last_ms = 0;
    uint32_t last_click_ms = 0;
    uint32_t riding_since_ms = 0;
    bool riding = false;
    Approach approach;
    std::deque<Plan> plans;        // what it meant to do, oldest first
    Field field;
};
Bot bot;

// A float in (0, 1] from the bot's own generator (raw bits: the same on
// every library).
double unit() { return (double(bot.random() >> 8) + 1.0) * (1.0 / 16777216.0); }

// A normally distributed error of spread sigma (Box-Muller): mostly small,
// now and then large, as a hand's.
float normal_error(float sigma)
{
    if (sigma <= 0)
        return 0;
    double r = std::sqrt(-2.0 * std::log(unit())), a = 2.0 * 3.14159265358979 * unit();
    return float(r * std::cos(a)) * sigma;
}

ball* ball_at(uint32_t i) { return static_cast<ball*>(dyn_array_at(&balls, i)); }

void scan_field(Field* f)
{
    std::fill(std::begin(f->cover), std::end(f->cover), -1);
    for (int k = 0; k < LEVEL_CELLS; ++k) {
        const brick& b = game.bricks[k];
        if (!b.movie || !b.geom)
            continue;
        const brick_def* d = brick_def_of(&b);
        for (int c = b.col; c < b.col + std::max<int>(d->width, 1) && c < LEVEL_COLS; ++c)
            for (int r = b.row; r < b.row + std::max<int>(d->height, 1) && r < LEVEL_ROWS; ++r)
                f->cover[level_cell_index(c, r)] = k;
    }
}

bool breakable(int k) { return brick_def_of(&game.bricks[k])->nhits != 0; }

// The anchor index of a present brick the ball centred at q overlaps, or -1
// (breakable bricks do not count for a fire ball).
int brick_touching(Vec2 q, bool fire, float* left, float* top, float* right, float* bottom)
{
    int col = int(std::floor((q.x - GRID_LEFT) / CELL_SIZE));
    int row = int(std::floor((q.y - GRID_TOP) / CELL_SIZE));
    for (int c = col - 1; c <= col + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            if (c < 0 || r < 0 || c >= LEVEL_COLS || r >= LEVEL_ROWS)
                continue;
            int k = bot.field.cover[level_cell_index(c, r)];
            if (k < 0 || (fire && breakable(k)))
                continue;
            const brick& b = game.bricks[k];
            const brick_def* d = brick_def_of(&b);
            float l = GRID_LEFT + CELL_SIZE * float(b.col), t = GRID_TOP + CELL_SIZE * float(b.row);
            float rr = l + CELL_SIZE * float(std::max<int>(d->width, 1)) - 1;
            float bb = t + CELL_SIZE * float(std::max<int>(d->height, 1)) - 1;
            float nx = std::clamp(q.x, l, rr), ny = std::clamp(q.y, t, bb);
            if ((q.x - nx) * (q.x - nx) + (q.y - ny) * (q.y - ny) < BALL_RADIUS * BALL_RADIUS) {
                *left = l;
                *top = t;
                *right = rr;
                *bottom = bb;
                return k;
            }
        }
    }
    return -1;
}

struct Trace {
    bool crossed = false;
    float x = 0, t = 0;
    int brick = -1;
};

// Follows a ball's straight path with reflections.  With y_line >= 0 it stops
// where the ball comes down to that height; with stop_at_brick at the first
// brick it meets.
Trace trace(Vec2 p, Vec2 v, float t_max, bool fire, float y_line, bool stop_at_brick)
{
    Trace out;
    const float lo = float(WALL_LEFT_X) + BALL_RADIUS, hi = float(WALL_RIGHT_X) - BALL_RADIUS;
    const float top_y = float(WALL_TOP_Y) + BALL_RADIUS;
    if (y_line >= 0 && v.y > 0 && p.y >= y_line) {
        out.crossed = true;
        out.x = p.x;
        return out;
    }
    for (float t = 0; t < t_max; t += TRACE_DT) {
        Vec2 q = {p.x + v.x * TRACE_DT, p.y + v.y * TRACE_DT};
        if (q.x < lo) {
            q.x = 2 * lo - q.x;
            v.x = -v.x;
        } else if (q.x > hi) {
            q.x = 2 * hi - q.x;
            v.x = -v.x;
        }
        if (q.y < top_y) {
            q.y = 2 * top_y - q.y;
            v.y = -v.y;
        }
        if (y_line >= 0 && v.y > 0 && q.y >= y_line) {
            float f = (y_line - p.y) / (q.y - p.y);
            out.crossed = true;
            out.x = std::clamp(p.x + (q.x - p.x) * f, lo, hi);
            out.t = t + TRACE_DT * f;
            return out;
        }
        float l, tp, r, b;
        int k = brick_touching(q, fire, &l, &tp, &r, &b);
        if (k >= 0) {
            if (stop_at_brick) {
                out.brick = k;
                out.t = t;
                return out;
            }
            // Which face it came through: the one it was outside of before.
            if (p.x < l || p.x > r)
                v.x = -v.x;
            else
                v.y = -v.y;
            continue;   // stays where it was, heading out
        }
        p = q;
    }
    out.t = t_max;
    return out;
}

float ball_line_y() { return BAT_Y - BAT_HEIGHT / 2 - BALL_RADIUS; }

// The middle of the breakable bricks left (x), or the field's middle.
float bricks_middle_x()
{
    float sum = 0;
    int n = 0;
    for (int k = 0; k < LEVEL_CELLS; ++k) {
        const brick& b = game.bricks[k];
        if (!b.movie || !b.geom || !breakable(k))
            continue;
        sum += GRID_LEFT + CELL_SIZE * (float(b.col) + float(std::max<int>(brick_def_of(&b)->width, 1)) / 2);
        ++n;
    }
    return n ? sum / float(n) : float(WALL_LEFT_X + WALL_RIGHT_X) / 2;
}

// How good a path leaving p at v is: a breakable brick soon is best, a
// solid one poor, none at all worse; of two paths that reach no
// breakable brick, the one heading for the side where bricks are left.
float path_score(Vec2 p, Vec2 v, bool fire, float bricks_x)
{
    Trace tr = trace(p, v, AIM_HORIZON_S, fire, -1, true);
    int k = tr.brick;
    float t = tr.t;
    if (k >= 0 && breakable(k))
        return 10 - t;
    float toward = (bricks_x - p.x) * v.x > 0 ? 0.5f : 0;
    if (k < 0)
        return -5 + toward;
    return -2 - t + toward;
}

// The meeting point on the bat that sends the ball, crossing at x with
// speed s, toward a breakable brick.  Long without a brick hit the paths
// the bot foresees are not what the ball does (the bat cannot get under a
// ball that near a wall, say): any part of the bat it aims with, at
// random, as a player tries something else.
//
// Aims stay inside what the bat reaches (its half length and half the
// ball) by two spreads of the bot's aim error, so an ordinary miss still
// meets the bat; the nearer the hand is to perfect, the nearer the end it
// may aim.  A quiet bot keeps to that band too (aiming anywhere lost more
// balls than the loops it broke).
float choose_aim(float x, float s, int width, bool fire, bool quiet)
{
    const float reach = AIM_REACH * float(width);
    const float safe = bat_box_length(game.bat_size) / 2 + BALL_RADIUS / 2 -
                       AIM_SAFE_SPREADS * bot.skill.aim_error_px;
    const float band = std::clamp(safe, 0.0f, reach);
    if (quiet)
        return band * float(2 * unit() - 1);
    float bricks_x = bricks_middle_x();
    float best_e = 0, best = -1e9f;
    for (int i = 0; i < AIM_CANDIDATES; ++i) {
        float e = band * (2.0f * float(i) / float(AIM_CANDIDATES - 1) - 1.0f);
        Vec2 d = bot_bat_path(e, width);
        float score = path_score({x, ball_line_y()}, {d.x * s, d.y * s}, fire, bricks_x) -
                      0.3f * std::fabs(e) / float(width);
        if (score > best) {
            best = score;
            best_e = e;
        }
    }
    return best_e;
}

bool wanted(const item* it)
{
    if (bot.leave & (1u << it->type))
        return false;
    // Extend would take the laser bat's guns away.
    if (it->type == ITEM_EXTEND && game.bat_size == BAT_LASER)
        return false;
    return true;
}

// Where and when an item comes down to the bat's top, by gravity and the
// side walls; false when it does not.
bool item_crossing(const item* it, float* x, float* t)
{
    if (!it->geom)
        return false;
    Vec2 p = phys_get_position(it->geom);
    dBodyID body = dGeomGetBody(it->geom);
    if (!body)
        return false;
    Vec2 v = phys_get_velocity(body);
    float y_line = BAT_Y - BAT_HEIGHT / 2 - ITEM_TRACK_RADIUS;
    float g = float(PHYS_GRAVITY);
    float disc = v.y * v.y + 2 * g * (y_line - p.y);
    if (disc < 0)
        return false;
    float tt = (-v.y + std::sqrt(disc)) / g;
    if (tt < 0)
        return false;
    const float lo = float(WALL_LEFT_X) + ITEM_TRACK_RADIUS, hi = float(WALL_RIGHT_X) - ITEM_TRACK_RADIUS;
    float u = p.x + v.x * tt - lo, period = 2 * (hi - lo);
    u = std::fmod(u, period);
    if (u < 0)
        u += period;
    *x = lo + (u > hi - lo ? period - u : u);
    *t = tt;
    return true;
}

// Where the bat should carry a riding ball before the release.
float release_place(const ball* b, int width, bool fire)
{
    Vec2 d = bot_bat_direction(b->ride_dx, width);
    float half = bat_box_length(game.bat_size) / 2;
    float lo = float(WALL_LEFT_X) + half, hi = float(WALL_RIGHT_X) - half;
    float best_x = bat_position().x, best = -1e9f;
    float bricks_x = bricks_middle_x();
    for (float x = lo; x <= hi; x += RELEASE_STEP_PX) {
        Vec2 p = {x + b->ride_dx, BAT_Y + b->ride_dy};
        float score = path_score(p, {d.x * BALL_RELEASE_SPEED, d.y * BALL_RELEASE_SPEED}, fire, bricks_x) -
                      0.002f * std::fabs(x - bat_position().x);
        if (score > best) {
            best = score;
            best_x = x;
        }
    }
    return best_x;
}

// True when a breakable brick is the first present brick straight above x.
bool target_above(float x)
{
    int col = int(std::floor((x - GRID_LEFT) / CELL_SIZE));
    if (col < 0 || col >= LEVEL_COLS)
        return false;
    for (int row = LEVEL_ROWS - 1; row >= 0; --row) {
        int k = bot.field.cover[level_cell_index(col, row)];
        if (k >= 0)
            return breakable(k);
    }
    return false;
}

}  // namespace

bool bot_skill_named(std::string_view name, BotSkill* out)
{
    for (const BotSkill& s : BOT_SKILLS) {
        if (name == s.name) {
            *out = s;
            return true;
        }
    }
    return false;
}

void bot_reset(uint32_t seed, const BotSkill& skill)
{
    bot = Bot{};
    bot.skill = skill;
    bot.random.seed(seed ^ 0x5EEDB07u);
}

void bot_leave(uint32_t type)
{
    if (type < 32)
        bot.leave |= 1u << type;
}

Vec2 bot_bat_direction(float e, int width)
{
    float half = float(width / 2);
    e = std::clamp(e, -half, half);
    float f = std::sqrt(float(width * width / 4) + e * e);
    float len = std::hypot(e, f);
    return {e / len, -f / len};
}

Vec2 bot_bat_path(float e, int width) { return ball_corrected_velocity(bot_bat_direction(e, width)); }

bool bot_ball_crossing(Vec2 p, Vec2 v, float y_line, float t_max, bool fire, float* x, float* t)
{
    scan_field(&bot.field);
    Trace tr = trace(p, v, t_max, fire, y_line, false);
    if (!tr.crossed)
        return false;
    *x = tr.x;
    *t = tr.t;
    return true;
}

int bot_first_brick(Vec2 p, Vec2 v, float t_max, bool fire, float* t)
{
    scan_field(&bot.field);
    Trace tr = trace(p, v, t_max, fire, -1, true);
    *t = tr.t;
    return tr.brick;
}

HeadlessInput bot_decide(uint32_t now)
{
    uint32_t dt = bot.last_ms ? now - bot.last_ms : 0;
    bot.last_ms = now;
    HeadlessInput in;
    float plan_x = bot.plans.empty() ? bot.hand_x : bot.plans.back().x;
    bool click = false;

    if (game.ball_in_play && bat_present()) {
        scan_field(&bot.field);
        int width = bat_ball_width(game.bat_size);
        float half_len = bat_box_length(game.bat_size) / 2;

        // The ball that comes down first, and a riding one.
        const ball* first = nullptr;
        const ball* rider = nullptr;
        float first_x = 0, first_t = 1e9f;
        for (uint32_t i = 0; i < balls.count; ++i) {
            const ball* b = ball_at(i);
            if (!b || !(b->flags & BALL_ALIVE) || !b->geom)
                continue;
            if (b->flags & BALL_RIDING) {
                rider = b;
                continue;
            }
            Trace tr = trace(ball_position(b), ball_velocity(b), CROSSING_HORIZON_S, ball_fire_level(b) > 0,
                             ball_line_y(), false);
            if (tr.crossed && tr.t < first_t) {
                first = b;
                first_x = tr.x;
                first_t = tr.t;
            }
        }

        if (first) {
            // A new approach (another ball, or this one bounced elsewhere):
            // aim again, with a new error.  Long without a brick hit, a ball
            // back after a round to the same place is a new approach too
            // (what was aimed there last time did not work out).
            uint32_t due = now + uint32_t(first_t * 1000);
            bool quiet = game.last_brick_hit_ms != 0 && now - game.last_brick_hit_ms > QUIET_MS;
            bool came_back = std::abs(int64_t(due) - int64_t(bot.approach.due_ms)) > int64_t(REPLAN_S * 1000);
            if (first != bot.approach.b || std::fabs(first_x - bot.approach.crossing_x) > REPLAN_PX ||
                (quiet && came_back)) {
                Vec2 v = ball_velocity(first);
                bot.approach.b = first;
                bot.approach.crossing_x = first_x;
                bot.approach.e =
                    choose_aim(first_x, std::hypot(v.x, v.y), width, ball_fire_level(first) > 0, quiet);
                bot.approach.error = normal_error(bot.skill.aim_error_px);
            }
            bot.approach.due_ms = due;
            plan_x = first_x - bot.approach.e + bot.approach.error;
        } else if (rider) {
            plan_x = release_place(rider, width, ball_fire_level(rider) > 0);
        }

        // A wanted item that comes down before the next ball needs the bat.
        float item_best_t = 1e9f;
        for (uint32_t i = 0; i < item_list.count; ++i) {
            auto* it = static_cast<const item*>(dyn_array_at(&item_list, i));
            if (!it || !(it->flags & ITEM_ALIVE) || !wanted(it))
                continue;
            float x, t;
            if (!item_crossing(it, &x, &t) || t >= item_best_t)
                continue;
            bool ball_free_then = !first || t + ITEM_MARGIN_S + float(bot.skill.reaction_ms) / 1000.0f < first_t;
            bool both = first && std::fabs(x - plan_x) < half_len - 4;
            if (ball_free_then && !both) {
                item_best_t = t;
                plan_x = x;
            }
        }

        // The release: carried to its place for a moment, then let go.
        if (rider && !first) {
            if (!bot.riding) {
                bot.riding = true;
                bot.riding_since_ms = now;
            }
            uint32_t held = now - bot.riding_since_ms;
            bool placed = std::fabs(bat_position().x - plan_x) < 3;
            if ((placed && held >= std::max(RELEASE_HOLD_MS, bot.skill.reaction_ms)) || held >= RELEASE_LIMIT_MS)
                click = true;
        } else {
            bot.riding = false;
        }

        // Lasers.
        if (!rider && game.bat_size == BAT_LASER && !bat_changing) {
            float x = bat_position().x;
            if (target_above(x - LASER_GUN_OFFSET) || target_above(x + LASER_GUN_OFFSET))
                click = true;
        }
    } else {
        bot.riding = false;
        bot.approach = Approach{};
    }

    // The hand acts on what was seen reaction_ms ago, at the hand's speed.
    bot.plans.push_back({now, plan_x});
    float target = bot.hand_x;
    while (!bot.plans.empty() && bot.plans.front().at_ms + bot.skill.reaction_ms <= now) {
        target = bot.plans.front().x;
        if (bot.plans.size() == 1 || bot.plans[1].at_ms + bot.skill.reaction_ms > now)
            break;
        bot.plans.pop_front();
    }
    if (bot.skill.speed_px_s > 0) {
        float reach = bot.skill.speed_px_s * float(dt) / 1000.0f;
        bot.hand_x += std::clamp(target - bot.hand_x, -reach, reach);
    } else {
        bot.hand_x = target;
    }
    bot.hand_x = std::clamp(bot.hand_x, 0.0f, float(WALL_RIGHT_X) + 8);
    in.bat_x = int16_t(std::lround(bot.hand_x));

    if (click && now - bot.last_click_ms >= CLICK_GAP_MS) {
        in.click = 1;
        bot.last_click_ms = now;
    }
    return in;
}
