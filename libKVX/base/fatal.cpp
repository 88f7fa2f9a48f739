#include "fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

// How the process ends: live for the whole run; tests replace the exit.
struct EndState {
    void (*exit_fn)(int) = std::exit;
    void (*shutdown)(int) = nullptr;
};
EndState end_state;

// Shows a message box through a desktop dialog tool when there is a desktop;
// the dialog is not waited for.
void desktop_message_box(const char* text)
{
    if (std::getenv("KVX_NO_MESSAGE_BOX"))
        return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return;
    if (platform_has_program("zenity")) {
        const char* argv[] = {"zenity", "--error", "--title=Error", "--no-markup", "--text", text, nullptr};
        platform_spawn(argv, nullptr);
    } else if (platform_has_program("kdialog")) {
        const char* argv[] = {"kdialog", "--title", "Error", "--error", text, nullptr};
        platform_spawn(argv, nullptr);
    } else if (platform_has_program("xmessage")) {
        const char* argv[] = {"xmessage", "-center", "-title", "Error", text, nullptr};
        platform_spawn(argv, nullptr);
    }
}

}  // namespace

void system_error_box(const char* text, int with_system_error)
{
    char buf[1024];
    int err = errno;
    // errno 0: no system call failed, and no stale number is shown.
    if (with_system_error && err != 0)
        std::snprintf(buf, sizeof buf, "%s\nSystem error [%d]: %s\n", text ? text : "", err, std::strerror(err));
    else
        std::snprintf(buf, sizeof buf, "%s", text ? text : "");
    std::fputs(buf, stderr);
    if (!with_system_error)
        std::fputc('\n', stderr);
    desktop_message_box(buf);
}

void fatal_error(const char* func, const char* file, int line, const char* fmt, ...)
{
    int err = errno;
    char text[512];
    int n = std::snprintf(text, sizeof text, "Error: ");
    va_list ap;
    va_start(ap, fmt);
    n += std::vsnprintf(text + n, sizeof text - n, fmt, ap);
    va_end(ap);
    if (n < static_cast<int>(sizeof text))
        std::snprintf(text + n, sizeof text - n, " (in function %s in %s:%d).\n", func, file, line);
    errno = err;
    system_error_box(text, 1);
    if (end_state.shutdown)
        end_state.shutdown(1);
    process_exit(1);
}

void warning_log(const char* fmt, ...)
{
    if (!std::getenv("KVX_WARNINGS"))
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

void fatal_set_shutdown(void (*shutdown)(int status)) { end_state.shutdown = shutdown; }

void process_exit(int status)
{
    end_state.exit_fn(status);
    std::abort();  // an exit function that returned
}

void engine_set_exit_function(void (*fn)(int status)) { end_state.exit_fn = fn ? fn : std::exit; }
