// Starts the scoreboard service binary as a child process and learns the
// port it listens on from its first line of output ("... listening on
// http://127.0.0.1:PORT/qnet/..."), waiting at most 10 seconds.  Shared by
// the service's tests and its load tool.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Runs args[0] with args; returns the child's pid (or -1) and stores the
// port in *port (0 when the service did not say where it listens).
inline pid_t scoreboard_spawn(std::vector<std::string> args, int* port)
{
    *port = 0;
    int out[2];
    if (args.empty() || pipe(out) != 0)
        return -1;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    for (int waited = 0; pid > 0 && waited < 100 && line.find('\n') == std::string::npos; ++waited) {
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    size_t colon = line.rfind(':', line.find("/qnet/"));
    if (colon != std::string::npos)
        *port = std::atoi(line.c_str() + colon + 1);
    return pid;
}
