// The scoreboard service: the game's three messages over HTTP.
//
// One script path, "/qnet/tamsi-voro.cgi", takes POST bodies either as a
// plain form or as the single scrambled multipart part "x-qnet-encoded-00"
// (libmicrohttpd's post processor reads both).  The reply is a form in the
// same dress: plain, or scrambled and Base64-encoded with the content type
// "application/x-qnet-encoded-00".
//
//   "H"   pn, pl               -> T (a new ticket)
//   "TVR" pcs, pts, Mode, seq, T -> pn, pcs, pr, cpr (rows around the player),
//                                 plus pl, ptm, pbn, pbs, pbl, pbt with Mode "M"
//   "B"   T                    -> the ticket ends
//
// "seq" numbers a ticket's reports 1, 2, 3, ...; a report whose number is
// not beyond the last one accepted is a replay and is refused.
//
// Refusals answer 4xx or 5xx with a field "qnet_error".  Bodies, fields,
// names and places are bounded; nothing from a request reaches SQL except
// as a bound parameter.
//
// Abuse from one address is bounded at every step: libmicrohttpd takes a
// limited number of connections from it; a connection must deliver each
// request's headers, and then its body, within a time limit however slowly
// it trickles them (a watchdog thread ends the ones that do not); hellos
// from it are limited per minute and its live tickets in number (see the
// store).  Requests run one at a time on the daemon's thread, so the store
// needs no locking.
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
// Addresses whose hellos are counted at once; past it new addresses go
// uncounted until the minute of older ones is over (their tickets are
// still bounded by the store).
constexpr size_t SERVICE_MAX_COUNTED_ADDRESSES = 100000;

struct ServiceOptions {
    std::string listen = "127.0.0.1";  // IPv4 address to bind
    int port = 8642;                   // 0: any free port
    StoreKind store = StoreKind::sqlite;
    std::string db = "tamsi-scoreboard.db";  // SQLite file, or PostgreSQL connection string
    std::string key;                   // 16 printable characters; empty: the default key
    StoreLimits limits;
    unsigned max_connections = 512;
    unsigned max_per_address = 64;     // connections from one address at once
    unsigned idle_timeout_s = 15;      // a connection silent this long is closed
    unsigned header_timeout_s = 10;    // a request's headers must be in this long after it may start
    unsigned body_timeout_s = 10;      // and its body this long after the headers
    unsigned hellos_per_minute = 60;   // hellos from one address in one minute
};

struct Service;

// Opens the store and starts listening; null with a message in *error.
Service* service_start(const ServiceOptions& options, std::string* error);
// The port actually bound.
int service_port(const Service* service);
// Stops listening, waits for the request in progress, closes the store.
void service_stop(Service* service);

// One message, without HTTP: fields in (from the client at address), status
// and reply fields out.
using ServiceFields = std::map<std::string, std::string>;
using ServiceReply = std::vector<std::pair<std::string, std::string>>;
int service_handle(Service* service, const ServiceFields& in, const std::string& address, ServiceReply* out);

// True for valid UTF-8 of 1..max_chars characters with something other
// than spaces, no comma and nothing invisible or reordering: no control,
// format (bidirectional overrides and marks, zero-width characters, byte
// order marks), line or paragraph separator, private-use, surrogate or
// unassigned code point (names and places at hello).
bool service_label_valid(const std::string& s, size_t max_chars);
