#include "tobo.h"

#include <cstdint>

#include "platform.h"
#include "pool.h"

#include "files/highscores.h"
#include "files/prefs.h"
#include "files/save.h"
#include "play/play_start.h"
#include "scoreboard_names.h"
#include "screens/flow.h"
#include "screens/menu.h"

GameMethods tobo_methods;

namespace {

// The game's names are kept scrambled in the binary (a casual `strings`
// shows none of them); the engine unscrambles each on first use.
constexpr unsigned char NAME_KEY = 0xA5;
constexpr auto title_text = identity_scramble("Quillo Games - Tamsi Voro", NAME_KEY);
constexpr auto short_name_text = identity_scramble("TamsiVoro", NAME_KEY);
constexpr auto tag_prefix_text = identity_scramble("tamsi", NAME_KEY);

}  // namespace

const GameIdentity tobo_identity = {
    .title = title_text.data(),
    .short_name = short_name_text.data(),
    .web_tag_prefix = tag_prefix_text.data(),
    .name_key = NAME_KEY,
    .version = "1.01",
    .maker = "Quillo Games",
    .web_url = "http://www.quillogames.example/auto.cgi",
    .user_folder = "quillo-games/tamsi-voro",
    .scoreboard_url_setting = SCOREBOARD_URL_SETTING,
    .scoreboard_key_setting = SCOREBOARD_KEY_SETTING,
    .scoreboard_url = SCOREBOARD_DEFAULT_URL,
    .scoreboard_key = SCOREBOARD_DEFAULT_KEY,
};

char* tobo_user_file(const char* name)
{
    char* dir = app_data_dir(tobo_identity.user_folder);
    char* path = path_join(dir, name);
    pool_free(dir);
    return path;
}

void tobo_save_state() { game_save_all(); }

// Fills the block pool's free lists before anything is loaded, sized from
// what a full session of play holds at its peak, so that the first levels do
// not stall on the system allocator.
void tobo_early_init()
{
    struct Warm {
        uint16_t size;
        uint16_t count;
    };
    static constexpr Warm warm[] = {
        {8, 6857},  {16, 10670}, {24, 5030}, {32, 3097}, {40, 1200}, {48, 1600}, {56, 800},
        {64, 6565}, {72, 400},   {80, 500},  {88, 300},  {96, 400},  {112, 200}, {128, 3004},
        {144, 150}, {160, 120},  {176, 17832}, {192, 60}, {208, 40}, {224, 30},  {240, 20},
        {256, 546}, {272, 12},   {288, 10},  {320, 9},   {352, 8},   {384, 18},  {416, 7},
        {448, 9},   {480, 7},    {512, 12},
    };
    for (const Warm& w : warm)
        pool_prewarm(w.count, w.size);
}

// The window icon is the archive's image; the number only tells the engine
// that the game has one.
void tobo_pre_video()
{
    tobo_methods.next->pre_video();
    icon_resource = 102;
}

void register_game_methods()
{
    tobo_methods = GameMethods{};
    tobo_methods.next = game_methods;
    game_methods = &tobo_methods;

    tobo_methods.identity = &tobo_identity;
    tobo_methods.early_init = tobo_early_init;
    tobo_methods.pre_video = tobo_pre_video;
    tobo_methods.load_config = prefs_load;
    tobo_methods.load_data = high_scores_load;
    tobo_methods.save_state = tobo_save_state;
    tobo_methods.post_system = play_create_world;
    tobo_methods.post_preload = play_load_data;
    tobo_methods.splash_done = flow_splash_done;
    tobo_methods.focus_changed = flow_focus_changed;
}
