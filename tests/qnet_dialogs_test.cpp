// The online board's login dialogs: the name and place texts and their
// typing rules, the defaults they offer, and the way from one dialog to the
// next, on stand-in movies (qnet_scripts.h) without a network.
#include "screens/qnet_dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "pool.h"
#include "text.h"

#include "qnet_fixture.h"

namespace {

std::string take(char* s)
{
    std::string r = s ? s : "(null)";
    pool_free(s);
    return r;
}

TEST(QnetTextRules, TheDefaultNameKeepsWhatTheDialogAccepts)
{
    struct Case {
        const char* user;
        const char* name;
    };
    const Case cases[] = {
        {"ada", "ada"},
        {"j.doe-smith_99", "jdoesmith9"},
        {"Mary Ann Smithers", "Mary Ann S"},
        {"  bob  ", "bob"},
        {"\xc3\xa9lodie", "lodie"},
        {"!!!", "Guest"},
        {"   ", "Guest"},
        {"", "Guest"},
        {nullptr, "Guest"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(take(qnet_default_name(c.user)), c.name) << (c.user ? c.user : "(none)");
}

TEST(QnetTextRules, ConfirmedTextsAreTrimmedCapitalisedAndCut)
{
    struct Case {
        const char* typed;
        int max;
        const char* stored;
    };
    const Case cases[] = {
        {"ada lovelace", 10, "Ada Lovela"},
        {"  bob   smith ", 10, "Bob   Smit"},
        {"mcDONALD", 10, "Mcdonald"},
        {"abcdefghi jk", 10, "Abcdefghi"},
        {"x", 10, "X"},
        {"new york city usa", 16, "New York City Us"},
        {"9 lives", 16, "9 Lives"},
        {"     ", 10, "(null)"},
        {"", 16, "(null)"},
        {nullptr, 10, "(null)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(take(qnet_tidy_text(c.typed, c.max)), c.stored) << (c.typed ? c.typed : "(none)");
}

TEST(QnetTextRules, ThePlanetComesFromTheLettersOfTheName)
{
    struct Case {
        const char* name;
        const char* planet;
    };
    // a + n + n = 97 + 110 + 110 = 317 = 9 * 35 + 2: the third planet.
    const Case cases[] = {
        {"Ann", "Earth"},   {"ANN", "Earth"},   {"a n-n!", "Earth"}, {"Guest", "Mars"},
        {"Zed9", "Pluto"},  {"", "Mercury"},    {"1234", "Mercury"}, {nullptr, "Mercury"},
        {"a", "Neptune"},   {"b", "Pluto"},     {"c", "Mercury"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(qnet_planet_for(c.name), c.planet) << (c.name ? c.name : "(none)");
}

class QnetDialogs : public QnetFixture {
protected:
    void SetUp() override
    {
        QnetFixture::SetUp();
        play_scene_only();
    }
    // The board opened for the first time in this game: the name dialog.
    void open()
    {
        qnet_open_board();
        ASSERT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);
    }
};

TEST_F(QnetDialogs, TheNameDialogOffersTheSystemsUserName)
{
    open();
    EXPECT_EQ(typed(), take(qnet_default_name(take(user_name()).c_str())));
    Movie* t = qnet_dialog_text();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(movie_as<MovieDisplayText>(t)->text_flags & TEXT_EDITABLE);
}

TEST_F(QnetDialogs, AStoredNameIsOfferedAsFarAsTheDialogAcceptsIt)
{
    // The preferences file is the player's to edit: what it holds is
    // filtered like typing.
    screen_name = text_dup("Zo\xc3\xab-77 and a very long tail");
    open();
    EXPECT_EQ(typed(), "Zo77 and a");
}

TEST_F(QnetDialogs, TypingRules)
{
    open();
    erase_all();
    EXPECT_EQ(typed(), "");
    type("ab");
    key(SDLK_c, 'C', KMOD_LSHIFT);  // Shift: an upper-case letter
    key(SDLK_SPACE, ' ');
    key(SDLK_KP7, 0);               // the keypad without Num Lock
    key(SDLK_KP0, '0');             // and with it
    key(SDLK_1, '1');
    EXPECT_EQ(typed(), "abC 701");
    // Punctuation, accents and control keys are not taken.
    key(SDLK_MINUS, '-');
    key(SDLK_PERIOD, '.');
    key(SDLK_WORLD_73, 0xe9);
    key(SDLK_TAB, '\t');
    EXPECT_EQ(typed(), "abC 701");
    // Ten characters at most.
    type("xyzw");
    EXPECT_EQ(typed(), "abC 701xyz");
    // Backspace and Delete take the last one off.
    key(SDLK_BACKSPACE, 8);
    key(SDLK_DELETE, 127);
    EXPECT_EQ(typed(), "abC 701x");
    EXPECT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);
}

TEST_F(QnetDialogs, AnAllSpaceNameDoesNothing)
{
    open();
    erase_all();
    type("   ");
    key(SDLK_RETURN, '\r');
    EXPECT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);
    EXPECT_EQ(screen_name, nullptr);
    report(QNET_DIALOG_CONTINUE);
    EXPECT_STREQ(qnet_dialog_open(), QNET_NAME_DIALOG);
    EXPECT_EQ(typed(), "   ");
}

TEST_F(QnetDialogs, ATwoWordNameIsCapitalisedCutAndThePlanetOffered)
{
    open();
    erase_all();
    type("ada lovelace");  // the dialog takes ten: "ada lovela"
    key(SDLK_RETURN, '\r');
    ASSERT_NE(screen_name, nullptr);
    EXPECT_STREQ(screen_name, "Ada Lovela");
    ASSERT_STREQ(qnet_dialog_open(), QNET_PLACE_DIALOG);
    // a d a l o v e l a = 97+100+97+108+111+118+101+108+97 = 937 = 9 * 104 + 1
    EXPECT_EQ(typed(), "Venus");
    EXPECT_EQ(typed(), qnet_planet_for(screen_name));
}

TEST_F(QnetDialogs, ThePlaceTakesSixteenAndLeadsToConnecting)
{
    screen_name = text_dup("Ann");
    open();
    report(QNET_DIALOG_CONTINUE);  // the button confirms as Enter does
    ASSERT_STREQ(qnet_dialog_open(), QNET_PLACE_DIALOG);
    EXPECT_EQ(typed(), "Earth");
    erase_all();
    type("   ");
    key(SDLK_KP_ENTER, '\r');
    EXPECT_STREQ(qnet_dialog_open(), QNET_PLACE_DIALOG);
    erase_all();
    type("new york city usa");
    EXPECT_EQ(typed(), "new york city us");
    key(SDLK_RETURN, '\r');
    ASSERT_NE(location, nullptr);
    EXPECT_STREQ(location, "New York City Us");
    EXPECT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
}

TEST_F(QnetDialogs, AStoredPlaceIsOffered)
{
    screen_name = text_dup("Ann");
    location = text_dup("Rotterdam");
    open();
    report(QNET_DIALOG_CONTINUE);
    EXPECT_EQ(typed(), "Rotterdam");
}

TEST_F(QnetDialogs, WithoutAConnectionTheLoginFails)
{
    // No connection (the board was opened directly): connecting ends at once
    // in the failure dialog, which its button closes.
    screen_name = text_dup("Ann");
    location = text_dup("Mars");
    game.score_posted = 1;
    qnet_open_board();
    ASSERT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
    scene_update(&real_clock);
    EXPECT_STREQ(qnet_dialog_open(), QNET_FAILURE_DIALOG);
    report(QNET_DIALOG_CONTINUE);
    EXPECT_STREQ(qnet_dialog_open(), "");
    EXPECT_EQ(qnet_mode, QNET_MODE_FULL);
}

TEST_F(QnetDialogs, EscapeLeavesTheBoardForTheGame)
{
    open();
    key(SDLK_ESCAPE, 27);
    EXPECT_EQ(qnet_mode, QNET_MODE_ICON);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(scene_depth(), 1);
    EXPECT_EQ(ready_go_showing, 1);
    EXPECT_EQ(screen_name, nullptr);
}

TEST_F(QnetDialogs, TheConnectDialogAsksOnlyAClosedWindowToQuit)
{
    screen_name = text_dup("Ann");
    location = text_dup("Mars");
    game.score_posted = 1;
    qnet_open_board();
    ASSERT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
    key(SDLK_ESCAPE, 27);
    key(SDLK_q, 'q');
    EXPECT_STREQ(qnet_dialog_open(), QNET_CONNECT_DIALOG);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_THROW(scene_event(&quit), ScreenQuit);
}

}  // namespace
