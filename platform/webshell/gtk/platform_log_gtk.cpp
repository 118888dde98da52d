#include <glib.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "webshell/platform_log.hpp"
#include "webshell/platform_log_hook.hpp"

namespace webshell {

namespace {

PlatformLogLevel level_of(GLogLevelFlags flags) {
    if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) {
        return PlatformLogLevel::error;
    }
    if ((flags & G_LOG_LEVEL_WARNING) != 0) {
        return PlatformLogLevel::warn;
    }
    if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) {
        return PlatformLogLevel::info;
    }
    return PlatformLogLevel::debug;
}

std::string_view field_text(const GLogField& field) {
    const auto* text = static_cast<const char*>(field.value);
    if (text == nullptr) {
        return {};
    }
    return field.length < 0 ? std::string_view(text)
                            : std::string_view(text, static_cast<std::size_t>(field.length));
}

// GLib sends the line as text; 0 when it is no number.
std::uint_least32_t line_number(std::string_view text) {
    std::uint_least32_t line = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), line);
    return error == std::errc() && end == text.data() + text.size() ? line : 0;
}

GLogWriterOutput write_to_hook(GLogLevelFlags flags, const GLogField* fields, gsize count,
                               gpointer /*data*/) {
    const auto hook = current_platform_log_hook();
    if (!hook) {
        return g_log_writer_default(flags, fields, count, nullptr);
    }
    // A library's log domain names the component that wrote the message; messages without one
    // come from GLib's own callers that name none.
    PlatformLogRecord record{level_of(flags), "glib", {}, std::nullopt};
    // GLib names the place in two fields, either of which may be missing.
    std::string_view file;
    std::optional<std::uint_least32_t> line;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
            record.source = field_text(fields[i]);
        } else if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            record.message = field_text(fields[i]);
        } else if (std::strcmp(fields[i].key, "CODE_FILE") == 0) {
            file = field_text(fields[i]);
        } else if (std::strcmp(fields[i].key, "CODE_LINE") == 0) {
            line = line_number(field_text(fields[i]));
        }
    }
    if (!file.empty() || line) {
        record.place = PlatformLogPlace{file, line.value_or(0)};
    }
    // Called from any thread of any library: nothing may escape into GLib.
    try {
        (*hook)(record);
    } catch (...) {
        return G_LOG_WRITER_UNHANDLED;
    }
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void set_platform_log_hook(PlatformLogHook hook) {
    store_platform_log_hook(std::move(hook));
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(write_to_hook, nullptr, nullptr); });
}

}  // namespace webshell
