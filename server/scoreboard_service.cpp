/*
 * Serves the scoreboard over libmicrohttpd. on_request gathers a POST body through a post
 * processor into a RequestContext, unscrambles it when it came as the scrambled part, and hands
 * the fields to service_handle, which picks the hello, report or bye handler by the command field;
 * those handlers call the store. Replies are name and value pairs that reply_form turns into a
 * strictly URL-encoded form, sent back plain or scrambled and Base64-encoded to match the request.
 * Each connection also carries a ConnectionWatch whose deadline moves from header time to body
 * time to none as a request goes on, and a watchdog thread shuts down sockets that pass it. The
 * watches are shared with that thread under watch_lock, while hello_windows and the store are
 * touched only from the daemon's thread; service_stop joins the watchdog, then stops the daemon,
 * then closes the store.
 */
#include "scoreboard_service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unicode/uchar.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "qnet_codec.h"
#include "scoreboard_names.h"

namespace {

using Clock = std::chrono::steady_clock;

// One open connection as the watchdog sees it.  Made when libmicrohttpd
// accepts the connection and freed when it closes it (socket context).
struct ConnectionWatch {
    // The socket descriptor from libmicrohttpd, used only by the watchdog to shut the connection
    // down.
    int fd = -1;
    Clock::time_point deadline = Clock::time_point::max();  // max while a reply goes out
    bool ended = false;                                     // shut down by the watchdog
};

// Hellos of one address in the current minute.
struct HelloWindow {
    int64_t start = 0;  // second of the first hello counted
    // Hellos counted since start, including the one that opened the window.
    unsigned count = 0;
};

}  // namespace

// Everything one running service owns; made by service_start and freed by service_stop, or by
// service_start itself when a later step fails.
struct Service {
    MHD_Daemon* daemon = nullptr;
    ScoreStore store;
    ServiceOptions options;
    // The 16 key bytes taken from the options or the default; the same key unscrambles requests
    // and scrambles replies.
    uint8_t key[QNET_KEY_SIZE] = {};
    // The port libmicrohttpd actually bound, so a requested port 0 reports the real one.
    int port = 0;
    // Daemon thread only.
    std::unordered_map<std::string, HelloWindow> hello_windows;
    // Shared by the daemon thread and the watchdog, under watch_lock.
    std::mutex watch_lock;
    // Lets service_stop wake the watchdog at once instead of waiting out its period.
    std::condition_variable watch_wake;
    std::unordered_set<ConnectionWatch*> watches;
    // Set by service_stop; the watchdog loop ends when it sees it.
    bool stopping = false;
    std::thread watchdog;
};

namespace {

// How often the watchdog scans, so a connection may outlive its deadline by up to about this long.
constexpr auto WATCHDOG_PERIOD = std::chrono::milliseconds(200);
// Length of one hello window in seconds.
constexpr int64_t HELLO_WINDOW_S = 60;

// One HTTP request while its body arrives.
struct RequestContext {
    // Null when libmicrohttpd could not make a post processor for the body's content type;
    // on_request has then already answered 415.
    MHD_PostProcessor* post = nullptr;
    // Raw upload bytes seen, counted apart from the post processor so that a chunked body without
    // Content-Length is bounded too.
    size_t body_bytes = 0;
    // Set when a size or count limit is passed; when the answer is chosen it outranks malformed.
    bool too_large = false;
    bool malformed = false;
    // True once the scrambled part was seen; the reply then goes back scrambled as well.
    bool scrambled = false;
    std::string scrambled_body;
    // Plain fields as they arrive, plus, at the end, the fields split from scrambled_body.
    ServiceFields fields;
};

// Integers of the score report: decimal digits only, no sign.
bool parse_amount(const std::string& s, int64_t* out)
{
    // Eighteen digits at most keep the value below 10^18, well inside int64_t, so the loop cannot
    // overflow; "42" gives 4*10+2 = 42, while "", "-1" or "4e2" are refused.
    if (s.empty() || s.size() > 18)
        return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// Null when the field is absent, which callers tell apart from an empty value.
const std::string* field(const ServiceFields& in, const char* name)
{
    auto it = in.find(name);
    return it == in.end() ? nullptr : &it->second;
}

// Drops anything already put in the reply so a refusal carries only qnet_error, and returns the
// status so callers can return it directly.
int refuse(ServiceReply* out, int status, const char* reason)
{
    out->clear();
    out->emplace_back("qnet_error", reason);
    return status;
}

// A counted list: the count, then every item, separated by commas.
template <typename Item>
std::string counted_list(const std::vector<ScoreRow>& rows, Item item)
{
    // Rows named A and B give "2,A,B"; no rows give "0". Items are not escaped here, which is why
    // service_label_valid refuses commas in names and places.
    std::string list = std::to_string(rows.size());
    for (const ScoreRow& row : rows) {
        list += ',';
        list += item(row);
    }
    return list;
}

// Counts a hello of the address; false when it is over its limit for the
// minute.
bool hello_allowed(Service* service, const std::string& address)
{
    // Windows are kept in whole seconds of store_now_ms.
    const int64_t now = store_now_ms() / 1000;
    auto& windows = service->hello_windows;
    auto it = windows.find(address);
    if (it == windows.end()) {
        // At the cap, windows whose minute is over are dropped first; if none are, the new address
        // is let through uncounted.
        if (windows.size() >= SERVICE_MAX_COUNTED_ADDRESSES)
            std::erase_if(windows, [&](const auto& w) { return now - w.second.start >= HELLO_WINDOW_S; });
        if (windows.size() < SERVICE_MAX_COUNTED_ADDRESSES)
            windows.emplace(address, HelloWindow{now, 1});
        return true;
    }
    HelloWindow& w = it->second;
    // A window at least HELLO_WINDOW_S old starts afresh with this hello as its first.
    if (now - w.start >= HELLO_WINDOW_S) {
        w = HelloWindow{now, 1};
        return true;
    }
    // With hellos_per_minute 60, hellos one to sixty pass (count climbs to 60) and the sixty-first
    // within the same window is refused.
    if (w.count >= service->options.hellos_per_minute)
        return false;
    ++w.count;
    return true;
}

// Checks the name, and the place only when one is given, before counting the hello, so malformed
// hellos do not use up the address's allowance; only a stored hello yields a ticket.
int handle_hello(Service* service, const ServiceFields& in, const std::string& address, ServiceReply* out)
{
    const std::string* name = field(in, "pn");
    const std::string* place = field(in, "pl");
    if (!name || !service_label_valid(*name, SERVICE_MAX_NAME))
        return refuse(out, 400, "name");
    // An absent place is stored as empty.
    std::string where = place ? *place : std::string();
    if (!where.empty() && !service_label_valid(where, SERVICE_MAX_PLACE))
        return refuse(out, 400, "place");
    if (!hello_allowed(service, address))
        return refuse(out, 429, "busy");
    std::string ticket;
    // Every result but ok reaches the client as a storage failure.
    switch (store_hello(&service->store, *name, where, address, &ticket)) {
    case StoreResult::ok:
        out->emplace_back("T", ticket);
        return 200;
    case StoreResult::bad_ticket:
    case StoreResult::stale:
    case StoreResult::implausible:
    case StoreResult::full:
    case StoreResult::failed:
        break;
    }
    return refuse(out, 500, "storage");
}

// Checks every field before touching the store, so a bad request never reaches store_report; then
// fetches the rows around the player's game and, for the full board, the best rows.
int handle_report(Service* service, const ServiceFields& in, ServiceReply* out)
{
    const std::string* ticket = field(in, "T");
    if (!ticket || ticket->empty())
        return refuse(out, 403, "ticket");
    int64_t score = 0, time = 0, number = 0;
    const std::string* pcs = field(in, "pcs");
    const std::string* pts = field(in, "pts");
    if (!pcs || !pts || !parse_amount(*pcs, &score) || !parse_amount(*pts, &time))
        return refuse(out, 400, "score");
    const std::string* seq = field(in, "seq");
    // Zero is refused, since a ticket's reports are numbered from 1.
    if (!seq || !parse_amount(*seq, &number) || number == 0)
        return refuse(out, 400, "seq");
    const std::string* mode = field(in, "Mode");
    // Mode defaults to "0"; "T" and "0" get the small board of SERVICE_SMALL_ROWS rows, "M" the
    // full one of SERVICE_FULL_ROWS.
    std::string board = mode ? *mode : "0";
    if (board != "T" && board != "M" && board != "0")
        return refuse(out, 400, "mode");
    bool full = board == "M";

    int64_t game = 0;
    // store_report fills in the game whose neighbours are fetched next; each failure maps to its
    // own status and reason.
    switch (store_report(&service->store, *ticket, number, score, time, &game)) {
    case StoreResult::ok:
        break;
    case StoreResult::bad_ticket:
        return refuse(out, 403, "ticket");
    case StoreResult::stale:
        return refuse(out, 409, "replay");
    case StoreResult::implausible:
        return refuse(out, 400, "score");
    case StoreResult::full:
        return refuse(out, 503, "busy");
    case StoreResult::failed:
        return refuse(out, 500, "storage");
    }

    std::vector<ScoreRow> rows;
    int own = 0;
    // own is filled by store_rows_around and sent unchanged as cpr.
    if (!store_rows_around(&service->store, game, full ? SERVICE_FULL_ROWS : SERVICE_SMALL_ROWS, &rows, &own))
        return refuse(out, 500, "storage");
    auto name = [](const ScoreRow& r) { return r.name; };
    auto place = [](const ScoreRow& r) { return r.place; };
    auto score_of = [](const ScoreRow& r) { return std::to_string(r.score); };
    auto time_of = [](const ScoreRow& r) { return std::to_string(r.time); };
    auto rank = [](const ScoreRow& r) { return std::to_string(r.rank); };
    // All lists describe the same rows in the same order, so a client pairs them by index.
    out->emplace_back("pn", counted_list(rows, name));
    out->emplace_back("pcs", counted_list(rows, score_of));
    out->emplace_back("pr", counted_list(rows, rank));
    out->emplace_back("cpr", std::to_string(own));
    if (full) {
        out->emplace_back("pl", counted_list(rows, place));
        out->emplace_back("ptm", counted_list(rows, time_of));
        std::vector<ScoreRow> best;
        // A failure here also discards the lists already added, since refuse clears the reply.
        if (!store_best(&service->store, SERVICE_FULL_ROWS, &best))
            return refuse(out, 500, "storage");
        out->emplace_back("pbn", counted_list(best, name));
        out->emplace_back("pbs", counted_list(best, score_of));
        out->emplace_back("pbl", counted_list(best, place));
        out->emplace_back("pbt", counted_list(best, time_of));
    }
    return 200;
}

int handle_bye(Service* service, const ServiceFields& in, ServiceReply* out)
{
    const std::string* ticket = field(in, "T");
    // A missing ticket answers 400 here, where a report answers 403.
    if (!ticket || ticket->empty())
        return refuse(out, 400, "ticket");
    // Ending a ticket that is already gone succeeds: the client's aim, no
    // ticket, holds either way.
    if (store_bye(&service->store, *ticket) != StoreResult::ok)
        return refuse(out, 500, "storage");
    out->emplace_back("ok", "1");
    return 200;
}

// The reply body: the fields as a form, escaped so that no stored text can
// forge a separator, a list comma or an escape.
std::string reply_form(const ServiceReply& reply)
{
    std::string body;
    for (const auto& [name, value] : reply) {
        if (!body.empty())
            body += '&';
        // Name and value are each encoded into a buffer one byte larger than qnet_url_encoded_size
        // reports, then cut to the length qnet_url_encode returns.
        std::string piece(qnet_url_encoded_size(name, QNET_ENCODE_STRICT) + 1, '\0');
        piece.resize(qnet_url_encode(name, piece.data(), QNET_ENCODE_STRICT));
        body += piece;
        body += '=';
        piece.assign(qnet_url_encoded_size(value, QNET_ENCODE_STRICT) + 1, '\0');
        piece.resize(qnet_url_encode(value, piece.data(), QNET_ENCODE_STRICT));
        body += piece;
    }
    return body;
}

MHD_Result send_text(MHD_Connection* connection, int status, const std::string& body, const char* type)
{
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_Result r = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    // The queued response keeps its own reference, so this one can be released at once.
    MHD_destroy_response(response);
    return r;
}

// Answers in the dress the request came in.
MHD_Result send_reply(Service* service, MHD_Connection* connection, int status, const ServiceReply& reply,
                      bool scrambled)
{
    std::string body = reply_form(reply);
    if (!scrambled)
        return send_text(connection, status, body, QNET_FORM_TYPE);
    // Scrambles the form in place, then Base64-encodes the result so the bytes travel as text.
    qnet_scramble(reinterpret_cast<uint8_t*>(body.data()), body.size(), service->key);
    std::string encoded(qnet_base64_encoded_size(body.size()) + 1, '\0');
    encoded.resize(qnet_base64_encode(reinterpret_cast<const uint8_t*>(body.data()), body.size(), encoded.data()));
    return send_text(connection, status, encoded, QNET_SCRAMBLED_TYPE);
}

// Called by the post processor for each chunk of each field; one value may arrive in several
// calls, so chunks are appended. Returning MHD_NO stops the processor, and too_large is set first
// so on_request answers 413 rather than treating the form as malformed.
MHD_Result post_field(void* cls, MHD_ValueKind, const char* key, const char*, const char*, const char*,
                      const char* data, uint64_t, size_t size)
{
    auto* ctx = static_cast<RequestContext*>(cls);
    // Chunks without a name are skipped.
    if (!key)
        return MHD_YES;
    if (!std::strcmp(key, QNET_PART_NAME)) {
        ctx->scrambled = true;
        // The scrambled part is bounded by SERVICE_MAX_BODY in total, not by the per-field limit.
        if (ctx->scrambled_body.size() + size > SERVICE_MAX_BODY) {
            ctx->too_large = true;
            return MHD_NO;
        }
        ctx->scrambled_body.append(data ? data : "", data ? size : 0);
        return MHD_YES;
    }
    // A new name past SERVICE_MAX_FIELDS is refused; further chunks of a name already present are
    // not.
    if (ctx->fields.size() >= SERVICE_MAX_FIELDS && !ctx->fields.count(key)) {
        ctx->too_large = true;
        return MHD_NO;
    }
    std::string& value = ctx->fields[key];
    if (value.size() + size > SERVICE_MAX_FIELD) {
        ctx->too_large = true;
        return MHD_NO;
    }
    if (data)
        value.append(data, size);
    return MHD_YES;
}

// The fields of an unscrambled body.  Values keep every byte they decode
// to, zero bytes included, so that the checks see what the plain dress
// would give them.  False when the form is over the field limits.
bool split_scrambled_form(const std::string& body, ServiceFields* fields)
{
    // Adds a spare byte for the decoder, then trims to the length it returns.
    auto decoded = [](std::string_view s) {
        std::string text(s);
        text.push_back('\0');  // qnet_url_decode's spare byte
        text.resize(qnet_url_decode(text.data(), s.size()));
        return text;
    };
    size_t start = 0;
    // With <= the text after the last '&' is a piece too, so "a=1&b&c=" gives a as "1" and c as
    // empty, skipping b for lack of '='; an empty body yields no fields.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        std::string_view piece(body.data() + start, end - start);
        size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            std::string name = decoded(piece.substr(0, eq));
            std::string value = decoded(piece.substr(eq + 1));
            // The limits match post_field's, but a repeated name replaces its value here.
            if (value.size() > SERVICE_MAX_FIELD || (fields->size() >= SERVICE_MAX_FIELDS && !fields->count(name)))
                return false;
            (*fields)[name] = std::move(value);
        }
        start = end + 1;
    }
    return true;
}

// Connection watch --------------------------------------------------------------

ConnectionWatch* watch_of(MHD_Connection* connection)
{
    // The ConnectionWatch that on_connection stored as the socket context, or null when it made
    // none.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionWatch*>(info->socket_context) : nullptr;
}

// Sets the time by which the connection must have moved on (seconds from
// now; 0: no limit while a reply goes out).
void watch_set(Service* service, MHD_Connection* connection, unsigned seconds)
{
    // A connection without a watch simply gets no deadline.
    ConnectionWatch* w = watch_of(connection);
    if (!w)
        return;
    std::lock_guard lock(service->watch_lock);
    // Seconds 10 give now plus 10 s; seconds 0 give time_point::max, which the watchdog never
    // reaches.
    w->deadline = seconds ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
}

void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code)
{
    auto* service = static_cast<Service*>(cls);
    switch (code) {
    // On accept, the connection first has header_timeout_s to send a request's headers.
    case MHD_CONNECTION_NOTIFY_STARTED: {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        // Without a descriptor no watch is made and the connection goes unwatched.
        if (!info)
            return;
        auto* w = new ConnectionWatch;
        w->fd = info->connect_fd;
        w->deadline = Clock::now() + std::chrono::seconds(service->options.header_timeout_s);
        std::lock_guard lock(service->watch_lock);
        // Inserted under the lock because the watchdog walks the set.
        service->watches.insert(w);
        *socket_context = w;
        return;
    }
    case MHD_CONNECTION_NOTIFY_CLOSED: {
        // Called before the socket is closed, so the watchdog never shuts a
        // descriptor that already belongs to someone else.
        auto* w = static_cast<ConnectionWatch*>(*socket_context);
        if (!w)
            return;
        {
            // Removed under the lock before the delete, so the watchdog cannot reach freed memory.
            std::lock_guard lock(service->watch_lock);
            service->watches.erase(w);
        }
        delete w;
        *socket_context = nullptr;
        return;
    }
    }
}

// Ends every connection past its time.  Shutting the socket down makes the
// daemon's thread see its end and close it in the usual way; a connection
// that keeps trickling bytes is ended all the same, which the daemon's own
// time-out (counted from the last byte) does not do.
void watchdog_main(Service* service)
{
    // The lock is held except while waiting, so callbacks that change watches block only during a
    // scan.
    std::unique_lock lock(service->watch_lock);
    while (!service->stopping) {
        // Wakes every WATCHDOG_PERIOD, or at once when service_stop notifies.
        service->watch_wake.wait_for(lock, WATCHDOG_PERIOD);
        const Clock::time_point now = Clock::now();
        for (ConnectionWatch* w : service->watches) {
            // ended keeps a connection from being shut again on later scans while the daemon
            // closes it.
            if (!w->ended && now >= w->deadline) {
                shutdown(w->fd, SHUT_RDWR);
                w->ended = true;
            }
        }
    }
}

// HTTP ------------------------------------------------------------------------------

std::string client_address(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // "?" stays when no address is known or its family is neither IPv4 nor IPv6, and all such
    // clients then share one hello window.
    char text[INET6_ADDRSTRLEN] = "?";
    if (info && info->client_addr) {
        const sockaddr* a = info->client_addr;
        if (a->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
        else if (a->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
}

// Queues the reply; from then on the connection has no deadline of ours
// until its next request may start.
MHD_Result answer(Service* service, MHD_Connection* connection, int status, const ServiceReply& reply,
                  bool scrambled)
{
    // Cleared first so the watchdog does not cut off a reply that is slow to send.
    watch_set(service, connection, 0);
    return send_reply(service, connection, status, reply, scrambled);
}

// libmicrohttpd calls this once when the headers are in, then once per body chunk, then once with
// no data; a null *con_cls marks the first call. The first call checks path, method and announced
// size and makes the post processor, later calls feed it, and the last chooses the answer.
MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                      const char* upload_data, size_t* upload_data_size, void** con_cls)
{
    auto* service = static_cast<Service*>(cls);
    auto* ctx = static_cast<RequestContext*>(*con_cls);
    if (!ctx) {
        // The headers are in; now the body has its own time.
        watch_set(service, connection, service->options.body_timeout_s);
        ServiceReply reply;
        if (std::strcmp(url, SCOREBOARD_SCRIPT_PATH) != 0)
            return answer(service, connection, refuse(&reply, 404, "path"), reply, false);
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
            return answer(service, connection, refuse(&reply, 405, "method"), reply, false);
        // A body announced as too large is refused before it is read.
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        // A length that strtoull cannot read counts as 0 and passes; the byte count below still
        // bounds the body.
        if (length && std::strtoull(length, nullptr, 10) > SERVICE_MAX_BODY)
            return answer(service, connection, refuse(&reply, 413, "size"), reply, false);
        // The context is stored before the processor check, so on_completed frees it even when the
        // answer is 415; 1024 is the processor's buffer size.
        ctx = new RequestContext;
        ctx->post = MHD_create_post_processor(connection, 1024, post_field, ctx);
        *con_cls = ctx;
        if (!ctx->post)
            return answer(service, connection, refuse(&reply, 415, "type"), reply, false);
        return MHD_YES;
    }
    if (*upload_data_size > 0) {
        ctx->body_bytes += *upload_data_size;
        // A body without a length (chunked) that grows too large ends its
        // connection: nothing more of it is read.
        if (ctx->body_bytes > SERVICE_MAX_BODY)
            return MHD_NO;
        // Once too_large or malformed is set, the rest of the body is read but ignored; a
        // processor failure counts as malformed only when post_field did not flag a limit.
        if (!ctx->too_large && !ctx->malformed && ctx->post &&
            MHD_post_process(ctx->post, upload_data, *upload_data_size) != MHD_YES && !ctx->too_large)
            ctx->malformed = true;
        *upload_data_size = 0;
        return MHD_YES;
    }
    if (!ctx->post)
        return MHD_YES;  // already answered (unsupported type)

    ServiceReply reply;
    // The scrambled part is unscrambled only now that it is whole; its fields join any plain ones
    // already gathered.
    if (!ctx->too_large && ctx->scrambled) {
        std::string& body = ctx->scrambled_body;
        qnet_unscramble(reinterpret_cast<uint8_t*>(body.data()), body.size(), service->key);
        ctx->too_large = !split_scrambled_form(body, &ctx->fields);
    }
    // Size refusals outrank form errors, and both answer in the request's dress.
    if (ctx->too_large)
        return answer(service, connection, refuse(&reply, 413, "size"), reply, ctx->scrambled);
    if (ctx->malformed)
        return answer(service, connection, refuse(&reply, 400, "form"), reply, ctx->scrambled);
    // The client's address keys the hello limit.
    int status = service_handle(service, ctx->fields, client_address(connection), &reply);
    return answer(service, connection, status, reply, ctx->scrambled);
}

// Runs when a request ends, answered or not: it restarts the header deadline for a possible next
// request on the same connection and frees the context with its processor.
void on_completed(void* cls, MHD_Connection* connection, void** con_cls, MHD_RequestTerminationCode)
{
    // A kept-alive connection must bring its next request's headers in time.
    auto* service = static_cast<Service*>(cls);
    watch_set(service, connection, service->options.header_timeout_s);
    auto* ctx = static_cast<RequestContext*>(*con_cls);
    // Requests refused on their first call never made a context.
    if (!ctx)
        return;
    if (ctx->post)
        MHD_destroy_post_processor(ctx->post);
    delete ctx;
    *con_cls = nullptr;
}

// General categories a name may not hold: nothing that hides, reorders or
// breaks text (control and format characters, line and paragraph
// separators), and nothing whose look nobody agreed on (private use,
// unassigned, lone surrogates).
constexpr uint32_t LABEL_REFUSED_CATEGORIES =
    U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK | U_GC_CO_MASK | U_GC_CN_MASK | U_GC_CS_MASK;

}  // namespace

// Decodes UTF-8 by hand, counting code points rather than bytes and refusing any malformed
// sequence. "é" is C3 A9: lead bits 0x03 and continuation bits 0x29 give (0x03<<6)|0x29 = 0xE9,
// one character.
bool service_label_valid(const std::string& s, size_t max_chars)
{
    size_t chars = 0;
    bool visible = false;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xc2 && c <= 0xdf) {
            cp = c & 0x1f;
            len = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            cp = c & 0x0f;
            len = 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            cp = c & 0x07;
            len = 4;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string is refused.
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms and code points past Unicode.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        // The comma is refused because counted_list separates items with it; surrogate code
        // points, which three-byte forms can encode, are caught by their general category.
        if (cp == ',' || (U_GET_GC_MASK(static_cast<UChar32>(cp)) & LABEL_REFUSED_CATEGORIES))
            return false;
        // Spaces are allowed but at least one other character is needed, so "   " is refused.
        if (!u_isUWhiteSpace(static_cast<UChar32>(cp)))
            visible = true;
        i += len;
        ++chars;
    }
    // An empty string has zero characters and fails here.
    return chars >= 1 && chars <= max_chars && visible;
}

// Picks the handler by the C field; a missing or unknown command answers 400.
int service_handle(Service* service, const ServiceFields& in, const std::string& address, ServiceReply* out)
{
    out->clear();
    const std::string* command = field(in, "C");
    if (!command)
        return refuse(out, 400, "command");
    if (*command == "H")
        return handle_hello(service, in, address, out);
    if (*command == "TVR")
        return handle_report(service, in, out);
    if (*command == "B")
        return handle_bye(service, in, out);
    return refuse(out, 400, "command");
}

// Checks key and address before allocating, opens the store before the daemon so the first request
// finds it open, and starts the watchdog only once the daemon runs; each failure undoes what was
// done and leaves a message in *error.
Service* service_start(const ServiceOptions& options, std::string* error)
{
    // An empty key selects the built-in default.
    const std::string key = options.key.empty() ? SCOREBOARD_DEFAULT_KEY : options.key;
    if (!qnet_key_valid(key.c_str())) {
        *error = "the key must be 16 printable characters";
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options.port));
    // Port 0 passes, letting the system choose a port that is read back below.
    if (options.port < 0 || options.port > 65535 || inet_pton(AF_INET, options.listen.c_str(), &address.sin_addr) != 1) {
        *error = "bad listen address or port: " + options.listen + ":" + std::to_string(options.port);
        return nullptr;
    }
    auto* service = new Service;
    service->options = options;
    std::memcpy(service->key, key.data(), QNET_KEY_SIZE);
    if (!store_open(&service->store, options.store, options.db, options.limits, error)) {
        delete service;
        return nullptr;
    }
    // The internal polling thread runs every callback on one thread, which is why hello_windows
    // and the store need no lock; MHD_USE_AUTO picks the polling method.
    service->daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, on_request, service,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_NOTIFY_COMPLETED, on_completed,
        service, MHD_OPTION_NOTIFY_CONNECTION, on_connection, service, MHD_OPTION_CONNECTION_LIMIT,
        options.max_connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.max_per_address,
        MHD_OPTION_CONNECTION_TIMEOUT, options.idle_timeout_s, MHD_OPTION_END);
    if (!service->daemon) {
        *error = "cannot listen on " + options.listen + ":" + std::to_string(options.port);
        store_close(&service->store);
        delete service;
        return nullptr;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(service->daemon, MHD_DAEMON_INFO_BIND_PORT);
    // Falls back to the requested port when the daemon cannot report it.
    service->port = info ? info->port : options.port;
    service->watchdog = std::thread(watchdog_main, service);
    return service;
}

// 0 for a null service.
int service_port(const Service* service) { return service ? service->port : 0; }

// The watchdog is stopped and joined first, then the daemon is stopped, so no request is running
// when the store closes.
void service_stop(Service* service)
{
    if (!service)
        return;
    {
        std::lock_guard lock(service->watch_lock);
        // Set under the lock so the watchdog cannot miss it between its check and its wait.
        service->stopping = true;
    }
    service->watch_wake.notify_all();
    service->watchdog.join();
    MHD_stop_daemon(service->daemon);
    store_close(&service->store);
    delete service;
}
