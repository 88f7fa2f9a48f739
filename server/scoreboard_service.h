// The scoreboard service: the game's three messages over HTTP.
//
// One script path, "/qnet/tamsi-voro.cgi", takes POST bodies either as a
// plain form or as the single scrambled multipart part "x-qnet-encoded-00"
// (libmicrohttpd's post processor reads both).  The reply is a form in the
// same dress: plain, or scrambled and Base64-encoded with the content type
// "application/x-qnet-encoded-00".
//
//   "H"   pn, pl          -> T (a new ticket)
//   "TVR" pcs, pts, Mode, T -> pn, pcs, pr, cpr (rows around the player),
//                           plus pl, ptm, pbn, pbs, pbl, pbt with Mode "M"
//   "B"   T               -> the ticket ends
//
// Refusals answer 4xx with a field "qnet_error".  Bodies, fields, names and
// places are bounded; nothing from a request reaches SQL except as a bound
// parameter.  Requests run one at a time on the daemon's thread, so the
// store needs no locking.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scoreboard_store.h"

constexpr size_t SERVICE_MAX_BODY = 8192;   // request body bytes
constexpr size_t SERVICE_MAX_FIELD = 1024;  // bytes of one field value
constexpr size_t SERVICE_MAX_FIELDS = 32;
constexpr size_t SERVICE_MAX_NAME = 10;     // characters of a player name
constexpr size_t SERVICE_MAX_PLACE = 16;    // characters of a place
constexpr int SERVICE_SMALL_ROWS = 5;       // rows around the player on the small board
constexpr int SERVICE_FULL_ROWS = 33;       // rows around the player, and best rows, on the full board

struct ServiceOptions {
    std::string listen = "127.0.0.1";  // IPv4 address to bind
    int port = 8642;                   // 0: any free port
    std::string db_path = "tamsi-scoreboard.db";
    std::string key;                   // 16 printable characters; empty: the default key
    StoreLimits limits;
    unsigned max_connections = 512;
    unsigned max_per_ip = 64;          // connections from one address at once
    unsigned connection_timeout_s = 30;
};

struct Service;

// Opens the store and starts listening; null with a message in *error.
Service* service_start(const ServiceOptions& options, std::string* error);
// The port actually bound.
int service_port(const Service* service);
// Stops listening, waits for the request in progress, closes the store.
void service_stop(Service* service);

// One message, without HTTP: fields in, status and reply fields out.
using ServiceFields = std::map<std::string, std::string>;
using ServiceReply = std::vector<std::pair<std::string, std::string>>;
int service_handle(Service* service, const ServiceFields& in, ServiceReply* out);

// True for valid UTF-8 of 1..max_chars characters with no comma, no control
// character and something other than spaces (names and places at hello).
bool service_label_valid(const std::string& s, size_t max_chars);
