// QNet: the online scoreboard's client.
//
// The game keeps one qnet_connection per run.  Requests (forms of name=value
// fields) are queued and sent one at a time without ever blocking: the game
// calls qnet_pump once per frame, and each call does exactly one thing --
// advance the transfer in flight (libcurl's multi interface, loaded by the
// first connection: curl_lib.h) and collect it when done, or start the next
// queued request.  Finished replies wait in a queue until the game takes
// them with qnet_next_reply.
//
// Request bodies are scrambled with the 16-byte key and sent as the single
// part "x-qnet-encoded-00" of a multipart form; the service answers either
// plainly ("application/x-www-form-urlencoded") or scrambled and Base64
// encoded ("application/x-qnet-encoded-00").  A reply field "T" is the ticket
// every later request that needs one presents.  The wire encoding itself
// lives in qnet_codec, shared with the scoreboard service.
//
// Settings: the game's identity (identity.h) names the scoreboard's default
// address and key and the two environment variables that override them;
// both must match the service's.
//
// Ownership: the connection owns its queues, its in-flight reply and its
// ticket; a reply taken with qnet_next_reply belongs to the caller
// (qnet_reply_free); texts returned as "new" come from the block pool.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "dyn_array.h"
#include "hash.h"
#include "qnet_codec.h"

// Options of a request (bit flags).
enum QnetRequestOption : unsigned {
    QNET_NEEDS_TICKET = 1,     // append "seq" (the ticket's next report number) and "T" = ticket when
                               // sent; dropped silently without a ticket
    QNET_PARSE_REPLY = 2,      // parse a 200 reply into fields
    QNET_REPLACE_PENDING = 4,  // supersede queued requests of the same command
};

// The longest reply body kept; a longer one ends its transfer (status 0).
constexpr uint32_t QNET_MAX_REPLY = 1u << 20;

// A growable byte text from the block pool, always zero-terminated when
// data is set.
struct qnet_buffer {
    char* data = nullptr;
    uint32_t len = 0;
    uint32_t cap = 0;
};

struct qnet_request {
    char* command = nullptr;  // value of the field "C"
    qnet_buffer body;         // the URL-encoded form
    unsigned options = 0;     // QnetRequestOption bits
    int scrambled = 0;        // the connection's encode at creation
};

struct qnet_reply {
    char* command = nullptr;  // the request's command
    int status = 200;         // HTTP status; 0 when the transfer failed
    qnet_buffer data;         // the reply body (decoded when it came scrambled)
    hash_table fields;        // field name -> value text (owned); 43 chains
    int parse = 0;            // the request's QNET_PARSE_REPLY
    qnet_buffer request_body; // kept alive while libcurl sends it
};

struct qnet_connection {
    int active = 0;                  // 1 once created
    char* ticket = nullptr;          // last "T" of a successful reply
    char* url = nullptr;             // full address of the scoreboard script
    CURLM* multi = nullptr;
    CURL* easy = nullptr;            // the one reusable transfer
    curl_mime* mime = nullptr;       // the multipart form of the transfer in flight
    dyn_array pending;               // qnet_request*, oldest first
    dyn_array replies;               // finished qnet_reply*, oldest first
    qnet_reply* in_flight = nullptr;
    int encode = 1;                  // scramble request bodies
    uint8_t key[QNET_KEY_SIZE] = {};
    int64_t report_number = 0;       // "seq" of the last request sent with the ticket
};

// Settings ------------------------------------------------------------------

// Cleared when the HTTP library failed to start; every call below is then a
// no-op (or returns none).
extern int http_available;
// Upper bounds of one transfer in milliseconds (0 = none).  A service that
// stops answering would otherwise hold every later request back for ever.
extern long qnet_transfer_timeout_ms;
extern long qnet_connect_timeout_ms;

// The scoreboard address: the identity's address setting when set in the
// environment, else its default address ("" when it names none).
const char* qnet_scoreboard_url();
// The key new connections use: the identity's key setting when set in the
// environment to 16 printable characters (otherwise a warning and the
// default), the identity's default key, or the last value given to
// qnet_set_key.  Without any, sixteen "0" characters.
const char* qnet_key();
// Sets the key for connections made from now on; false (and no change)
// unless it is 16 printable characters.  Null restores the default.
bool qnet_set_key(const char* key);

// Library -------------------------------------------------------------------

// Loads libcurl (curl_lib.h) and starts it once for the process; false
// (and http_available and online_unavailable set to 0 and 1) when it is
// missing or fails to start.  qnet_connect_new calls it, so nothing of
// libcurl is loaded before the first connection.
bool http_startup();
// Releases libcurl when it was started.
void http_shutdown();

// Connections ---------------------------------------------------------------

// A new connection to url (the scoreboard script's full address), or null
// when HTTP is unavailable or a libcurl handle cannot be made.  The newest
// live connection is the one the engine's exit path says goodbye on.
qnet_connection* qnet_connect_new(const char* url);
// Frees the ticket, url, both queues, the in-flight reply and the handles.
void qnet_connect_free(qnet_connection* conn);
// True when conn exists and holds a ticket.
bool qnet_has_ticket(const qnet_connection* conn);
// True while a reply is in flight or a request is pending.
bool qnet_busy(const qnet_connection* conn);

// Requests ------------------------------------------------------------------

// Queues a new request with "C" = command and returns it (null when conn is
// unusable).  With QNET_REPLACE_PENDING every queued request of the same
// command is dropped first.  Fields may be added until it is sent.
qnet_request* qnet_request_new(qnet_connection* conn, const char* command, unsigned options);
// Appends "&name=value" (URL-encoded); nothing when either is null.
void qnet_add_field(qnet_request* req, const char* name, const char* value);
// qnet_add_field with n formatted "%d".
void qnet_add_int(qnet_request* req, const char* name, int n);
// qnet_request_new plus name/value pairs until a name or value is null;
// the argument list must end with a null.
qnet_request* qnet_request_new_with(qnet_connection* conn, const char* command, unsigned options, ...);
// Queues "H" with "pn" = player_name (parse reply, replace pending); the
// caller adds "pl".  Null when the name is null.
qnet_request* qnet_hello(qnet_connection* conn, const char* player_name);
// Queues "B" (needs ticket, parse reply, replace pending).
qnet_request* qnet_bye(qnet_connection* conn);
// Frees a request that is not queued.
void qnet_request_free(qnet_request* req);

// Transfers -----------------------------------------------------------------

// Starts the oldest pending request when nothing is in flight.  A request
// that needs a ticket while there is none is dropped silently.
void qnet_send_next(qnet_connection* conn);
// One step: advances and possibly collects the transfer in flight, or (when
// none is) starts the next request.  Never blocks.
void qnet_pump(qnet_connection* conn);
// The oldest finished reply, removed from the queue (caller frees), or null.
qnet_reply* qnet_next_reply(qnet_connection* conn);
void qnet_reply_free(qnet_reply* reply);
// The bounded goodbye of the exit path: drops pending requests, queues "B",
// pumps once, then up to 5 rounds of up to 16 pumps while busy, each round
// that leaves it busy followed by a wait of up to 1000 ms for network
// activity.  Does not free conn.
void qnet_goodbye(qnet_connection* conn);
// Exit path, registered with engine_at_quit by engine_main: says goodbye on
// the live connection and frees it, then http_shutdown().
void qnet_at_quit();

// Reply fields --------------------------------------------------------------

// The value of a field, or null.
const char* qnet_field_value(const hash_table* fields, const char* name);
// The number at the start of a field's value (base from its prefix); 0 when
// the field is missing or the number negative.
int qnet_get_count(const hash_table* fields, const char* name);
// New text: item i of the counted list in a field; null when the field is
// missing or holds fewer items; empty after a trailing comma.
char* qnet_get_item(const hash_table* fields, const char* name, int i);
