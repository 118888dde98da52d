// JSON values and call arguments, and the handlers that read the application, the calling window
// and its webview.

#include "handlers.hpp"

#include <array>
#include <string>
#include <utility>

namespace webshell::page_calls {

JsonValue json_string(std::string_view text) {
    JsonValue node(json_node_new(JSON_NODE_VALUE));
    const std::string terminated(text);
    json_node_set_string(node.get(), terminated.c_str());
    return node;
}

JsonValue json_bool(bool value) {
    JsonValue node(json_node_new(JSON_NODE_VALUE));
    json_node_set_boolean(node.get(), value ? TRUE : FALSE);
    return node;
}

JsonValue json_int(std::int64_t value) {
    JsonValue node(json_node_new(JSON_NODE_VALUE));
    json_node_set_int(node.get(), value);
    return node;
}

JsonValue json_double(double value) {
    JsonValue node(json_node_new(JSON_NODE_VALUE));
    json_node_set_double(node.get(), value);
    return node;
}

JsonValue json_strings(const std::vector<std::string>& texts) {
    JsonArray* array = json_array_sized_new(static_cast<guint>(texts.size()));
    for (const std::string& text : texts) {
        json_array_add_element(array, json_string(text).release());
    }
    JsonValue node(json_node_new(JSON_NODE_ARRAY));
    json_node_take_array(node.get(), array);
    return node;
}

namespace {

// An object of two integer members, in the given order.
JsonValue json_pair(const char* first_name, int first, const char* second_name, int second) {
    JsonObject* object = json_object_new();
    json_object_set_int_member(object, first_name, first);
    json_object_set_int_member(object, second_name, second);
    JsonValue node(json_node_new(JSON_NODE_OBJECT));
    json_node_take_object(node.get(), object);
    return node;
}

bool holds_string(JsonNode* node) {
    return node != nullptr && JSON_NODE_HOLDS_VALUE(node) &&
           json_node_get_value_type(node) == G_TYPE_STRING;
}

std::string quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

}  // namespace

JsonValue json_position(PhysicalPosition position) {
    return json_pair("x", position.x, "y", position.y);
}

JsonValue json_size(PhysicalSize size) {
    return json_pair("width", size.width, "height", size.height);
}

os::Error CallArgs::invalid(std::string_view detail) const {
    std::string text = "Invalid arguments for command ";
    text += operation_;
    text += ": ";
    text += detail;
    return os::Error{0, std::move(text)};
}

os::Result<std::string> CallArgs::string(const char* name) const {
    JsonNode* member = object_ != nullptr ? json_object_get_member(object_, name) : nullptr;
    if (!holds_string(member)) {
        return invalid(quoted(name) + " must be a string");
    }
    return std::string(json_node_get_string(member));
}

os::Result<std::string> CallArgs::non_empty_string(const char* name) const {
    JsonNode* member = object_ != nullptr ? json_object_get_member(object_, name) : nullptr;
    if (!holds_string(member) || *json_node_get_string(member) == '\0') {
        return invalid(quoted(name) + " must be a non-empty string");
    }
    return std::string(json_node_get_string(member));
}

os::Result<std::optional<std::string>> CallArgs::optional_string(const char* name) const {
    JsonNode* member = object_ != nullptr ? json_object_get_member(object_, name) : nullptr;
    if (member == nullptr || JSON_NODE_HOLDS_NULL(member)) {
        return std::optional<std::string>();
    }
    if (!holds_string(member)) {
        return invalid(quoted(name) + " must be a string when given");
    }
    return std::optional<std::string>(json_node_get_string(member));
}

os::Result<std::vector<std::string>> CallArgs::strings(const char* name) const {
    JsonNode* member = object_ != nullptr ? json_object_get_member(object_, name) : nullptr;
    if (member == nullptr || !JSON_NODE_HOLDS_ARRAY(member)) {
        return invalid(quoted(name) + " must be an array of strings");
    }
    JsonArray* array = json_node_get_array(member);
    std::vector<std::string> texts;
    const guint length = json_array_get_length(array);
    texts.reserve(length);
    for (guint i = 0; i < length; ++i) {
        JsonNode* element = json_array_get_element(array, i);
        if (!holds_string(element)) {
            return invalid(quoted(name) + " must be an array of strings");
        }
        texts.emplace_back(json_node_get_string(element));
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
JsonValue flag(const WindowFacts& facts) {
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

JsonValue inner_position(const WindowFacts& facts) {
    return json_position(facts.inner_position);
}
JsonValue outer_position(const WindowFacts& facts) {
    return json_position(facts.outer_position);
}
JsonValue inner_size(const WindowFacts& facts) {
    return json_size(facts.inner_size);
}
JsonValue outer_size(const WindowFacts& facts) {
    return json_size(facts.outer_size);
}
JsonValue scale_factor(const WindowFacts& facts) {
    return json_double(facts.scale_factor);
}
JsonValue title(const WindowFacts& facts) {
    return json_string(facts.title);
}
JsonValue webview_position(const WindowFacts& facts) {
    return json_position(facts.webview_position);
}
JsonValue webview_size(const WindowFacts& facts) {
    return json_size(facts.webview_size);
}

HandlerResult all_windows(const CallArgs&, const CallContext& context) {
    return json_strings(context.window_labels());
}

// One webview per window, labelled like its window.
HandlerResult all_webviews(const CallArgs&, const CallContext& context) {
    JsonArray* array = json_array_new();
    for (const std::string& label : context.window_labels()) {
        JsonObject* webview = json_object_new();
        json_object_set_string_member(webview, "label", label.c_str());
        json_object_set_string_member(webview, "window_label", label.c_str());
        json_array_add_object_element(array, webview);
    }
    JsonValue node(json_node_new(JSON_NODE_ARRAY));
    json_node_take_array(node.get(), array);
    return node;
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
