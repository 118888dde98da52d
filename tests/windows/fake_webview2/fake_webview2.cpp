/*
 * Plays the WebView2 runtime inside a test process: the factory at the end gives out an
 * environment that makes controllers and webviews, all of them COM objects defined here.
 * Completions travel as boxed tasks posted to windows of one class, so the thread that created
 * those windows must pump messages for anything asynchronous to happen. A test drives the "page"
 * by sending WM_COPYDATA to the webview's child window; the command raises the client's handlers
 * with an argument object and then reads back what they decided. What the client calls and what
 * the page does is appended as text lines to an events file, which is what a test can check. An
 * environment, its controllers and its webviews share one flag for the browser process, and once
 * that is set their main calls fail until the client makes a new environment.
 */
#include "fake_webview2.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_webview2_stubs.hpp"
#include "loopback.hpp"
#include "os/win32/wide.hpp"

namespace fake_webview2 {

namespace {

using Microsoft::WRL::ComPtr;

// The message's lparam is a pointer to a heap-allocated Task, and whoever takes the message out of
// the queue must delete it. Numbers from WM_APP up are free for an application's own use, so the
// system sends nothing that could be mistaken for such a pointer.
constexpr UINT RUN_TASK = WM_APP + 1;
// What the "page" downloads, all of it when the download completes.
constexpr char DOWNLOAD_CONTENT[] = "written by the stand-in runtime\n";

// The COM interfaces speak UTF-16 while the events file and the hook commands are narrow text, so
// addresses and scripts pass through here on their way into an event.
std::string utf8(std::wstring_view text) {
    return os::win32::to_utf8(text);
}

// Control characters as \xNN, so that every event stays on one line.
std::string one_line(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative,
        // compare below 0x20 and be escaped, breaking non-ASCII text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // An escape takes four characters and the terminator, so eight bytes are enough: a
            // line feed (0x0a) comes out as the four characters \x0a.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Two lower-case digits for a byte, high half first: 0x4f gives '4' from 0x4f >> 4 and 'f' from
// 0x4f & 0xf. Empty input gives an empty string.
std::string hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Made unsigned before the shift, since a negative char would give a negative index into
        // DIGITS.
        const auto byte = static_cast<unsigned char>(c);
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 0xf];
    }
    return out;
}

// Lets a unique_ptr own a file handle. CreateFileW reports failure as INVALID_HANDLE_VALUE, which
// is not null, so users of FileHandle must compare with that value instead of testing the pointer.
struct CloseHandleDeleter {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseHandleDeleter>;

// Appends one event to the events file; without the variable, events go nowhere.
void record(const std::string& event) {
    // Reads the variable again for each event, so a test can set or change it while the process
    // runs.
    std::wstring path(1024, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(EVENTS_VARIABLE, path.data(), static_cast<DWORD>(path.size()));
    // Zero means unset or empty. When the buffer is too small the call returns the size it needs,
    // terminator included, so a result of 1024 or more means the path was not delivered; a path of
    // up to 1023 characters fits.
    if (length == 0 || length >= path.size()) {
        return;
    }
    // Cuts the zeros behind the path, so that the string's length is the path's length.
    path.resize(length);
    // Opened anew for an event and closed on return, so nothing is held open between events.
    // Append access puts the line at the end whatever else was written meanwhile, and the sharing
    // flags let a test read, write or delete the file at the same time.
    const FileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return;
    }
    // The line feed is added after the escaping, so it is the one real line break and a reader can
    // split the file by lines.
    const std::string line = one_line(event) + "\n";
    DWORD written = 0;
    // The line goes out in a single write, so it isn't built up in pieces that another writer
    // could get between. The result is not looked at: recording must not change what the client
    // sees.
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The user's Downloads folder, where the runtime puts a download unless told otherwise.
std::wstring downloads_folder() {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &raw);
    // Any failure gives an empty string, which the caller joins with the file name like any other
    // folder.
    std::wstring folder = SUCCEEDED(result) && raw != nullptr ? raw : L"";
    // The shell allocates this string with the COM task allocator. It is to be freed whether or
    // not the call succeeded, and freeing null does nothing, so one unconditional call covers both
    // ends.
    CoTaskMemFree(raw);
    return folder;
}

// A string handed out as WebView2 hands out strings: the caller frees it with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    // The outcomes are E_POINTER for a null target, E_OUTOFMEMORY when the allocation fails and
    // S_OK otherwise; the target is written in the last case alone.
    if (out == nullptr) {
        return E_POINTER;
    }
    // One more than the text's length, for the terminator, which c_str() supplies to the copy
    // below. "GET" needs (3 + 1) * 2 = 8 bytes with Windows' two-byte wchar_t.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, text.c_str(), bytes);
    *out = copy;
    return S_OK;
}

// The counterpart of copy_out for plain values: checks the caller's pointer, then stores. T is
// deduced from both arguments and they must agree, which is why callers with a bool member write
// value_out<BOOL> and let the bool convert.
template <class T>
HRESULT value_out(T value, T* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

// A COM object of one interface, or of a line of versions of one: reference-counted, freed by its
// last Release, as COM wants.
template <class Stub, const IID&... INTERFACE_IDS>
class Object : public Stub {
  public:
    // One pointer serves each id in the list. That holds because the ids name versions of one
    // interface that derive from each other in a single line, so a newer version's object can be
    // used through an older one's pointer. An id outside that line must not be added to the list.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // The fold expression compares with the listed ids in turn and stops at the first match.
        // IUnknown is accepted for any object, as COM requires.
        if (IsEqualIID(id, IID_IUnknown) || (IsEqualIID(id, INTERFACE_IDS) || ...)) {
            *object = static_cast<Stub*>(this);
            // The caller receives a reference of its own and has to release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decision rests on the value this decrement returned. Reading the counter again could
        // see another thread's change, and after the delete there is no counter left, so the local
        // copy is also what gets returned.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

  protected:
    Object() = default;
    // Virtual because Release deletes through Object: without it the strings, ComPtrs and windows
    // held by the final classes would not be cleaned up.
    virtual ~Object() = default;

  private:
    // Starts at one, the reference belonging to whoever wrote new. The function make takes over
    // exactly this one.
    std::atomic<ULONG> references_{1};
};

// Creates an object and owns its initial reference. Use it for the COM objects here in place of a
// bare new, so that the count is right from the start.
template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
    ComPtr<T> made;
    // Attach adopts the pointer without counting. Constructing or assigning a ComPtr from the raw
    // pointer would add a second reference, and the object would outlive its last user.
    made.Attach(new T(std::forward<Args>(args)...));
    return made;
}

// The handlers of one event, called in the order they were added.
template <class Handler>
class Handlers {
  public:
    // Keeps a reference on the handler until it is removed or the list is cleared. The same
    // handler added twice gets two entries with two tokens and is called twice.
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            return E_POINTER;
        }
        // Tokens begin at 1 and are not reused, so a zero-initialised token matches no entry.
        token->value = ++last_token_;
        list_.emplace_back(token->value, ComPtr<Handler>(handler));
        return S_OK;
    }
    // A token that is not in the list is no error; removing twice gives S_OK both times.
    HRESULT remove(EventRegistrationToken token) {
        std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    template <class Sender, class Args>
    void raise(Sender* sender, Args* args) {
        // Iterating over list_ itself would break when a handler changes it or closes the webview,
        // which clears it. The copy also holds references, so a handler removed during the event
        // still gets this one, and one added during it waits for the next.
        const auto handlers = list_;  // a handler may add or remove handlers
        for (const auto& entry : handlers) {
            // The handler's HRESULT is ignored, so one that fails does not keep the others from
            // being called.
            entry.second->Invoke(sender, args);
        }
    }
    // Releasing the handlers matters beyond the memory: a handler that holds a reference on the
    // object it listens to would otherwise keep both alive.
    void clear() { list_.clear(); }

  private:
    INT64 last_token_ = 0;
    std::vector<std::pair<INT64, ComPtr<Handler>>> list_;
};

// --- The UI thread's tasks and the test hooks, through the stand-in's windows ---

using Task = std::function<void()>;

// What a test's WM_COPYDATA reaches: the webview behind the child window.
class CommandTarget {
  public:
    virtual void command(std::string_view text) = 0;

  protected:
    // Protected and not virtual: nobody may delete a webview through this interface, as its
    // lifetime belongs to the COM reference count.
    ~CommandTarget() = default;
};

// Serves both kinds of window made here: the environment's hidden one, which gets just tasks, and
// a webview's child window, which gets tasks and a test's commands.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A C++ exception must not travel out through the system's message dispatch. It becomes an
    // event line instead, and the 0 returned reads as FALSE to a sender of WM_COPYDATA.
    try {
        if (message == RUN_TASK) {
            // Ownership is taken before the task runs, so it is freed even when the task throws.
            // References captured by the task are dropped here too, after it has run.
            const std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
            (*task)();
            return 0;
        }
        if (message == WM_COPYDATA) {
            // Null for the environment's window, which never stores a target, and for a webview
            // that has been torn down. The sender then gets FALSE and can tell that the command
            // reached nobody.
            auto* target =
                reinterpret_cast<CommandTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (target == nullptr || data == nullptr || data->lpData == nullptr) {
                return FALSE;
            }
            // The bytes belong to the sender and are valid just while this message is handled, so
            // commands copy what they keep. The length is cbData as given: a terminator counted in
            // it would become part of the text. TRUE is returned after the command has run, though
            // tasks it posted are still waiting.
            target->command(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
            return TRUE;
        }
    } catch (...) {
        record("hook-failed");
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    // A class background may be a system colour's index plus one; the addition keeps index zero
    // apart from a null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    window_class.lpszClassName = WINDOW_CLASS;
    // A second environment in the same process finds the class already there, and that counts as
    // success.
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Runs `task` later on the window's thread, as the real runtime raises its completions.
void post_task(HWND window, Task task) {
    // A message carries just integers, so the task moves to the heap and its address travels in
    // the lparam. Until the post succeeds the unique_ptr still owns it.
    auto boxed = std::make_unique<Task>(std::move(task));
    // With no window, or when posting fails, the box is freed and the task does not run; no error
    // reaches the caller. A torn-down webview has a null window, so late work for it ends here.
    if (window != nullptr &&
        PostMessageW(window, RUN_TASK, 0, reinterpret_cast<LPARAM>(boxed.get()))) {
        boxed.release();  // the message owns it now
    }
}

// Tasks still queued for a window that goes are dropped with it.
void drop_tasks(HWND window) {
    // Must run on the window's own thread, since PeekMessageW looks at the calling thread's queue,
    // and before DestroyWindow, which would discard the messages and leak the tasks they point to.
    MSG message;
    while (PeekMessageW(&message, window, RUN_TASK, RUN_TASK, PM_REMOVE)) {
        // Destroying a task releases what it captured, and that may be the last reference to the
        // object whose window is being emptied. Callers outside a destructor hold a reference of
        // their own across this.
        const std::unique_ptr<Task> dropped(reinterpret_cast<Task*>(message.lParam));
    }
}

// The address as the engine reports it in its events: an http(s) address without a path gets the
// root path, as a browser's URL parser gives it. Nothing else is normalised.
std::wstring as_engine_reports(std::wstring uri) {
    for (const std::wstring_view scheme : {L"http://", L"https://"}) {
        // The search starts behind the scheme, otherwise the two slashes of "://" would be taken
        // for a path.
        if (uri.starts_with(scheme) &&
            uri.find_first_of(L"/?#", scheme.size()) == std::wstring::npos) {
            return uri + L"/";
        }
    }
    return uri;
}

// Compares the whole text with a pattern in which '*' stands for any run of characters, slashes
// and the empty run included. Other characters, '?' too, stand for themselves and case counts.
// "a*c" matches "abbc": after the 'a', skipping two characters leaves "c" for the rest of the
// pattern.
bool matches(std::wstring_view pattern, std::wstring_view text) {
    if (pattern.empty()) {
        return text.empty();
    }
    if (pattern.front() == L'*') {
        // The bound is inclusive so that the star can swallow everything left: "a*" on "abc"
        // succeeds at skip 2, where pattern and text are both empty. It backtracks, so many stars
        // in one pattern make a failing match expensive.
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(1), text.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() &&
           matches(pattern.substr(1), text.substr(1));
}

// Tells the objects to answer for the first version of their interfaces and refuse the later ones,
// which lets a test see how a client copes with an old runtime.
bool first_version_only() {
    wchar_t value[4] = {};
    // On success the call returns the length without the terminator, so 1 together with the
    // character '1' accepts exactly "1". Unset gives 0, and "10" gives 2.
    return GetEnvironmentVariableW(FIRST_VERSION_VARIABLE, value, 4) == 1 && value[0] == L'1';
}

// Decides whether load looks for a listener on the target's port. Off unless the variable is
// exactly "1", and navigations then succeed without touching the network.
bool reaches_loopback() {
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(LOOPBACK_VARIABLE, value, 4) == 1 && value[0] == L'1';
}

// --- Event arguments and the objects of a resource request ---

class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs3Stub,
                                                   IID_ICoreWebView2NavigationStartingEventArgs,
                                                   IID_ICoreWebView2NavigationStartingEventArgs2,
                                                   IID_ICoreWebView2NavigationStartingEventArgs3> {
  public:
    // Made by load, a new one for the first address and for each redirect. The handlers share the
    // one object, so a cancellation by any of them is there when load asks cancelled() after the
    // last has returned.
    NavigationStartingArgs(std::wstring uri, bool user, bool redirect, UINT64 id,
                           COREWEBVIEW2_NAVIGATION_KIND kind)
        : uri_(std::move(uri)), user_(user), redirect_(redirect), id_(id), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* kind) override {
        return value_out(kind_, kind);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        return value_out<BOOL>(user_, user);
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirect) override {
        return value_out<BOOL>(redirect_, redirect);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        return value_out<BOOL>(cancel_, cancel);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        // A BOOL is an int and any non-zero value means true; comparing with FALSE keeps the
        // member a clean 0 or 1 for the getter.
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return value_out(id_, id); }
    bool cancelled() const { return cancel_; }

  private:
    std::wstring uri_;
    bool user_;
    bool redirect_;
    UINT64 id_;
    COREWEBVIEW2_NAVIGATION_KIND kind_;
    bool cancel_ = false;
};

// The process failures by the names the test hook takes, each with the reason a runtime gives
// for it.
struct ProcessFailureKind {
    // Compared letter for letter with the text behind the "process-failed" command. The view
    // points at a string literal, so copies of the row stay valid.
    std::string_view name;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    COREWEBVIEW2_PROCESS_FAILED_REASON reason;
};
// A new kind needs just a row here, as fail_process searches the table. The browser process row is
// the one that fail_process treats differently after finding it.
constexpr ProcessFailureKind PROCESS_FAILURE_KINDS[] = {
    {"render-process-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
     COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED},
    {"render-process-unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
     COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE},
    {"browser-process-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
     COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED},
    {"frame-render-process-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
     COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED},
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs2Stub,
                                              IID_ICoreWebView2ProcessFailedEventArgs,
                                              IID_ICoreWebView2ProcessFailedEventArgs2> {
  public:
    // Copies the row; the object may live longer than the event if a handler keeps a reference.
    explicit ProcessFailedArgs(const ProcessFailureKind& failure) : failure_(failure) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        return value_out(failure_.kind, kind);
    }
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) override {
        return value_out(failure_.reason, reason);
    }
    // A fixed exit code for each kind of failure, the unresponsive one included; tests should not
    // read a meaning into it.
    HRESULT STDMETHODCALLTYPE get_ExitCode(int* code) override { return value_out(1, code); }

  private:
    ProcessFailureKind failure_;
};

// A navigation that failed says why (WebErrorStatus); one that succeeded says UNKNOWN.
class NavigationCompletedArgs final : public Object<ICoreWebView2NavigationCompletedEventArgsStub,
                                                    IID_ICoreWebView2NavigationCompletedEventArgs> {
  public:
    NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
        : status_(status), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        // Success is derived from the status and not stored beside it, so the two getters cannot
        // contradict each other.
        return value_out<BOOL>(status_ == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, success);
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        return value_out(status_, status);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return value_out(id_, id); }

  private:
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    UINT64 id_;
};

// Collects the client's answer to a window request. open_window looks at two things afterwards:
// whether the request was marked handled, and whether a webview was supplied for it.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgsStub,
                                          IID_ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        // Assigning to the ComPtr adds a reference and drops the one on an earlier window; null
        // takes the window back.
        new_window_ = window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        if (window == nullptr) {
            return E_POINTER;
        }
        // Gives the caller its own reference, or null with S_OK when no window has been set.
        return new_window_.CopyTo(window);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        return value_out<BOOL>(handled_, handled);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        return value_out<BOOL>(TRUE, user);
    }
    bool handled() const { return handled_; }
    bool window_given() const { return new_window_ != nullptr; }

  private:
    std::wstring uri_;
    bool handled_ = false;
    ComPtr<ICoreWebView2> new_window_;
};

class ResourceRequest final
    : public Object<ICoreWebView2WebResourceRequestStub, IID_ICoreWebView2WebResourceRequest> {
  public:
    explicit ResourceRequest(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        // The page's requests are plain GETs; request supplies nothing but the address.
        return copy_out(L"GET", method);
    }

  private:
    std::wstring uri_;
};

// What the client answers a request with. It comes from the environment's
// CreateWebResourceResponse and goes into the event arguments through put_Response; request then
// has it described in an event line.
class ResourceResponse final
    : public Object<ICoreWebView2WebResourceResponseStub, IID_ICoreWebView2WebResourceResponse> {
  public:
    // The ComPtr takes a reference of its own on the stream, so the client may release its pointer
    // at once. A null stream stands for a response without a body.
    ResourceResponse(IStream* content, int status, std::wstring reason, std::wstring headers)
        : content_(content),
          status_(status),
          reason_(std::move(reason)),
          headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        if (content == nullptr) {
            return E_POINTER;
        }
        // The stream itself is handed out, not a copy, so its read position is shared with
        // describe and with whoever supplied it.
        return content_.CopyTo(content);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        return value_out(status_, status);
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return copy_out(reason_, reason);
    }

    // What the engine would send to the page: status, headers and the body's bytes.
    std::string describe() const {
        std::string body;
        if (content_) {
            // The client may have left the position at the end after writing the body, or
            // somewhere in the middle. Reading from the start makes the bytes in the event
            // independent of that.
            LARGE_INTEGER start{};
            content_->Seek(start, STREAM_SEEK_SET, nullptr);
            char chunk[4096];
            ULONG got = 0;
            // A short read at the end of a stream is still a success code, so the count of bytes
            // is what ends the loop. The last partial chunk is appended with its true length.
            while (SUCCEEDED(content_->Read(chunk, sizeof chunk, &got)) && got > 0) {
                body.append(chunk, got);
            }
        }
        // The bytes go out as hex because a body may hold anything, line feeds included: the body
        // "ok" appears as bytes=6f6b, and a missing body as bytes= with nothing behind it. The
        // reason phrase is not part of the line.
        return "status=" + std::to_string(status_) + " headers=" + utf8(headers_) +
               " bytes=" + hex(body);
    }

  private:
    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;
};

class ResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgsStub,
                                                  IID_ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    // The request must not be null, as get_Request uses it without a check.
    explicit ResourceRequestedArgs(ComPtr<ResourceRequest> request)
        : request_(std::move(request)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        if (request == nullptr) {
            return E_POINTER;
        }
        *request = request_.Get();
        // An out pointer carries a reference for the caller to release; without this one the
        // caller's Release would free the request under the arguments.
        request_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        if (response == nullptr) {
            return E_POINTER;
        }
        return response_.CopyTo(response);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // A later call replaces an earlier answer, and null withdraws it, which request reports as
        // unanswered.
        response_ = response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        // Fixed, because load asks for the page's own document and for no subresources.
        return value_out(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, context);
    }
    // A borrowed pointer, with no reference added. It is good while the arguments live and no
    // handler sets another response.
    ICoreWebView2WebResourceResponse* response() const { return response_.Get(); }

  private:
    ComPtr<ResourceRequest> request_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// Carries one message from the page with the address it came from. Nothing in it can be set by a
// handler, so post_from_page reads nothing back.
class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgsStub,
                                           IID_ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    WebMessageArgs(std::wstring source, std::wstring json)
        : source_(std::move(source)), json_(std::move(json)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return copy_out(source_, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return copy_out(json_, json);
    }

  private:
    std::wstring source_;
    std::wstring json_;
};

// A deferral: the event's raiser goes on once it is completed.
class Deferral final : public Object<ICoreWebView2DeferralStub, IID_ICoreWebView2Deferral> {
  public:
    // The function often captures references that keep the waiting objects alive. Releasing the
    // deferral without Complete destroys the function uncalled, and the event's raiser then does
    // not go on.
    explicit Deferral(std::function<void()> go_on) : go_on_(std::move(go_on)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (go_on_) {
            // Moved out before the call, as the continuation may call Complete again or release
            // this object. The member is then set to null explicitly, since a moved-from
            // std::function has no specified content; a second Complete finds nothing to do.
            const auto go_on = std::move(go_on_);
            go_on_ = nullptr;
            go_on();
        }
        return S_OK;
    }

  private:
    std::function<void()> go_on_;
};

// One download of the "page": the runtime writes it to its ResultFilePath, then reports its end
// through StateChanged.
class DownloadOperation final
    : public Object<ICoreWebView2DownloadOperationStub, IID_ICoreWebView2DownloadOperation> {
  public:
    explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    // Empty until the file has been written, when set_path fills it in. While the download is
    // starting, the path to read or change is the one in the event arguments.
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        return copy_out(path_, path);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
        return value_out(state_, state);
    }
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
        return value_out(reason_, reason);
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        return state_changed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        return state_changed_.remove(token);
    }

    void set_path(std::wstring path) { path_ = std::move(path); }
    // The new state and reason are stored before the handlers run, because a StateChanged handler
    // learns the outcome by asking the operation.
    void end(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
        state_ = state;
        reason_ = reason;
        // The event has no arguments, and a bare nullptr would leave the template nothing to
        // deduce Args from, hence the typed null.
        state_changed_.raise(static_cast<ICoreWebView2DownloadOperation*>(this),
                             static_cast<IUnknown*>(nullptr));
    }

  private:
    std::wstring uri_;
    std::wstring path_;
    COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    Handlers<ICoreWebView2StateChangedEventHandler> state_changed_;
};

class DownloadStartingArgs final : public Object<ICoreWebView2DownloadStartingEventArgsStub,
                                                 IID_ICoreWebView2DownloadStartingEventArgs> {
  public:
    // The path is the runtime's suggestion. Handlers may replace it, and the continuation in
    // download reads whatever stands here at the end.
    DownloadStartingArgs(ComPtr<DownloadOperation> operation, std::wstring path)
        : operation_(std::move(operation)), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
        if (operation == nullptr) {
            return E_POINTER;
        }
        *operation = operation_.Get();
        (*operation)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        return copy_out(path_, path);
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        // Just null is refused. The path is not checked here; an unusable one shows up when the
        // file is created.
        if (path == nullptr) {
            return E_INVALIDARG;
        }
        path_ = path;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (deferral == nullptr) {
            return E_POINTER;
        }
        // Must be set while the handlers run, because then() looks at it right after the last of
        // them has returned.
        deferred_ = true;
        // The deferral may be completed long after the event has been raised. The captured
        // reference keeps these arguments, and the continuation stored in them, alive until then.
        const ComPtr<DownloadStartingArgs> self(this);
        *deferral = make<Deferral>([self] {
                        if (self->go_on_) {
                            self->go_on_();
                        }
                    }).Detach();
        return S_OK;
    }
    // What the runtime does once the handlers are done: at once, or when the deferral a handler
    // took is completed.
    void then(std::function<void()> go_on) {
        // Called once the handlers have returned, since it is not known earlier whether one of
        // them took a deferral. Without one the continuation runs inside this call and is not
        // stored.
        if (deferred_) {
            go_on_ = std::move(go_on);
        } else {
            go_on();
        }
    }
    const std::wstring& path() const { return path_; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        return value_out<BOOL>(cancel_, cancel);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        return value_out<BOOL>(handled_, handled);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    // Both flags are read by the continuation and not right after the event, so a handler that
    // took a deferral can still cancel or hide the runtime's own display until it calls Complete.
    bool cancelled() const { return cancel_; }
    bool handled() const { return handled_; }

  private:
    ComPtr<DownloadOperation> operation_;
    std::wstring path_;
    bool deferred_ = false;
    std::function<void()> go_on_;
    bool cancel_ = false;
    bool handled_ = false;
};

// The permission kinds by the names the test hook takes.
constexpr std::pair<std::string_view, COREWEBVIEW2_PERMISSION_KIND> PERMISSION_KINDS[] = {
    {"unknown", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION},
    {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
    {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
    {"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
    {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS},
    {"other-sensors", COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS},
    {"clipboard-read", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
    {"multiple-automatic-downloads", COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS},
    {"file-read-write", COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE},
    {"autoplay", COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY},
    {"local-fonts", COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS},
    {"midi-system-exclusive-messages", COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES},
    {"window-management", COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT},
};

// Starts at the default state, which is what ask_permission finds when no handler is registered or
// none decides.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgsStub,
                                           IID_ICoreWebView2PermissionRequestedEventArgs> {
  public:
    PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind)
        : uri_(std::move(uri)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        return value_out(kind_, kind);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        return value_out<BOOL>(TRUE, user);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
        return value_out(state_, state);
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        // Stored unchecked; ask_permission treats anything other than allow or deny as the
        // default.
        state_ = state;
        return S_OK;
    }
    COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

  private:
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class MenuItem final
    : public Object<ICoreWebView2ContextMenuItemStub, IID_ICoreWebView2ContextMenuItem> {
  public:
    // For a submenu or a separator the kind carries the meaning, and the marks used in the hook's
    // text are already taken off the name.
    MenuItem(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind)
        : name_(std::move(name)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(name_, name); }
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) override { return copy_out(name_, label); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override {
        return value_out(kind_, kind);
    }

    // As the test hook writes it: "-" a separator, a trailing "+" a submenu.
    std::string describe() const {
        // A separator does hold a name, given by open_context_menu, but it is written as "-"
        // again. That way the list in the events reads like the list in the command.
        if (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            return "-";
        }
        return utf8(name_) + (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU ? "+" : "");
    }

  private:
    std::wstring name_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
};

// The menu's entries in order. The client edits this very collection, and describe shows the
// result, so a comparison of two event lines reveals what was removed.
class MenuItems final : public Object<ICoreWebView2ContextMenuItemCollectionStub,
                                      IID_ICoreWebView2ContextMenuItemCollection> {
  public:
    explicit MenuItems(std::vector<ComPtr<MenuItem>> items) : items_(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
        return value_out(static_cast<UINT32>(items_.size()), count);
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                              ICoreWebView2ContextMenuItem** item) override {
        if (item == nullptr) {
            return E_POINTER;
        }
        // The index is zero-based, so one equal to the count is already out of range.
        if (index >= items_.size()) {
            return E_INVALIDARG;
        }
        *item = items_[index].Get();
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= items_.size()) {
            return E_INVALIDARG;
        }
        // Later entries move down by one: removing index 1 from a, b, c leaves c at index 1. A
        // client removing several has to count from the end or stay at the same index after a
        // removal.
        items_.erase(items_.begin() + index);
        return S_OK;
    }

    std::string describe() const {
        std::string out;
        for (const auto& item : items_) {
            // The comma goes in front of an entry once there is text before it, so the list has
            // none at its end.
            out += (out.empty() ? "" : ",") + item->describe();
        }
        return out;
    }

  private:
    std::vector<ComPtr<MenuItem>> items_;
};

class ContextMenuArgs final : public Object<ICoreWebView2ContextMenuRequestedEventArgsStub,
                                            IID_ICoreWebView2ContextMenuRequestedEventArgs> {
  public:
    // The collection must not be null, since items() dereferences it; an empty menu is an empty
    // collection.
    explicit ContextMenuArgs(ComPtr<MenuItems> items) : items_(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE
    get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
        if (items == nullptr) {
            return E_POINTER;
        }
        *items = items_.Get();
        // Each caller is given the same collection, not a copy. Removals made through it are
        // therefore visible to the next handler and in the final event line.
        items_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        return value_out<BOOL>(handled_, handled);
    }
    bool handled() const { return handled_; }
    const MenuItems& items() const { return *items_.Get(); }

  private:
    ComPtr<MenuItems> items_;
    bool handled_ = false;
};

// Asks whether a link may leave for another app. The client answers through Cancel alone, and
// launch_external reads that back after the handlers.
class ExternalUriArgs final : public Object<ICoreWebView2LaunchingExternalUriSchemeEventArgsStub,
                                            IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
  public:
    explicit ExternalUriArgs(std::wstring uri, std::wstring origin)
        : uri_(std::move(uri)), origin_(std::move(origin)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* origin) override {
        return copy_out(origin_, origin);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
        return value_out<BOOL>(TRUE, user);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        return value_out<BOOL>(cancel_, cancel);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    bool cancelled() const { return cancel_; }

  private:
    std::wstring uri_;
    std::wstring origin_;
    bool cancel_ = false;
};

// The webview's settings, each of the runtime's booleans starting at the runtime's default. Every
// boolean put is written as "setting <Name> <0|1>", whether or not it changes the value.
class FakeSettings final : public Object<ICoreWebView2Settings9Stub, IID_ICoreWebView2Settings,
                                         IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3,
                                         IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5,
                                         IID_ICoreWebView2Settings6, IID_ICoreWebView2Settings7,
                                         IID_ICoreWebView2Settings8, IID_ICoreWebView2Settings9> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // With the old-version variable set, just IUnknown and the first settings interface are
        // granted, so a client's query for a later one fails as on a runtime that lacks it. A null
        // target falls through to the base, which reports E_POINTER.
        if (first_version_only_ && object != nullptr && !IsEqualIID(id, IID_IUnknown) &&
            !IsEqualIID(id, IID_ICoreWebView2Settings)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(id, object);
    }

    // ICoreWebView2Settings
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override {
        return get("IsScriptEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override {
        return put("IsScriptEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override {
        return get("IsWebMessageEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override {
        return put("IsWebMessageEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override {
        return get("AreDefaultScriptDialogsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override {
        return put("AreDefaultScriptDialogsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override {
        return get("IsStatusBarEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
        return put("IsStatusBarEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override {
        return get("AreDevToolsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
        return put("AreDevToolsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override {
        return get("AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
        return put("AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override {
        return get("AreHostObjectsAllowed", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override {
        return put("AreHostObjectsAllowed", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override {
        return get("IsZoomControlEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override {
        return put("IsZoomControlEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override {
        return get("IsBuiltInErrorPageEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override {
        return put("IsBuiltInErrorPageEnabled", value);
    }
    // ICoreWebView2Settings3
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override {
        return get("AreBrowserAcceleratorKeysEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
        return put("AreBrowserAcceleratorKeysEnabled", value);
    }
    // ICoreWebView2Settings4
    HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) override {
        return get("IsPasswordAutosaveEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override {
        return put("IsPasswordAutosaveEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) override {
        return get("IsGeneralAutofillEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override {
        return put("IsGeneralAutofillEnabled", value);
    }
    // ICoreWebView2Settings5
    HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) override {
        return get("IsPinchZoomEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override {
        return put("IsPinchZoomEnabled", value);
    }
    // ICoreWebView2Settings6
    HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) override {
        return get("IsSwipeNavigationEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override {
        return put("IsSwipeNavigationEnabled", value);
    }
    // ICoreWebView2Settings8
    HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) override {
        return get("IsReputationCheckingRequired", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) override {
        return put("IsReputationCheckingRequired", value);
    }
    // ICoreWebView2Settings9
    HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) override {
        return get("IsNonClientRegionSupportEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) override {
        return put("IsNonClientRegionSupportEnabled", value);
    }

  private:
    // A linear search is enough for a list this short. The caller's pointer is checked by
    // value_out, after the name has been found.
    HRESULT get(std::string_view name, BOOL* value) const {
        const auto found = std::find_if(values_.begin(), values_.end(),
                                        [&](const auto& entry) { return entry.first == name; });
        return found == values_.end() ? E_INVALIDARG : value_out<BOOL>(found->second, value);
    }
    HRESULT put(std::string_view name, BOOL value) {
        const auto found = std::find_if(values_.begin(), values_.end(),
                                        [&](const auto& entry) { return entry.first == name; });
        if (found == values_.end()) {
            return E_INVALIDARG;
        }
        // Stored before the line is written, and the line shows the stored value:
        // put_AreDevToolsEnabled with FALSE writes "setting AreDevToolsEnabled 0", and any
        // non-zero argument is written as 1.
        found->second = value != FALSE;
        record("setting " + std::string(name) + (found->second ? " 1" : " 0"));
        return S_OK;
    }

    // Read once, when the settings are created, so a change of the variable does not alter which
    // versions an existing object offers.
    const bool first_version_only_ = first_version_only();
    // The order of the entries carries no meaning, as they are looked up by name. The values feed
    // the getters and the events; the webview's behaviour here does not depend on them.
    std::vector<std::pair<std::string_view, bool>> values_ = {
        {"IsScriptEnabled", true},
        {"IsWebMessageEnabled", true},
        {"AreDefaultScriptDialogsEnabled", true},
        {"IsStatusBarEnabled", true},
        {"AreDevToolsEnabled", true},
        {"AreDefaultContextMenusEnabled", true},
        {"AreHostObjectsAllowed", true},
        {"IsZoomControlEnabled", true},
        {"IsBuiltInErrorPageEnabled", true},
        {"AreBrowserAcceleratorKeysEnabled", true},
        {"IsPasswordAutosaveEnabled", false},
        {"IsGeneralAutofillEnabled", true},
        {"IsPinchZoomEnabled", true},
        {"IsSwipeNavigationEnabled", true},
        {"IsReputationCheckingRequired", true},
        {"IsNonClientRegionSupportEnabled", false},
    };
};

// --- The webview, its controller and the environment ---

// The browser process behind an environment and every controller and webview made from it: once
// it has exited, each of them fails every call, as a real runtime's do.
struct BrowserProcess {
    // Set by fail_process and not reset. An environment creates its own instance, so a client
    // recovers by creating another environment, not by retrying on the old one.
    bool exited = false;
};
using BrowserProcessPtr = std::shared_ptr<BrowserProcess>;
// The one code that methods return for a browser process that is gone, so a client can recognise
// it whichever object it was calling.
constexpr HRESULT BROWSER_PROCESS_GONE = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Every version of the webview's interface up to the one whose events the shell uses.
class FakeWebView final
    : public Object<
          ICoreWebView2_19Stub, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3,
          IID_ICoreWebView2_4, IID_ICoreWebView2_5, IID_ICoreWebView2_6, IID_ICoreWebView2_7,
          IID_ICoreWebView2_8, IID_ICoreWebView2_9, IID_ICoreWebView2_10, IID_ICoreWebView2_11,
          IID_ICoreWebView2_12, IID_ICoreWebView2_13, IID_ICoreWebView2_14, IID_ICoreWebView2_15,
          IID_ICoreWebView2_16, IID_ICoreWebView2_17, IID_ICoreWebView2_18, IID_ICoreWebView2_19>,
      public CommandTarget {
  public:
    // The window starts with no size and is fitted when the controller's bounds are set. A
    // constructor cannot return an error, so a failed window leaves a null handle, which the
    // environment checks before using the webview.
    FakeWebView(HWND parent, BrowserProcessPtr browser)
        : browser_(std::move(browser)),
          window_(CreateWindowExW(0, WINDOW_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                  nullptr, GetModuleHandleW(nullptr), nullptr)) {
        if (window_ != nullptr) {
            // The cast to CommandTarget has to come before the one to an integer. The class has
            // two bases at different addresses, and window_procedure turns the number straight
            // back into a CommandTarget pointer.
            SetWindowLongPtrW(window_, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(static_cast<CommandTarget*>(this)));
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // The same limit as in the settings: with the variable set, just the first webview
        // interface is given out, and events added in later versions cannot be subscribed to.
        if (first_version_only_ && object != nullptr && !IsEqualIID(id, IID_IUnknown) &&
            !IsEqualIID(id, IID_ICoreWebView2)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(id, object);
    }

    // Null when the window could not be created and again after the webview has been torn down.
    HWND window() const { return window_; }

    void close() {
        // A second close does nothing, so "controller-closed" appears once for a webview.
        if (closed_) {
            return;
        }
        const ComPtr<FakeWebView> keep(this);  // dropped tasks may hold the last references
        // Set before the teardown, so that whatever runs while tasks and handlers are being
        // released already finds gone() true.
        closed_ = true;
        record("controller-closed");
        tear_down();
    }

    // Its window and handlers go, with the browser process or on Close.
    void tear_down() {
        // Needs a caller that holds a reference, since dropping tasks can release others. The
        // handle may be stale: a parent that is destroyed takes its child windows with it, and
        // IsWindow notices that.
        if (window_ != nullptr && IsWindow(window_)) {
            // First the way from the window to this object is cut, then the tasks go, then the
            // window. In another order a late command could reach an object in teardown, or queued
            // tasks would be lost without being freed.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            drop_tasks(window_);
            DestroyWindow(window_);
        }
        // From now on post_task, focus and fit find no window and do nothing.
        window_ = nullptr;
        // An event being raised at this moment still finishes, as raise works on its own copy of
        // the list.
        navigation_starting_.clear();
        navigation_completed_.clear();
        new_window_requested_.clear();
        resource_requested_.clear();
        message_received_.clear();
        permission_requested_.clear();
        download_starting_.clear();
        context_menu_requested_.clear();
        launching_external_uri_.clear();
        process_failed_.clear();
    }

    // Closed, or its browser process is gone: every call fails.
    bool gone() const { return closed_ || browser_->exited; }

    void focus() const {
        if (window_ != nullptr && IsWindow(window_)) {
            SetFocus(window_);
        }
    }

    void fit(const RECT& bounds) const {
        if (window_ != nullptr && IsWindow(window_)) {
            // The rectangle holds edges while MoveWindow wants a width and a height: {10, 20, 110,
            // 70} puts the window at 10,20 with a size of 100 by 50.
            MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, TRUE);
        }
    }

    // The address of the page now shown: about:blank at first, then the target of the last load
    // that was not cancelled.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return copy_out(source_, uri); }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (settings == nullptr) {
            return E_POINTER;
        }
        *settings = settings_.Get();
        (*settings)->AddRef();
        return S_OK;
    }

    // The page is loaded again, as a navigation of the reload kind.
    HRESULT STDMETHODCALLTYPE Reload() override {
        if (gone()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        // Written at the time of the call; the events of the navigation itself follow when the
        // posted task runs.
        record("reload");
        // The task holds this reference, so the webview is still there when it runs even if the
        // client has released its own.
        const ComPtr<FakeWebView> self(this);
        // The address is copied now. A navigation that is ahead in the queue therefore does not
        // change what this reload loads.
        post_task(window_, [self, target = source_] {
            self->load({target}, false, COREWEBVIEW2_NAVIGATION_KIND_RELOAD);
        });
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (gone()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        if (uri == nullptr) {
            return E_INVALIDARG;
        }
        record("navigate " + utf8(uri));
        const ComPtr<FakeWebView> self(this);
        // Handlers are not called from within Navigate. The client gets S_OK first and the events
        // later from its message loop, so code after the call runs before NavigationStarting.
        post_task(window_,
                  [self, target = as_engine_reports(uri)] { self->load({target}, false); });
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        // Refused once the webview is gone, so a client that subscribes too late learns from the
        // result that no failure will be reported.
        return gone() ? BROWSER_PROCESS_GONE : process_failed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
        return process_failed_.remove(token);
    }

    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override {
        // The subscriptions that follow just store the handler. An event raised earlier is not
        // repeated for it, so clients have to subscribe before they start the navigation they want
        // to observe.
        return navigation_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        return navigation_starting_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) override {
        return navigation_completed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
        return navigation_completed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
        return new_window_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
        return new_window_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override {
        return resource_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
        return resource_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*context*/) override {
        if (uri == nullptr) {
            return E_INVALIDARG;
        }
        record("resource-filter " + utf8(uri));
        // Without a matching filter the WebResourceRequested handlers are not called, however many
        // are registered. The context is not considered: a pattern is compared with the whole
        // address alone.
        filters_.emplace_back(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override {
        return message_received_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        return message_received_.remove(token);
    }

    HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                            EventRegistrationToken* token) override {
        return permission_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
        return permission_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE
    add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
        return download_starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
        return download_starting_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE
    add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                             EventRegistrationToken* token) override {
        return context_menu_requested_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override {
        return context_menu_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE
    add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                   EventRegistrationToken* token) override {
        return launching_external_uri_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE
    remove_LaunchingExternalUriScheme(EventRegistrationToken token) override {
        return launching_external_uri_.remove(token);
    }
    // Each level set is an event line: "memory-usage-target-level low" or "... normal".
    HRESULT STDMETHODCALLTYPE
    get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) override {
        return value_out(memory_target_, level);
    }
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override {
        if (gone()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        // Refusing other values here leaves two possible levels for the event line below.
        if (level != COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW &&
            level != COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL) {
            return E_INVALIDARG;
        }
        memory_target_ = level;
        record(level == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW
                   ? "memory-usage-target-level low"
                   : "memory-usage-target-level normal");
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        if (gone()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        if (script == nullptr) {
            return E_INVALIDARG;
        }
        // The script is written down but not run. Its line breaks are escaped, so even a long
        // script is one event line.
        record("execute-script " + utf8(script));
        if (handler != nullptr) {
            // Holds the client's handler until the posted task has called it. The result "null" is
            // the JSON for a script without a value, and it arrives after ExecuteScript has
            // returned.
            const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done(handler);
            post_task(window_, [done] { done->Invoke(S_OK, L"null"); });
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        if (gone()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        // The text is recorded without checking that it is JSON, and a null pointer is recorded as
        // empty text.
        record("post-web-message " + utf8(json != nullptr ? json : L""));
        return S_OK;
    }

    // A test hook's command: the "page" acts.
    void command(std::string_view text) override {
        // Splits at the first space: "permission camera" gives the verb "permission" and the rest
        // "camera". Without a space the whole text is the verb and the rest is empty. Commands act
        // at once, inside the sender's SendMessage, not through a posted task.
        const std::size_t space = text.find(' ');
        const std::string_view verb = text.substr(0, space);
        const std::string rest(space == std::string_view::npos ? "" : text.substr(space + 1));
        if (verb == "link") {
            // A click is a chain of one address marked as user-initiated, unlike Navigate, which
            // passes false.
            load({as_engine_reports(os::win32::to_wide(rest))}, true);
        } else if (verb == "redirect") {
            std::vector<std::wstring> chain;
            // Cuts at spaces and skips empty pieces. For "x  y", at goes 0, 2, 3: "x" is taken,
            // the second space yields nothing, then "y" is taken, and at 5 the loop ends. The min
            // turns a search without a hit into the end of the text.
            for (std::size_t at = 0; at < rest.size();) {
                const std::size_t end = std::min(rest.find(' ', at), rest.size());
                if (end > at) {
                    chain.push_back(
                        as_engine_reports(os::win32::to_wide(rest.substr(at, end - at))));
                }
                at = end + 1;
            }
            // The function load takes the last address of its chain, so an empty chain must not
            // get there.
            if (!chain.empty()) {
                load(chain, true);
            }
        } else if (verb == "new-window") {
            open_window(os::win32::to_wide(rest));
        } else if (verb == "post-message") {
            post_from_page(os::win32::to_wide(rest));
        } else if (verb == "download") {
            download(rest);
        } else if (verb == "permission") {
            ask_permission(rest);
        } else if (verb == "context-menu") {
            open_context_menu(rest);
        } else if (verb == "external-uri") {
            launch_external(os::win32::to_wide(rest));
        } else if (verb == "process-failed") {
            fail_process(rest);
        } else if (verb == "go-back") {
            go_back();
        } else {
            // The sender still gets TRUE for a misspelt command; this line is how a test notices
            // it.
            record("unknown-command " + std::string(text));
        }
    }

  private:
    // One navigation: NavigationStarting for the address and each redirect (any handler may
    // cancel, and the page then stays where it was), the request of a filtered address through
    // WebResourceRequested, then NavigationCompleted: failed, with the runtime's error page shown,
    // for an address of 127.0.0.1 where nothing takes connections (LOOPBACK_VARIABLE).
    // Whether the navigation completed (an error page included).
    bool load(const std::vector<std::wstring>& chain, bool user,
              COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // Checked before each step, since a handler of the step before may have closed the
            // webview. The load then stops without a completion event.
            if (gone()) {
                return false;
            }
            const std::string uri = utf8(chain[i]);
            const bool redirect = i > 0;
            // A link that redirects once writes two of these lines, first with redirect=0 and then
            // with redirect=1, both with user=1.
            record("navigation-starting " + uri + " user=" + (user ? "1" : "0") +
                   " redirect=" + (redirect ? "1" : "0"));
            // Each step takes a new id, and completed reports the last one taken, so a completion
            // belongs to the last NavigationStarting that was raised.
            const auto args =
                make<NavigationStartingArgs>(chain[i], user, redirect, ++last_id_, kind);
            navigation_starting_.raise(this, args.Get());
            // Redirects behind the cancelled address are not announced. The completion names the
            // address that was refused, and source_ and the history still describe the page shown
            // before.
            if (args->cancelled()) {
                record("navigation-cancelled " + uri);
                completed(uri, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
                return false;
            }
        }
        // The chain must not be empty. Just its last address is requested and becomes the page;
        // the ones before it were redirects.
        const std::wstring& target = chain.back();
        // The first filter that fits is enough: stopping there keeps overlapping or repeated
        // filters from raising the request twice.
        for (const auto& filter : filters_) {
            if (matches(filter, target)) {
                request(target);
                break;
            }
        }
        // Set after the request and before the completion. A WebResourceRequested handler that
        // asks for the source still gets the old page, a NavigationCompleted handler the new one.
        source_ = target;
        // A reload keeps its place in the history, and for a step back the caller moves current_
        // itself, so just new documents change the list.
        if (kind == COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT) {
            // With pages a, b, c and b shown (current_ 1), a new page d first cuts the list to a,
            // b and then makes it a, b, d with current_ 2. An empty history has no entry to keep,
            // so the cut is left out.
            if (!history_.empty()) {
                history_.resize(current_ + 1);  // the entries ahead of the one shown go
            }
            history_.push_back(target);
            current_ = history_.size() - 1;
        }
        // The backend reached for real (LOOPBACK_VARIABLE): with nothing listening, the runtime's
        // error page takes the place of the page.
        const auto port = reaches_loopback() ? loopback_port(target) : std::nullopt;
        // Without a port to probe the page counts as loaded. A request that no handler answered
        // does not turn the navigation into a failure either; it has its own event line.
        completed(utf8(target), port && !takes_connections(*port)
                                    ? COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT
                                    : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
        return true;
    }

    // The user steps back through the history (the mouse's back button): a navigation of the
    // back/forward kind to the previous entry, if there is one. The page stays where it was when
    // a handler cancels it.
    void go_back() {
        // At the oldest entry or before the first page nothing happens, and no line is written.
        if (history_.empty() || current_ == 0) {
            return;
        }
        const std::size_t previous = current_ - 1;
        // The position moves after the load has gone through. With a, b and b shown, a is loaded
        // and current_ becomes 0, while b stays in the list until a new document replaces it.
        if (load({history_[previous]}, true, COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)) {
            current_ = previous;
        }
    }

    // A process of the runtime failed. With the browser process, the environment, the controllers
    // and the webviews of that process are gone: the webview's window goes, and they fail every
    // call from then on.
    void fail_process(const std::string& name) {
        const auto found =
            std::find_if(std::begin(PROCESS_FAILURE_KINDS), std::end(PROCESS_FAILURE_KINDS),
                         [&](const auto& entry) { return entry.name == name; });
        // A webview that is already gone has no process left to fail, so the command is reported
        // in the same way as an unknown name.
        if (found == std::end(PROCESS_FAILURE_KINDS) || gone()) {
            record("unknown-command process-failed " + name);
            return;
        }
        record("process-failed " + name);
        const bool browser = found->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
        // The flag is set before the handlers run, so calls they make on the old objects already
        // fail. The window and the handler lists go afterwards, because the handlers are needed to
        // deliver this very event.
        if (browser) {
            browser_->exited = true;
        }
        // A client may well release the webview and its controller inside the handler; this
        // reference keeps the object valid for the teardown below.
        const ComPtr<FakeWebView> keep(this);
        process_failed_.raise(this, make<ProcessFailedArgs>(*found).Get());
        // For the other kinds of failure the webview stays usable, and the client may for instance
        // reload it.
        if (browser) {
            tear_down();
        }
    }

    // UNKNOWN: the page loaded; any other status: why it did not.
    void completed(const std::string& uri, COREWEBVIEW2_WEB_ERROR_STATUS status) {
        const bool success = status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        // Written before the handlers are called, so anything they cause is listed behind it.
        record("navigation-completed " + uri + " success=" + (success ? "1" : "0"));
        // The temporary ComPtr lives until the end of this statement, long enough for all
        // handlers; one that wants the arguments later has to add a reference.
        navigation_completed_.raise(this, make<NavigationCompletedArgs>(status, last_id_).Get());
    }

    void request(const std::wstring& uri) {
        const auto args = make<ResourceRequestedArgs>(make<ResourceRequest>(uri));
        resource_requested_.raise(this, args.Get());
        // Accepts a response made by this environment's CreateWebResourceResponse. No response at
        // all, or an object of another class, gives null and counts as unanswered. The pointer
        // stays valid because args holds the reference.
        auto* response = dynamic_cast<ResourceResponse*>(args->response());
        if (response == nullptr) {
            record("resource-unanswered " + utf8(uri));
            return;
        }
        record("resource-response " + utf8(uri) + " " + response->describe());
    }

    void open_window(const std::wstring& uri) {
        record("new-window-requested " + utf8(uri));
        const auto args = make<NewWindowArgs>(uri);
        new_window_requested_.raise(this, args.Get());
        // Three answers are told apart: not handled, where the runtime would open a window of its
        // own; handled with a webview supplied, where the client hosts it; and handled without
        // one, which refuses it. A webview supplied without Handled still counts as opened.
        if (!args->handled()) {
            record("new-window-opened " + utf8(uri));
        } else if (args->window_given()) {
            record("new-window-hosted " + utf8(uri));
        } else {
            record("new-window-refused " + utf8(uri));
        }
    }

    void post_from_page(const std::wstring& json) {
        // The sender is the page now shown, so a test that wants a message from another address
        // has to navigate there first.
        record("web-message " + utf8(source_) + " " + utf8(json));
        const auto args = make<WebMessageArgs>(source_, json);
        message_received_.raise(this, args.Get());
    }

    // "<url> [<suggested name> [fail]]": the download starts with the runtime's path, the name in
    // the user's Downloads folder (else the last part of the address). Once the handlers are
    // done, the runtime writes the file at the path they left, all of it, or half of it when it
    // is to fail, and then reports the end.
    void download(const std::string& command) {
        std::vector<std::string> words;
        // The words are separated as in the redirect command; repeated spaces give no empty words.
        for (std::size_t at = 0; at < command.size();) {
            const std::size_t end = std::min(command.find(' ', at), command.size());
            if (end > at) {
                words.push_back(command.substr(at, end - at));
            }
            at = end + 1;
        }
        if (words.empty()) {
            record("unknown-command download");
            return;
        }
        const std::string uri = words[0];
        const std::string name = words.size() > 1 ? words[1] : uri.substr(uri.rfind('/') + 1);
        // Recognised as the third word alone, so a failing download needs its file name spelt out.
        const bool fail = words.size() > 2 && words[2] == "fail";
        record("download-starting " + uri);
        const auto operation = make<DownloadOperation>(os::win32::to_wide(uri));
        // The operation and the arguments are separate objects: the operation is what the client
        // follows to the end, the arguments are where it decides about path, cancellation and
        // display.
        const auto args = make<DownloadStartingArgs>(
            operation, downloads_folder() + L"\\" + os::win32::to_wide(name));
        download_starting_.raise(this, args.Get());
        // With a deferral this runs long after download has returned, so it captures what it needs
        // by value. The extra reference keeps the webview alive, as the body uses window_ through
        // this.
        args->then([this, args, operation, uri, fail, alive = ComPtr<FakeWebView>(this)] {
            // A cancelled download writes no file and raises no StateChanged; this line is its
            // last.
            if (args->cancelled()) {
                record("download-cancelled " + uri);
                return;
            }
            // Read here and not before the event, as handlers may have replaced the suggestion,
            // with a deferral as late as just before Complete.
            const std::wstring path = args->path();
            record("download-started " + utf8(path) + " ui=" + (args->handled() ? "0" : "1"));
            // The runtime replaces a file at its path.
            const std::string content =
                fail ? std::string(DOWNLOAD_CONTENT).substr(0, 8) : std::string(DOWNLOAD_CONTENT);
            // CREATE_ALWAYS empties a file that is already there. No sharing is allowed while it
            // is written, and the handle closes when this function returns, before the posted task
            // can run, so a StateChanged handler finds the file closed and can move or open it.
            const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD written = 0;
            if (file.get() == INVALID_HANDLE_VALUE ||
                !WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                           nullptr)) {
                record("download-unwritable " + utf8(path));
            }
            // Set before the end is reported, so that a handler asking the operation for its path
            // gets the one really used.
            operation->set_path(path);
            // The end comes through the message loop, after the client's event handler or its
            // Complete call has returned. If the webview is torn down first, the task is dropped
            // and the end is not reported.
            post_task(window_, [operation, path, fail] {
                // A failed one is left as it was, half written, as a careless runtime would.
                record((fail ? "download-interrupted " : "download-completed ") + utf8(path));
                operation->end(fail ? COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED
                                    : COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                               fail ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED
                                    : COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
            });
        });
    }

    void ask_permission(const std::string& kind) {
        // The name has to match the table exactly. An unknown one raises no event, so a spelling
        // mistake in a test does not look like a denied permission.
        const auto found = std::find_if(std::begin(PERMISSION_KINDS), std::end(PERMISSION_KINDS),
                                        [&](const auto& entry) { return entry.first == kind; });
        if (found == std::end(PERMISSION_KINDS)) {
            record("unknown-command permission " + kind);
            return;
        }
        record("permission-requested " + kind + " " + utf8(source_));
        const auto args = make<PermissionArgs>(source_, found->second);
        permission_requested_.raise(this, args.Get());
        // Asked after the last handler; when several set a state, the last one set counts.
        switch (args->state()) {
            case COREWEBVIEW2_PERMISSION_STATE_DENY:
                record("permission-denied " + kind);
                break;
            case COREWEBVIEW2_PERMISSION_STATE_ALLOW:
                record("permission-allowed " + kind);
                break;
            default:
                record("permission-default " + kind);  // the runtime would ask the user
                break;
        }
    }

    void open_context_menu(std::string_view list) {
        std::vector<ComPtr<MenuItem>> items;
        // The bound includes the end so that a trailing comma yields an empty entry: "a," gives
        // "a" at 0 and "" at 2, then stops at 3. The second condition makes an empty list a menu
        // with no entries instead of one nameless entry.
        for (std::size_t at = 0; at <= list.size() && !list.empty();) {
            const std::size_t end = std::min(list.find(',', at), list.size());
            std::string_view name = list.substr(at, end - at);
            auto kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
            // So "back,-,more+" becomes a command named back, a separator and a submenu named
            // more. The lone dash is tested first and as a whole, which leaves names that merely
            // contain a dash as commands.
            if (name == "-") {
                kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
                name = "separator";
            } else if (name.ends_with('+')) {
                kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU;
                name.remove_suffix(1);
            }
            items.push_back(make<MenuItem>(os::win32::to_wide(std::string(name)), kind));
            at = end + 1;
        }
        const auto args = make<ContextMenuArgs>(make<MenuItems>(std::move(items)));
        // Written before the handlers and, if the menu is shown, again after them. Had a handler
        // removed the last entry of "back,-,more+", the second line would read "context-menu-shown
        // back,-".
        record("context-menu-requested " + args->items().describe());
        context_menu_requested_.raise(this, args.Get());
        if (args->handled()) {
            record("context-menu-hidden");
        } else {
            record("context-menu-shown " + args->items().describe());
        }
    }

    // A link to a scheme the system hands to another app: the runtime asks its handlers, and
    // without a cancellation it would ask the user and start that app.
    void launch_external(const std::wstring& uri) {
        record("external-uri-requested " + utf8(uri));
        const auto args = make<ExternalUriArgs>(uri, source_);
        launching_external_uri_.raise(this, args.Get());
        // Nothing is started in either case; the line says what the runtime would have gone on to
        // do.
        record((args->cancelled() ? "external-uri-cancelled " : "external-uri-launched ") +
               utf8(uri));
    }

    // A webview released without Close takes its window along, so no hook reaches it later.
    ~FakeWebView() override {
        // After a teardown window_ is null and this is skipped. Tasks that hold the webview cannot
        // be queued any more, as their references would have kept it from being destroyed; what is
        // dropped here are script completions and download ends.
        if (window_ != nullptr && IsWindow(window_)) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            drop_tasks(window_);
            DestroyWindow(window_);
        }
    }

    BrowserProcessPtr browser_;
    // The child window belongs to this object and doubles as the address for tasks and test
    // commands; null means torn down or not created.
    HWND window_;
    const bool first_version_only_ = first_version_only();
    bool closed_ = false;
    std::wstring source_ = L"about:blank";
    std::vector<std::wstring> history_;  // the pages loaded as new documents, oldest first
    std::size_t current_ = 0;            // the entry shown, while history_ has any
    // Counts navigation steps across the webview's whole life, so ids are not used twice within
    // it.
    UINT64 last_id_ = 0;
    std::vector<std::wstring> filters_;
    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
    Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
    Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    Handlers<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested_;
    Handlers<ICoreWebView2LaunchingExternalUriSchemeEventHandler> launching_external_uri_;
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_target_ =
        COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    // Created once with the webview and never replaced, so get_Settings can hand it out without a
    // null check.
    const ComPtr<FakeSettings> settings_ = make<FakeSettings>();
};

// The client's handle on one webview: position, visibility, focus, background and closing. It owns
// a reference to the webview and passes on to it what concerns the window; the rest it keeps or
// writes as events.
class FakeController final
    : public Object<ICoreWebView2Controller2Stub, IID_ICoreWebView2Controller,
                    IID_ICoreWebView2Controller2> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // Just the second version is withheld, which takes the background colour away from the
        // client and leaves everything else working. The variable is read on each query here, not
        // stored as in the webview.
        if (first_version_only() && object != nullptr &&
            IsEqualIID(id, IID_ICoreWebView2Controller2)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(id, object);
    }
    // The webview must not be null. The parent is kept just to be reported back; the child window
    // was already created under it.
    FakeController(ComPtr<FakeWebView> webview, HWND parent, BrowserProcessPtr browser)
        : webview_(std::move(webview)), parent_(parent), browser_(std::move(browser)) {}
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
        if (webview == nullptr) {
            return E_POINTER;
        }
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        *webview = webview_.Get();
        // The client's pointer is a reference of its own, so the webview can outlive the
        // controller.
        webview_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        return value_out(bounds_, bounds);
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        bounds_ = bounds;
        // After Close the webview has no window and this does nothing, though the bounds are still
        // stored and the call succeeds.
        webview_->fit(bounds);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        return value_out<BOOL>(visible_, visible);
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        // A flag and an event; the child window itself is neither shown nor hidden. The line is
        // written even when the value does not change, so a test can count the calls.
        visible_ = visible != FALSE;
        record(visible_ ? "visible 1" : "visible 0");
        return S_OK;
    }
    // The keyboard goes to the webview's window, as the real runtime gives it to its own.
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        const char* name = nullptr;
        // An unknown reason is refused before anything is recorded or the focus moves.
        switch (reason) {
            case COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC:
                name = "programmatic";
                break;
            case COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT:
                name = "next";
                break;
            case COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS:
                name = "previous";
                break;
            default:
                return E_INVALIDARG;
        }
        record(std::string("move-focus ") + name);
        webview_->focus();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        record("parent-window-position-changed");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        return value_out(parent_, parent);
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Closing after the browser process has exited fails and writes no "controller-closed";
        // the window was already removed by fail_process.
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        // The webview ignores a second close, so calling Close twice gives S_OK both times and one
        // event.
        webview_->close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
        return value_out(background_, color);
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        background_ = color;
        char text[32];
        // Red 16, green 32, blue 48 with alpha 255 are written as "#102030 alpha=255". The longest
        // result has 17 characters, well within the buffer.
        std::snprintf(text, sizeof text, "#%02x%02x%02x alpha=%u", color.R, color.G, color.B,
                      static_cast<unsigned>(color.A));
        record(std::string("default-background ") + text);
        return S_OK;
    }

  private:
    ComPtr<FakeWebView> webview_;
    HWND parent_;
    BrowserProcessPtr browser_;
    RECT bounds_{};
    bool visible_ = true;
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};  // the runtime's: opaque white
};

// The root object a client works from. Its hidden window exists before any webview does and
// carries the completions for the environment and for new controllers.
class FakeEnvironment final
    : public Object<ICoreWebView2EnvironmentStub, IID_ICoreWebView2Environment> {
  public:
    // A child of HWND_MESSAGE is a message-only window: not visible and not reached by broadcasts,
    // but able to receive posted tasks. It belongs to the creating thread, and so that thread runs
    // the completions.
    FakeEnvironment()
        : tasks_(CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr)) {}

    void post(Task task) const { post_task(tasks_, std::move(task)); }
    // Tells the factory whether the constructor got its window. Without one no completion could be
    // delivered, so such an environment must not be given out.
    bool usable() const { return tasks_ != nullptr; }

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        if (handler == nullptr) {
            return E_POINTER;
        }
        // The refusals come before the event line, so "controller" stands in the file just for
        // calls that got as far as creating a webview.
        if (!IsWindow(parent)) {
            return E_INVALIDARG;
        }
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        record("controller");
        auto webview = make<FakeWebView>(parent, browser_);
        // Without a window the call fails directly and the handler is not called. A client has to
        // expect both ways of failing: the returned code and the completion.
        if (webview->window() == nullptr) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        const auto controller = make<FakeController>(std::move(webview), parent, browser_);
        const ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
        // The task holds the handler and the controller but not the environment. If the client
        // releases the environment before the message is handled, the destructor drops the task
        // and the handler is not called.
        post([done, controller] { done->Invoke(S_OK, controller.Get()); });
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        if (response == nullptr) {
            return E_POINTER;
        }
        // Fails in step with the other calls once the browser process is gone. Content, reason and
        // headers may all be null, and the status is taken as it is.
        if (browser_->exited) {
            return BROWSER_PROCESS_GONE;
        }
        *response = make<ResourceResponse>(content, status, reason != nullptr ? reason : L"",
                                           headers != nullptr ? headers : L"")
                        .Detach();
        return S_OK;
    }

  private:
    ~FakeEnvironment() override {
        // Queued tasks are freed before the window goes, and with them the handlers and
        // controllers they hold.
        if (tasks_ != nullptr) {
            drop_tasks(tasks_);
            DestroyWindow(tasks_);
        }
    }

    HWND tasks_;
    // One per environment and shared with what it makes, so a browser process that fails under one
    // environment leaves the others working.
    const BrowserProcessPtr browser_ = std::make_shared<BrowserProcess>();
};

}  // namespace

// Gives a test something to put in the place of the real function that creates an environment. The
// lambda captures nothing, so it can be copied and called any number of times, and a call makes an
// independent environment.
webshell::win32::EnvironmentFactory environment_factory() {
    return [](const std::wstring& user_data_dir,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) -> HRESULT {
        if (completed == nullptr) {
            return E_POINTER;
        }
        // Has to come before the first window, because the environment's constructor and later the
        // webviews create theirs from this class.
        if (!register_window_class()) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        record("environment " + utf8(user_data_dir));
        const auto environment = make<FakeEnvironment>();
        if (!environment->usable()) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        const ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(completed);
        // The task holds a reference to the environment, which is the last one once this function
        // returns, so it lives until the handler has run. A handler that wants to keep the
        // environment must add its own reference, otherwise it is destroyed together with the
        // task.
        environment->post([done, environment] { done->Invoke(S_OK, environment.Get()); });
        return S_OK;
    };
}

}  // namespace fake_webview2
