#pragma once

// Calls from pages, apart from the engine: how a call is read, where it comes from, which
// operations the shell answers and with what. The script bridge of each backend feeds calls in
// and hands the answers back to the page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/result.hpp"
#include "webshell/acl/acl.hpp"
#include "webshell/app_origin.hpp"

namespace webshell::page_calls {
struct JsonValue;
}

namespace webshell {

// Pages call through the channel their engine gives them, posting {cmd: "<module>.<operation>",
// args: {...}, id}; the call's promise resolves with the operation's JSON value or rejects with its
// error message. Nothing else of the shell is visible to a page.

// A position in physical pixels.
struct PhysicalPosition {
    int x = 0;
    int y = 0;
};
// A size in physical pixels.
struct PhysicalSize {
    int width = 0;
    int height = 0;
};

// The calling window and its webview as the platform reports them, in physical pixels.
struct WindowFacts {
    PhysicalPosition inner_position;  // the content area's top-left corner on the screen
    PhysicalSize inner_size;          // the content area
    PhysicalPosition outer_position;  // the frame's top-left corner, decorations included
    PhysicalSize outer_size;          // the frame, decorations included
    double scale_factor = 1.0;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool focused = false;
    bool decorated = true;
    bool resizable = true;
    bool closable = true;
    bool visible = false;
    bool enabled = true;
    bool always_on_top = false;
    std::string title;
    PhysicalPosition webview_position;  // relative to the content area
    PhysicalSize webview_size;
};

// The application's identity as pages may read it.
struct AppFacts {
    std::string name;
    std::string version;
    std::string identifier;
    std::string shell_version;
};

// What the handlers read for one call: the application, the calling window, the folders paths
// resolve against. The bridge implements it over the live application on the UI thread.
class CallContext {
  public:
    virtual ~CallContext() = default;
    virtual AppFacts app() const = 0;
    virtual WindowFacts window() const = 0;
    // The labels of the application's windows, in creation order.
    virtual std::vector<std::string> window_labels() const = 0;
    // The platform's local application-data folder.
    virtual os::Result<std::filesystem::path> local_data_dir() const = 0;
    // The folder the application's resources ship in.
    virtual os::Result<std::filesystem::path> resource_dir() const = 0;
    // The folder relative paths are resolved against.
    virtual os::Result<std::filesystem::path> current_dir() const = 0;
};

// Who calls: the window's and the webview's labels and the page's origin.
struct CallSite {
    std::string window_label;
    std::string webview_label;
    CallOrigin origin;
};

// A call's answer: the JSON text of its value, or the error message the page's call fails with.
struct Resolved {
    std::string json;
    friend bool operator==(const Resolved&, const Resolved&) = default;
};
struct Rejected {
    std::string message;
    friend bool operator==(const Rejected&, const Rejected&) = default;
};
using CallAnswer = std::variant<Resolved, Rejected>;

// Whether the shell answers the operation "<module>.<operation>" itself. Everything else is
// answered as not found, even when granted.
bool handles_operation(std::string_view operation);

// Answers one call. `message_json` is the JSON text of what the page posted: an object with the
// operation's name in "cmd", its arguments as an object in "args" (absent or null: none) and the
// caller's "id", which the answer does not need. The permission check runs before anything else
// of the call is looked at: a refused call learns nothing about its arguments. Never throws for
// anything the page sends.
CallAnswer answer_page_call(const PermissionTables& tables, std::string_view message_json,
                            const CallSite& site, const CallContext& context);

// The answer to a call as one JSON message, for engines that hand answers back to the page as a
// message of its own: {"id": <the call's "id" as the page sent it; null without one>, "result":
// <the value>} when resolved, {"id": ..., "error": "<message>"} when rejected.
std::string answer_message(std::string_view message_json, const CallAnswer& answer);

// The two above for a message already read (null: what the page posted is no JSON), so that an
// engine that needs both reads each message once.
CallAnswer answer_page_call(const PermissionTables& tables, const page_calls::JsonValue* message,
                            const CallSite& site, const CallContext& context);
std::string answer_message(const page_calls::JsonValue* message, const CallAnswer& answer);

}  // namespace webshell
