// The online scoreboard's names and defaults, shared by the game (its
// identity record) and the scoreboard service (server/), so that both ends
// agree without either spelling them twice.
#pragma once

// The service's script path and the port a service on this machine uses.
constexpr const char* SCOREBOARD_SCRIPT_PATH = "/qnet/tamsi-voro.cgi";
constexpr int SCOREBOARD_DEFAULT_PORT = 8642;
// The address the game uses unless the address setting says otherwise.
constexpr const char* SCOREBOARD_DEFAULT_URL = "http://127.0.0.1:8642/qnet/tamsi-voro.cgi";
// The scrambling key both ends use unless configured otherwise: a shared
// setting, not a secret worth the name (it only keeps casual eyes off the
// traffic).
constexpr const char* SCOREBOARD_DEFAULT_KEY = "TamsiVoroQNet-00";
// Environment variables that override the address and the key.
constexpr const char* SCOREBOARD_URL_SETTING = "TAMSI_SCOREBOARD_URL";
constexpr const char* SCOREBOARD_KEY_SETTING = "TAMSI_SCOREBOARD_KEY";
