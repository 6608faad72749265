// The scenario that drives the WebView2 test double: what the "browser" does on its own.
//
// Contract: `parse_scenario(text)` reads the JSON scenario (format in
// tests/platform/win32/README.md) into a Scenario, or yields a message naming the first
// thing that is wrong with it: not JSON, an unknown member, a member of the wrong type, an
// unknown act. Nothing is defaulted silently except the members the format marks optional.
// `load_scenario()` reads the file named by KALMORA_WV2_SCENARIO; without the variable it
// yields the empty scenario (a runtime is installed, no page rules, no steps).
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalmora::wv2double {

// A string web message from a document.
struct Message {
    std::string source;  // the sending document's address
    std::string text;
};

// What a navigation to one address does after it has started.
struct PageRule {
    std::vector<std::string> redirects;  // further starts of the same navigation, in order
    std::optional<std::string> title;    // the document's title once its content loads
    int error_status = 0;                // a COREWEBVIEW2_WEB_ERROR_STATUS; 0: success
    // A message the document before posted as it went, delivered once the new document
    // exists (after SourceChanged) and before its ContentLoading.
    std::optional<Message> late_message;
    // Each start's GET request leaves while the host answers NavigationStarting: it goes
    // through the resource filters as the main frame's document request, and to the network
    // unless a handler answers it, also when the start is cancelled.
    bool early_request = false;
};

// One custom scheme registration, as the environment's options hand it to the loader.
struct SchemeRegistration {
    std::string name;
    bool treat_as_secure = false;
    bool has_authority_component = false;
    std::vector<std::string> allowed_origins;
    bool operator==(const SchemeRegistration&) const = default;
};

struct Step {
    enum class Act {
        navigation,        // the page navigates by itself (a link click, script)
        web_message,       // the top-level document posts a web message
        resource_request,  // the page requests a resource
        new_window,        // the page asks for a new window
        process_failed,    // a browser process fails
        close_window,      // the user closes the window the web view sits in
        end_session,       // the user's session ends (the system asks, then tells)
        download,          // the page starts a download
        script_close,      // the page runs window.close()
    };
    enum class Frame { main, child };
    // Where a resource request comes from: the main frame's document (its subresources), a
    // child frame of the page's origin or of another one, a worker of each kind, or fetch()
    // run by the main frame's script.
    enum class Source {
        main_frame,
        same_origin_frame,
        cross_origin_frame,
        dedicated_worker,
        shared_worker,
        service_worker,
        fetch,
    };
    Act act = Act::navigation;
    std::string uri;             // navigation, resource_request, new_window
    bool user_initiated = true;  // navigation, new_window (which must say it)
    Frame frame = Frame::main;   // new_window: the frame that asked (must be said)
    std::string frame_source;    // new_window from a child frame: that frame's address
    std::string window_name;     // new_window: the name window.open was given; "": none
    // new_window: window.open's features (ICoreWebView2WindowFeatures), each pair either
    // given or not (HasPosition, HasSize); and the steps of the web view the host puts as the
    // request's new window, run once its first navigation (to `uri`) has ended.
    std::optional<std::pair<UINT32, UINT32>> position;  // left, top
    std::optional<std::pair<UINT32, UINT32>> size;      // width, height
    std::vector<Step> popup_steps;
    std::string source;                // web_message: the sending document's address
    std::optional<std::string> text;   // web_message: a string message ...
    std::optional<std::string> json;   // ... or any other JSON value, as JSON text
    std::string method = "GET";        // resource_request
    int context = 0;                   // resource_request: COREWEBVIEW2_WEB_RESOURCE_CONTEXT
    Source from = Source::main_frame;  // resource_request: where it comes from
    int failure_kind = 0;              // process_failed: COREWEBVIEW2_PROCESS_FAILED_KIND
    // download: the file name the engine derived (default: the address's last path segment),
    // what the response said, its bytes, whether its length was known, and how it ends (an
    // interrupted one stops after its first half with `interrupt_reason`, a
    // COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON).
    std::string suggested_name;
    std::string content_disposition;
    std::string mime_type = "application/octet-stream";
    std::string bytes;
    bool length_known = true;
    bool completes = true;
    int interrupt_reason = 12;  // COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED
};

// The page's before-unload handler, in every document the web view loads: none; one that
// objects (the page asks whether to leave); one that never returns.
enum class BeforeUnload { none, asks, loops };

struct Scenario {
    // The version GetAvailableCoreWebView2BrowserVersionString reports; none: no runtime.
    std::optional<std::string> browser_version = "120.0.0.0";
    std::map<std::string, PageRule, std::less<>> pages;  // by address, exactly as navigated
    std::vector<Step> steps;  // run one after another once the first navigation has ended
    // The steps of the environments the backend makes after a browser process exited (a
    // process_failed step of kind 0): the n-th such environment runs the n-th list (none
    // beyond the last); the first environment of the process runs `steps`.
    std::vector<std::vector<Step>> steps_after_restart;
    // Another instance of the engine already runs on the user data folder, created with these
    // custom scheme registrations; none: no other instance.
    std::optional<std::vector<SchemeRegistration>> running_instance_schemes;
    // The runtime has ICoreWebView2_22 (filters with request source kinds); false: an older one.
    bool web_view_22 = true;
    // The newest settings interface the runtime answers: 1 is ICoreWebView2Settings alone, n
    // adds ICoreWebView2Settings2 to ICoreWebView2Settings<n> (at most 6).
    int settings_version = 6;
    // The runtime the version query found is gone when the environment is made:
    // CreateCoreWebView2EnvironmentWithOptions answers HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
    // itself and never calls its handler.
    bool runtime_gone_at_creation = false;
    BeforeUnload before_unload = BeforeUnload::none;
};

// The names of Step::Source in scenarios and in the log.
[[nodiscard]] std::string_view source_name(Step::Source source);

[[nodiscard]] std::expected<Scenario, std::string> parse_scenario(std::string_view text);
[[nodiscard]] std::expected<Scenario, std::string> load_scenario();

}  // namespace kalmora::wv2double
