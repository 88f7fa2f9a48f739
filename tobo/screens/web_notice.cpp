/*
 * Watches the last browser hand-off and, when it failed, shows a dialog with the site's host.
 * web_notice_watch records the start time, and web_notice_poll reads browser_state on each update.
 * Polling ends the watch on any final state or after WEB_NOTICE_WATCH_MS. show_web_notice builds
 * the dialog, which Enter, a quit event or its "notice_ok" report closes.
 */
#include "screens/web_notice.h"

#include <SDL.h>

#include <cstring>
#include <string_view>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "movie.h"
#include "movie_text.h"
#include "platform.h"
#include "scene.h"

#include "screens/menu.h"

namespace {

// The watch over the last opener; lives for the whole run.
struct WebNoticeState {
    bool watching = false;
    uint32_t since = 0;  // real_clock.now when the page was handed over
};
WebNoticeState notice;

void notice_event(Layer*, const SDL_Event* ev)
{
    const bool enter = ev->type == SDL_KEYDOWN &&
                       (ev->key.keysym.sym == SDLK_RETURN || ev->key.keysym.sym == SDLK_KP_ENTER);
    // Enter on either the main keys or the keypad, or a quit event, closes the notice.
    if (is_quit_event(ev) || enter)
        dialog_pop();
}

bool close_notice(Layer*, const MovieReportRecord*)
{
    dialog_pop();
    return true;
}

constexpr LayerCommand NOTICE_COMMANDS[] = {
    {"notice_ok", close_notice},
};

void notice_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, NOTICE_COMMANDS, false); }

}  // namespace

void web_notice_watch()
{
    notice.watching = true;
    notice.since = real_clock.now;
}

bool web_notice_poll()
{
    if (!notice.watching)
        return false;
    switch (browser_state()) {
    case BrowserState::failed:
        // The watch ends before the notice is pushed, so a later poll cannot push a second one.
        notice.watching = false;
        show_web_notice();
        return true;
    case BrowserState::none:
    case BrowserState::opened:
        notice.watching = false;
        return false;
    case BrowserState::running:
        // While the opener runs, polling returns false until 20000 ms of real_clock have passed
        // since the hand-off; then the watch stops without a notice.
        if (real_clock.now - notice.since > WEB_NOTICE_WATCH_MS)
            notice.watching = false;
        return false;
    }
    return false;
}

void web_notice_address(const char* url, char* out, uint32_t n)
{
    if (!out || n == 0)
        return;
    std::string_view u = url ? url : "";
    if (size_t scheme = u.find("://"); scheme != std::string_view::npos)
        u.remove_prefix(scheme + 3);
    u = u.substr(0, u.find_first_of("/?#"));
    const size_t len = u.size() < n - 1 ? u.size() : n - 1;
    std::memcpy(out, u.data(), len);
    out[len] = '\0';
}

void show_web_notice()
{
    Movie* m = movie_instance(require_movie(WEB_NOTICE_MOVIE));
    char address[256];
    web_notice_address(game_methods->web_url(), address, sizeof address);
    // A notice movie without the address slot opens without the address.
    if (Movie* slot = movie_find_by_name(m, WEB_NOTICE_ADDRESS))
        display_text_set(slot, address);
    dialog_push(layer_new_with(notice_event, nullptr, nullptr, notice_reports, m));
}

void web_notice_reset() { notice = WebNoticeState{}; }
