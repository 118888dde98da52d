#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "webshell/config.hpp"

namespace webshell {

// What the application-local origin answers for one asset path ("/index.html"), the same on
// every engine: the asset exactly as stored, or "Not Found". The bytes are the asset table's own
// (they live in the executable for the whole run) or a constant; nothing is copied.
struct AssetResponse {
    int status = 0;
    std::string_view reason;
    std::span<const std::uint8_t> body;
    // The one header the shell adds to the answer (Content-Type): the asset's media type by its
    // extension (media_type_for_path), "text/plain" for the not-found text.
    std::string_view content_type;
};

// The answer for `path`, an exact key of `assets` (the query and fragment already taken off):
// 200 "OK" with the asset, else the not-found answer.
AssetResponse asset_response(const AssetTable& assets, std::string_view path);

// 404 "Not Found" with the body "Not Found" as text/plain: for a path the table does not hold,
// and for a request of the app scheme that is not for the application-local host.
AssetResponse asset_not_found() noexcept;

}  // namespace webshell
