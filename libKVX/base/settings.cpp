/*
 * Holds the one settings record and binds each setting's global name to its field, so a write
 * through either name changes the same storage.
 */
#include "settings.h"

EngineSettings engine_settings;

// These references are bound once, at static initialisation, to fields of engine_settings.
int& fullscreen = engine_settings.fullscreen;
int& parachute = engine_settings.parachute;
int& full_flip = engine_settings.full_flip;
int& drects_enabled = engine_settings.drects_enabled;
int& drect_cols = engine_settings.drect_cols;
int& drect_rows = engine_settings.drect_rows;
int& noaudio = engine_settings.noaudio;
int& audio_open = engine_settings.audio_open;
float& music_volume = engine_settings.music_volume;
float& effects_volume = engine_settings.effects_volume;
int& audio_on = engine_settings.audio_on;
int& screen_width = engine_settings.screen_width;
int& screen_height = engine_settings.screen_height;
int& screen_depth = engine_settings.screen_depth;
int& grayscale = engine_settings.grayscale;
int& icon_resource = engine_settings.icon_resource;
int& online_unavailable = engine_settings.online_unavailable;

// Copy-assigns a fresh record over the same object, so every name reference above still points at
// its field.
void settings_reset() { engine_settings = EngineSettings{}; }
