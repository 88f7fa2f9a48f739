// The scoreboard client and its wire encoding: encoding tables, then the
// client against a canned-reply HTTP fixture on 127.0.0.1 (libmicrohttpd)
// that records what it received and answers what the test sets up.
#include "qnet.h"
#include "curl_lib.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "hash.h"
#include "identity.h"
#include "pool.h"
#include "text.h"

#include "scoreboard_names.h"
#include "tobo.h"

namespace {

// The scoreboard's address, key and settings come from the game's identity.
class GameIdentityEnvironment : public ::testing::Environment {
public:
    // Every test in the file runs with the game's identity installed, since the key and address
    // settings come from it; the identity is removed once all tests end.
    void SetUp() override { identity_install(&tobo_identity); }
    void TearDown() override { identity_install(nullptr); }
};
// Registered during static initialisation, so the environment is in place before the tests run.
// gtest owns the object; the variable exists only to force the call.
const ::testing::Environment* const game_identity_environment =
    ::testing::AddGlobalTestEnvironment(new GameIdentityEnvironment);

// Turns a pool string into a std::string and frees it, so that a null result can be compared as
// "(null)".
std::string take(char* s)
{
    std::string r = s ? s : "(null)";
    pool_free(s);
    return r;
}

std::string encode(const std::string& s, unsigned flags)
{
    // Sized from qnet_url_encoded_size plus one byte for a terminator, then cut to the length
    // qnet_url_encode returns.
    std::string out(qnet_url_encoded_size(s, flags) + 1, '\0');
    out.resize(qnet_url_encode(s, out.data(), flags));
    return out;
}

std::string decode(std::string s)
{
    // Decoding works in place on a terminated buffer. The terminator is added here and left out of
    // the length passed, and the string is then cut to the decoded length, which keeps embedded
    // NULs such as the one %00 gives.
    s.push_back('\0');
    s.resize(qnet_url_decode(s.data(), s.size() - 1));
    return s;
}

std::string base64(const std::string& s)
{
    // Same pattern as encode: the size function gives the room needed, and the encoder gives the
    // real length.
    std::string out(qnet_base64_encoded_size(s.size()) + 1, '\0');
    out.resize(qnet_base64_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out.data()));
    return out;
}

std::string unbase64(std::string s)
{
    // Decodes in place; the result is never longer than the input, and the hostile-input test
    // bounds it at three quarters of it.
    s.resize(qnet_base64_decode(s.data(), s.size()));
    return s;
}

const uint8_t* key_bytes(const char* key) { return reinterpret_cast<const uint8_t*>(key); }

// Loading libcurl --------------------------------------------------------------
// (First in this file: no test before them has made a connection.)

bool curl_mapped()
{
    // With RTLD_NOLOAD, dlopen returns a handle only if libcurl is already mapped, and never loads
    // it. dlclose drops the reference this call took, so the check leaves the mapping as it found
    // it.
    void* handle = dlopen(CURL_LIB_NAME, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(CurlLib, LoadedByTheFirstConnectionOnly)
{
    // If an earlier test in this process already loaded libcurl through the client, the check that
    // it is not yet mapped is skipped.
    if (!curl_lib_loaded()) {
        EXPECT_FALSE(curl_mapped()) << "libcurl was loaded before the client needed it";
    }
    // Port 1 is enough: creating the connection loads the library without making any transfer.
    qnet_connection* c = qnet_connect_new("http://127.0.0.1:1/");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(curl_lib_loaded());
    EXPECT_TRUE(curl_mapped());
    qnet_connect_free(c);
}

TEST(CurlLib, OpensTheLibraryOrSaysWhatIsMissing)
{
    // Three outcomes. The real library opens. A file that does not exist is named in the error.
    // libm opens but lacks curl_global_init, so the error names that symbol.
    struct Case {
        const char* name;
        bool opens;
        const char* said;  // in the error when it does not
    } cases[] = {
        {CURL_LIB_NAME, true, ""},
        {"libtamsi-no-such-library.so.0", false, "libtamsi-no-such-library.so.0"},
        {"libm.so.6", false, "has no curl_global_init"},
    };
    for (const Case& c : cases) {
        CurlLib lib;
        char error[512] = "";
        EXPECT_EQ(curl_lib_open(c.name, &lib, error, sizeof error), c.opens) << c.name;
        // Every member is set when it opens, none when it does not.
        for (size_t at = 0; at < sizeof lib; at += sizeof(void*)) {
            // CurlLib is read as consecutive pointer-sized slots, each copied out with memcpy. A
            // slot left unset after success, or one filled after a failed lookup, shows up by its
            // slot number.
            uintptr_t slot = 0;
            std::memcpy(&slot, reinterpret_cast<const char*>(&lib) + at, sizeof slot);
            EXPECT_EQ(slot != 0, c.opens) << c.name << " member " << at / sizeof(void*);
        }
        // For the real library "said" is empty, and strstr finds an empty string in any error
        // text.
        EXPECT_NE(std::strstr(error, c.said), nullptr) << c.name << ": " << error;
    }
}

// Encoding ------------------------------------------------------------------

TEST(QnetCodec, UrlEncoding)
{
    struct Case {
        const char* in;
        const char* plain;
        const char* strict;
    };
    // Plain leaves '%' and the bytes 0x01 and 0x7f as they are, while strict escapes them. Both
    // escape separators, space and control whitespace, both copy bytes of 128 and above, and both
    // keep letters, digits and -_.~ unchanged. Only strict output decodes back to the input, so
    // only strict output is round-tripped.
    const Case cases[] = {
        {"50%", "50%", "50%25"},  // the game sends a per-cent sign unchanged
        {"a b", "a%20b", "a%20b"},
        {"a&b=c", "a%26b%3Dc", "a%26b%3Dc"},
        {"$+,/:;?@", "%24%2B%2C%2F%3A%3B%3F%40", "%24%2B%2C%2F%3A%3B%3F%40"},
        {"t\tn\nr\r", "t%09n%0Ar%0D", "t%09n%0Ar%0D"},
        {"\x01\x7f", "\x01\x7f", "%01%7F"},
        {"Zo\xc3\xab", "Zo\xc3\xab", "Zo\xc3\xab"},  // bytes of 128 and above are copied
        {"", "", ""},
        {"Plain-Text_1.~", "Plain-Text_1.~", "Plain-Text_1.~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.in, QNET_ENCODE_PLAIN), c.plain) << c.in;
        EXPECT_EQ(encode(c.in, QNET_ENCODE_STRICT), c.strict) << c.in;
        EXPECT_EQ(decode(encode(c.in, QNET_ENCODE_STRICT)), c.in) << "strict encoding round trip of " << c.in;
    }
}

TEST(QnetCodec, UrlDecoding)
{
    // Upper- and lower-case hex both decode, '+' stays '+' and does not become a space, and an
    // escape without two hex digits is copied as it is. In "%%41" the first '%' is not followed by
    // hex, so it is kept, and "%41" then gives 'A'.
    const std::pair<const char*, const char*> cases[] = {
        {"a%2Cb", "a,b"}, {"a%2cb", "a,b"}, {"a+b", "a+b"},     {"%zz", "%zz"},   {"100%", "100%"},
        {"%4", "%4"},     {"%41%42", "AB"}, {"%%41", "%A"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(decode(in), std::string(out)) << in;
    // %00 puts a NUL inside the result, which is why decoding returns a length.
    EXPECT_EQ(decode("x%00y"), std::string("x\0y", 3));
}

TEST(QnetCodec, FormSplitDecodesNamesAndValues)
{
    // Traced: "a=1" gives (a, 1). The empty piece between "&&" gives nothing, and so does
    // "novalue", which has no '='. "c=x=y" splits at the first '='. "%41=%2C" decodes both sides,
    // to A and a comma. "empty=" gives an empty value and "=anon" an empty name.
    std::string body = "a=1&&novalue&c=x=y&%41=%2C&empty=&=anon";
    std::vector<std::pair<std::string, std::string>> got;
    // The split works in place on a terminated buffer; the length passed leaves the terminator
    // out.
    body.push_back('\0');
    qnet_form_split(
        body.data(), body.size() - 1,
        [](void* ctx, const char* name, const char* value) {
            static_cast<decltype(got)*>(ctx)->emplace_back(name, value);
        },
        &got);
    const decltype(got) want = {{"a", "1"}, {"c", "x=y"}, {"A", ","}, {"empty", ""}, {"", "anon"}};
    EXPECT_EQ(got, want);

    std::string empty(1, '\0');
    int calls = 0;
    // A zero length gives no callback at all, not one empty field.
    qnet_form_split(empty.data(), 0, [](void* ctx, const char*, const char*) { ++*static_cast<int*>(ctx); }, &calls);
    EXPECT_EQ(calls, 0);
}

TEST(QnetCodec, ScrambleSwapsHalvesThenXorsWithTheKey)
{
    const char* key = "TamsiVoroQNet-00";
    // Worked example: 0x12 has its halves swapped to 0x21 and is xored with the key's first byte.
    // The other bytes are zero, and zero stays zero when swapped, so b[16] becomes just the key's
    // first byte again.
    uint8_t b[17] = {0x12, 0xab};
    qnet_scramble(b, 17, key_bytes(key));
    EXPECT_EQ(b[0], 0x21 ^ 'T');
    EXPECT_EQ(b[1], 0xba ^ 'a');
    EXPECT_EQ(b[16], 0x00 ^ 'T');  // the key repeats every 16 bytes

    // Every byte value, at every key position, comes back unchanged.
    std::string all;
    for (int round = 0; round < 3; ++round)
        for (int v = 0; v < 256; ++v)
            all.push_back(static_cast<char>(v));
    std::string s = all;
    qnet_scramble(reinterpret_cast<uint8_t*>(s.data()), s.size(), key_bytes(key));
    // Checks that scrambling changed the data, so a scramble that did nothing could not pass the
    // round trip.
    EXPECT_NE(s, all);
    qnet_unscramble(reinterpret_cast<uint8_t*>(s.data()), s.size(), key_bytes(key));
    EXPECT_EQ(s, all);
}

TEST(QnetCodec, KeyValidity)
{
    // A valid key is exactly 16 bytes of printable ASCII, spaces included. Fifteen or seventeen
    // bytes, a control byte, a byte above 127 or a null key are refused.
    EXPECT_TRUE(qnet_key_valid(SCOREBOARD_DEFAULT_KEY));
    EXPECT_TRUE(qnet_key_valid("0123456789abcdef"));
    EXPECT_TRUE(qnet_key_valid("                "));
    EXPECT_FALSE(qnet_key_valid(nullptr));
    EXPECT_FALSE(qnet_key_valid("0123456789abcde"));
    EXPECT_FALSE(qnet_key_valid("0123456789abcdefg"));
    EXPECT_FALSE(qnet_key_valid("0123456789abcde\x01"));
    EXPECT_FALSE(qnet_key_valid("0123456789abcde\xe9"));
}

TEST(QnetCodec, Base64)
{
    // Standard alphabet, with '=' padding to a multiple of four characters; a NUL inside the raw
    // data is encoded like any other byte.
    const std::pair<std::string, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(base64(raw), text);
        EXPECT_EQ(unbase64(text), raw);
    }
    // Characters outside the alphabet are skipped; the first "=" ends it.
    EXPECT_EQ(unbase64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(unbase64("Zm 9v*"), "foo");
    EXPECT_EQ(unbase64("Zg==Zm9v"), "f");
    EXPECT_EQ(unbase64("=Zm9v"), "");
    std::string all;
    for (int v = 0; v < 256; ++v)
        all.push_back(static_cast<char>(v));
    // All 256 byte values survive encoding and decoding.
    EXPECT_EQ(unbase64(base64(all)), all);
}

TEST(QnetCodec, HostileInputStaysInItsBuffer)
{
    // Exact-size heap buffers, so that a read or write past the end is
    // caught by the sanitizer build; the results obey their bounds.
    std::mt19937 random(1234);
    // Even rounds draw from characters the decoders treat specially (escapes, separators, base64
    // letters, a space, high bytes); odd rounds use random bytes. The fixed seed makes a failing
    // round repeat.
    const char alphabet[] = "%=&,+/09afAFzZ \x80\xff";
    for (int round = 0; round < 3000; ++round) {
        size_t n = random() % 40;
        std::vector<char> buf(n + 1);
        for (size_t i = 0; i < n; ++i)
            buf[i] = round % 2 ? static_cast<char>(random()) : alphabet[random() % (sizeof alphabet - 1)];
        // Each decoder works in place, so each one gets a fresh copy of the input.
        std::vector<char> copy = buf;
        EXPECT_LE(qnet_url_decode(copy.data(), n), n);
        copy = buf;
        EXPECT_LE(qnet_base64_decode(copy.data(), n), n * 3 / 4);
        copy = buf;
        size_t pieces = 0;
        qnet_form_split(copy.data(), n, [](void* ctx, const char*, const char*) { ++*static_cast<size_t*>(ctx); },
                        &pieces);
        EXPECT_LE(pieces, n / 2 + 1);
        // qnet_list_item reads a terminated string, so the spare last byte becomes the terminator,
        // and any item it finds must end inside that string.
        buf[n] = 0;
        size_t len = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (const char* item = qnet_list_item(buf.data(), i, &len)) {
                EXPECT_LE(item + len, buf.data() + std::strlen(buf.data()));
            }
        }
    }
}

// Reply fields --------------------------------------------------------------

struct FieldTable {
    hash_table t;
    // Like ReplyFields in the rows suite, but built from a brace list of C strings: the table
    // holds text_dup copies of the values and is cleared on destruction.
    FieldTable(std::initializer_list<std::pair<const char*, const char*>> fields)
    {
        for (const auto& [name, value] : fields)
            hash_set_text(&t, name, text_dup(value));
    }
    ~FieldTable() { hash_clear(&t, 1); }
};

TEST(QnetFields, CountedListItems)
{
    // Item 0 is the first item after the count. Items are found by position, not bounded by the
    // count. "trail" claims 2, yet its trailing comma gives an empty item 2, while "pn" has no
    // third item, so its index 2 is null. "0" has no items, and "1," has one empty item.
    FieldTable f{{"pn", "2,Ann,Bob"}, {"trail", "2,Ann,Bob,"}, {"empty", "0"}, {"blank", "1,"}};
    EXPECT_EQ(take(qnet_get_item(&f.t, "pn", 0)), "Ann");
    EXPECT_EQ(take(qnet_get_item(&f.t, "pn", 1)), "Bob");
    EXPECT_EQ(take(qnet_get_item(&f.t, "pn", 2)), "(null)");
    EXPECT_EQ(take(qnet_get_item(&f.t, "pn", -1)), "(null)");
    EXPECT_EQ(take(qnet_get_item(&f.t, "trail", 2)), "");  // a trailing comma gives an empty item
    EXPECT_EQ(take(qnet_get_item(&f.t, "trail", 3)), "(null)");
    EXPECT_EQ(take(qnet_get_item(&f.t, "empty", 0)), "(null)");
    EXPECT_EQ(take(qnet_get_item(&f.t, "blank", 0)), "");
    EXPECT_EQ(take(qnet_get_item(&f.t, "missing", 0)), "(null)");
    EXPECT_EQ(take(qnet_get_item(nullptr, "pn", 0)), "(null)");
}

TEST(QnetFields, Counts)
{
    // A count takes its base from its prefix, so "0x1F" is 31 and "010" is octal 8, and reading
    // stops at the comma. A negative count, junk or a missing field gives 0, and 99999999999 is
    // clamped to INT32_MAX.
    FieldTable f{{"dec", "12,a"}, {"hex", "0x1F,a"}, {"oct", "010"}, {"neg", "-3,a"}, {"plus", "+7"},
                 {"junk", "x1"},  {"huge", "99999999999"}};
    const std::pair<const char*, int> cases[] = {{"dec", 12}, {"hex", 31}, {"oct", 8},          {"neg", 0},
                                                 {"plus", 7}, {"junk", 0}, {"huge", INT32_MAX}, {"missing", 0}};
    for (const auto& [name, want] : cases)
        EXPECT_EQ(qnet_get_count(&f.t, name), want) << name;
}

// Canned-reply fixture ----------------------------------------------------

// One request as the fixture saw it.
struct Seen {
    std::string content_type;
    bool scrambled = false;
    std::string part;  // the scrambled part's raw bytes
    std::vector<std::pair<std::string, std::string>> fields;  // plain form fields
};

// The answer the fixture gives to every request.
struct Canned {
    int status = 200;
    std::string type = QNET_FORM_TYPE;
    std::string body;
};

struct Fixture {
    MHD_Daemon* daemon = nullptr;
    int port = 0;
    // Guards seen and canned: the daemon's thread writes seen and reads canned, while the test
    // thread does the reverse.
    std::mutex lock;
    std::vector<Seen> seen;
    Canned canned;
};

// Per-request state, created on the first callback for a request and freed in fixture_done.
struct FixtureRequest {
    MHD_PostProcessor* post = nullptr;
    Seen seen;
};

// The post processor calls this with each piece of form data. A value may arrive in several
// chunks, so a chunk with the same key as the last field is appended to that field. Chunks of the
// scrambled part all go to part and mark the request as scrambled. Pieces with a null key or null
// data are ignored.
MHD_Result fixture_field(void* cls, MHD_ValueKind, const char* key, const char*, const char*, const char*,
                         const char* data, uint64_t, size_t size)
{
    auto* r = static_cast<FixtureRequest*>(cls);
    if (!key || !data)
        return MHD_YES;
    if (!std::strcmp(key, QNET_PART_NAME)) {
        r->seen.scrambled = true;
        r->seen.part.append(data, size);
    } else if (!r->seen.fields.empty() && r->seen.fields.back().first == key) {
        r->seen.fields.back().second.append(data, size);
    } else {
        r->seen.fields.emplace_back(key, std::string(data, size));
    }
    return MHD_YES;
}

MHD_Result fixture_request(void* cls, MHD_Connection* connection, const char*, const char*, const char*,
                           const char* upload, size_t* upload_size, void** con_cls)
{
    auto* fx = static_cast<Fixture*>(cls);
    auto* r = static_cast<FixtureRequest*>(*con_cls);
    // libmicrohttpd calls the handler first with headers only (con_cls still null), then once per
    // upload chunk, then once more with no upload left. The first call only records the content
    // type and sets up the post processor.
    if (!r) {
        r = new FixtureRequest;
        const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        r->seen.content_type = type ? type : "";
        // The post processor is null for a body it cannot parse, and such a body is then dropped.
        r->post = MHD_create_post_processor(connection, 1024, fixture_field, r);
        *con_cls = r;
        return MHD_YES;
    }
    // Upload chunks go to the post processor; setting upload_size to 0 tells the daemon that the
    // chunk was consumed.
    if (*upload_size) {
        if (r->post)
            MHD_post_process(r->post, upload, *upload_size);
        *upload_size = 0;
        return MHD_YES;
    }
    // Final call: the request is recorded and the canned answer copied under the lock, so answer()
    // on the test thread cannot change the reply halfway through.
    Canned canned;
    {
        std::lock_guard<std::mutex> guard(fx->lock);
        fx->seen.push_back(r->seen);
        canned = fx->canned;
    }
    // MUST_COPY copies the body, so the local canned can go away when this returns. The response
    // is destroyed after queueing because the queued reply keeps its own reference.
    MHD_Response* response =
        MHD_create_response_from_buffer(canned.body.size(), canned.body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, canned.type.c_str());
    MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(canned.status), response);
    MHD_destroy_response(response);
    return result;
}

// Completion callback: frees the post processor and the request state however the request ended,
// then clears con_cls.
void fixture_done(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode)
{
    auto* r = static_cast<FixtureRequest*>(*con_cls);
    if (r && r->post)
        MHD_destroy_post_processor(r->post);
    delete r;
    *con_cls = nullptr;
}

// Undoes the client's scrambling with the key the client uses, which SetUp resets to the default.
std::string unscrambled(std::string part)
{
    qnet_unscramble(reinterpret_cast<uint8_t*>(part.data()), part.size(), key_bytes(qnet_key()));
    return part;
}

// Builds a reply the way a scrambled service sends it: scrambled with the client's key, then
// turned into base64 text.
std::string scrambled_reply(std::string form)
{
    qnet_scramble(reinterpret_cast<uint8_t*>(form.data()), form.size(), key_bytes(qnet_key()));
    return base64(form);
}

class QnetClient : public ::testing::Test {
protected:
    Fixture fx;
    qnet_connection* conn = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(http_startup());
        // Resets to the default key, so unscrambled() and scrambled_reply() match the client even
        // if an earlier test changed the key.
        qnet_set_key(nullptr);
        // Bound to the loopback with port 0, so the system picks a free port, which is read back
        // below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The daemon serves on its own thread, so requests are answered while the test pumps the
        // client on this one.
        fx.daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, 0, nullptr, nullptr,
                                     fixture_request, &fx, MHD_OPTION_SOCK_ADDR, &address,
                                     MHD_OPTION_NOTIFY_COMPLETED, fixture_done, nullptr, MHD_OPTION_END);
        ASSERT_NE(fx.daemon, nullptr);
        fx.port = MHD_get_daemon_info(fx.daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
        conn = qnet_connect_new(url().c_str());
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        qnet_connect_free(conn);
        // A test may already have stopped the daemon, which leaves it null.
        if (fx.daemon)
            MHD_stop_daemon(fx.daemon);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(fx.port) + SCOREBOARD_SCRIPT_PATH; }
    void answer(int status, const std::string& type, const std::string& body)
    {
        std::lock_guard<std::mutex> guard(fx.lock);
        fx.canned = Canned{status, type, body};
    }
    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> guard(fx.lock);
        return fx.seen;
    }
    // Pumps until nothing is in flight or pending (bounded: a transfer on
    // the loopback takes a handful of pumps; each wait ends on activity).
    void pump_until_idle(qnet_connection* c)
    {
        // Each pump advances the client. While a transfer is in flight, multi_poll waits up to 10
        // ms for activity, so the 5000 rounds bound the total wait.
        for (int i = 0; i < 5000 && qnet_busy(c); ++i) {
            qnet_pump(c);
            if (c->in_flight)
                curl_lib.multi_poll(c->multi, nullptr, 0, 10, nullptr);
        }
        ASSERT_FALSE(qnet_busy(c)) << "transfer did not finish";
    }
    // The one reply expected from the last exchange.
    qnet_reply* only_reply()
    {
        // Exactly one reply is expected; a second would be left over from an earlier exchange.
        qnet_reply* r = qnet_next_reply(conn);
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(qnet_next_reply(conn), nullptr);
        return r;
    }
    const char* value(qnet_reply* r, const char* name) { return qnet_field_value(&r->fields, name); }
};

TEST_F(QnetClient, RequestBodyIsAnEncodedForm)
{
    // Traced body: integers are written in decimal, the per-cent sign goes through unchanged and
    // the space becomes %20. A field with a null name or a null value is left out.
    qnet_request* req = qnet_request_new(conn, "TVR", 0);
    qnet_add_int(req, "pcs", 100);
    qnet_add_int(req, "neg", -5);
    qnet_add_field(req, "pct", "50%");
    qnet_add_field(req, "sp", "a b");
    qnet_add_field(req, nullptr, "x");
    qnet_add_field(req, "y", nullptr);
    EXPECT_STREQ(req->body.data, "C=TVR&pcs=100&neg=-5&pct=50%&sp=a%20b");
    // The pairs end at the first null. The null value for "b" ends them, so "c" is never added.
    // The casts give varargs a const char* null.
    qnet_request* with = qnet_request_new_with(conn, "X", 0, "a", "1", "b", static_cast<const char*>(nullptr), "c",
                                               "3", static_cast<const char*>(nullptr));
    EXPECT_STREQ(with->body.data, "C=X&a=1");  // stops at the first missing value
    // A hello with no name makes no request. Since nothing is pumped, only the two requests above
    // are pending.
    EXPECT_EQ(qnet_hello(conn, nullptr), nullptr);
    EXPECT_EQ(conn->pending.count, 2u);
}

TEST_F(QnetClient, ScrambledHelloReachesTheServiceAndItsTicketIsKept)
{
    // With encoding on, the form travels scrambled as a multipart part, and "pn" and "pl" appear
    // in the order they were added.
    answer(200, QNET_FORM_TYPE, "T=tk1&extra=x");
    qnet_request* hello = qnet_hello(conn, "Ann Lee");
    qnet_add_field(hello, "pl", "Mars");
    pump_until_idle(conn);
    auto got = seen();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].scrambled);
    EXPECT_NE(got[0].content_type.find("multipart/form-data"), std::string::npos);
    EXPECT_EQ(unscrambled(got[0].part), "C=H&pn=Ann%20Lee&pl=Mars");
    qnet_reply* r = only_reply();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 200);
    EXPECT_STREQ(r->command, "H");
    EXPECT_STREQ(value(r, "extra"), "x");
    // The ticket is taken from the reply's "T" field, while the other fields stay in the reply.
    EXPECT_STREQ(conn->ticket, "tk1");
    qnet_reply_free(r);
}

TEST_F(QnetClient, PlainBodyWhenEncodingIsOff)
{
    // With encoding off, the form is sent as it is under QNET_FORM_TYPE, and the daemon decodes
    // A%26B back to A&B.
    conn->encode = 0;
    answer(200, QNET_FORM_TYPE, "");
    qnet_request_new_with(conn, "H", 0, "pn", "A&B", static_cast<const char*>(nullptr));
    pump_until_idle(conn);
    auto got = seen();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].scrambled);
    EXPECT_EQ(got[0].content_type, QNET_FORM_TYPE);
    const std::vector<std::pair<std::string, std::string>> want = {{"C", "H"}, {"pn", "A&B"}};
    EXPECT_EQ(got[0].fields, want);
    qnet_reply_free(qnet_next_reply(conn));
}

TEST_F(QnetClient, ScrambledReplyIsDecodedAndEscapedCommaSplitsTheList)
{
    // In the first reply, the repeated "pn" replaces the earlier one.
    answer(200, QNET_SCRAMBLED_TYPE, scrambled_reply("T=tk2&pn=2%2CAnn%2CBo%2Cb&pn=3,x,y,z&cpr=1"));
    qnet_hello(conn, "Ann");
    pump_until_idle(conn);
    qnet_reply* r = only_reply();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(conn->ticket, "tk2");
    EXPECT_STREQ(value(r, "pn"), "3,x,y,z");  // a repeated name replaces the earlier value
    EXPECT_EQ(qnet_get_count(&r->fields, "cpr"), 1);
    qnet_reply_free(r);

    // The reply's form is decoded before items are split, so "%2C" becomes a comma: "2,Ann,Bo,b"
    // counts 2 yet holds three items, and all three can be read.
    answer(200, QNET_SCRAMBLED_TYPE, scrambled_reply("pn=2,Ann%2CBo,b"));
    qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_PARSE_REPLY);
    pump_until_idle(conn);
    r = only_reply();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qnet_get_count(&r->fields, "pn"), 2);
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pn", 0)), "Ann");  // the decoded comma splits the item
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pn", 1)), "Bo");
    EXPECT_EQ(take(qnet_get_item(&r->fields, "pn", 2)), "b");
    qnet_reply_free(r);
}

TEST_F(QnetClient, ReplyParsingFollowsStatusTypeAndParseFlag)
{
    struct Case {
        int status;
        const char* type;
        unsigned options;
        bool fields;
    };
    // Only the media type decides whether fields are parsed, so a charset parameter does not stop
    // parsing.
    const Case cases[] = {
        {200, QNET_FORM_TYPE, QNET_PARSE_REPLY, true},
        {200, QNET_FORM_TYPE, 0, false},  // a 200 reply is parsed only when asked
        {500, QNET_FORM_TYPE, 0, true},   // an error reply is always parsed
        {200, "application/x-www-form-urlencoded; charset=utf-8", QNET_PARSE_REPLY, true},
        {200, "text/plain", QNET_PARSE_REPLY, false},  // other types keep raw data only
    };
    for (const Case& c : cases) {
        // The body is 16 bytes, and the raw data is kept whether or not the fields are parsed.
        answer(c.status, c.type, "qnet_error=x&a=1");
        qnet_request_new(conn, "X", c.options);
        pump_until_idle(conn);
        qnet_reply* r = only_reply();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->data.len, 16u);
        EXPECT_STREQ(r->data.data, "qnet_error=x&a=1");
        EXPECT_EQ(value(r, "a") != nullptr, c.fields) << c.status << " " << c.type;
        qnet_reply_free(r);
    }
}

TEST_F(QnetClient, TicketRules)
{
    // Without a ticket a request that needs one is dropped before sending.
    qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_PARSE_REPLY);
    // One pump drops the request that lacks a ticket: nothing is in flight, nothing is pending and
    // there is no reply.
    qnet_pump(conn);
    EXPECT_EQ(conn->in_flight, nullptr);
    EXPECT_FALSE(qnet_busy(conn));
    EXPECT_EQ(qnet_next_reply(conn), nullptr);
    EXPECT_TRUE(seen().empty());

    // A ticket in a non-200 reply is not taken.
    answer(403, QNET_FORM_TYPE, "T=nope");
    // The fixture answers 403, so the reply's "T" must be ignored.
    qnet_hello(conn, "Ann");
    pump_until_idle(conn);
    qnet_reply_free(only_reply());
    EXPECT_FALSE(qnet_has_ticket(conn));

    answer(200, QNET_FORM_TYPE, "T=tk3");
    qnet_hello(conn, "Ann");
    pump_until_idle(conn);
    qnet_reply_free(only_reply());
    EXPECT_STREQ(conn->ticket, "tk3");

    // Requests that need it carry it last, after the ticket's next number;
    // a "B" refused leaves it.
    answer(500, QNET_FORM_TYPE, "");
    qnet_bye(conn);
    pump_until_idle(conn);
    qnet_reply_free(only_reply());
    EXPECT_STREQ(conn->ticket, "tk3");
    // The body shows the order: the request's own fields, then seq, then T.
    EXPECT_EQ(unscrambled(seen().back().part), "C=B&seq=1&T=tk3");

    answer(200, QNET_FORM_TYPE, "");
    qnet_bye(conn);
    pump_until_idle(conn);
    qnet_reply_free(only_reply());
    // A "B" that the service accepts ends the ticket.
    EXPECT_FALSE(qnet_has_ticket(conn));
}

TEST_F(QnetClient, ReportsAreNumberedPerTicket)
{
    // Every request sent with the ticket carries the ticket's next number;
    // a request replaced before it was sent takes none; a new ticket counts
    // from 1 again.
    answer(200, QNET_FORM_TYPE, "T=tk1");
    qnet_hello(conn, "Ann");
    pump_until_idle(conn);
    qnet_reply_free(only_reply());
    answer(200, QNET_FORM_TYPE, "");
    // Each request is pumped on its own, so neither replaces the other, and they go out as seq 1
    // and seq 2.
    for (int score : {10, 20}) {
        qnet_add_int(qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_REPLACE_PENDING), "pcs", score);
        pump_until_idle(conn);
    }
    // Both are queued before a pump, so 40 replaces 30. Numbers are given at sending, so 40 takes
    // seq 3 and 30 uses none.
    qnet_add_int(qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_REPLACE_PENDING), "pcs", 30);
    qnet_add_int(qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_REPLACE_PENDING), "pcs", 40);
    pump_until_idle(conn);
    // A new ticket: the next ticketed request counts from 1 again.
    answer(200, QNET_FORM_TYPE, "T=tk2");
    qnet_hello(conn, "Ann");
    pump_until_idle(conn);
    answer(200, QNET_FORM_TYPE, "");
    qnet_add_int(qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET), "pcs", 50);
    pump_until_idle(conn);
    std::vector<std::string> bodies;
    for (const auto& s : seen())
        bodies.push_back(unscrambled(s.part));
    EXPECT_EQ(bodies, (std::vector<std::string>{"C=H&pn=Ann", "C=TVR&pcs=10&seq=1&T=tk1", "C=TVR&pcs=20&seq=2&T=tk1",
                                                "C=TVR&pcs=40&seq=3&T=tk1", "C=H&pn=Ann", "C=TVR&pcs=50&seq=1&T=tk2"}));
    // Frees the replies that no check read.
    while (qnet_reply* r = qnet_next_reply(conn))
        qnet_reply_free(r);
}

TEST_F(QnetClient, ReplacePendingKeepsOnlyTheNewestOfACommand)
{
    answer(200, QNET_FORM_TYPE, "T=tk");
    // The ticket is set directly, with no hello.
    conn->ticket = text_dup("tk");
    qnet_request* first = qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_REPLACE_PENDING);
    qnet_add_int(first, "pcs", 1);
    // REPLACE_PENDING touches only requests of the same command, so "Z" stays queued.
    qnet_request_new_with(conn, "Z", QNET_REPLACE_PENDING, "k", "v", static_cast<const char*>(nullptr));
    qnet_request* second = qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET | QNET_REPLACE_PENDING);
    qnet_add_int(second, "pcs", 2);
    // The second TVR replaced the first. Pending holds Z and then the new TVR, which go out in
    // that order, the TVR with pcs 2 and seq 1.
    EXPECT_EQ(conn->pending.count, 2u);
    pump_until_idle(conn);
    auto got = seen();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(unscrambled(got[0].part), "C=Z&k=v");
    EXPECT_EQ(unscrambled(got[1].part), "C=TVR&pcs=2&seq=1&T=tk");
    while (qnet_reply* r = qnet_next_reply(conn))
        qnet_reply_free(r);
}

TEST_F(QnetClient, PumpDoesOneThingPerCall)
{
    answer(200, QNET_FORM_TYPE, "");
    qnet_request_new(conn, "A", 0);
    qnet_request_new(conn, "B2", 0);
    qnet_pump(conn);  // starts the first
    ASSERT_NE(conn->in_flight, nullptr);
    EXPECT_STREQ(conn->in_flight->command, "A");
    EXPECT_EQ(conn->pending.count, 1u);
    // Advance until the first is collected: that call starts nothing new.
    for (int i = 0; i < 5000 && conn->in_flight; ++i) {
        qnet_pump(conn);
        if (conn->in_flight)
            curl_lib.multi_poll(conn->multi, nullptr, 0, 10, nullptr);
    }
    ASSERT_EQ(conn->in_flight, nullptr);
    EXPECT_EQ(conn->pending.count, 1u);
    // The call that collected the first reply queued it and left B2 pending; only the next call
    // starts B2.
    EXPECT_EQ(conn->replies.count, 1u);
    qnet_pump(conn);
    ASSERT_NE(conn->in_flight, nullptr);
    EXPECT_STREQ(conn->in_flight->command, "B2");
    pump_until_idle(conn);
    qnet_reply* a = qnet_next_reply(conn);
    qnet_reply* b = qnet_next_reply(conn);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->command, "A");  // replies come oldest first
    EXPECT_STREQ(b->command, "B2");
    qnet_reply_free(a);
    qnet_reply_free(b);
}

TEST_F(QnetClient, FailedTransfersNeverPassForSuccess)
{
    // A reply larger than any real one ends the transfer.
    answer(200, QNET_FORM_TYPE, std::string(QNET_MAX_REPLY + 10, 'a'));
    // A body larger than QNET_MAX_REPLY fails the transfer: the status is 0, and the data held
    // stays within the limit.
    qnet_request_new(conn, "X", QNET_PARSE_REPLY);
    pump_until_idle(conn);
    qnet_reply* r = only_reply();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, 0);
    EXPECT_LE(r->data.len, QNET_MAX_REPLY);
    qnet_reply_free(r);

    // Nobody listening: a failed "B" keeps the ticket.
    std::string dead = url();
    // The address was taken while the daemon still gave its port, so a new connection to it finds
    // nobody listening.
    MHD_stop_daemon(fx.daemon);
    fx.daemon = nullptr;
    qnet_connection* c = qnet_connect_new(dead.c_str());
    c->ticket = text_dup("keep");
    // The failed "B" still yields a reply, with status 0, and the ticket stays.
    qnet_bye(c);
    pump_until_idle(c);
    qnet_reply* bye = qnet_next_reply(c);
    ASSERT_NE(bye, nullptr);
    EXPECT_EQ(bye->status, 0);
    EXPECT_STREQ(c->ticket, "keep");
    qnet_reply_free(bye);
    qnet_connect_free(c);
}

TEST_F(QnetClient, GoodbyeDropsPendingAndSendsByeWithinItsBound)
{
    answer(200, QNET_FORM_TYPE, "");
    conn->ticket = text_dup("tk9");
    qnet_request_new(conn, "TVR", QNET_NEEDS_TICKET);
    qnet_request_new(conn, "Other", 0);
    // qnet_goodbye returns only when it is done. Pending requests are dropped, so only "B" is
    // sent, with seq 1 because the TVR never went out, and its 200 reply ends the ticket.
    qnet_goodbye(conn);
    EXPECT_FALSE(qnet_busy(conn));
    auto got = seen();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(unscrambled(got[0].part), "C=B&seq=1&T=tk9");
    EXPECT_FALSE(qnet_has_ticket(conn));
}

TEST_F(QnetClient, ExitPathSaysGoodbyeFreesTheLiveConnectionAndStopsHttp)
{
    answer(200, QNET_FORM_TYPE, "");
    conn->ticket = text_dup("tk10");
    qnet_at_quit();  // frees conn
    // Cleared so that TearDown does not free the connection again.
    conn = nullptr;
    // The quit path sent a "B" carrying the ticket before freeing the connection.
    auto got = seen();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(unscrambled(got[0].part), "C=B&seq=1&T=tk10");
    qnet_at_quit();  // nothing live any more: only the library again
    // After quitting, HTTP can be started again, as each fixture's SetUp does.
    EXPECT_TRUE(http_startup());
}

TEST(QnetSettings, KeyAndAddress)
{
    // A null key restores the default. A key that is not valid is refused, and the previous key
    // stays.
    EXPECT_TRUE(qnet_set_key(nullptr));
    EXPECT_STREQ(qnet_key(), SCOREBOARD_DEFAULT_KEY);
    EXPECT_FALSE(qnet_set_key("short"));
    EXPECT_STREQ(qnet_key(), SCOREBOARD_DEFAULT_KEY);
    EXPECT_TRUE(qnet_set_key("ABCDEFGHIJKLMNOP"));
    EXPECT_STREQ(qnet_key(), "ABCDEFGHIJKLMNOP");
    qnet_set_key(nullptr);

    // Without the setting the default address is used; when the setting is present it is returned
    // as it stands.
    unsetenv(SCOREBOARD_URL_SETTING);
    EXPECT_STREQ(qnet_scoreboard_url(), SCOREBOARD_DEFAULT_URL);
    setenv(SCOREBOARD_URL_SETTING, "http://scores.example:9000/qnet/tamsi-voro.cgi", 1);
    EXPECT_STREQ(qnet_scoreboard_url(), "http://scores.example:9000/qnet/tamsi-voro.cgi");
    unsetenv(SCOREBOARD_URL_SETTING);
}

TEST(QnetUnavailable, EveryCallIsANoOp)
{
    // With HTTP unavailable, no connection is made, and even a connection marked active takes no
    // request and gives no reply.
    http_available = 0;
    EXPECT_EQ(qnet_connect_new("http://127.0.0.1:1/"), nullptr);
    qnet_connection fake;
    fake.active = 1;
    EXPECT_EQ(qnet_request_new(&fake, "H", 0), nullptr);
    qnet_pump(&fake);
    EXPECT_EQ(qnet_next_reply(&fake), nullptr);
    // HTTP is made available again before the null checks, so those results come from the null
    // connection alone.
    http_available = 1;
    EXPECT_EQ(qnet_request_new(nullptr, "H", 0), nullptr);
    qnet_pump(nullptr);
    EXPECT_FALSE(qnet_busy(nullptr));
    EXPECT_FALSE(qnet_has_ticket(nullptr));
}

}  // namespace
