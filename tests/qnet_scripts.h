// Stand-ins for the online board's movies (data/mvs/qnet.kmv) for the
// board's and its dialogs' suites: the same names, the same commands from
// the same buttons, rows whose first children are the texts the game fills
// (rank, name, score on the small board; name, place, score, time on the
// full board) at the real rows' positions, and the two shared text slots.
// Pictures are fill-rects; the glyph set "Font" comes with the play scripts.
#pragma once

#include <string>

inline std::string qnet_row_script(const std::string& name, int x, int y, int texts, bool me)
{
    std::string s = "parallel " + name + " { -pos (" + std::to_string(x) + ", " + std::to_string(y) + ")\n";
    for (int i = 0; i < texts; ++i)
        s += "  display-text { -rect (60, 14) -text \"\" $Font }\n";
    if (me)
        s += "  fill-rect { -rect (160, 14) -color #ffb347 -z 1 }\n";
    return s + "}\n";
}

inline std::string qnet_dialog_script(const std::string& name, const std::string& extra)
{
    return "parallel " + name + " { -loop forever fill-rect { -pos (400, 300) -rect (480, 290) -z -1100 } " + extra +
           " }\n";
}

inline const std::string QNET_SCRIPTS =
    "mouse-action .qnet_icon { -rect (150, 88)\n"
    "  fill-rect { -rect (150, 88) } fill-rect { -rect (150, 88) } fill-rect { -rect (150, 88) }\n"
    "  report { -cmd qnet_icon_clicked } fill-rect { -rect (150, 88) -dur 90 }\n}\n"
    "parallel QNet_Icon { -loop forever box { -pos (709, 240) $.qnet_icon } }\n"
    "parallel QNet_Tiny { -loop forever fill-rect { -pos (709, 280) -rect (170, 220) -z 2 } }\n" +
    qnet_row_script("QNet_Tiny_Row", 709, 206, 3, false) + qnet_row_script("QNet_Tiny_Row_ME", 709, 206, 3, true) +
    "parallel QNet_Max { -loop forever fill-rect { -pos (400, 300) -rect (780, 588) -z 500 } }\n" +
    qnet_row_script("QNet_Max_Row", 208, 134, 4, false) + qnet_row_script("QNet_Max_Row_ME", 208, 134, 4, true) +
    qnet_row_script("QNet_Best_Row", 592, 134, 4, false) +
    "display-text %qn_username { -monad true -rect (270, 30) -text \"\" $Font }\n"
    "display-text %qn_location { -monad true -rect (270, 30) -text \"\" $Font }\n" +
    qnet_dialog_script("QNet_Name_Dlg", "$%qn_username") + qnet_dialog_script("QNet_Loc_Dlg", "$%qn_location") +
    qnet_dialog_script("QNet_Conn_Dlg", "") + qnet_dialog_script("QNet_Success_Dlg", "") +
    qnet_dialog_script("QNet_Fail_Dlg", "");
