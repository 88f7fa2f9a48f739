// A throwaway PostgreSQL server for the store's tests and the load tool.
//
// pg_cluster_start makes a database cluster with initdb in a new folder
// under /tmp and runs the server binary as a child process that listens
// only on a socket in that folder (no TCP port to clash with anything),
// with fsync off unless asked, as the data is thrown away.  pg_cluster_stop shuts it
// down and removes the folder; should the starting process die first, the
// kernel tells the server (parent-death signal) and it shuts down at once.
//
// initdb and the server refuse to run as root.  Run as root (as CI is), both
// run as the "postgres" system user that Debian's postgresql package makes,
// and the folder is handed to that user.
//
// The binaries come from $TAMSI_PG_BINDIR, else `pg_config --bindir`, else
// the newest /usr/lib/postgresql/*/bin.  Everything here is header-only so
// that the tests and the load tool share it without a library.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

struct PgCluster {
    std::string dir;       // the folder: data/, the socket and the logs
    std::string bindir;    // where initdb and postgres are
    pid_t server = -1;     // the server process
    uid_t uid = 0;         // who runs initdb and the server
    gid_t gid = 0;
    std::string conninfo;  // libpq connection string of the "postgres" database
};

// The folder holding initdb and postgres, or "" when PostgreSQL's server
// binaries are not installed.
inline std::string pg_cluster_bindir()
{
    auto usable = [](const std::string& dir) {
        return !dir.empty() && access((dir + "/initdb").c_str(), X_OK) == 0 &&
               access((dir + "/postgres").c_str(), X_OK) == 0;
    };
    if (const char* env = std::getenv("TAMSI_PG_BINDIR"))
        return usable(env) ? env : "";
    if (FILE* p = popen("pg_config --bindir 2>/dev/null", "r")) {
        char line[4096] = {};
        bool read = std::fgets(line, sizeof line, p) != nullptr;
        pclose(p);
        std::string dir = read ? line : "";
        while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r'))
            dir.pop_back();
        if (usable(dir))
            return dir;
    }
    // Debian keeps each major version in /usr/lib/postgresql/<version>/bin.
    std::string best;
    int best_version = -1;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        int version = std::atoi(entry.path().filename().c_str());
        std::string dir = entry.path().string() + "/bin";
        if (version > best_version && usable(dir)) {
            best = dir;
            best_version = version;
        }
    }
    return best;
}

// Runs args[0] as the cluster's user in its folder; `keep` leaves the child
// running and returns its pid, otherwise waits and returns 0 on success.
// Output goes to log.  -1 when it cannot start or fails.
inline pid_t pg_cluster_run(const PgCluster* c, std::vector<std::string> args, const std::string& log, bool keep)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, STDIN_FILENO);
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(c->gid) != 0 || setuid(c->uid) != 0))
            _exit(126);
        // After the change of user, which clears it.
        if (keep && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent))
            _exit(126);
        if (chdir(c->dir.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    if (keep)
        return pid;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return 0;
}

inline void pg_cluster_stop(PgCluster* c)
{
    if (c->server > 0) {
        // Fast shutdown: sessions end, nothing is written back that matters.
        kill(c->server, SIGINT);
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = waitpid(c->server, &status, WNOHANG) == c->server;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!gone) {
            kill(c->server, SIGKILL);
            waitpid(c->server, &status, 0);
        }
        c->server = -1;
    }
    if (!c->dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(c->dir, ec);
        c->dir.clear();
    }
}

// Makes and starts a cluster; false with the reason in *error (also when
// PostgreSQL is not installed: then *error begins "not installed").
// durable: commits reach the disk as on a real server (for honest speed
// figures); otherwise fsync is off.
inline bool pg_cluster_start(PgCluster* c, std::string* error, bool durable = false)
{
    *c = PgCluster{};
    c->bindir = pg_cluster_bindir();
    if (c->bindir.empty()) {
        *error = "not installed: no initdb and postgres (install Debian's postgresql)";
        return false;
    }
    c->uid = getuid();
    c->gid = getgid();
    if (c->uid == 0) {
        const passwd* pw = getpwnam("postgres");
        if (!pw) {
            *error = "running as root, and there is no \"postgres\" user to run the server as";
            return false;
        }
        c->uid = pw->pw_uid;
        c->gid = pw->pw_gid;
    }
    char tmpl[] = "/tmp/tamsi-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        *error = "cannot make a folder under /tmp";
        return false;
    }
    c->dir = tmpl;
    if (chown(c->dir.c_str(), c->uid, c->gid) != 0) {
        *error = "cannot hand " + c->dir + " to the server's user";
        pg_cluster_stop(c);
        return false;
    }
    const std::string log = c->dir + "/log";
    if (pg_cluster_run(c,
                       {c->bindir + "/initdb", "-D", c->dir + "/data", "-U", "postgres", "--auth=trust", "--no-sync",
                        "--encoding=UTF8", "--locale=C", "--no-instructions"},
                       log, false) != 0) {
        *error = "initdb failed (see " + log + ")";
        return false;
    }
    std::vector<std::string> server = {c->bindir + "/postgres", "-D", c->dir + "/data", "-k", c->dir, "-c",
                                       "listen_addresses=", "-c", "max_connections=50"};
    if (!durable)
        server.push_back("-F");
    c->server = pg_cluster_run(c, server, log, true);
    c->conninfo = "host=" + c->dir + " port=5432 user=postgres dbname=postgres";
    for (int i = 0; i < 300 && c->server > 0; ++i) {
        if (PQping(c->conninfo.c_str()) == PQPING_OK)
            return true;
        int status = 0;
        if (waitpid(c->server, &status, WNOHANG) == c->server) {
            c->server = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "the server did not come up (see " + log + ")";
    pg_cluster_stop(c);
    return false;
}

// Creates an empty schema in the cluster's database and returns a
// connection string whose sessions work in it, or "" on failure.  (A schema
// is much quicker to make than a database.)
inline std::string pg_cluster_schema(const PgCluster* c, const std::string& name)
{
    PGconn* conn = PQconnectdb(c->conninfo.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
        std::string sql = std::string("DROP SCHEMA IF EXISTS ") + quoted + " CASCADE; CREATE SCHEMA " + quoted;
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfreemem(quoted);
    }
    PQfinish(conn);
    // Schema names here are plain lower-case words, so they need no quoting
    // inside the options.
    return ok ? c->conninfo + " options='-c search_path=" + name + "'" : "";
}
