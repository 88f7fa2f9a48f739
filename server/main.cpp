// tamsi-scoreboard: the self-hosted online scoreboard for Tamsi Voro.
//
// Runs until SIGINT or SIGTERM.  Prints one line with the address it
// listens on (useful with --port 0, which picks a free port).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qnet_codec.h"
#include "scoreboard_names.h"
#include "scoreboard_service.h"

namespace {

// Prints the help text to `to`. The bracketed defaults come from the options' own initialisers, so
// the text follows any change to them.
void usage(FILE* to)
{
    // Default-constructed, so it holds the defaults that main starts from before any option is
    // parsed.
    const ServiceOptions d;
    // The arguments must follow the order of the conversion specifiers. The 64-bit limits are cast
    // to long long to match %lld, and the unsigned fields match %u.
    std::fprintf(to,
                 "Usage: tamsi-scoreboard [options]\n"
                 "\n"
                 "The online scoreboard service of Tamsi Voro (HTTP, path %s).\n"
                 "\n"
                 "  --listen ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --port N             port (default %d; 0 picks a free port)\n"
                 "  --store KIND         sqlite (default) or postgres\n"
                 "  --db TARGET          sqlite: the database file (default tamsi-scoreboard.db);\n"
                 "                       postgres: a libpq connection string such as\n"
                 "                       \"host=/run/postgresql dbname=tamsi\" (default: libpq's\n"
                 "                       $PGHOST, $PGDATABASE, ...; keep passwords in ~/.pgpass)\n"
                 "  --key KEY            16-character scrambling key shared with the game\n"
                 "                       (default: $%s, else the built-in default;\n"
                 "                       the environment keeps it out of process lists)\n"
                 "  --sync full|normal   sqlite: full makes every commit reach the disk before its\n"
                 "                       reply (default); normal is faster, and a killed service\n"
                 "                       still keeps every acknowledged score, but a machine crash\n"
                 "                       may not\n"
                 "\n"
                 "Limits (defaults in brackets):\n"
                 "  --ticket-ttl SECS          a ticket expires this long after its last use [%lld]\n"
                 "  --max-tickets N            live tickets at once; the least recently used\n"
                 "                             makes room for a new one [%lld]\n"
                 "  --tickets-per-address N    live tickets of one address, likewise [%lld]\n"
                 "  --hellos-per-minute N      logins from one address in a minute [%u]\n"
                 "  --max-connections N        connections at once [%u]\n"
                 "  --max-per-address N        connections from one address at once [%u]\n"
                 "  --idle-timeout SECS        a silent connection is closed [%u]\n"
                 "  --header-timeout SECS      time for a request's headers [%u]\n"
                 "  --body-timeout SECS        time for a request's body after its headers [%u]\n"
                 "  --points-per-second N      the fastest plausible scoring [%lld]\n"
                 "  --score-allowance N        points allowed on top of that rate [%lld]\n"
                 "  --help                     this text\n"
                 "\n"
                 "Point the game at it with TAMSI_SCOREBOARD_URL=http://HOST:PORT%s\n",
                 SCOREBOARD_SCRIPT_PATH, SCOREBOARD_DEFAULT_PORT, SCOREBOARD_KEY_SETTING, static_cast<long long>(d.limits.ticket_ttl_s),
                 static_cast<long long>(d.limits.max_tickets), static_cast<long long>(d.limits.max_tickets_per_address),
                 d.hellos_per_minute, d.max_connections, d.max_per_address, d.idle_timeout_s, d.header_timeout_s,
                 d.body_timeout_s, static_cast<long long>(d.limits.max_points_per_second),
                 static_cast<long long>(d.limits.score_allowance), SCOREBOARD_SCRIPT_PATH);
}

// The numeric options: name, bounds, and where the value goes.
struct NumberOption {
    // Compared with the whole argument by strcmp, so "--port=80" matches no option.
    const char* name;
    // Inclusive bounds checked by parse_number; for example --port accepts 0 and 65535 but rejects
    // 70000.
    long long low, high;
    // Called only with a value already inside the bounds, so narrowing to int or unsigned cannot
    // overflow.
    void (*set)(ServiceOptions*, long long);
};

// The lambdas capture nothing, so each converts to a plain function pointer, which lets the table
// be constexpr. A new numeric option needs only a row here; main finds it by a linear search.
constexpr NumberOption NUMBER_OPTIONS[] = {
    {"--port", 0, 65535, [](ServiceOptions* o, long long v) { o->port = static_cast<int>(v); }},
    {"--ticket-ttl", 0, 365LL * 24 * 3600, [](ServiceOptions* o, long long v) { o->limits.ticket_ttl_s = v; }},
    {"--max-tickets", 1, 100000000, [](ServiceOptions* o, long long v) { o->limits.max_tickets = v; }},
    {"--tickets-per-address", 1, 100000000,
     [](ServiceOptions* o, long long v) { o->limits.max_tickets_per_address = v; }},
    {"--hellos-per-minute", 1, 1000000,
     [](ServiceOptions* o, long long v) { o->hellos_per_minute = static_cast<unsigned>(v); }},
    {"--max-connections", 1, 100000,
     [](ServiceOptions* o, long long v) { o->max_connections = static_cast<unsigned>(v); }},
    {"--max-per-address", 1, 100000,
     [](ServiceOptions* o, long long v) { o->max_per_address = static_cast<unsigned>(v); }},
    {"--idle-timeout", 1, 3600, [](ServiceOptions* o, long long v) { o->idle_timeout_s = static_cast<unsigned>(v); }},
    {"--header-timeout", 1, 3600,
     [](ServiceOptions* o, long long v) { o->header_timeout_s = static_cast<unsigned>(v); }},
    {"--body-timeout", 1, 3600, [](ServiceOptions* o, long long v) { o->body_timeout_s = static_cast<unsigned>(v); }},
    {"--points-per-second", 1, 1000000000LL,
     [](ServiceOptions* o, long long v) { o->limits.max_points_per_second = v; }},
    {"--score-allowance", 0, 1000000000LL, [](ServiceOptions* o, long long v) { o->limits.score_allowance = v; }},
};

// Accepts what strtoll reads as one whole decimal number and nothing after it. "12x", "" and
// values that overflow long long are rejected, as is anything outside low..high.
bool parse_number(const char* s, long long low, long long high, long long* out)
{
    char* end = nullptr;
    // strtoll sets errno only on error, so a stale value left by an earlier call would reject a
    // valid number.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // strtoll returns 0 for an empty string and leaves end on its terminator, so without the !*s
    // test an empty value would read as 0.
    if (!*s || *end || errno || v < low || v > high)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ServiceOptions options;
    // Read before the argument loop, so --key on the command line overrides the environment.
    if (const char* key = std::getenv(SCOREBOARD_KEY_SETTING))
        options.key = key;
    // Records whether --db appeared, because with postgres the default database target is cleared
    // after the loop.
    bool db_given = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Takes the next argument by advancing the captured i, so the loop does not treat the
        // value as an option. A missing value exits with 2, the status used for every command-line
        // error.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tamsi-scoreboard: %s needs a value\n", a);
                std::exit(2);
            }
            return argv[++i];
        };
        const NumberOption* number = nullptr;
        // Without a break the last matching row wins; the option names are distinct, so at most
        // one matches.
        for (const NumberOption& o : NUMBER_OPTIONS)
            if (!std::strcmp(a, o.name))
                number = &o;
        if (number) {
            long long n = 0;
            // value() is called only after the option is known, so a numeric option still consumes
            // its value even when the number is rejected.
            if (!parse_number(value(), number->low, number->high, &n)) {
                std::fprintf(stderr, "tamsi-scoreboard: %s takes a whole number from %lld to %lld\n", a, number->low,
                             number->high);
                // Command-line errors exit with 2; a service that fails to start exits with 1.
                return 2;
            }
            number->set(&options, n);
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--listen")) {
            options.listen = value();
        } else if (!std::strcmp(a, "--store")) {
            const char* kind = value();
            if (!std::strcmp(kind, "sqlite")) {
                options.store = StoreKind::sqlite;
            } else if (!std::strcmp(kind, "postgres")) {
                options.store = StoreKind::postgres;
            } else {
                std::fprintf(stderr, "tamsi-scoreboard: --store takes sqlite or postgres\n");
                return 2;
            }
        } else if (!std::strcmp(a, "--db")) {
            options.db = value();
            db_given = true;
        } else if (!std::strcmp(a, "--key")) {
            options.key = value();
        } else if (!std::strcmp(a, "--sync")) {
            const char* mode = value();
            // Both words are checked first, so a misspelt mode is rejected instead of silently
            // meaning normal.
            if (std::strcmp(mode, "full") != 0 && std::strcmp(mode, "normal") != 0) {
                std::fprintf(stderr, "tamsi-scoreboard: --sync takes full or normal\n");
                return 2;
            }
            // full_sync is true only for "full"; "normal" turns it off.
            options.limits.full_sync = !std::strcmp(mode, "full");
        } else {
            // Any other argument lands here, including plain words that are not options.
            std::fprintf(stderr, "tamsi-scoreboard: unknown option %s\n", a);
            usage(stderr);
            return 2;
        }
    }
    // PostgreSQL without --db: libpq's own defaults and environment.
    if (options.store == StoreKind::postgres && !db_given)
        options.db.clear();

    // The daemon's threads inherit this mask, so the signals wait for sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before service_start so that the signals stay pending for sigwait instead of ending
    // the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Ignoring SIGPIPE keeps the process alive when it writes to a closed connection; the write
    // fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    // On failure service_start returns null and leaves the reason in error.
    Service* service = service_start(options, &error);
    if (!service) {
        std::fprintf(stderr, "tamsi-scoreboard: %s\n", error.c_str());
        return 1;
    }
    // The port is taken from the running service, not from options.port, so with --port 0 the line
    // shows the port actually chosen.
    std::printf("tamsi-scoreboard listening on http://%s:%d%s\n", options.listen.c_str(), service_port(service),
                SCOREBOARD_SCRIPT_PATH);
    // When stdout is a pipe it is fully buffered, so without the flush a reader would not see the
    // address line until exit.
    std::fflush(stdout);
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; either one leads to the same clean stop.
    sigwait(&signals, &signal);
    service_stop(service);
    return 0;
}
