// Stand-in movies for the falling items in the play suites.
#pragma once

#include <cstdio>
#include <string>

// Stand-ins for every picture, message, sound and particle the items use.
// Messages and sounds are reports naming themselves, so a test hears them.
inline std::string item_scripts()
{
    // Each entry is one newline-terminated line, so the result is simply the entries joined in the
    // order they are produced.
    std::string s;
    char line[160];
    // Each of these thirteen names gets the same entry: a -z of -1975 and a 20 x 20 fill.
    for (const char* name : {"PUp_Laser", "PUp_Extend", "PUp_Catch", "PUp_Disrupt", "PUp_Extra", "PUp_Fireball",
                             "PUp_Slow_Ball", "PUp_Shields", "PUp_Lightning", "Bouncer_0", "Bouncer_1", "Bouncer_2",
                             "LZR_0"}) {
        std::snprintf(line, sizeof line, "parallel %s { -z -1975 fill-rect { -rect (20, 20) } }\n", name);
        s += line;
    }
    // The Animal entries run from Animal_00 to Animal_29. Treasure and Gem entries are made only
    // while k is below 15, so they run from 00 to 14. %02d zero-pads, so k = 7 gives Animal_07.
    for (int k = 0; k < 30; ++k) {
        std::snprintf(line, sizeof line, "parallel Animal_%02d { -pos (100, 100) fill-rect { -rect (40, 40) } }\n", k);
        s += line;
        if (k < 15) {
            std::snprintf(line, sizeof line, "parallel Treasure_%02d { fill-rect { -rect (40, 40) } }\n", k);
            s += line;
            std::snprintf(line, sizeof line, "parallel Gem_%02d { fill-rect { -rect (16, 16) } }\n", k);
            s += line;
        }
    }
    // Each name becomes a report whose -cmd repeats that name, so "LZX_0" yields "report LZX_0 {
    // -cmd LZX_0 }" and a test can match on the name it hears.
    for (const char* name :
         {"Lasers_Caught_Msg", "Extend_Caught_Msg", "Catch_Caught_Msg", "Disrupt_Caught_Msg", "ExtraLife_Caught_Msg",
          "Fireball_Caught_Msg", "SlowBall_Caught_Msg", "Shields_Caught_Msg", "Animal_Rescued_Msg",
          "Treasure_Caught_Msg", "Bouncer_Rising_0", "Bouncer_Rising_1", "Bouncer_Rising_2", "LZX_0",
          "Shield_Vanish", "Audio-AnimalFree", "Audio-TreasureFree", "Audio-CatchCaught", "Audio-Lightning",
          "Audio-Catch-Gem", "Audio-Shield-Up", "Audio-Laser-Fire"}) {
        std::snprintf(line, sizeof line, "report %s { -cmd %s }\n", name, name);
        s += line;
    }
    // Shield and Shield_Up share the same position and the same 600 x 4 fill.
    s += "parallel Shield { -pos (308, 575) fill-rect { -rect (600, 4) } }\n";
    s += "parallel Shield_Up { -pos (308, 575) fill-rect { -rect (600, 4) } }\n";
    // There are 27 x 5 x 8 = 1080 delay entries, each named PF, a two-digit shape, then one digit
    // each for size and colour. For example, shape 3, size 4 and colour 7 give PF0347. Size and
    // colour stay below 10, so one digit is enough and no two names collide.
    for (int shape = 0; shape < 27; ++shape)
        for (int size = 0; size < 5; ++size)
            for (int colour = 0; colour < 8; ++colour) {
                std::snprintf(line, sizeof line, "delay PF%02d%d%d { -dur 1000 }\n", shape, size, colour);
                s += line;
            }
    return s;
}
