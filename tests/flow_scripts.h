// Stand-ins for the movies of the screens around play (map, scorecards,
// panels, collections), for the play and flow suites.  They keep the real
// movies' names, text slots and reports: an "in" panel reports "in-done"
// after 100 ms, an "out" panel "out-done" after 100 ms, resting panels and
// scenes wait for the test to report "continue" (or "yes", "no",
// "map-select/N"); the travel animation reports "map-anim-done" after 300 ms.
// Sounds are report elements whose command names them.
#pragma once

#include <string>

// A monad parallel of `n` display texts (a "%..." text slot).
inline std::string flow_text_slot(const std::string& name, int n)
{
    std::string s = "parallel " + name + " { -monad true\n";
    for (int i = 0; i < n; ++i)
        s += "  display-text { -rect (200, 20) -text \"\" $Font }\n";
    return s + "}\n";
}

// The three panels of a card or dialog: NAME_In, NAME, NAME_Out.
inline std::string flow_panels(const std::string& name, const std::string& extra = "")
{
    return "sequence " + name + "_In { " + extra + " delay { -dur 100 } report { -cmd in-done } delay { -dur 100000 } }\n" +
           "parallel " + name + " { " + extra + " delay { -dur 100000 } }\n" + "sequence " + name + "_Out { " +
           extra + " delay { -dur 100 } report { -cmd out-done } }\n";
}

inline std::string flow_scripts()
{
    std::string s;
    // Map: the island, 15 icons in both states, treasure markers, walks.
    s += "parallel Map_Bare { delay { -dur 100000 } }\n";
    for (int a = 0; a < 15; ++a) {
        char name[32];
        for (int sel = 0; sel < 2; ++sel) {
            std::snprintf(name, sizeof name, "L%02d%d1", a, sel);
            s += "parallel " + std::string(name) + " { delay { -dur 100000 } }\n";
        }
        std::snprintf(name, sizeof name, "Map_T_%02d", a);
        s += "parallel " + std::string(name) + " { delay { -dur 100000 } }\n";
        std::snprintf(name, sizeof name, "scthumb%02d", a);
        s += "parallel " + std::string(name) + " { fill-rect { -rect (80, 60) } }\n";
        if (a > 0) {
            std::snprintf(name, sizeof name, "Game_Area_%02d", a);
            s += "parallel " + std::string(name) + " { fill-rect { -pos (308, 303) -rect (600, 593) -z 990 } }\n";
            std::snprintf(name, sizeof name, "Music-In-Game-%02d", a);
            s += "report " + std::string(name) + " { -cmd " + name + " }\n";
        }
        if (a < 14) {
            std::snprintf(name, sizeof name, "Map_Anim_%02d_%02d", a, a + 1);
            s += "sequence " + std::string(name) + " { delay { -dur 300 } report { -cmd map-anim-done } delay { -dur 100000 } }\n";
        }
        std::snprintf(name, sizeof name, "Treasure_%02d", a);
        s += "parallel " + std::string(name) + " { -pos (100, " + std::to_string(100 + a) + ") delay { -dur 100000 } }\n";
    }
    for (int k = 0; k < 30; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Animal_%02d", k);
        s += "parallel " + std::string(name) + " { -pos (200, " + std::to_string(100 + k) + ") delay { -dur 100000 } }\n";
    }
    // Scorecards.
    s += "parallel SC_Background { delay { -dur 100000 } }\n";
    s += flow_panels("SC_Stats") + flow_panels("SC_Gems") + flow_panels("SC_Animals") + flow_panels("SC_Treasures");
    s += "sequence SC_Travel_In { delay { -dur 100 } report { -cmd in-done } "
         "parallel { display-text sctravel_nam { -rect (300, 20) -text \"\" $Font } delay { -dur 100000 } } }\n"
         "parallel SC_Travel { display-text sctravel_nam { -rect (300, 20) -text \"\" $Font } "
         "delay { -dur 100000 } }\n"
         "sequence SC_Travel_Out { delay { -dur 100 } report { -cmd out-done } }\n";
    for (int l = 0; l < 7; ++l)
        s += "parallel SC_Travel_" + std::to_string(l) + " { delay { -dur 100000 } }\n";
    for (int k = 0; k < 6; ++k) {
        s += "parallel SC_Gem_Highlight_" + std::to_string(k) + " { delay { -dur 100000 } }\n";
        s += "parallel sc_gems_100_" + std::to_string(k) + " { delay { -dur 100000 } }\n";
    }
    s += "parallel sc_gems_perfect { delay { -dur 100000 } }\n";
    s += "parallel SC_Animal_1_of_1 { -pos (400, 300) delay { -dur 1 } }\n"
         "parallel SC_Animal_1_of_2 { -pos (350, 300) delay { -dur 1 } }\n"
         "parallel SC_Animal_2_of_2 { -pos (450, 300) delay { -dur 1 } }\n"
         "parallel SC_Treasure_1_of_1 { -pos (410, 310) delay { -dur 1 } }\n"
         "parallel SC_Animal_Glow_1 { delay { -dur 100000 } }\n"
         "parallel SC_Animal_Glow_2 { delay { -dur 100000 } }\n";
    s += flow_text_slot("%SC_Stats_Text", 5) + flow_text_slot("%SC_Gems_Text", 6);
    // Panels.
    s += "parallel Resume_Game { delay { -dur 100000 } }\n"
         "parallel Pause_Scene { delay { -dur 100000 } }\n"
         "parallel Story { delay { -dur 100000 } }\n"
         "parallel Congrats { delay { -dur 100000 } }\n"
         "parallel Treasure_Scene { delay { -dur 100000 } }\n"
         "parallel Rescue { delay { -dur 100000 } }\n"
         "parallel Preload-game_over { delay { -dur 1 } }\n"
         "parallel GO_Background { delay { -dur 100000 } }\n";
    s += flow_panels("GO_Stats") + flow_text_slot("%GO_Stats_Text", 6);
    for (const char* sound : {"Audio-Points-Tally", "Audio-Perfect-Item"})
        s += "report " + std::string(sound) + " { -cmd " + sound + " }\n";
    return s;
}
