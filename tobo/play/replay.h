// Replays: a headless game written down as its seed and its inputs, and
// played back exactly.
//
// A game is its start (area, level, seed, spare lives) and the hand on the
// mouse at every 10 ms step (play/headless.h): played again from the same
// start with the same inputs, the same build plays the same game, step for
// step.  A replay names the build that recorded it and the level's bricks
// as they were (a checksum of the level's definition); another build, or a
// level since changed, is refused with a message that says so.  At its end
// the file carries what the game came to (outcome, score, a digest of the
// whole field), which a playback compares.
//
// File (little-endian):
//   "TVREPLAY"  magic, 8 bytes
//   u16 format (1)
//   u16 n, n bytes: the build (tobo_build_id())
//   u8 area, u8 level, u32 seed, u8 lives, u32 level checksum
//   u32 steps
//   inputs: varints, each v one of (low two bits):
//     0  (v >> 2) + 1 steps, the bat where it was, no click
//     1  one step, the bat moved by zigzag(v >> 2) pixels, no click
//     2  one step, the bat moved by zigzag(v >> 2) pixels, a click
//   u8 outcome, u32 score, u64 digest (headless_state_digest), u32 faults
// The bat starts at x 300 and stays within 0..800.  Most steps take one
// byte; a level of a few minutes makes a file of a few tens of kilobytes.
//
// Replay files come from anywhere (a bug report): the reader checks every
// length, count, value and the end of the data before it believes any of
// it (fuzzed by tests/fuzz/replay_fuzz.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "play/headless.h"

constexpr char REPLAY_MAGIC[8] = {'T', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr uint16_t REPLAY_FORMAT = 1;
constexpr size_t REPLAY_BUILD_MAX = 200;
// 12 hours of steps: more is not a game.
constexpr uint32_t REPLAY_STEPS_MAX = 12u * 3600u * 100u;
constexpr int16_t REPLAY_X_START = HEADLESS_POINTER_X;
constexpr int16_t REPLAY_X_MAX = 800;

struct Replay {
    std::string build;             // the build that recorded it
    uint8_t area = 0, level = 0;
    uint32_t seed = 0;
    uint8_t lives = 0;
    uint32_t level_checksum = 0;   // replay_level_checksum at recording
    std::vector<HeadlessInput> steps;
    // What the game came to after the last step.
    uint8_t outcome = 0;           // HeadlessOutcome
    uint32_t score = 0;
    uint64_t digest = 0;
    uint32_t faults = 0;           // faults the watch saw
};

// The build's identity: the game's version, the commit and the kind of
// build ("1.01 3f2a9c0d1e2b RelWithDebInfo").  Defined by a generated file.
const char* tobo_build_id();

// A checksum of level_table[area][level]'s bricks (what a level file says).
uint32_t replay_level_checksum(unsigned area, unsigned level);

// The file's bytes.
std::vector<uint8_t> replay_encode(const Replay& replay);
// Reads untrusted bytes; false with a message (and *replay untouched) when
// they are not a whole, well-formed replay.
bool replay_decode(std::span<const uint8_t> data, Replay* replay, std::string* error);
bool replay_write(const std::string& path, const Replay& replay, std::string* error);
bool replay_read(const std::string& path, Replay* replay, std::string* error);

// True when this build can play the replay back: the same build, a level
// that exists and has not changed.  Otherwise false with a message for the
// person who ran it.
bool replay_playable(const Replay& replay, std::string* error);

// Recording: the start of a level's replay (the level begun with the same
// values), its steps as they are played, its end.
Replay replay_start(unsigned area, unsigned level, uint32_t seed, unsigned lives);
void replay_finish(Replay* replay);

// Playback on a headless game (levels loaded): begins the level, plays every
// step, and compares what the game came to with what the replay says.
struct ReplayResult {
    bool same = false;          // outcome, score and digest all match
    HeadlessOutcome outcome = HeadlessOutcome::playing;
    uint32_t score = 0;
    uint64_t digest = 0;
    uint32_t faults = 0;
    std::string difference;     // what differed, for the person who ran it
};
// False with a message when the replay cannot be played (replay_playable).
bool replay_play(const Replay& replay, ReplayResult* result, std::string* error);
