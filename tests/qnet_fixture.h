// A fixture for the online board's suites: the play fixture with the
// board's stand-in movies (qnet_scripts.h), the game's identity (the
// scoreboard's address setting and key), empty preferences, and the board
// and its connection freed after every test.  ScoreboardService runs the
// real service binary on the loopback with a fresh database.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "identity.h"
#include "input.h"
#include "movie_text.h"
#include "qnet.h"

#include "../server/scoreboard_spawn.h"
#include "files/prefs.h"
#include "play_fixture.h"
#include "qnet_scripts.h"
#include "scoreboard_names.h"
#include "screens/qnet_board.h"
#include "screens/qnet_dialogs.h"
#include "tobo.h"

#ifndef SCOREBOARD_BINARY
#define SCOREBOARD_BINARY KVX_TEST_BINARY_DIR "/server/tamsi-scoreboard"
#endif

// The scoreboard service as a child process on 127.0.0.1 (any free port).
struct ScoreboardService {
    pid_t pid = -1;
    int port = 0;

    bool start(const std::string& db)
    {
        pid = scoreboard_spawn({SCOREBOARD_BINARY, "--listen", "127.0.0.1", "--port", "0", "--db", db}, &port);
        return pid > 0 && port > 0;
    }
    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~ScoreboardService()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + SCOREBOARD_SCRIPT_PATH; }
};

class QnetFixture : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        load_script(QNET_SCRIPTS);
        identity_install(&tobo_identity);
        ASSERT_TRUE(http_startup());
        qnet_set_key(nullptr);
        prefs_reset();
        qnet_board_reset();
    }
    void TearDown() override
    {
        qnet_board_reset();
        prefs_reset();
        unsetenv(SCOREBOARD_URL_SETTING);
        identity_install(nullptr);
        PlayFixture::TearDown();
    }

    // Points the game at `url` (the address setting).
    static void board_address(const std::string& url) { setenv(SCOREBOARD_URL_SETTING, url.c_str(), 1); }

    // A level in play on the real main loop: one brick, the bat up and the
    // ball riding it.
    void start_play()
    {
        open_display();
        put(11, 5);
        finish_level(0);
        game_new(1);
        start_level();
        run_passes(90);
        ASSERT_EQ(game.ball_in_play, 1u);
    }

    // The play scene with nothing in play yet: enough for the board to
    // open over it and close back to it.
    static void play_scene_only() { scene_push(scene_new(game_layer_new())); }

    static std::string text_of(Movie* m)
    {
        auto* t = movie_if<MovieDisplayText>(m);
        return t && t->text ? t->text : "";
    }
    static std::string typed() { return text_of(qnet_dialog_text()); }

    // Presses a key on the open dialog as the main loop hands it over.
    static void key(int sym, int unicode, int mod = 0) { press_key(sym, unicode, mod); }
    static void type(const std::string& s)
    {
        for (char c : s)
            key(c, c);
    }
    static void erase_all()
    {
        for (int i = 0; i < 20; ++i)
            key(SDLK_BACKSPACE, 8);
    }

    // Runs main-loop passes 10 ms apart (fake time) until `done` holds,
    // letting the network catch up in real time between passes (at most
    // `seconds` of real time).
    template <class Done>
    static bool run_until(Done done, double seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            run_passes(1);
            settle();
        }
        return true;
    }
    // Waits (real time, bounded) until the connection has finished its
    // transfer in flight, so that fake time does not outrun the network.
    static void settle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (qnet_conn && qnet_conn->in_flight && std::chrono::steady_clock::now() < end) {
            qnet_pump(qnet_conn);
            if (qnet_conn->in_flight)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};
