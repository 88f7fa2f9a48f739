/*
 * Keeps the run's error records in one record array of EngineError with pool-owned strings.
 * Records are added by engine_error_add or its formatted form, printed in order with file and line
 * prefixed where needed, and freed only by engine_errors_clear.
 */
#include "errors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "pool.h"
#include "text.h"

namespace {

// The records, oldest first; lives for the whole run (tools and tests clear it).
dyn_array error_list;

}  // namespace

void engine_error_add(const char* text, const char* file, int line)
{
    EngineError e;
    // A null text is stored as a copy of "", so printing never meets a null text from this path.
    e.text = text_dup(text ? text : "");
    e.file = text_dup(file);
    e.line = line;
    dyn_array_push_rec(&error_list, &e, sizeof e);
}

void engine_error_addf(const char* format, ...)
{
    char buffer[TEXT_FORMAT_SIZE];
    va_list ap;
    va_start(ap, format);
    // Messages longer than the buffer are cut at TEXT_FORMAT_SIZE - 1 characters and still
    // recorded.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    engine_error_add(buffer, nullptr, 0);
}

bool engine_errors_pending() { return error_list.count > 0; }

const dyn_array* engine_errors() { return &error_list; }

void engine_errors_print(FILE* out)
{
    for (uint32_t i = 0; i < error_list.count; ++i) {
        const auto* e = dyn_array_rec<EngineError>(&error_list, i);
        std::string text = e->text ? e->text : "";
        // Trailing newlines and spaces are stripped so each record prints on exactly one line.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        // Parse errors name their file and line in the text already.
        if (e->file && text.find(e->file) == std::string::npos)
            std::fprintf(out, "%s:%d: %s\n", e->file, e->line, text.c_str());
        else
            std::fprintf(out, "%s\n", text.c_str());
    }
}

void engine_errors_clear()
{
    for (uint32_t i = 0; i < error_list.count; ++i) {
        auto* e = dyn_array_rec<EngineError>(&error_list, i);
        // The records hold only pointers, so both strings are freed before the storage itself is
        // released.
        pool_free(e->text);
        pool_free(e->file);
    }
    dyn_array_clear(&error_list);
}
