// Sound effects and music.
//
// Sound effects are registered once by name (snd_add) and keep their
// registry index for the whole run; movies hold a SoundId (name and index)
// and resolve it with snd_get_by_id when they play.  A sound's sample is
// loaded (snd_load) and released (snd_unload) as the movies that use it come
// and go.  Music pieces live in music_table by name; a piece from the
// archive is streamed by SDL_mixer from a memory copy of its entry, which
// stays in memory for the rest of the run.
//
// Everything is read from the archive first and, when the archive lacks the
// entry, from the same relative path in the working directory.  Data that
// cannot be decoded is fatal.  While audio is switched off for the run
// (audio_set_enabled(0): no device, "--noaudio") every load and volume call
// quietly does nothing, so movies still load and play without sound.
//
// All calls are made from the main thread; SDL_mixer mixes on its own.
#pragma once

#include <cstdint>

#include "dyn_array.h"
#include "hash.h"

struct Mix_Chunk;
struct _Mix_Music;
typedef struct _Mix_Music Mix_Music;
struct Wad;

constexpr uint16_t SOUND_ID_NONE = 0x7FFF;
constexpr uint32_t SOUND_REGISTRY_GROW = 32;
constexpr uint32_t MUSIC_TABLE_BUCKETS = 11;

// The handle a movie keeps for its sound.
struct SoundId {
    const char* name = nullptr;  // shared with the registry record
    uint16_t id = SOUND_ID_NONE; // registry index; SOUND_ID_NONE for none
    void* extra = nullptr;       // always null in this program
};

// One registered sound.  Records are allocated one by one, so a Sound
// pointer stays valid while later sounds are registered.
struct Sound {
    char* name = nullptr;          // owned; the name the sound is found by
    uint16_t id = SOUND_ID_NONE;   // index in sound_registry
    void* extra = nullptr;         // always null
    char* file = nullptr;          // owned; archive entry name, also a file path
    Mix_Chunk* chunk = nullptr;    // the loaded sample, or null
    uint32_t last_played = 0;      // clock time of the last play (movie player)
};

// Sound* in order of registration; index == Sound::id.  Lives for the run.
extern dyn_array sound_registry;
// Music name (text with its zero) -> Mix_Music*, or null after unloading.
extern hash_table music_table;

// audio_disabled = !flag.
void audio_set_enabled(int flag);
// 1 unless audio was switched off.
int audio_enabled();

// Registers a sound (not loaded) and returns its handle.  Fatal when the
// name is taken.
SoundId snd_add(const char* name, const char* file);
// The handle of the sound with this name; (null, SOUND_ID_NONE, null) when
// there is none.
SoundId snd_lookup(const char* name);
// The sound a handle names: the record with the handle's name, else the
// record at the handle's index; null for SOUND_ID_NONE or an unknown index.
Sound* snd_get_by_id(SoundId id);
// snd_get_by_id(snd_lookup(name)).
Sound* snd_find(const char* name);
// Loads the sample unless loaded or audio is off: from the archive entry
// named s.file, else from that path in the working directory.  Fatal when
// the data cannot be read or decoded.  Returns 1.
int snd_load(Sound* s, Wad* wad);
// Frees the sample; null or unloaded sounds are accepted.
void snd_unload(Sound* s);
// Sets the sample's volume to floor(volume * 128) (volume 0..1) while audio
// is on.
void snd_set_volume(Sound* s, float volume);
// Plays a loaded sample once on the first free channel; no free channel
// only writes a warning.
void snd_play(Sound* s);

// The loaded music of this name, or null.
Mix_Music* music_find(const char* name);
// Loads a piece unless loaded or audio is off: from a memory copy of the
// archive entry, else from the file in the working directory.  Fatal when
// it cannot be read or decoded.  Returns 1.
int music_load(const char* name, Wad* wad);
// Frees a loaded piece (and the archive copy it played from) and leaves
// null in the table; "" and unknown names are accepted.
void music_unload(const char* name);

// How music_play starts a piece: what it hands to SDL_mixer.
enum class MusicStartKind : uint32_t {
    play = 1,        // Mix_PlayMusic(loops)
    fade_in = 2,     // Mix_FadeInMusic(loops, fade_ms)
    fade_in_pos = 3, // Mix_FadeInMusicPos(loops, fade_ms, position_s)
};
struct MusicStart {
    MusicStartKind kind = MusicStartKind::play;
    int loops = -1;          // SDL_mixer's loop count; -1 plays forever
    int fade_ms = 0;
    double position_s = 0.0;
};
// The start music_play makes: loops <= 0 means forever; a position starts
// the piece position_ms / 1000 seconds in, fading in over fade_in_ms.
MusicStart music_start_for(int16_t loops, uint32_t fade_in_ms, uint32_t position_ms);
// Starts m as music_start_for says.  Null m: nothing.
void music_play(Mix_Music* m, int16_t loops, uint32_t fade_in_ms, uint32_t position_ms);
// Fades the current music out over ms milliseconds (stops it at once for 0).
void music_fade_out(uint32_t ms);
// Sets the mixer's music volume to floor(volume * 128) while audio is on.
void music_set_volume(float volume);

// For tests: frees every sample and piece, empties the registry and the
// music table, and switches audio back on.
void snd_reset();
