// tamsi-scoreboard: the self-hosted online scoreboard for Tamsi Voro.
//
// Runs until SIGINT or SIGTERM.  Prints one line with the address it
// listens on (useful with --port 0, which picks a free port).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qnet_codec.h"
#include "scoreboard_service.h"

namespace {

void usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: tamsi-scoreboard [options]\n"
                 "\n"
                 "The online scoreboard service of Tamsi Voro (HTTP, path %s).\n"
                 "\n"
                 "  --listen ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --port N             port (default %d; 0 picks a free port)\n"
                 "  --db PATH            SQLite database file (default tamsi-scoreboard.db)\n"
                 "  --key KEY            16-character scrambling key shared with the game\n"
                 "                       (default: $%s, else the built-in default;\n"
                 "                       the environment keeps it out of process lists)\n"
                 "  --ticket-ttl SECS    a ticket expires this long after its last use (default 7200)\n"
                 "  --max-tickets N      live tickets at once (default 100000)\n"
                 "  --sync full|normal   full: every commit reaches the disk before its reply\n"
                 "                       (default); normal: faster, and a killed service still\n"
                 "                       keeps every acknowledged score, but a machine crash may not\n"
                 "  --help               this text\n"
                 "\n"
                 "Point the game at it with TAMSI_SCOREBOARD_URL=http://HOST:PORT%s\n",
                 QNET_SCRIPT_PATH, QNET_DEFAULT_PORT, QNET_KEY_ENV, QNET_SCRIPT_PATH);
}

bool parse_number(const char* s, long long low, long long high, long long* out)
{
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (!*s || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ServiceOptions options;
    if (const char* key = std::getenv(QNET_KEY_ENV))
        options.key = key;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tamsi-scoreboard: %s needs a value\n", a);
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--listen")) {
            options.listen = value();
        } else if (!std::strcmp(a, "--port")) {
            if (!parse_number(value(), 0, 65535, &n)) {
                std::fprintf(stderr, "tamsi-scoreboard: bad port\n");
                return 2;
            }
            options.port = static_cast<int>(n);
        } else if (!std::strcmp(a, "--db")) {
            options.db_path = value();
        } else if (!std::strcmp(a, "--key")) {
            options.key = value();
        } else if (!std::strcmp(a, "--ticket-ttl")) {
            if (!parse_number(value(), 0, 365LL * 24 * 3600, &n)) {
                std::fprintf(stderr, "tamsi-scoreboard: bad ticket lifetime\n");
                return 2;
            }
            options.limits.ticket_ttl_s = n;
        } else if (!std::strcmp(a, "--max-tickets")) {
            if (!parse_number(value(), 1, 100000000, &n)) {
                std::fprintf(stderr, "tamsi-scoreboard: bad ticket limit\n");
                return 2;
            }
            options.limits.max_tickets = n;
        } else if (!std::strcmp(a, "--sync")) {
            const char* mode = value();
            if (std::strcmp(mode, "full") != 0 && std::strcmp(mode, "normal") != 0) {
                std::fprintf(stderr, "tamsi-scoreboard: --sync takes full or normal\n");
                return 2;
            }
            options.limits.full_sync = !std::strcmp(mode, "full");
        } else {
            std::fprintf(stderr, "tamsi-scoreboard: unknown option %s\n", a);
            usage(stderr);
            return 2;
        }
    }

    // The daemon's thread inherits this mask, so the signals wait for sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    Service* service = service_start(options, &error);
    if (!service) {
        std::fprintf(stderr, "tamsi-scoreboard: %s\n", error.c_str());
        return 1;
    }
    std::printf("tamsi-scoreboard listening on http://%s:%d%s\n", options.listen.c_str(), service_port(service),
                QNET_SCRIPT_PATH);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    service_stop(service);
    return 0;
}
