// libcurl, loaded when the scoreboard client first needs it.
//
// Linking libcurl makes the loader map it and the hundred-odd libraries it
// pulls in (TLS, HTTP/2, IDN, LDAP, Kerberos ...) before `main`, on every
// start, although only the online board ever uses them.  The client calls
// libcurl through this table instead, filled by dlopen/dlsym of the
// library's run-time name the first time a connection is made.  The
// library stays loaded for the rest of the run (libcurl's TLS back-ends do
// not survive being unloaded).  <curl/curl.h> is only read for its types.
#pragma once

#include <curl/curl.h>

#include <cstddef>

// The run-time name of the library (libcurl4's, whichever TLS flavour).
constexpr const char* CURL_LIB_NAME = "libcurl.so.4";

// One member per libcurl function the client calls.
struct CurlLib {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_global_cleanup) global_cleanup = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_mime_init) mime_init = nullptr;
    decltype(&::curl_mime_free) mime_free = nullptr;
    decltype(&::curl_mime_addpart) mime_addpart = nullptr;
    decltype(&::curl_mime_name) mime_name = nullptr;
    decltype(&::curl_mime_data) mime_data = nullptr;
};

// The table the client calls through; every member null until
// curl_lib_load succeeded.
extern CurlLib curl_lib;

// Opens the shared library `name` and resolves every member of *out.  On
// failure *out is left untouched, nothing stays loaded, and `error` (of
// `error_size` bytes) says what is missing: the library, or the first
// function it lacks.
bool curl_lib_open(const char* name, CurlLib* out, char* error, size_t error_size);
// Fills curl_lib from CURL_LIB_NAME once; later calls return the first
// call's answer.  The first failure logs a warning that names what is
// missing and that the online board is off.
bool curl_lib_load();
// True once curl_lib_load succeeded.
bool curl_lib_loaded();
