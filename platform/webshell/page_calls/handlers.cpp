// Call arguments, and the handlers that read the application, the calling window
// and its webview.

#include "handlers.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace webshell::page_calls {

JsonText json_strings(const std::vector<std::string>& texts) {
    std::vector<JsonText> elements;
    elements.reserve(texts.size());
    for (const std::string& text : texts) {
        elements.push_back(json_string(text));
    }
    return json_array(elements);
}

JsonText json_position(PhysicalPosition position) {
    return json_object({{"x", json_int(position.x)}, {"y", json_int(position.y)}});
}

JsonText json_size(PhysicalSize size) {
    return json_object({{"width", json_int(size.width)}, {"height", json_int(size.height)}});
}

namespace {

std::string quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

}  // namespace

os::Error CallArgs::invalid(std::string_view detail) const {
    std::string text = "Invalid arguments for command ";
    text += operation_;
    text += ": ";
    text += detail;
    return os::Failure{std::move(text)};
}

const JsonValue* CallArgs::member(const char* name) const {
    return object_ != nullptr ? object_->member(name) : nullptr;
}

os::Result<std::string> CallArgs::string(const char* name) const {
    const JsonValue* value = member(name);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    if (text == nullptr) {
        return invalid(quoted(name) + " must be a string");
    }
    return *text;
}

os::Result<std::string> CallArgs::non_empty_string(const char* name) const {
    const JsonValue* value = member(name);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    if (text == nullptr || text->empty()) {
        return invalid(quoted(name) + " must be a non-empty string");
    }
    return *text;
}

os::Result<std::optional<std::string>> CallArgs::optional_string(const char* name) const {
    const JsonValue* value = member(name);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    const std::string* text = value->as_string();
    if (text == nullptr) {
        return invalid(quoted(name) + " must be a string when given");
    }
    return std::optional<std::string>(*text);
}

os::Result<std::vector<std::string>> CallArgs::strings(const char* name) const {
    const JsonValue* value = member(name);
    const JsonArray* array = value != nullptr ? value->as_array() : nullptr;
    if (array == nullptr) {
        return invalid(quoted(name) + " must be an array of strings");
    }
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (const JsonValue& element : *array) {
        const std::string* text = element.as_string();
        if (text == nullptr) {
            return invalid(quoted(name) + " must be an array of strings");
        }
        texts.push_back(*text);
    }
    return texts;
}

namespace {

// A handler that returns one fact of the calling window, read through `Read`.
template <auto Read>
HandlerResult window_fact(const CallArgs& /*args*/, const CallContext& context) {
    return Read(context.window());
}

template <bool WindowFacts::*Flag>
JsonText flag(const WindowFacts& facts) {
    return json_bool(facts.*Flag);
}

HandlerResult app_name(const CallArgs&, const CallContext& context) {
    return json_string(context.app().name);
}
HandlerResult app_version(const CallArgs&, const CallContext& context) {
    return json_string(context.app().version);
}
HandlerResult app_identifier(const CallArgs&, const CallContext& context) {
    return json_string(context.app().identifier);
}
HandlerResult app_shell_version(const CallArgs&, const CallContext& context) {
    return json_string(context.app().shell_version);
}

JsonText inner_position(const WindowFacts& facts) {
    return json_position(facts.inner_position);
}
JsonText outer_position(const WindowFacts& facts) {
    return json_position(facts.outer_position);
}
JsonText inner_size(const WindowFacts& facts) {
    return json_size(facts.inner_size);
}
JsonText outer_size(const WindowFacts& facts) {
    return json_size(facts.outer_size);
}
JsonText scale_factor(const WindowFacts& facts) {
    return json_double(facts.scale_factor);
}
JsonText title(const WindowFacts& facts) {
    return json_string(facts.title);
}
JsonText webview_position(const WindowFacts& facts) {
    return json_position(facts.webview_position);
}
JsonText webview_size(const WindowFacts& facts) {
    return json_size(facts.webview_size);
}

HandlerResult all_windows(const CallArgs&, const CallContext& context) {
    return json_strings(context.window_labels());
}

// One webview per window, labelled like its window.
HandlerResult all_webviews(const CallArgs&, const CallContext& context) {
    std::vector<JsonText> webviews;
    for (const std::string& label : context.window_labels()) {
        webviews.push_back(
            json_object({{"label", json_string(label)}, {"window_label", json_string(label)}}));
    }
    return json_array(webviews);
}

constexpr std::array APP_AND_WINDOW_HANDLERS = {
    HandlerEntry{"app.name", app_name},
    HandlerEntry{"app.version", app_version},
    HandlerEntry{"app.identifier", app_identifier},
    HandlerEntry{"app.shell_version", app_shell_version},
    HandlerEntry{"window.inner_position", window_fact<inner_position>},
    HandlerEntry{"window.outer_position", window_fact<outer_position>},
    HandlerEntry{"window.inner_size", window_fact<inner_size>},
    HandlerEntry{"window.outer_size", window_fact<outer_size>},
    HandlerEntry{"window.scale_factor", window_fact<scale_factor>},
    HandlerEntry{"window.is_maximized", window_fact<flag<&WindowFacts::maximized>>},
    HandlerEntry{"window.is_minimized", window_fact<flag<&WindowFacts::minimized>>},
    HandlerEntry{"window.is_fullscreen", window_fact<flag<&WindowFacts::fullscreen>>},
    HandlerEntry{"window.is_focused", window_fact<flag<&WindowFacts::focused>>},
    HandlerEntry{"window.is_decorated", window_fact<flag<&WindowFacts::decorated>>},
    HandlerEntry{"window.is_resizable", window_fact<flag<&WindowFacts::resizable>>},
    HandlerEntry{"window.is_closable", window_fact<flag<&WindowFacts::closable>>},
    HandlerEntry{"window.is_visible", window_fact<flag<&WindowFacts::visible>>},
    HandlerEntry{"window.is_enabled", window_fact<flag<&WindowFacts::enabled>>},
    HandlerEntry{"window.is_always_on_top", window_fact<flag<&WindowFacts::always_on_top>>},
    HandlerEntry{"window.title", window_fact<title>},
    HandlerEntry{"window.get_all_windows", all_windows},
    HandlerEntry{"webview.position", window_fact<webview_position>},
    HandlerEntry{"webview.size", window_fact<webview_size>},
    HandlerEntry{"webview.get_all_webviews", all_webviews},
};

}  // namespace

std::span<const HandlerEntry> app_and_window_handlers() {
    return APP_AND_WINDOW_HANDLERS;
}

}  // namespace webshell::page_calls
