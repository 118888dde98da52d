#include "webshell/asset_response.hpp"

#include "webshell/app_origin.hpp"

namespace webshell {

namespace {

constexpr std::uint8_t NOT_FOUND_TEXT[] = {'N', 'o', 't', ' ', 'F', 'o', 'u', 'n', 'd'};

}  // namespace

AssetResponse asset_response(const AssetTable& assets, std::string_view path) {
    const auto found = assets.entries.find(path);
    if (found == assets.entries.end()) {
        return asset_not_found();
    }
    return AssetResponse{200, "OK", found->second, media_type_for_path(found->first)};
}

AssetResponse asset_not_found() noexcept {
    return AssetResponse{404, "Not Found", NOT_FOUND_TEXT, "text/plain"};
}

}  // namespace webshell
