// The path module: lexical operations on the platform's paths, and the well-known folders.
// Paths travel as UTF-8 text and are read and written as such on every platform. Nothing here
// touches the file system: a path is never checked for existence or followed through links.

#include <array>
#include <filesystem>
#include <string>
#include <utility>

#include "handlers.hpp"

namespace webshell::page_calls {
namespace {

using std::filesystem::path;

path from_utf8(const std::string& text) {
    return path(std::u8string(text.begin(), text.end()));
}

std::string to_utf8(const path& value) {
    const std::u8string text = value.u8string();
    return std::string(text.begin(), text.end());
}

// "a/b/" names the same entry as "a/b": its parent is "a" and its last component "b". The root
// keeps its separator.
path without_trailing_separators(path value) {
    while (value.has_relative_path() && !value.has_filename()) {
        value = value.parent_path();
    }
    return value;
}

os::Error path_error(const CallArgs& args, const std::string& text, std::string_view problem) {
    return args.invalid("\"" + text + "\" " + std::string(problem));
}

HandlerResult join(const CallArgs& args, const CallContext&) {
    auto parts = args.strings("paths");
    if (!parts) {
        return parts.error();
    }
    if (parts.value().empty()) {
        return args.invalid("\"paths\" must not be empty");
    }
    // An absolute part starts over, as the platform's path rules say.
    path joined;
    for (const std::string& part : parts.value()) {
        joined /= from_utf8(part);
    }
    return json_string(to_utf8(joined));
}

HandlerResult resolve(const CallArgs& args, const CallContext& context) {
    auto parts = args.strings("paths");
    if (!parts) {
        return parts.error();
    }
    auto base = context.current_dir();
    if (!base) {
        return os::Failure{"the current folder is unknown: " + os::describe(base.error())};
    }
    path resolved = std::move(base).value();
    for (const std::string& part : parts.value()) {
        resolved /= from_utf8(part);
    }
    return json_string(to_utf8(without_trailing_separators(resolved.lexically_normal())));
}

HandlerResult normalize(const CallArgs& args, const CallContext&) {
    auto text = args.non_empty_string("path");
    if (!text) {
        return text.error();
    }
    const path normal = from_utf8(text.value()).lexically_normal();
    return json_string(to_utf8(normal));
}

HandlerResult dirname(const CallArgs& args, const CallContext&) {
    auto text = args.non_empty_string("path");
    if (!text) {
        return text.error();
    }
    const path value = without_trailing_separators(from_utf8(text.value()));
    const path parent = value.parent_path();
    if (!value.has_relative_path() || parent.empty()) {
        return path_error(args, text.value(), "has no parent");
    }
    return json_string(to_utf8(parent));
}

HandlerResult basename(const CallArgs& args, const CallContext&) {
    auto text = args.non_empty_string("path");
    if (!text) {
        return text.error();
    }
    auto suffix = args.optional_string("ext");
    if (!suffix) {
        return suffix.error();
    }
    const path value = without_trailing_separators(from_utf8(text.value()));
    if (!value.has_filename()) {
        return path_error(args, text.value(), "has no last component");
    }
    std::string name = to_utf8(value.filename());
    // A suffix that is the whole name stays: "a.txt" without ".txt" is "a", ".txt" stays ".txt".
    if (const auto& ext = suffix.value();
        ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
        name.resize(name.size() - ext->size());
    }
    return json_string(name);
}

HandlerResult extname(const CallArgs& args, const CallContext&) {
    auto text = args.non_empty_string("path");
    if (!text) {
        return text.error();
    }
    const path extension = without_trailing_separators(from_utf8(text.value())).extension();
    if (extension.empty()) {
        return path_error(args, text.value(), "has no extension");
    }
    // Without the dot: "txt" for "a.txt".
    return json_string(to_utf8(extension).substr(1));
}

HandlerResult is_absolute(const CallArgs& args, const CallContext&) {
    auto text = args.string("path");
    if (!text) {
        return text.error();
    }
    return json_bool(from_utf8(text.value()).is_absolute());
}

// The folders a page may ask for by name.
constexpr std::array<std::string_view, 3> DIRECTORIES = {"local_data", "app_local_data",
                                                         "resource"};

os::Result<path> directory_named(std::string_view name, const CallContext& context) {
    if (name == "resource") {
        return context.resource_dir();
    }
    auto base = context.local_data_dir();
    if (!base || name == "local_data") {
        return base;
    }
    // The application's own folder is named after its identifier.
    return std::move(base).value() / from_utf8(context.app().identifier);
}

HandlerResult resolve_directory(const CallArgs& args, const CallContext& context) {
    auto name = args.string("directory");
    if (!name) {
        return name.error();
    }
    auto relative = args.optional_string("path");
    if (!relative) {
        return relative.error();
    }
    bool known = false;
    std::string choices;
    for (const std::string_view directory : DIRECTORIES) {
        known = known || directory == name.value();
        choices += choices.empty() ? "" : ", ";
        choices += directory;
    }
    if (!known) {
        return args.invalid("unknown directory \"" + name.value() + "\" (known: " + choices + ")");
    }
    const path below = from_utf8(relative.value().value_or(""));
    // Appending an absolute path would leave the folder altogether.
    if (below.has_root_path()) {
        return path_error(args, relative.value().value_or(""), "must be a relative path");
    }
    auto directory = directory_named(name.value(), context);
    if (!directory) {
        return os::Failure{"the folder \"" + name.value() +
                           "\" is unknown: " + os::describe(directory.error())};
    }
    path resolved = std::move(directory).value();
    if (!below.empty()) {
        resolved /= below;
    }
    return json_string(to_utf8(resolved));
}

constexpr std::array PATH_HANDLERS = {
    HandlerEntry{"path.resolve_directory", resolve_directory},
    HandlerEntry{"path.resolve", resolve},
    HandlerEntry{"path.normalize", normalize},
    HandlerEntry{"path.join", join},
    HandlerEntry{"path.dirname", dirname},
    HandlerEntry{"path.basename", basename},
    HandlerEntry{"path.extname", extname},
    HandlerEntry{"path.is_absolute", is_absolute},
};

}  // namespace

std::span<const HandlerEntry> path_handlers() {
    return PATH_HANDLERS;
}

}  // namespace webshell::page_calls
