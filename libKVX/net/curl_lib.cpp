/*
 * Loads libcurl at run time with dlopen and fills a table of function pointers through dlsym, one
 * symbol at a time. curl_lib_open does the work into a local table and copies it out only when
 * every symbol resolved, so a partial table never reaches the caller. curl_lib_load runs it once
 * against the global curl_lib and keeps the outcome in a three-state flag, so later calls neither
 * retry nor log again.
 */
#include "curl_lib.h"

#include <cstdio>
#include <dlfcn.h>

#include "fatal.h"

CurlLib curl_lib;

namespace {

// not_tried holds until the first curl_lib_load; loaded and missing then stay for the rest of the
// run.
enum class LoadState { not_tried, loaded, missing };
LoadState load_state = LoadState::not_tried;

// Resolves one function into `slot`; false when the library lacks it.
template <typename Fn>
bool resolve(void* handle, const char* symbol, Fn* slot)
{
    void* address = dlsym(handle, symbol);
    if (!address)
        return false;
    *slot = reinterpret_cast<Fn>(address);
    return true;
}

}  // namespace

bool curl_lib_open(const char* name, CurlLib* out, char* error, size_t error_size)
{
    // RTLD_NOW resolves the library's own symbols before dlopen returns, so a broken install fails
    // here rather than at a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // dlerror can return null, and the library name then stands as the message.
        std::snprintf(error, error_size, "%s", why ? why : name);
        return false;
    }
    CurlLib lib;
    const char* missing = nullptr;
    // Once one symbol is missing the rest are not looked up, so `missing` names the first absent
    // function in the order listed below.
    auto need = [&](const char* symbol, auto* slot) {
        if (!missing && !resolve(handle, symbol, slot))
            missing = symbol;
    };
    need("curl_global_init", &lib.global_init);
    need("curl_global_cleanup", &lib.global_cleanup);
    need("curl_easy_init", &lib.easy_init);
    need("curl_easy_cleanup", &lib.easy_cleanup);
    need("curl_easy_reset", &lib.easy_reset);
    need("curl_easy_setopt", &lib.easy_setopt);
    need("curl_easy_getinfo", &lib.easy_getinfo);
    need("curl_multi_init", &lib.multi_init);
    need("curl_multi_cleanup", &lib.multi_cleanup);
    need("curl_multi_add_handle", &lib.multi_add_handle);
    need("curl_multi_remove_handle", &lib.multi_remove_handle);
    need("curl_multi_perform", &lib.multi_perform);
    need("curl_multi_info_read", &lib.multi_info_read);
    need("curl_multi_poll", &lib.multi_poll);
    need("curl_mime_init", &lib.mime_init);
    need("curl_mime_free", &lib.mime_free);
    need("curl_mime_addpart", &lib.mime_addpart);
    need("curl_mime_name", &lib.mime_name);
    need("curl_mime_data", &lib.mime_data);
    if (missing) {
        std::snprintf(error, error_size, "%s has no %s (libcurl 7.66 or later is needed)", name, missing);
        dlclose(handle);
        return false;
    }
    *out = lib;
    return true;
}

bool curl_lib_load()
{
    if (load_state == LoadState::not_tried) {
        char error[512];
        // The error text is only used for the warning; a failure leaves curl_lib as it was, with
        // every member null.
        if (curl_lib_open(CURL_LIB_NAME, &curl_lib, error, sizeof error)) {
            load_state = LoadState::loaded;
        } else {
            load_state = LoadState::missing;
            warning_log("the online board is off: it needs libcurl (%s, Debian package libcurl4): %s", CURL_LIB_NAME,
                        error);
        }
    }
    return load_state == LoadState::loaded;
}

bool curl_lib_loaded() { return load_state == LoadState::loaded; }
