// What the application-local origin answers, the same on every engine: an exact key as stored,
// anything else "Not Found".

#include "webshell/asset_response.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace webshell {
namespace {

// Checks the answers computed from an asset table and a request path, with no window or engine
// running. Two helpers convert between text and the byte spans the table holds, so expected values
// can be written as plain strings. The tests feed a small table to the lookup and compare status,
// reason, body and content type, then check that a body points at the table's own storage, and
// last the not-found answer on its own.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies by explicit length, so a NUL inside the bytes survives and an empty span gives an empty
// string.
std::string text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(AssetResponse, AnswersExactKeysAsStoredAndEverythingElseNotFound) {
    // Bytes a server might be tempted to touch: UTF-8, tabs, a trailing blank line, a NUL.
    static constexpr char DATA_BYTES[] = "exact bytes\n\t\xc3\xa9t\xc3\xa9 \xe2\x80\xa6\n\0\n";
    // The size drops only the terminator the compiler appends; building the view from the pointer
    // alone would stop at the embedded NUL and lose the last line feed.
    constexpr std::string_view DATA{DATA_BYTES, sizeof DATA_BYTES - 1};
    constexpr std::string_view INDEX = "<!doctype html><title>index</title>";
    AssetTable assets;
    // The spans own nothing; they stay valid because they all point at static storage.
    // "/empty.css" has no bytes but is still a key, so it must answer 200, not 404.
    assets.entries = {{"/index.html", bytes_of(INDEX)},
                      {"/data.txt", bytes_of(DATA)},
                      {"/nested/deep.json", bytes_of("{}")},
                      {"/empty.css", {}},
                      {"/blob", bytes_of("x")}};
    struct Case {
        const char* path;
        int status;
        std::string_view reason;
        std::string body;
        std::string_view content_type;
    };
    const Case cases[] = {
        {"/index.html", 200, "OK", std::string(INDEX), "text/html"},
        {"/data.txt", 200, "OK", std::string(DATA), "text/plain"},
        {"/nested/deep.json", 200, "OK", "{}", "application/json"},
        {"/empty.css", 200, "OK", "", "text/css"},
        {"/blob", 200, "OK", "x", "application/octet-stream"},
        // One rule for a missing asset on every engine: 404 with a short text saying so.
        {"/missing.txt", 404, "Not Found", "Not Found", "text/plain"},
        {"/DATA.txt", 404, "Not Found", "Not Found", "text/plain"},
        {"/data.txt/", 404, "Not Found", "Not Found", "text/plain"},
        {"data.txt", 404, "Not Found", "Not Found", "text/plain"},
        {"/nested", 404, "Not Found", "Not Found", "text/plain"},
        {"/", 404, "Not Found", "Not Found", "text/plain"},
        {"", 404, "Not Found", "Not Found", "text/plain"},
    };
    for (const auto& c : cases) {
        const AssetResponse answer = asset_response(assets, c.path);
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_EQ(answer.reason, c.reason) << c.path;
        EXPECT_EQ(text_of(answer.body), c.body) << c.path;
        EXPECT_EQ(answer.content_type, c.content_type) << c.path;
    }
}

TEST(AssetResponse, ServesTheTablesOwnBytesWithoutACopy) {
    constexpr std::string_view DATA = "stored once";
    AssetTable assets;
    assets.entries = {{"/a.txt", bytes_of(DATA)}};
    const AssetResponse answer = asset_response(assets, "/a.txt");
    // Compares addresses, so an equal copy would fail.
    EXPECT_EQ(answer.body.data(), bytes_of(DATA).data());
    EXPECT_EQ(answer.body.size(), DATA.size());
}

TEST(AssetResponse, NotFoundIsTheSameAnswerForAnyCause) {
    const AssetResponse answer = asset_not_found();
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.reason, "Not Found");
    EXPECT_EQ(text_of(answer.body), "Not Found");
    EXPECT_EQ(answer.content_type, "text/plain");
}

}  // namespace
}  // namespace webshell
