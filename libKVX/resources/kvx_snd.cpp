/*
 * Sound effects go into sound_registry (index equals id) and into a by-name table, and handles are
 * resolved by name first, then by index. Samples load from an archive entry or a file and are
 * freed one at a time. Music lives in music_table by name. A piece loaded from the archive keeps
 * its memory stream in music_streams, and that stream is closed only after the music is freed.
 * While audio is off, loads and volume calls do nothing, and snd_reset tears everything down.
 */
#include "kvx_snd.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstring>

#include "fatal.h"
#include "pool.h"
#include "text.h"
#include "wad.h"

dyn_array sound_registry = {0, 0, SOUND_REGISTRY_GROW, nullptr};
hash_table music_table = {MUSIC_TABLE_BUCKETS, nullptr};

namespace {

// Module state beyond the two registries; lives for the whole run.
struct SndState {
    int audio_disabled = 0;
    hash_table names = {HASH_DEFAULT_BUCKETS, nullptr};  // sound name -> Sound*
    // music name -> the stream over its archive copy; closed (which frees
    // the copy) only after the music is freed, because it plays from it.
    hash_table music_streams = {HASH_DEFAULT_BUCKETS, nullptr};
};
SndState snd;

// Keys include the terminating zero, so every lookup in these tables must pass the same length.
int32_t key_len(const char* s) { return static_cast<int32_t>(std::strlen(s) + 1); }

Sound* registry_at(uint32_t i) { return static_cast<Sound*>(dyn_array_at(&sound_registry, i)); }

// Closes the stream a piece of music played from, if it had one.
void close_music_stream(const char* name)
{
    int32_t len = key_len(name);
    if (auto* rw = static_cast<SDL_RWops*>(hash_get(&snd.music_streams, name, len))) {
        // The stream is removed before it is closed, so the table never holds a closed stream.
        hash_remove(&snd.music_streams, name, len);
        SDL_RWclose(rw);
    }
}

// SDL_mixer's volume scale is 0..128.
int mixer_volume(float volume)
{
    // For example, 0.5 gives 64, 1.2 gives 153 which is clamped to 128, and a negative volume
    // gives 0.
    int v = static_cast<int>(std::floor(volume * MIX_MAX_VOLUME));
    return v < 0 ? 0 : v > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : v;
}

}  // namespace

void audio_set_enabled(int flag) { snd.audio_disabled = !flag; }

int audio_enabled() { return !snd.audio_disabled; }

SoundId snd_add(const char* name, const char* file)
{
    if (hash_get(&snd.names, name, key_len(name)))
        FATAL("ADD_SOUND name \"%s\" already added.", name);
    // SOUND_ID_NONE marks "no sound", so every real index must stay below it.
    if (sound_registry.count >= SOUND_ID_NONE)
        FATAL("Too many sounds; \"%s\" cannot be added.", name);
    auto* s = static_cast<Sound*>(pool_alloc(sizeof(Sound)));
    *s = Sound{};
    s->name = text_dup(name);
    s->file = text_dup(file);
    // The id is taken before the push, so it equals the record's index in the registry.
    s->id = static_cast<uint16_t>(sound_registry.count);
    if (sound_registry.grow_by == 0)
        sound_registry.grow_by = SOUND_REGISTRY_GROW;
    dyn_array_push(&sound_registry, s);
    // The key is the record's own copy of the name, so it outlives the caller's string.
    hash_add(&snd.names, s->name, key_len(s->name), s);
    return SoundId{s->name, s->id, nullptr};
}

SoundId snd_lookup(const char* name)
{
    if (name) {
        if (auto* s = static_cast<Sound*>(hash_get(&snd.names, name, key_len(name))))
            return SoundId{s->name, s->id, nullptr};
    }
    return SoundId{};
}

Sound* snd_get_by_id(SoundId id)
{
    // The name is the handle's authority: an index only serves when no
    // record carries the name.
    if (!id.extra && id.name) {
        // The name wins over the index. A handle whose index went stale, for example across
        // snd_reset and re-adding, still finds the record by its name.
        if (auto* s = static_cast<Sound*>(hash_get(&snd.names, id.name, key_len(id.name))))
            return s;
    }
    // This rejects both "none" and indices past the end. After snd_reset the count is 0, so every
    // index misses.
    if (id.id == SOUND_ID_NONE || id.id >= sound_registry.count)
        return nullptr;
    return registry_at(id.id);
}

Sound* snd_find(const char* name) { return snd_get_by_id(snd_lookup(name)); }

int snd_load(Sound* s, Wad* wad)
{
    // Skipping still returns 1, so an already loaded sound is a quiet no-op.
    if (!s || s->chunk || !audio_enabled())
        return 1;
    SDL_RWops* rw = nullptr;
    if (WadEntry* e = wad ? wad_find(wad, s->file) : nullptr) {
        rw = wad_entry_stream(e);
    } else {
        warning_log("Sound file \"%s\" not in wad.", s->file);
        rw = SDL_RWFromFile(s->file, "rb");
    }
    // If no stream opened, chunk stays null and the fatal check below reports it.
    if (rw)
        s->chunk = Mix_LoadWAV_RW(rw, 1);  // closes the stream
    if (!s->chunk)
        FATAL("Failed to read sound data for \"%s\". %s", s->file, SDL_GetError());
    return 1;
}

void snd_unload(Sound* s)
{
    if (!s || !s->chunk)
        return;
    Mix_FreeChunk(s->chunk);
    s->chunk = nullptr;
}

void snd_set_volume(Sound* s, float volume)
{
    if (audio_enabled() && s && s->chunk)
        Mix_VolumeChunk(s->chunk, mixer_volume(volume));
}

void snd_play(Sound* s)
{
    if (!s || !s->chunk)
        return;
    // Channel -1 picks the first free channel, and 0 extra loops plays the sample once.
    if (Mix_PlayChannel(-1, s->chunk, 0) < 0)
        warning_log("Error while playing sound \"%s\": %s.\n", s->name, Mix_GetError());
}

Mix_Music* music_find(const char* name)
{
    if (!name)
        return nullptr;
    return static_cast<Mix_Music*>(hash_get(&music_table, name, key_len(name)));
}

int music_load(const char* name, Wad* wad)
{
    // A piece that was unloaded has null in its slot, so music_find misses and the piece loads
    // again.
    if (!name || !audio_enabled() || music_find(name))
        return 1;
    Mix_Music* m = nullptr;
    if (WadEntry* e = wad ? wad_find(wad, name) : nullptr) {
        // We keep the stream (and so the copy) ourselves: SDL_mixer closes a
        // stream it was given on some failures but not on others.
        if (SDL_RWops* rw = wad_entry_memstream(e)) {
            // The last argument is 0, so SDL_mixer does not take ownership of rw. The stream is
            // closed here on failure, or kept in music_streams on success.
            m = Mix_LoadMUSType_RW(rw, MUS_NONE, 0);
            if (m)
                hash_set(&snd.music_streams, name, key_len(name), rw);
            else
                SDL_RWclose(rw);
        }
    } else {
        warning_log("Music file \"%s\" not in wad.", name);
        m = Mix_LoadMUS(name);
    }
    if (!m)
        FATAL("Failed to read music data for \"%s\". %s", name, SDL_GetError());
    // hash_set also overwrites the null slot that music_unload left behind.
    hash_set(&music_table, name, key_len(name), m);
    return 1;
}

void music_unload(const char* name)
{
    if (!name || !*name)
        return;
    // The slot is nulled rather than removed, so the name stays in music_table.
    void** slot = hash_find_slot(&music_table, name, key_len(name));
    if (!slot || !*slot)
        return;
    auto* m = static_cast<Mix_Music*>(*slot);
    *slot = nullptr;
    // The music is freed before its stream is closed, because it plays from that stream.
    Mix_FreeMusic(m);
    close_music_stream(name);
}

MusicStart music_start_for(int16_t loops, uint32_t fade_in_ms, uint32_t position_ms)
{
    MusicStart start;
    // For example, loops of 0 or -3 give -1 (forever), and loops of 2 stay 2.
    start.loops = loops > 0 ? loops : -1;
    start.fade_ms = static_cast<int>(fade_in_ms);
    // A position takes precedence over fading. Position 5000 with fade 0 gives fade_in_pos with
    // fade_ms 0 and position_s 5.0.
    if (position_ms) {
        start.kind = MusicStartKind::fade_in_pos;
        start.position_s = position_ms / 1000.0;
    } else if (fade_in_ms) {
        start.kind = MusicStartKind::fade_in;
    } else {
        start.kind = MusicStartKind::play;
    }
    return start;
}

void music_play(Mix_Music* m, int16_t loops, uint32_t fade_in_ms, uint32_t position_ms)
{
    if (!m)
        return;
    MusicStart start = music_start_for(loops, fade_in_ms, position_ms);
    switch (start.kind) {
    case MusicStartKind::play:
        Mix_PlayMusic(m, start.loops);
        break;
    case MusicStartKind::fade_in:
        Mix_FadeInMusic(m, start.loops, start.fade_ms);
        break;
    case MusicStartKind::fade_in_pos:
        Mix_FadeInMusicPos(m, start.loops, start.fade_ms, start.position_s);
        break;
    }
}

void music_fade_out(uint32_t ms)
{
    if (!audio_enabled())
        return;
    if (ms)
        Mix_FadeOutMusic(static_cast<int>(ms));
    else
        Mix_HaltMusic();
}

void music_set_volume(float volume)
{
    if (audio_enabled())
        Mix_VolumeMusic(mixer_volume(volume));
}

void snd_reset()
{
    // Each record owns its name, its file and itself. Handles made earlier then point at freed
    // names.
    for (uint32_t i = 0; i < sound_registry.count; ++i) {
        Sound* s = registry_at(i);
        snd_unload(s);
        pool_free(s->name);
        pool_free(s->file);
        pool_free(s);
    }
    dyn_array_clear(&sound_registry);
    sound_registry.grow_by = SOUND_REGISTRY_GROW;
    hash_clear(&snd.names, 0);
    // Pieces are gathered first and then freed. The null values left by music_unload are skipped.
    if (music_table.buckets) {
        dyn_array pieces;
        dyn_array_init(&pieces);
        hash_values(&music_table, &pieces);
        for (uint32_t i = 0; i < pieces.count; ++i)
            if (auto* m = static_cast<Mix_Music*>(dyn_array_at(&pieces, i)))
                Mix_FreeMusic(m);
        dyn_array_clear(&pieces);
        hash_clear(&music_table, 0);
    }
    // Streams are closed only after all the music is freed, the same order music_unload keeps.
    if (snd.music_streams.buckets) {
        dyn_array streams;
        dyn_array_init(&streams);
        hash_values(&snd.music_streams, &streams);
        for (uint32_t i = 0; i < streams.count; ++i)
            SDL_RWclose(static_cast<SDL_RWops*>(dyn_array_at(&streams, i)));
        dyn_array_clear(&streams);
        hash_clear(&snd.music_streams, 0);
    }
    snd.audio_disabled = 0;
}
