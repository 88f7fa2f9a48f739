/*
 * Implements the scoreboard client over libcurl's multi interface. Requests wait in a connection's
 * pending array; qnet_send_next moves the oldest into the single easy handle, qnet_pump drives it
 * with multi_perform and calls collect when nothing is running, and collect decodes the body,
 * updates the ticket and queues a qnet_reply. A request's body moves into its reply before
 * sending, because libcurl reads it during the transfer. Process-wide state (libcurl started, the
 * chosen key, the newest live connection) sits in qnet_state, which qnet_at_quit uses for a
 * bounded goodbye.
 */
#include "qnet.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "curl_lib.h"
#include "fatal.h"
#include "identity.h"
#include "pool.h"
#include "settings.h"
#include "text.h"

// Starts at 1; http_startup clears it when libcurl cannot be loaded or started and sets it again
// only on success.
int http_available = 1;
long qnet_transfer_timeout_ms = 30000;
long qnet_connect_timeout_ms = 10000;

namespace {

// Goodbye budget: up to 5 rounds, each of up to 16 non-blocking pumps and then one wait of up to
// 1000 ms, so the waits add up to at most 5000 ms.
constexpr int GOODBYE_ROUNDS = 5;
constexpr int GOODBYE_PUMPS = 16;
constexpr int GOODBYE_WAIT_MS = 1000;

// Module state: lives for the process.  `live` is the newest connection not
// yet freed (the one the exit path says goodbye on).
struct QnetState {
    bool curl_started = false;
    bool key_chosen = false;
    // One byte longer than the key and never written past QNET_KEY_SIZE, so the last byte stays
    // zero and key can be returned as a C string.
    char key[QNET_KEY_SIZE + 1] = {};
    qnet_connection* live = nullptr;
};
QnetState qnet_state;

// Each call below that touches libcurl handles checks this first, so a null connection, one not
// marked active, or a process without libcurl makes it do nothing.
bool usable(const qnet_connection* conn)
{
    return http_available && conn && conn->active && conn->multi && conn->easy;
}

// Buffers -------------------------------------------------------------------

void buffer_reserve(qnet_buffer* b, uint32_t extra)
{
    // The +1 keeps room for the terminating zero. Example: len 60, extra 10 and cap 64 give need
    // 71, so cap doubles once to 128; a buffer without data starts from 64.
    uint32_t need = b->len + extra + 1;
    if (b->data && need <= b->cap)
        return;
    uint32_t cap = b->cap ? b->cap : 64;
    while (cap < need)
        cap *= 2;
    // The old bytes are copied and released; the caller writes the new bytes and the terminating
    // zero.
    char* grown = static_cast<char*>(pool_alloc(cap));
    if (b->data) {
        std::memcpy(grown, b->data, b->len);
        pool_free(b->data);
    }
    b->data = grown;
    b->cap = cap;
}

void buffer_append(qnet_buffer* b, const char* bytes, size_t n)
{
    buffer_reserve(b, static_cast<uint32_t>(n));
    std::memcpy(b->data + b->len, bytes, n);
    b->len += static_cast<uint32_t>(n);
    b->data[b->len] = 0;
}

void buffer_append_encoded(qnet_buffer* b, const char* s)
{
    // The exact encoded size is reserved first, so qnet_url_encode writes straight into the
    // buffer's tail.
    size_t n = qnet_url_encoded_size(s, QNET_ENCODE_PLAIN);
    buffer_reserve(b, static_cast<uint32_t>(n));
    qnet_url_encode(s, b->data + b->len, QNET_ENCODE_PLAIN);
    b->len += static_cast<uint32_t>(n);
}

void buffer_free(qnet_buffer* b)
{
    pool_free(b->data);
    *b = qnet_buffer{};
}

// Fields --------------------------------------------------------------------

// Stores one parsed field; a repeated name replaces the earlier value.
void field_set(void* ctx, const char* name, const char* value)
{
    // The key length counts the terminating zero; the stored value is a pool copy of the parsed
    // text, so the split buffer can be freed afterwards.
    hash_set_free(static_cast<hash_table*>(ctx), name, static_cast<int32_t>(std::strlen(name) + 1), text_dup(value));
}

// Transfers -----------------------------------------------------------------

size_t write_reply(char* chunk, size_t size, size_t count, void* userdata)
{
    // libcurl's write callback. Returning fewer bytes than offered makes libcurl end the transfer
    // with an error, which collect turns into status 0.
    auto* conn = static_cast<qnet_connection*>(userdata);
    size_t n = size * count;
    // With no reply in flight the bytes are accepted and dropped, so the transfer can still
    // finish.
    if (!conn->in_flight)
        return n;
    // A reply larger than any the service sends ends the transfer instead
    // of growing without limit.
    if (n > QNET_MAX_REPLY - conn->in_flight->data.len)
        return 0;
    // Reached only when the chunk fits: the check above compares n with the room left, which
    // cannot overflow; with len 1048000 only 576 more bytes are accepted.
    buffer_append(&conn->in_flight->data, chunk, n);
    return n;
}

void queue_free_requests(dyn_array* queue)
{
    while (!dyn_array_is_empty(queue))
        qnet_request_free(static_cast<qnet_request*>(dyn_array_shift(queue)));
    dyn_array_clear(queue);
}

// Example: with wanted "text/plain", both "TEXT/PLAIN" and "text/plain; charset=utf-8" match, but
// "text/plainer" does not, since the byte after the prefix must be the end, ';' or a space.
bool has_content_type(const char* type, const char* wanted)
{
    // "type; charset=..." counts as the type itself.
    if (!type)
        return false;
    size_t n = std::strlen(wanted);
    return !strncasecmp(type, wanted, n) && (type[n] == 0 || type[n] == ';' || type[n] == ' ');
}

void collect(qnet_connection* conn)
{
    // Detached first, so the connection counts as idle whatever happens below.
    qnet_reply* reply = conn->in_flight;
    conn->in_flight = nullptr;

    CURLMsg* done = nullptr;
    int left = 0;
    // Drains every queued message; done ends up pointing at the last one only when that is the
    // completion of this connection's easy handle.
    while (CURLMsg* msg = curl_lib.multi_info_read(conn->multi, &left))
        done = (msg->msg == CURLMSG_DONE && msg->easy_handle == conn->easy) ? msg : nullptr;
    CURLcode result = done ? done->data.result : CURLE_OK;
    // The handle leaves the multi so qnet_send_next can reset and add it again; the multipart form
    // was only needed while sending.
    curl_lib.multi_remove_handle(conn->multi, conn->easy);
    if (conn->mime) {
        curl_lib.mime_free(conn->mime);
        conn->mime = nullptr;
    }
    // Without a completion message the reply is freed and nothing reaches the replies queue.
    if (!done) {
        qnet_reply_free(reply);
        return;
    }

    // A transfer that failed has no status: it must never pass for a
    // success (a failed "B" would otherwise drop the ticket).
    reply->status = 200;
    long code = 0;
    // A libcurl failure, including write_reply's refusal of an oversize body, gives 0; otherwise a
    // nonzero response code replaces 200.
    if (result != CURLE_OK)
        reply->status = 0;
    else if (curl_lib.easy_getinfo(conn->easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0)
        reply->status = static_cast<int>(code);
    // type stays null after a failed transfer, which makes both content-type checks below false.
    char* type = nullptr;
    if (result != CURLE_OK || curl_lib.easy_getinfo(conn->easy, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK)
        type = nullptr;

    bool form = has_content_type(type, QNET_FORM_TYPE);
    if (reply->data.len > 0 && has_content_type(type, QNET_SCRAMBLED_TYPE)) {
        // Decodes in place and writes the decoded length back as len; an unscrambled body is then
        // split as a form whatever its declared type.
        size_t n = qnet_base64_decode(reply->data.data, reply->data.len);
        reply->data.len = static_cast<uint32_t>(n);
        reply->data.data[n] = 0;
        if (n > 0)
            qnet_unscramble(reinterpret_cast<uint8_t*>(reply->data.data), n, conn->key);
        form = true;
    }
    // A 200 reply is split only when the request asked for parsing, but every non-200 form reply
    // is split, so error replies carry their fields; status 0 counts as non-200.
    if (form && ((reply->status == 200 && reply->parse) || reply->status != 200)) {
        // Splitting destroys its input; the raw body stays readable.
        char* copy = static_cast<char*>(pool_alloc(reply->data.len + 1));
        if (reply->data.len)
            std::memcpy(copy, reply->data.data, reply->data.len);
        copy[reply->data.len] = 0;
        qnet_form_split(copy, reply->data.len, field_set, &reply->fields);
        pool_free(copy);
    }
    // Ticket bookkeeping only on success: a new "T" replaces the ticket and restarts seq
    // numbering, and a successful "B" drops the ticket even when it also carried a "T", because
    // that check runs second.
    if (reply->status == 200) {
        if (const char* t = qnet_field_value(&reply->fields, "T")) {
            pool_free(conn->ticket);
            conn->ticket = text_dup(t);
            conn->report_number = 0;  // a new ticket counts from 1
        }
        if (!std::strcmp(reply->command, "B")) {
            pool_free(conn->ticket);
            conn->ticket = nullptr;
        }
    }
    // One transfer at a time means replies queue in the order their requests were sent.
    dyn_array_push(&conn->replies, reply);
}

}  // namespace

// Settings ------------------------------------------------------------------

const char* qnet_scoreboard_url()
{
    const GameIdentity& id = game_identity();
    const char* url = id.scoreboard_url_setting ? std::getenv(id.scoreboard_url_setting) : nullptr;
    // An environment variable that is set but empty falls back to the identity's default address.
    if (url && *url)
        return url;
    return id.scoreboard_url ? id.scoreboard_url : "";
}

namespace {

// The identity's default key, or a key of zeros when it has no valid one.
const char* default_key()
{
    // The identity's own key is checked too, so a malformed built-in key is not used.
    const char* key = game_identity().scoreboard_key;
    return key && qnet_key_valid(key) ? key : "0000000000000000";
}

}  // namespace

const char* qnet_key()
{
    // Chosen on the first call and kept for the process; qnet_set_key overwrites it, after which
    // the environment is not read.
    if (!qnet_state.key_chosen) {
        const char* setting = game_identity().scoreboard_key_setting;
        const char* env = setting ? std::getenv(setting) : nullptr;
        // The warning is logged only on the first call, since later calls skip this block.
        if (env && !qnet_key_valid(env))
            warning_log("%s must be 16 printable characters; using the default key", setting);
        // Copies exactly QNET_KEY_SIZE bytes; the extra byte of key stays zero.
        std::memcpy(qnet_state.key, env && qnet_key_valid(env) ? env : default_key(), QNET_KEY_SIZE);
        qnet_state.key_chosen = true;
    }
    return qnet_state.key;
}

bool qnet_set_key(const char* key)
{
    // Null selects the identity's default, not the environment setting.
    if (!key)
        key = default_key();
    if (!qnet_key_valid(key))
        return false;
    std::memcpy(qnet_state.key, key, QNET_KEY_SIZE);
    qnet_state.key_chosen = true;
    return true;
}

// Library -------------------------------------------------------------------

bool http_startup()
{
    if (qnet_state.curl_started)
        return true;
    // After a failed load curl_lib_load keeps returning false without retrying, so this fails at
    // once on later calls.
    if (!curl_lib_load() || curl_lib.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        http_available = 0;
        online_unavailable = 1;
        return false;
    }
    qnet_state.curl_started = true;
    http_available = 1;
    return true;
}

void http_shutdown()
{
    if (!qnet_state.curl_started)
        return;
    // Only paired with a successful global_init, and at most once per start.
    curl_lib.global_cleanup();
    qnet_state.curl_started = false;
}

// Connections ---------------------------------------------------------------

qnet_connection* qnet_connect_new(const char* url)
{
    // http_available is checked before http_startup, so after a failed startup no later connection
    // tries again.
    if (!http_available || !url || !http_startup())
        return nullptr;
    CURLM* multi = curl_lib.multi_init();
    CURL* easy = curl_lib.easy_init();
    // Whichever handle was made is released, so a half-made connection leaves neither behind.
    if (!multi || !easy) {
        if (easy)
            curl_lib.easy_cleanup(easy);
        if (multi)
            curl_lib.multi_cleanup(multi);
        return nullptr;
    }
    auto* conn = static_cast<qnet_connection*>(pool_alloc(sizeof(qnet_connection)));
    // Placement new applies the member initializers to the pool block before any field is set.
    new (conn) qnet_connection{};
    conn->active = 1;
    conn->url = text_dup(url);
    conn->multi = multi;
    conn->easy = easy;
    conn->encode = 1;
    // The key is copied, so a later qnet_set_key does not change this connection.
    std::memcpy(conn->key, qnet_key(), QNET_KEY_SIZE);
    // The newest connection takes over as the one qnet_at_quit says goodbye on; an earlier one
    // stays open and must be freed by its owner.
    qnet_state.live = conn;
    return conn;
}

void qnet_connect_free(qnet_connection* conn)
{
    if (!conn)
        return;
    // Cleared first, so qnet_at_quit never reaches a freed connection.
    if (qnet_state.live == conn)
        qnet_state.live = nullptr;
    // A running transfer is detached from the multi before its reply and the handles are released.
    if (conn->in_flight) {
        curl_lib.multi_remove_handle(conn->multi, conn->easy);
        qnet_reply_free(conn->in_flight);
    }
    if (conn->mime)
        curl_lib.mime_free(conn->mime);
    queue_free_requests(&conn->pending);
    while (!dyn_array_is_empty(&conn->replies))
        qnet_reply_free(static_cast<qnet_reply*>(dyn_array_shift(&conn->replies)));
    dyn_array_clear(&conn->replies);
    if (conn->easy)
        curl_lib.easy_cleanup(conn->easy);
    if (conn->multi)
        curl_lib.multi_cleanup(conn->multi);
    pool_free(conn->ticket);
    pool_free(conn->url);
    pool_free(conn);
}

bool qnet_has_ticket(const qnet_connection* conn) { return conn && conn->ticket; }

bool qnet_busy(const qnet_connection* conn)
{
    return conn && (conn->in_flight || !dyn_array_is_empty(&conn->pending));
}

// Requests ------------------------------------------------------------------

qnet_request* qnet_request_new(qnet_connection* conn, const char* command, unsigned options)
{
    if (!usable(conn) || !command)
        return nullptr;
    auto* req = static_cast<qnet_request*>(pool_alloc(sizeof(qnet_request)));
    new (req) qnet_request{};
    req->command = text_dup(command);
    req->options = options;
    // Scrambling is fixed at creation, so changing conn->encode affects only later requests.
    req->scrambled = conn->encode;
    // "C" is always the body's first field.
    qnet_add_field(req, "C", command);
    if (options & QNET_REPLACE_PENDING) {
        // Matching requests are freed and their slots nulled during the walk, then compacted once,
        // which keeps indexes stable inside the loop. The request in flight is no longer pending
        // and is never replaced.
        for (uint32_t i = 0; i < conn->pending.count; ++i) {
            void*& slot = dyn_array_at(&conn->pending, i);
            auto* queued = static_cast<qnet_request*>(slot);
            if (queued && !std::strcmp(queued->command, command)) {
                qnet_request_free(queued);
                slot = nullptr;
            }
        }
        dyn_array_compact(&conn->pending);
    }
    dyn_array_push(&conn->pending, req);
    return req;
}

void qnet_add_field(qnet_request* req, const char* name, const char* value)
{
    if (!req || !name || !value)
        return;
    // The "&" goes only between fields, so a hello body reads "C=H&pn=...".
    if (req->body.len)
        buffer_append(&req->body, "&", 1);
    buffer_append_encoded(&req->body, name);
    buffer_append(&req->body, "=", 1);
    buffer_append_encoded(&req->body, value);
}

void qnet_add_int(qnet_request* req, const char* name, int n)
{
    char digits[16];
    // 16 bytes hold any 32-bit int: "-2147483648" is 11 characters plus the zero.
    std::snprintf(digits, sizeof digits, "%d", n);
    qnet_add_field(req, name, digits);
}

qnet_request* qnet_request_new_with(qnet_connection* conn, const char* command, unsigned options, ...)
{
    qnet_request* req = qnet_request_new(conn, command, options);
    if (!req)
        return nullptr;
    va_list ap;
    va_start(ap, options);
    // A pair whose value is null also ends the list, and its name is not added.
    for (;;) {
        const char* name = va_arg(ap, const char*);
        if (!name)
            break;
        const char* value = va_arg(ap, const char*);
        if (!value)
            break;
        qnet_add_field(req, name, value);
    }
    va_end(ap);
    return req;
}

qnet_request* qnet_hello(qnet_connection* conn, const char* player_name)
{
    if (!player_name)
        return nullptr;
    // The cast gives the terminating null the pointer type va_arg reads.
    return qnet_request_new_with(conn, "H", QNET_PARSE_REPLY | QNET_REPLACE_PENDING, "pn", player_name,
                                 static_cast<const char*>(nullptr));
}

qnet_request* qnet_bye(qnet_connection* conn)
{
    return qnet_request_new(conn, "B", QNET_NEEDS_TICKET | QNET_PARSE_REPLY | QNET_REPLACE_PENDING);
}

void qnet_request_free(qnet_request* req)
{
    if (!req)
        return;
    pool_free(req->command);
    buffer_free(&req->body);
    pool_free(req);
}

// Transfers -----------------------------------------------------------------

void qnet_send_next(qnet_connection* conn)
{
    // Nothing starts while a transfer is in flight, so at most one request per connection is on
    // the wire.
    if (!usable(conn) || conn->in_flight || dyn_array_is_empty(&conn->pending))
        return;
    CURL* easy = conn->easy;
    // easy_reset clears every option of the previous transfer, its multipart post included, before
    // the new ones are set.
    curl_lib.easy_reset(easy);
    curl_lib.easy_setopt(easy, CURLOPT_URL, conn->url);

    auto* req = static_cast<qnet_request*>(dyn_array_shift(&conn->pending));
    if (req->options & QNET_NEEDS_TICKET) {
        // Freed without a reply, so the caller never hears of it.
        if (!conn->ticket) {
            qnet_request_free(req);
            return;
        }
        // Numbered when sent, so that a replaced request leaves no gap and
        // the service can tell a replayed copy from a new report.
        qnet_add_field(req, "seq", text_format("%lld", static_cast<long long>(++conn->report_number)));
        // seq and T follow the caller's fields; after a fresh ticket the first ticketed request
        // sends seq=1.
        qnet_add_field(req, "T", conn->ticket);
    }

    auto* reply = static_cast<qnet_reply*>(pool_alloc(sizeof(qnet_reply)));
    new (reply) qnet_reply{};
    reply->command = text_dup(req->command);
    reply->parse = (req->options & QNET_PARSE_REPLY) ? 1 : 0;

    // The body moves into the reply, which outlives the transfer.
    reply->request_body = req->body;
    // Emptied so qnet_request_free below leaves the bytes libcurl will read alone.
    req->body = qnet_buffer{};
    qnet_buffer* body = &reply->request_body;
    if (req->scrambled && body->len > 0) {
        // Scrambled in place with the key the connection copied when it was created.
        qnet_scramble(reinterpret_cast<uint8_t*>(body->data), body->len, conn->key);
        conn->mime = curl_lib.mime_init(easy);
        curl_mimepart* part = curl_lib.mime_addpart(conn->mime);
        curl_lib.mime_name(part, QNET_PART_NAME);
        curl_lib.mime_data(part, body->data, body->len);
        curl_lib.easy_setopt(easy, CURLOPT_MIMEPOST, conn->mime);
    } else {
        // CURLOPT_POSTFIELDS does not copy the data, which is why the body lives in the reply; an
        // empty body is still sent as a POST.
        curl_lib.easy_setopt(easy, CURLOPT_POSTFIELDS, body->data ? body->data : "");
        curl_lib.easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->len));
    }
    qnet_request_free(req);

    // Keeps libcurl from using signals for its timeouts.
    curl_lib.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The address is a setting: only the web's schemes may be used.
    curl_lib.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_lib.easy_setopt(easy, CURLOPT_TIMEOUT_MS, qnet_transfer_timeout_ms);
    curl_lib.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, qnet_connect_timeout_ms);
    curl_lib.easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_reply);
    curl_lib.easy_setopt(easy, CURLOPT_WRITEDATA, conn);
    // From here qnet_busy reports true and write_reply has a reply to append to.
    conn->in_flight = reply;
    curl_lib.multi_add_handle(conn->multi, easy);
}

void qnet_pump(qnet_connection* conn)
{
    if (!usable(conn))
        return;
    // A call that starts a request returns without performing, so the first bytes move on the next
    // pump.
    if (!conn->in_flight) {
        qnet_send_next(conn);
        return;
    }
    int running = 0;
    curl_lib.multi_perform(conn->multi, &running);
    // running reaches 0 once the single easy handle has finished, successfully or not.
    if (running == 0)
        collect(conn);
}

qnet_reply* qnet_next_reply(qnet_connection* conn)
{
    if (!usable(conn) || dyn_array_is_empty(&conn->replies))
        return nullptr;
    return static_cast<qnet_reply*>(dyn_array_shift(&conn->replies));
}

void qnet_reply_free(qnet_reply* reply)
{
    if (!reply)
        return;
    pool_free(reply->command);
    buffer_free(&reply->data);
    buffer_free(&reply->request_body);
    hash_clear(&reply->fields, 1);
    pool_free(reply);
}

void qnet_goodbye(qnet_connection* conn)
{
    if (!usable(conn))
        return;
    // Earlier requests are dropped so "B" is the only one queued; a transfer already in flight is
    // not cancelled and finishes first. Without a ticket "B" is dropped in qnet_send_next and the
    // loop ends at once.
    queue_free_requests(&conn->pending);
    qnet_bye(conn);
    // This pump starts "B" when nothing else is in flight.
    qnet_pump(conn);
    for (int round = 0; round < GOODBYE_ROUNDS && qnet_busy(conn); ++round) {
        for (int i = 0; i < GOODBYE_PUMPS && qnet_busy(conn); ++i)
            qnet_pump(conn);
        // The pause between rounds ends early when the socket has news, so
        // a prompt service is not kept waiting a whole second.
        if (qnet_busy(conn))
            curl_lib.multi_poll(conn->multi, nullptr, 0, GOODBYE_WAIT_MS, nullptr);
    }
}

void qnet_at_quit()
{
    // Only the newest unfreed connection gets a goodbye; http_shutdown runs even when there is
    // none.
    if (qnet_connection* conn = qnet_state.live) {
        qnet_goodbye(conn);
        qnet_connect_free(conn);
    }
    http_shutdown();
}

// Reply fields --------------------------------------------------------------

const char* qnet_field_value(const hash_table* fields, const char* name)
{
    if (!fields || !name)
        return nullptr;
    return static_cast<const char*>(hash_get_text(fields, name));
}

int qnet_get_count(const hash_table* fields, const char* name)
{
    return qnet_parse_count(qnet_field_value(fields, name));
}

char* qnet_get_item(const hash_table* fields, const char* name, int i)
{
    // Rejected before the cast, which would turn a negative index into a huge one.
    if (i < 0)
        return nullptr;
    size_t len = 0;
    const char* item = qnet_list_item(qnet_field_value(fields, name), static_cast<uint32_t>(i), &len);
    // The item lies inside the field's text and is not zero-terminated there, so it is copied by
    // its length.
    return item ? text_ndup(item, len) : nullptr;
}
