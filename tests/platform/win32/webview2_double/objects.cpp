/*
 * Plays the browser's side of WebView2 from a scripted scenario, so that a host can be tested
 * without a real engine. The environment makes a controller from a task on the driver's loop; the
 * controller owns a web view and a plain child window standing in for the browser's. A navigation
 * passes through queued stages (start, commit, content loading, completed), and the end of the
 * first one sets the scenario's steps going, one after another. The stages hold a counted
 * reference to the web view and stop when they find it closed. Log, scenario and task queue are
 * shared through the driver; the web views by window, their numbering and the browser exit counts
 * belong to the process and rely on running on the loop's thread.
 */
#include "objects.hpp"

#include "downloads.hpp"

#include <objbase.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace kalmora::wv2double {
namespace {

using nlohmann::json;

constexpr wchar_t kStandInClass[] = L"KalmoraWebView2DoubleBrowser";

// Edges in the order left, top, right, bottom, not a position and a size.
json rect_json(const RECT& rect) {
    return json::array({rect.left, rect.top, rect.right, rect.bottom});
}

json client_size(HWND window) {
    // Zeroed first, so a window that no longer exists gives [0, 0] instead of stray values.
    RECT client{};
    ::GetClientRect(window, &client);
    return json::array({client.right - client.left, client.bottom - client.top});
}

// Wildcard match as WebView2's resource filters do it: '*' stands for any run of characters.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
    // Greedy matching that backs up to the last star. For the pattern "a*c" and the text "abcc",
    // the star first takes nothing, then "b"; the "c" at 2 matches but leaves text over, so the
    // star takes one character more and the "c" at 3 ends both.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        // The star is tested before the plain comparison, so a '*' in the pattern is a wildcard
        // even where the text has a '*' at the same place.
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::wstring_view::npos) {
            // A mismatch after a star gives that star one more character and tries the rest of the
            // pattern again. Going back to the latest star is enough, because an earlier one
            // taking more could not reach a match that this one misses. The resume point grows
            // each time, so the loop ends.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // The text is used up here, and stars left over match nothing: "a*" matches "a", while "a*b"
    // does not.
    return p == pattern.size();
}

// The scheme of a URL, lower case; "" when it has none.
std::string scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    // A colon in first place counts as no scheme, the same as no colon at all.
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string out;
    for (const char c : uri.substr(0, colon)) {
        // A character that no scheme can have means the colon belongs to something else:
        // "dir/name:1" stops at the slash and gives "". The cast to unsigned char is needed
        // because the cctype functions are undefined for negative values.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The request source kind of COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS a request belongs
// to: documents (frames of any origin), their dedicated workers and script are DOCUMENT.
UINT32 source_kind(Step::Source from) {
    switch (from) {
        case Step::Source::shared_worker:
            return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
        case Step::Source::service_worker:
            return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
        // A frame of another origin lands here too, so a filter with the document kind sees its
        // requests, although older_filter_sees refuses them to a filter without kinds.
        default:
            return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    }
}

// What a filter of AddWebResourceRequestedFilter sees: not the requests of frames of another
// origin, shared workers or service workers, which only the filters with source kinds reach.
bool older_filter_sees(Step::Source from) {
    return from != Step::Source::cross_origin_frame && from != Step::Source::shared_worker &&
           from != Step::Source::service_worker;
}

std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t chunk = 0;
        // The chunk is filled up with zero bytes to 24 bits, so that the shifts below are the same
        // for a short last group.
        for (std::size_t k = 0; k < 3; ++k)
            chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        // A group of n bytes gives n + 1 digits, then padding. The single byte 0x41 makes the
        // chunk 0x410000, whose first two six-bit values are both 16, so the result is "QQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(chunk >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

bool valid_utf8(const std::string& bytes) {
    // The system call reports a length of zero as a failure, so empty input has to be answered
    // before it.
    if (bytes.empty()) return true;
    // With MB_ERR_INVALID_CHARS a malformed sequence makes the call return 0; without the flag it
    // would be replaced and pass as valid. No buffer is given, as only the verdict is wanted.
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                 static_cast<int>(bytes.size()), nullptr, 0) != 0;
}

// A std::wstring must not be built from a null pointer, and the host may leave such texts out.
std::wstring text_or_empty(LPCWSTR text) {
    return text == nullptr ? std::wstring() : text;
}

// The shared ending of the BOOL getters: a null target is E_POINTER, and the value written is
// exactly TRUE or FALSE.
HRESULT put_bool(BOOL* out, bool value) {
    if (out == nullptr) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
}

// Runs the body of a COM method and turns exceptions into error codes, since none may cross the
// interface into the caller. A failed allocation keeps its own code; the body's HRESULT is passed
// on otherwise. Bodies that build strings or JSON, or that queue tasks, belong inside it.
template <class F>
HRESULT guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Runs for every controller made, while a window class can be registered once per module. The
// second and later attempts fail with ERROR_CLASS_ALREADY_EXISTS, which therefore counts as
// success.
HRESULT register_stand_in_class(HINSTANCE module) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &::DefWindowProcW;
    window_class.hInstance = module;
    window_class.lpszClassName = kStandInClass;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(::GetLastError());
    return S_OK;
}

// What methods of a closed controller or web view answer. Close itself is the exception and gives
// S_OK.
constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The window that owns a top-level window: its title, or null when it has no owner.
json describe_owner(HWND root) {
    // The owner is not the parent: it is the window a top-level window was created for, as with a
    // dialog, and many top-level windows have none.
    const HWND owner = ::GetWindow(root, GW_OWNER);
    if (owner == nullptr) return nullptr;
    // Room for 255 characters and the terminator; a longer title is cut in the log. The zeroes
    // make a failed read an empty title.
    std::array<wchar_t, 256> title{};
    ::GetWindowTextW(owner, title.data(), static_cast<int>(title.size()));
    RECT rect{};
    ::GetWindowRect(owner, &rect);
    return {{"title", narrow(title.data())}, {"window_rect", rect_json(rect)}};
}

}  // namespace

// UTF-16 to UTF-8 in two passes, the first to measure and the second to write. The length is
// passed explicitly, so no terminator is counted or needed and the view may point into the middle
// of a string. Empty text returns early, because the call treats a length of zero as an error.
std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    // The byte count can exceed the character count: one "é" is one UTF-16 unit and two bytes.
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// The way back from narrow, with the same two passes and the same early return. There is no strict
// flag here, so malformed bytes become replacement characters instead of an error.
std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string iid_text(REFIID iid) {
    // The text form of a GUID is 38 characters with its braces, 39 with the terminator, so it
    // fits.
    std::array<wchar_t, 40> text{};
    ::StringFromGUID2(iid, text.data(), static_cast<int>(text.size()));
    return narrow(text.data());
}

// Hands a text out by COM's rule: the memory comes from CoTaskMemAlloc and the caller frees it
// with CoTaskMemFree. Three characters need (3 + 1) * 2 = 8 bytes. The view need not end in a
// terminator, as one is added here. When the allocation fails the target is left null.
HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = L'\0';
    return S_OK;
}

// --- settings ---

HRESULT Settings::put(const char* name, BOOL value) {
    // The value goes to the log and has no effect of its own; a setter whose value matters later
    // has to store it before calling this.
    driver().log({{"act", "setting"}, {"name", name}, {"value", value != FALSE}});
    return S_OK;
}
HRESULT Settings::put_IsScriptEnabled(BOOL value) {
    return put("IsScriptEnabled", value);
}
HRESULT Settings::put_IsWebMessageEnabled(BOOL value) {
    return put("IsWebMessageEnabled", value);
}
HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) {
    // Kept as well as logged, because commit copies it for each new document and before_unload
    // decides by that copy.
    default_script_dialogs_ = value != FALSE;
    return put("AreDefaultScriptDialogsEnabled", value);
}
HRESULT Settings::put_IsStatusBarEnabled(BOOL value) {
    return put("IsStatusBarEnabled", value);
}
HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
    return put("AreDevToolsEnabled", value);
}
HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) {
    return put("AreDefaultContextMenusEnabled", value);
}
HRESULT Settings::put_AreHostObjectsAllowed(BOOL value) {
    return put("AreHostObjectsAllowed", value);
}
HRESULT Settings::put_IsZoomControlEnabled(BOOL value) {
    return put("IsZoomControlEnabled", value);
}
HRESULT Settings::put_IsBuiltInErrorPageEnabled(BOOL value) {
    return put("IsBuiltInErrorPageEnabled", value);
}
HRESULT Settings::put_AreBrowserAcceleratorKeysEnabled(BOOL value) {
    return put("AreBrowserAcceleratorKeysEnabled", value);
}
HRESULT Settings::put_IsGeneralAutofillEnabled(BOOL value) {
    return put("IsGeneralAutofillEnabled", value);
}
HRESULT Settings::put_IsPasswordAutosaveEnabled(BOOL value) {
    return put("IsPasswordAutosaveEnabled", value);
}
HRESULT Settings::put_IsSwipeNavigationEnabled(BOOL value) {
    return put("IsSwipeNavigationEnabled", value);
}

HRESULT Settings::QueryInterface(REFIID riid, void** object) {
    // Oldest first: ICoreWebView2Settings is version 1.
    static constexpr const IID* kVersions[] = {
        &IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
        &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6};
    // The scenario's version plays an older runtime: the interfaces above it are refused although
    // the class has them.
    const int newest = driver().scenario().settings_version;
    // Version v sits at index v - 1, so with a newest version of 3 the loop tries entries 3 to 5,
    // that is Settings4 to Settings6. With 6 it does not run. A null target skips the loop and is
    // left to the base class.
    for (int version = newest + 1; object != nullptr && version <= 6; ++version) {
        if (IsEqualIID(riid, *kVersions[version - 1])) {
            *object = nullptr;
            driver().log(
                {{"act", "no_interface"}, {"object", "settings"}, {"iid", iid_text(riid)}});
            return E_NOINTERFACE;
        }
    }
    return SettingsBase::QueryInterface(riid, object);
}

// --- event arguments ---

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
    return put_bool(value, user_initiated_);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
    return put_bool(value, redirected_);
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
    if (value == nullptr) return E_POINTER;
    *value = id_;
    return S_OK;
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
    cancel_ = cancel != FALSE;
    // Remembers that the host gave an answer at all, which cancel_ alone cannot tell when the host
    // put FALSE.
    cancel_put_ = true;
    return S_OK;
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) {
    return put_bool(cancel, cancel_);
}

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* value) {
    return put_bool(value, false);
}
HRESULT ContentLoadingArgs::get_NavigationId(UINT64* value) {
    if (value == nullptr) return E_POINTER;
    *value = id_;
    return S_OK;
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
    // Success is derived, not stored: a status of 0 means the navigation succeeded, the same test
    // navigation_completed uses for its log line.
    return put_bool(value, error_status_ == 0);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
    if (value == nullptr) return E_POINTER;
    *value = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(error_status_);
    return S_OK;
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
    if (value == nullptr) return E_POINTER;
    *value = id_;
    return S_OK;
}

HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* text) {
    if (text == nullptr) return E_POINTER;
    // deliver_message leaves the text empty for a message sent as JSON, which is how the two sorts
    // are told apart here.
    if (!text_) {
        *text = nullptr;
        return E_INVALIDARG;  // as the control answers for a message that is not a string
    }
    return copy_out(*text_, text);
}

HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
    return put_bool(value, user_initiated_);
}
HRESULT NewWindowArgs::get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) {
    if (frame == nullptr) return E_POINTER;
    // An interface pointer handed out carries a reference of its own, which the caller releases.
    // Without the AddRef, that release would take away the one held here.
    source_frame_->AddRef();
    *frame = source_frame_.get();
    return S_OK;
}
HRESULT NewWindowArgs::get_WindowFeatures(ICoreWebView2WindowFeatures** features) {
    if (features == nullptr) return E_POINTER;
    features_->AddRef();
    *features = features_.get();
    return S_OK;
}

HRESULT NewWindowArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
    return deferrals_.take(shared_driver(), *this, deferral);
}

// The reference (put_NewWindow): the web view "must be on the same CoreWebView2Environment as
// the opener WebView and cannot be navigated"; which error the control gives for either it
// does not say. The double refuses a web view of another environment with E_INVALIDARG and
// one that has navigated with HRESULT_FROM_WIN32(ERROR_INVALID_STATE), and logs both.
HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* web_view) {
    // Once the request has completed its outcome is settled, so a web view put afterwards could
    // not be used any more.
    if (deferrals_.completed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // A null web view gives null here and is refused below with E_INVALIDARG, so an earlier choice
    // cannot be taken back by putting null.
    auto* ours = dynamic_cast<WebView*>(web_view);
    json entry = {{"act", "put_new_window"}, {"uri", narrow(uri_)}};
    HRESULT hr = S_OK;
    // Environments are told apart by their drivers, since each environment is created with one of
    // its own.
    if (ours == nullptr || ours->environment_driver() != shared_driver()) {
        hr = E_INVALIDARG;
        entry["refused"] = "not a web view of the opener's environment";
    } else if (ours->navigated()) {
        hr = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        entry["refused"] = "already navigated";
    }
    // Written before the refusal is returned, so refused web views are described too. The numbers
    // show what the host had prepared in the new web view at this very moment; scripts whose
    // completion is still queued are not yet among the completed ones.
    if (ours != nullptr) {
        entry["new_view"] = ours->number();
        entry["scripts_added"] = ours->scripts_added();
        entry["scripts_completed"] = ours->scripts_completed();
        entry["filters_before"] = ours->filters();
    }
    driver().log(entry);
    if (FAILED(hr)) return hr;
    // The reference keeps the web view alive until the request has completed, and the plain class
    // pointer beside it relies on that. A later put replaces both together.
    new_window_ = retain(web_view);
    new_window_view_ = ours;
    return S_OK;
}

HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** web_view) {
    if (web_view == nullptr) return E_POINTER;
    *web_view = new_window_.get();
    if (*web_view != nullptr) (*web_view)->AddRef();
    return S_OK;
}

// Called by the one who raised the event, after the last handler. Completion comes from here or
// from deferral_completed, whichever ends the waiting.
void NewWindowArgs::handlers_returned() {
    if (deferrals_.handlers_returned()) complete();
}

void NewWindowArgs::deferral_completed() {
    if (deferrals_.deferral_completed()) complete();
}

void NewWindowArgs::complete() {
    // What follows runs from the loop, never inside the call that completed the request.
    driver().post([args = retain(this)] {
        // The callback is taken out before it runs, so it runs at most once and its captures,
        // among them the opener and the step, are released afterwards instead of staying with
        // arguments the host may still hold.
        if (args->completed_) std::exchange(args->completed_, nullptr)(args.get());
    });
}

// Whether the page asked for a position is told apart from its value, since the getters below
// answer 0 in both cases when it is absent or really 0. The pairs hold left and top, and width and
// height.
HRESULT WindowFeatures::get_HasPosition(BOOL* value) {
    return put_bool(value, position_.has_value());
}
HRESULT WindowFeatures::get_HasSize(BOOL* value) {
    return put_bool(value, size_.has_value());
}
HRESULT WindowFeatures::get_Left(UINT32* value) {
    if (value == nullptr) return E_POINTER;
    *value = position_ ? position_->first : 0;
    return S_OK;
}
HRESULT WindowFeatures::get_Top(UINT32* value) {
    if (value == nullptr) return E_POINTER;
    *value = position_ ? position_->second : 0;
    return S_OK;
}
HRESULT WindowFeatures::get_Width(UINT32* value) {
    if (value == nullptr) return E_POINTER;
    *value = size_ ? size_->first : 0;
    return S_OK;
}
HRESULT WindowFeatures::get_Height(UINT32* value) {
    if (value == nullptr) return E_POINTER;
    *value = size_ ? size_->second : 0;
    return S_OK;
}
HRESULT WindowFeatures::get_ShouldDisplayMenuBar(BOOL* value) {
    return put_bool(value, false);
}
HRESULT WindowFeatures::get_ShouldDisplayStatus(BOOL* value) {
    return put_bool(value, false);
}
HRESULT WindowFeatures::get_ShouldDisplayToolbar(BOOL* value) {
    return put_bool(value, false);
}
HRESULT WindowFeatures::get_ShouldDisplayScrollBars(BOOL* value) {
    return put_bool(value, false);
}

HRESULT NewWindowArgs::put_Handled(BOOL handled) {
    handled_ = handled != FALSE;
    return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* handled) {
    return put_bool(handled, handled_);
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind_);
    return S_OK;
}

// --- web resources ---

ResponseHeaders::ResponseHeaders(std::shared_ptr<Driver> driver, std::wstring_view raw)
    : ComObject(std::move(driver), "http_response_headers") {
    // Takes lines separated by CR LF: "A: 1" and "B:2" joined that way become the entries A with
    // "1" and B with "2". When no separator is left, the rest is the last line and the emptied
    // view ends the loop.
    while (!raw.empty()) {
        const std::size_t end = raw.find(L"\r\n");
        const std::wstring_view line = raw.substr(0, end);
        raw = end == std::wstring_view::npos ? std::wstring_view() : raw.substr(end + 2);
        // Separators at the end or doubled leave empty lines, which are no headers.
        if (line.empty()) continue;
        // A line without a colon becomes a name with an empty value, because a substr up to npos
        // takes the whole line. Only spaces before the value are dropped; those at its end stay.
        const std::size_t colon = line.find(L':');
        std::wstring_view name = line.substr(0, colon);
        std::wstring_view value =
            colon == std::wstring_view::npos ? std::wstring_view() : line.substr(colon + 1);
        while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
        entries_.emplace_back(std::wstring(name), std::wstring(value));
    }
}

// Finds the first header of that name, ignoring case by ordinal comparison, so the user's language
// does not matter. The result points into entries_ and is no longer valid after AppendHeader has
// added to it.
const std::pair<std::wstring, std::wstring>* ResponseHeaders::find(std::wstring_view name) const {
    for (const auto& entry : entries_) {
        if (entry.first.size() == name.size() &&
            ::CompareStringOrdinal(entry.first.data(), static_cast<int>(entry.first.size()),
                                   name.data(), static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
            return &entry;
    }
    return nullptr;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || value == nullptr) return E_INVALIDARG;
    return guarded([&] {
        // Adds without replacing, so a name can stand there several times; GetHeader then gives
        // the value that came first, and the order is kept for the log.
        entries_.emplace_back(name, value);
        return S_OK;
    });
}

HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* value) {
    if (name == nullptr) return E_INVALIDARG;
    return put_bool(value, find(name) != nullptr);
}

HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
    if (name == nullptr || value == nullptr) return E_INVALIDARG;
    const auto* entry = find(name);
    // A missing header is an error of its own with a null value, which keeps it apart from a
    // header whose value is empty.
    if (entry == nullptr) {
        *value = nullptr;
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    return copy_out(entry->second, value);
}

Response::Response(std::shared_ptr<Driver> driver, IStream* content, int status,
                   std::wstring reason, std::wstring_view headers)
    : ComObject(driver, "web_resource_response"),
      content_(retain(content)),
      status_(status),
      reason_(std::move(reason)),
      headers_(make<ResponseHeaders>(std::move(driver), headers)) {}

HRESULT Response::get_StatusCode(int* status) {
    if (status == nullptr) return E_POINTER;
    *status = status_;
    return S_OK;
}

HRESULT Response::get_Content(IStream** content) {
    if (content == nullptr) return E_POINTER;
    *content = content_.get();
    if (*content != nullptr) (*content)->AddRef();
    return S_OK;
}

HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
    if (headers == nullptr) return E_POINTER;
    headers_->AddRef();
    *headers = headers_.get();
    return S_OK;
}

// Describes the response for the log. The stream is read from where it stands and is at its end
// afterwards, so the body is in the result of one call per response.
json Response::describe() const {
    json headers = json::array();
    for (const auto& [name, value] : headers_->entries())
        headers.push_back(json::array({narrow(name), narrow(value)}));
    std::string body;
    if (content_) {
        std::array<char, 4096> chunk{};
        // A stream may give fewer bytes than asked before its end, so only a read of zero bytes or
        // a failure stops the loop. With a stream that fills the buffer, 5000 bytes come as 4096,
        // 904 and 0.
        for (;;) {
            ULONG read = 0;
            const HRESULT hr =
                content_->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &read);
            body.append(chunk.data(), read);
            if (FAILED(hr) || read == 0) break;
        }
    }
    json entry = {{"status", status_},
                  {"reason", narrow(reason_)},
                  {"headers", std::move(headers)},
                  {"has_content", static_cast<bool>(content_)},
                  {"body_base64", base64(body)}};
    // The JSON library throws when it writes out a string that is not UTF-8, so binary bodies
    // appear in base64 alone.
    if (valid_utf8(body)) entry["body_text"] = body;
    return entry;
}

HRESULT ResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
    if (request == nullptr) return E_POINTER;
    request_->AddRef();
    *request = request_.get();
    return S_OK;
}

HRESULT ResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
    if (response == nullptr) return E_POINTER;
    *response = response_.get();
    if (*response != nullptr) (*response)->AddRef();
    return S_OK;
}

HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
    // A later put replaces an earlier one; request_resource looks at the last response once the
    // handlers have returned.
    response_ = retain(response);
    return S_OK;
}

HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    if (context == nullptr) return E_POINTER;
    *context = context_;
    return S_OK;
}

// --- web view ---

struct WebView::Navigation {
    // One number for the whole navigation: the redirects, the content loading and the completion
    // carry it too, so the host can put the events together.
    UINT64 id = 0;
    std::vector<std::string> chain;  // the address, then each redirect
    // The place in the chain whose NavigationStarting is due. The chain has at least the address
    // itself, so index 0 exists.
    std::size_t at = 0;
    bool user_initiated = false;
    // A copy of the scenario's entry for the first address, or the defaults when there is none.
    // The redirects' own entries are not looked up.
    PageRule rule;
    // What goes on after NavigationCompleted, also for a navigation that failed or was cancelled.
    // It is dropped without running when the page does not let the navigation start or the web
    // view closes first.
    std::move_only_function<void()> then;
};

HRESULT WebView::QueryInterface(REFIID riid, void** object) {
    // Plays a runtime without this version: the class implements the interface, but the host is
    // told that it does not.
    if (object != nullptr && !driver().scenario().web_view_22 &&
        IsEqualIID(riid, IID_ICoreWebView2_22)) {
        *object = nullptr;
        log({{"act", "no_interface"}, {"object", "web_view"}, {"iid", iid_text(riid)}});
        return E_NOINTERFACE;
    }
    return WebViewBase::QueryInterface(riid, object);
}

namespace {
// Numbers run from 1 through the whole process, not per environment, so log lines about different
// web views cannot be confused.
int next_view_number() {
    static int made = 0;
    return ++made;
}
}  // namespace

// The steps are read in place from the driver's scenario, which lives as long as the driver this
// object shares. A web view opened for a popup request has them exchanged in opened_by.
WebView::WebView(std::shared_ptr<Driver> driver)
    : ComObject(driver, "web_view"),
      settings_(make<Settings>(driver)),
      number_(next_view_number()),
      steps_(&driver->scenario().steps) {}

// Turns this web view into the popup of a request. It has to come before load_for_request, whose
// navigation starts the steps when it ends. The request is kept because steps_ points into it and
// it may have no other owner by then.
void WebView::opened_by(WebView& opener, std::shared_ptr<const Step> request) {
    opener_ = opener.number();
    request_ = std::move(request);
    steps_ = &request_->popup_steps;
}

void WebView::load_for_request(const std::string& uri, bool user_initiated) {
    if (closed_) return;
    // Marks the steps as started, so that a later Navigate by the host does not start them a
    // second time.
    steps_started_ = true;
    log({{"act", "load_for_request"}, {"uri", uri}, {"opener", opener_}});
    begin_navigation(uri, user_initiated, [self = self()] { self->run_step(0); });
}

namespace {
// The live web views by the window their controller sits in (the loop's thread only).
std::map<HWND, WebView*>& web_views_by_window() {
    static std::map<HWND, WebView*> views;
    return views;
}
}  // namespace

WebView::~WebView() {
    if (host_window_ != nullptr && web_views_by_window()[host_window_] == this)
        web_views_by_window().erase(host_window_);
    log({{"act", "released"}, {"object", "web_view"}});
}

// The newest web view in a window takes over its entry, and in_window finds that one.
void WebView::set_host_window(HWND window) {
    host_window_ = window;
    web_views_by_window()[window] = this;
}

WebView* WebView::in_window(HWND window) {
    const auto it = web_views_by_window().find(window);
    // A closed web view can still be in the map while someone holds a reference to it; it counts
    // as absent.
    if (it == web_views_by_window().end() || it->second->closed_) return nullptr;
    return it->second;
}

// Plays one step beside the scripted ones. Its continuation is empty, so the place in the scripted
// steps does not move, and the log names "now" instead of an index. The test for closed is made in
// the task because the web view may be closed while the step waits in the queue.
void WebView::run_now(Step step) {
    driver().post([self = self(), step = std::move(step)] {
        if (!self->closed_) self->perform(step, "now", [] {});
    });
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (settings == nullptr) return E_POINTER;
    if (closed_) return kClosed;
    settings_->AddRef();
    *settings = settings_.get();
    return S_OK;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    if (uri == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        const std::string address = narrow(uri);
        log({{"act", "navigate"}, {"uri", address}});
        // The scenario's steps begin once the first navigation the backend started has ended.
        std::move_only_function<void()> then;
        // The flag is set when the navigation is asked for, not when it ends, so a second Navigate
        // made meanwhile gets an empty continuation and the steps start once.
        if (!steps_started_) {
            steps_started_ = true;
            then = [self = self()] { self->run_step(0); };
        }
        // Navigations the host starts through the API count as user-initiated.
        begin_navigation(address, true, std::move(then));
        return S_OK;
    });
}

HRESULT WebView::Reload() {
    if (closed_) return kClosed;
    return guarded([&] {
        log({{"act", "reload"}, {"uri", narrow(source_)}});
        // Loads the current address again as a navigation of its own, with a new number, the
        // page's rule and a before-unload handler where the scenario has one. It has no
        // continuation and so does not start the steps.
        begin_navigation(narrow(source_), true, nullptr);
        return S_OK;
    });
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    // Answers after closing too, with the last address committed.
    return copy_out(source_, uri);
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
    return copy_out(title_, title);
}

// Nothing is run: the script goes to the log and the handler hears "null", the JSON for no value.
// The answer is queued, so it arrives after this call has returned, as a host must expect from an
// asynchronous method.
HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (script == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        log({{"act", "execute_script"}, {"script", narrow(script)}});
        if (handler != nullptr)
            driver().post([handler = retain(handler)] { handler->Invoke(S_OK, L"null"); });
        return S_OK;
    });
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (script == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        // The ids are counted per web view: "script-1", "script-2" and so on.
        const std::wstring id = L"script-" + std::to_wstring(++last_script_id_);
        log({{"act", "document_script"}, {"id", narrow(id)}, {"script", narrow(script)}});
        driver().post([self = self(), handler = retain(handler), id] {
            // Counted when the queued answer runs, with or without a handler. Until then the
            // script counts as added but not completed, which the log line of put_NewWindow makes
            // visible.
            ++self->scripts_completed_;
            if (handler) handler->Invoke(S_OK, id.c_str());
        });
        return S_OK;
    });
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
    if (text == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        // The document number tells a test which page the message reached: it goes up by one with
        // every commit, so a message posted before the commit carries the old number.
        log({{"act", "post_web_message"},
             {"kind", "string"},
             {"text", narrow(text)},
             {"document", documents_}});
        return S_OK;
    });
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json_text) {
    if (json_text == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        const std::string text = narrow(json_text);
        // With exceptions turned off, the parser returns a discarded value for malformed text. The
        // attempt is logged with its error before it is refused, and the text is logged as it
        // came, not reformatted.
        if (json::parse(text, nullptr, false).is_discarded()) {
            log({{"act", "post_web_message"},
                 {"kind", "json"},
                 {"text", text},
                 {"error", "not JSON"}});
            return E_INVALIDARG;
        }
        log({{"act", "post_web_message"},
             {"kind", "json"},
             {"text", text},
             {"document", documents_}});
        return S_OK;
    });
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (uri == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        // No kinds at all marks a filter of the older method, which older_filter_sees judges. That
        // differs from kinds of 0, which would match no request.
        filters_.push_back(Filter{uri, context, std::nullopt});
        log({{"act", "resource_filter"},
             {"uri", narrow(uri)},
             {"context", context},
             {"source_kinds", nullptr}});
        return S_OK;
    });
}

HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    if (uri == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        filters_.push_back(Filter{uri, context, static_cast<UINT32>(kinds)});
        log({{"act", "resource_filter"},
             {"uri", narrow(uri)},
             {"context", context},
             {"source_kinds", static_cast<UINT32>(kinds)}});
        return S_OK;
    });
}

// Removes the kinds from one filter of the same address and context that has them (all of
// them go when none is left); a filter that was never added is E_INVALIDARG.
HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    if (uri == nullptr) return E_INVALIDARG;
    if (closed_) return kClosed;
    return guarded([&] {
        const auto removed = static_cast<UINT32>(kinds);
        // The first filter that has all the kinds to be removed is taken. One with the bits 5 does
        // not fit a removal of 7, since 5 & 7 is 5; filters of the older method have no kinds and
        // do not fit either.
        const auto found = std::find_if(filters_.begin(), filters_.end(), [&](const Filter& f) {
            return f.uri == uri && f.context == context && f.kinds &&
                   (*f.kinds & removed) == removed;
        });
        log({{"act", "resource_filter_removed"},
             {"uri", narrow(uri)},
             {"context", context},
             {"source_kinds", removed},
             {"found", found != filters_.end()}});
        if (found == filters_.end()) return E_INVALIDARG;
        *found->kinds &= ~removed;
        // Removing 2 from the bits 7 leaves 5 and the filter stays; removing 5 as well leaves 0
        // and it goes. Older filters are not reached here, as the search requires kinds.
        if (*found->kinds == 0) filters_.erase(found);
        return S_OK;
    });
}

HRESULT WebView::OpenDevToolsWindow() {
    if (closed_) return kClosed;
    log({{"act", "devtools_opened"}});
    return S_OK;
}

// Prepares a navigation and queues its first stage; no event is raised before this returns. Both
// the host's calls and the scenario's steps come through here, and the continuation is what lets
// the steps move on.
void WebView::begin_navigation(const std::string& uri, bool user_initiated,
                               std::move_only_function<void()> then) {
    auto navigation = std::make_shared<Navigation>();
    navigation->id = ++last_navigation_id_;
    navigation->chain.push_back(uri);
    if (const auto rule = driver().scenario().pages.find(uri);
        rule != driver().scenario().pages.end()) {
        navigation->rule = rule->second;
        // The redirects follow the address in the same chain: an address A that redirects to B and
        // C gives A, B, C, and navigation_start runs for each in turn.
        navigation->chain.insert(navigation->chain.end(), rule->second.redirects.begin(),
                                 rule->second.redirects.end());
    }
    navigation->user_initiated = user_initiated;
    navigation->then = std::move(then);
    // Leaving a document runs its before-unload handlers first. The reference does not say
    // whether NavigationStarting comes before or after them; the double runs them first, and
    // a navigation the page keeps from going never starts.
    if (has_document_ && driver().scenario().before_unload != BeforeUnload::none) {
        driver().post([self = self(), navigation] { self->before_unload(navigation); });
        return;
    }
    driver().post([self = self(), navigation] { self->navigation_start(navigation); });
}

// Decides whether the page lets the navigation go. In the two cases that return early the
// navigation is dropped together with its continuation, so a step waiting for it does not lead to
// the next one.
void WebView::before_unload(const std::shared_ptr<Navigation>& navigation) {
    if (closed_) return;
    const std::string target = navigation->chain.front();
    if (driver().scenario().before_unload == BeforeUnload::loops) {
        // The handler never returns: the page answers nothing and the navigation waits.
        log({{"act", "before_unload"}, {"handler", "loops"}, {"target", target}});
        return;
    }
    if (document_default_dialogs_) {
        // The engine shows its own dialog, which the double has no user to answer.
        log({{"act", "before_unload"},
             {"handler", "asks"},
             {"target", target},
             {"default_dialog_shown", true}});
        return;
    }
    log({{"act", "before_unload"},
         {"handler", "asks"},
         {"target", target},
         {"default_dialog_shown", false}});
    // The message is empty for a before-unload dialog (get_Message of the arguments).
    auto args = make<ScriptDialogArgs>(shared_driver(),
                                       COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, source_, L"",
                                       L"", [self = self(), navigation, target](bool accepted) {
                                           // The host may answer long after the event, by which
                                           // time the web view can be closed.
                                           if (self->closed_) return;
                                           self->log({{"act", "script_dialog"},
                                                      {"kind", "beforeunload"},
                                                      {"target", target},
                                                      {"accepted", accepted}});
                                           // Accept: the page lets the navigation go; otherwise the
                                           // page stays and the navigation never starts.
                                           if (accepted) self->navigation_start(navigation);
                                       });
    // The handlers run inside raise, so handlers_returned has to come after it; that order lets
    // the arguments tell an immediate answer from a deferred one.
    script_dialog_opening_.raise(this, args.get());
    args->handlers_returned();
}

// One round of the chain: raises NavigationStarting for the address at the current place, then
// queues the next redirect, the commit or, when cancelled, the completion.
void WebView::navigation_start(const std::shared_ptr<Navigation>& navigation) {
    if (closed_) return;
    const std::string& uri = navigation->chain[navigation->at];
    const bool redirected = navigation->at > 0;
    auto args = make<NavigationStartingArgs>(
        shared_driver(), widen(uri), navigation->user_initiated, redirected, navigation->id);
    navigation_starting_.raise(this, args.get());
    // Logged after the event, because the line records whether the host cancelled.
    log({{"act", "navigation_starting"},
         {"uri", uri},
         {"id", navigation->id},
         {"redirected", redirected},
         {"user_initiated", navigation->user_initiated},
         {"cancel", args->cancelled()}});
    // Asked for before the cancel answer is looked at, so the request goes out even for a
    // navigation the host has just refused. It is repeated for every redirect, with that address.
    if (navigation->rule.early_request) {
        Step request;
        request.act = Step::Act::resource_request;
        request.uri = uri;
        request.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        request_resource(request);
    }
    // Nothing is committed, so source and document stay as they were. The completion still comes,
    // with its error status, and runs the continuation: a cancelled first navigation also starts
    // the steps.
    if (args->cancelled()) {
        driver().post([self = self(), navigation] {
            self->navigation_completed(navigation,
                                       COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        });
        return;
    }
    // With a chain of three, at goes to 1 and 2, which start the redirects, and then to 3, which
    // ends the chain and leads to the commit.
    if (++navigation->at < navigation->chain.size()) {
        driver().post([self = self(), navigation] { self->navigation_start(navigation); });
        return;
    }
    driver().post([self = self(), navigation] { self->commit(navigation); });
}

// The new document exists and the web view shows it: the source changes (SourceChanged comes
// before ContentLoading), and what is posted to the web view from now on reaches it.
void WebView::commit(const std::shared_ptr<Navigation>& navigation) {
    if (closed_) return;
    // The end of the chain: after redirects the source is the last address, not the one asked for.
    source_ = widen(navigation->chain.back());
    ++documents_;
    has_document_ = true;
    // Fixed for the life of the document: changing the setting later affects the next document's
    // dialogs, not this one's.
    document_default_dialogs_ = settings_->default_script_dialogs();
    log({{"act", "source_changed"},
         {"id", navigation->id},
         {"uri", narrow(source_)},
         {"document", documents_}});
    // Comes after the source and the document number have changed but before ContentLoading, so
    // the host gets a message whose stated source may differ from the address it reads from the
    // web view.
    if (const auto& late = navigation->rule.late_message)
        deliver_message(late->source, late->text, std::nullopt);
    driver().post([self = self(), navigation] { self->content_loading(navigation); });
}

// Exactly one of text and json_text is expected; without a text the JSON is read unchecked. A text
// hi is passed on twice, as hi itself and as its JSON form with the quotes.
void WebView::deliver_message(const std::string& source, const std::optional<std::string>& text,
                              const std::optional<std::string>& json_text) {
    const std::wstring whole = text ? widen(json(*text).dump()) : widen(*json_text);
    json entry = {{"act", "web_message"}, {"source", source}, {"document", documents_}};
    if (text)
        entry["text"] = *text;
    else
        entry["json"] = *json_text;
    log(entry);
    auto args = make<WebMessageArgs>(
        shared_driver(), widen(source),
        text ? std::optional<std::wstring>(widen(*text)) : std::nullopt, whole);
    web_message_received_.raise(this, args.get());
}

void WebView::content_loading(const std::shared_ptr<Navigation>& navigation) {
    if (closed_) return;
    auto args = make<ContentLoadingArgs>(shared_driver(), navigation->id);
    log({{"act", "content_loading"}, {"id", navigation->id}, {"uri", narrow(source_)}});
    content_loading_.raise(this, args.get());
    // Without a title in the rule, the title of the page before stays and no event is raised.
    if (navigation->rule.title) {
        title_ = widen(*navigation->rule.title);
        // The event has no arguments. The cast gives the null pointer a type, which a bare nullptr
        // would not have for the template behind raise.
        document_title_changed_.raise(this, static_cast<IUnknown*>(nullptr));
        // What the window the web view sits in is titled once the host has heard of it.
        std::array<wchar_t, 256> shown{};
        // The host window may be a child itself, so its top-level window is looked up, the one
        // whose title the user sees.
        const HWND root = host_window_ != nullptr ? ::GetAncestor(host_window_, GA_ROOT) : nullptr;
        if (root != nullptr) ::GetWindowTextW(root, shown.data(), static_cast<int>(shown.size()));
        log({{"act", "document_title_changed"},
             {"title", *navigation->rule.title},
             {"window_title", narrow(shown.data())}});
    }
    driver().post([self = self(), navigation] {
        self->navigation_completed(navigation, navigation->rule.error_status);
    });
}

// The end of each navigation that got as far as NavigationStarting, unless the web view is closed
// meanwhile.
void WebView::navigation_completed(const std::shared_ptr<Navigation>& navigation,
                                   int error_status) {
    if (closed_) return;
    auto args = make<NavigationCompletedArgs>(shared_driver(), navigation->id, error_status);
    log({{"act", "navigation_completed"},
         {"id", navigation->id},
         {"success", error_status == 0},
         {"error_status", error_status}});
    navigation_completed_.raise(this, args.get());
    // Taken out before it runs, so it cannot run twice. It comes after the event, so the handlers
    // have finished before the next step begins.
    if (navigation->then) std::exchange(navigation->then, nullptr)();
}

void WebView::run_step(std::size_t index) {
    if (closed_) return;
    const auto& steps = *steps_;
    if (index >= steps.size()) {
        log({{"act", "steps_done"}});
        return;
    }
    // The continuation queues the next step instead of calling it. What the host's handlers have
    // queued during this step therefore runs first, and a long list of steps does not nest calls.
    perform(steps[index], index, [self = self(), index] {
        self->driver().post([self = retain(self.get()), index] { self->run_step(index + 1); });
    });
}

// Plays one step and sees that next is called once. Cases that finish on the spot break and reach
// the call at the end; navigation, new window and download hand next on and must return, since it
// is empty after the move.
void WebView::perform(const Step& step, const json& index, std::move_only_function<void()> next) {
    switch (step.act) {
        case Step::Act::navigation:
            log({{"act", "step"}, {"index", index}, {"step", "navigation"}});
            begin_navigation(step.uri, step.user_initiated, std::move(next));
            return;
        case Step::Act::web_message:
            deliver_message(step.source, step.text, step.json);
            break;
        case Step::Act::resource_request:
            request_resource(step);
            break;
        case Step::Act::new_window: {
            const bool child = step.frame == Step::Frame::child;
            auto frame =
                make<FrameInfo>(shared_driver(), child ? widen(step.frame_source) : source_);
            // The next step comes once the request has completed (after its deferral), which
            // may be after a step run now has gone: the request keeps its own copy.
            auto completed = [self = self(), step = std::make_shared<const Step>(step), child,
                              next = std::move(next)](NewWindowArgs* done) mutable {
                WebView* opened = done->new_window();
                // A NewWindow put: window.open returns its top-level window and the engine
                // loads the address into it. Otherwise handled: no window opens and
                // window.open gets a window that never loads; not handled: the control opens
                // a popup window of its own.
                self->log({{"act", "new_window"},
                           {"uri", step->uri},
                           {"user_initiated", step->user_initiated},
                           {"frame", child ? "child" : "main"},
                           {"handled", done->handled()},
                           {"deferred", done->deferred()},
                           {"new_view", opened != nullptr ? json(opened->number()) : json(nullptr)},
                           {"opens_window", opened == nullptr && !done->handled()}});
                if (opened != nullptr) {
                    // The steps and the opener have to be set before loading begins, because the
                    // end of that navigation runs the popup's steps.
                    opened->opened_by(*self.get(), step);
                    opened->load_for_request(step->uri, step->user_initiated);
                }
                // The opener's steps go on as soon as the popup's navigation is queued; the two
                // web views then take turns on the same loop.
                next();
            };
            auto args = make<NewWindowArgs>(shared_driver(), widen(step.uri), step.user_initiated,
                                            widen(step.window_name), std::move(frame),
                                            make<WindowFeatures>(shared_driver(), step),
                                            std::move(completed));
            new_window_requested_.raise(this, args.get());
            // With no deferral taken this completes the request; otherwise the host's last
            // deferral does. In both cases the callback above comes as a task, later than this
            // return.
            args->handlers_returned();
            return;
        }
        case Step::Act::script_close: {
            // window.close() in the page: the host hears of it and decides.
            log({{"act", "script_close"}, {"opener", opener_}});
            window_close_requested_.raise(this, static_cast<IUnknown*>(nullptr));
            break;
        }
        case Step::Act::process_failed: {
            log({{"act", "process_failed"}, {"kind", step.failure_kind}});
            auto args = make<ProcessFailedArgs>(shared_driver(), step.failure_kind);
            // "The WebView automatically moves to the Closed state" when the browser process
            // exits (COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED); the handler
            // finds it closed, and the steps of this environment end here.
            if (step.failure_kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                // Counted for the whole process: the next environment created finds more exits
                // than restarts and takes the steps meant for after a restart.
                ++browser_exits().exits;
                // The controller goes first and the web view's own flag second, both before the
                // event is raised. The call to next after it queues one more run_step, which finds
                // the web view closed and ends there.
                if (close_controller_) close_controller_();
                closed_ = true;
            }
            process_failed_.raise(this, args.get());
            break;
        }
        case Step::Act::close_window: {
            const HWND root =
                host_window_ != nullptr ? ::GetAncestor(host_window_, GA_ROOT) : nullptr;
            log({{"act", "close_window"}, {"posted", root != nullptr}});
            // Posted, not sent: the window handles it when the loop comes to it, as with a user's
            // click, and the steps do not wait for the answer.
            if (root != nullptr) ::PostMessageW(root, WM_CLOSE, 0, 0);
            break;
        }
        case Step::Act::download:
            // The next step comes once the download has ended.
            log({{"act", "step"}, {"index", index}, {"step", "download"}});
            start_download(shared_driver(), this, download_starting_, step, std::move(next));
            return;
        case Step::Act::end_session: {
            // As the system does at log-off: WM_QUERYENDSESSION is sent to the top-level
            // window, and WM_ENDSESSION (wParam TRUE) follows when it answered TRUE.
            const HWND root =
                host_window_ != nullptr ? ::GetAncestor(host_window_, GA_ROOT) : nullptr;
            if (root == nullptr) {
                log({{"act", "end_session"}, {"sent", false}});
                break;
            }
            // Sent, so the host's answer is there when the call returns and the log can tell it. A
            // window that answers FALSE gets no WM_ENDSESSION.
            const LRESULT query = ::SendMessageW(root, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            if (query != FALSE) ::SendMessageW(root, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            log({{"act", "end_session"}, {"sent", true}, {"query_answer", query != FALSE}});
            break;
        }
    }
    next();
}

// Plays one request of the page: the event, if a filter lets it through, and then what becomes of
// the request. The response is read as soon as the handlers have returned, so it has to be put
// during the event.
void WebView::request_resource(const Step& step) {
    const std::wstring uri = widen(step.uri);
    const auto context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(step.context);
    const std::string from(source_name(step.from));
    // The event comes for web addresses and registered custom schemes only.
    const std::string scheme = scheme_of(step.uri);
    const bool web = scheme == "http" || scheme == "https" || scheme == "file";
    const bool custom = std::any_of(driver().schemes().begin(), driver().schemes().end(),
                                    [&](const auto& s) { return s.name == scheme; });
    const UINT32 kind = source_kind(step.from);
    // Three things must hold for one and the same filter: the kind of source, the address and the
    // context. A shared worker's request, for example, passes a filter whose kinds include that
    // bit, but no filter of the older method, even if the address fits.
    const bool filtered =
        (web || custom) && std::any_of(filters_.begin(), filters_.end(), [&](const Filter& filter) {
            const bool sees =
                filter.kinds ? (*filter.kinds & kind) != 0 : older_filter_sees(step.from);
            return sees && wildcard_match(filter.uri, uri) &&
                   (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                    filter.context == context);
        });
    log({{"act", "resource_request"},
         {"uri", step.uri},
         {"method", step.method},
         {"context", step.context},
         {"from", from},
         {"filtered", filtered}});
    bool answered = false;
    if (filtered) {
        auto request = make<Request>(shared_driver(), uri, widen(step.method));
        auto args = make<ResourceRequestedArgs>(shared_driver(), std::move(request), context);
        web_resource_requested_.raise(this, args.get());
        json entry = {{"act", "resource_response"}, {"uri", step.uri}};
        if (args->response() == nullptr) {
            entry["response"] = nullptr;
        } else if (const auto* ours = dynamic_cast<const Response*>(args->response())) {
            entry["response"] = ours->describe();
        } else {
            entry["response"] = "not made by the environment";
        }
        log(entry);
        answered = args->response() != nullptr;
    }
    // A request that no filter matched comes here unanswered, just like one whose handlers put
    // nothing, and takes the same way on.
    if (answered) return;
    if (web) {
        // Nobody answered: the engine asks the network.
        log({{"act", "network_request"}, {"uri", step.uri}, {"from", from}});
        return;
    }
    // A custom scheme has nothing behind it on the network: unanswered, or not registered,
    // the request fails.
    log({{"act", "request_failed"},
         {"uri", step.uri},
         {"from", from},
         {"reason", custom ? "no response" : "unknown scheme"}});
}

// --- controller ---

Controller::Controller(const std::shared_ptr<Driver>& driver, HWND parent)
    : ComObject(driver, "controller"), parent_(parent), web_view_(make<WebView>(driver)) {
    // A failure here does not fail the controller: the code is kept and reported by
    // describe_creation, and the methods below work without the child window by testing it for
    // null.
    stand_in_error_ = register_stand_in_class(driver->module());
    if (SUCCEEDED(stand_in_error_)) {
        stand_in_ = ::CreateWindowExW(0, kStandInClass, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                                      driver->module(), nullptr);
        // (Wine without a display fails here without setting an error code.)
        if (stand_in_ == nullptr)
            stand_in_error_ = ::GetLastError() != 0 ? HRESULT_FROM_WIN32(::GetLastError()) : E_FAIL;
    }
    web_view_->set_host_window(parent);
    // The web view keeps a bare pointer to this controller in the callback, so the destructor has
    // to take it back.
    web_view_->set_browser_exit([this] { close_by_engine(); });
}

// Closing from the browser's side, reached when a step plays the exit of the browser process. The
// flag makes a later Close by the host return without doing or logging anything. The web view sets
// its own flag in perform.
void Controller::close_by_engine() {
    if (closed_) return;
    closed_ = true;
    // A child window is destroyed together with its parent, so the handle may be dead already.
    if (stand_in_ != nullptr && ::IsWindow(stand_in_)) ::DestroyWindow(stand_in_);
    stand_in_ = nullptr;
    driver().log(
        {{"act", "controller_closed"}, {"view", web_view_->number()}, {"by", "browser_exit"}});
}

Controller::~Controller() {
    // The web view can outlive the controller, held by the host or by queued tasks, and would
    // otherwise call into a destroyed object when the browser exits.
    web_view_->set_browser_exit(nullptr);
    if (stand_in_ != nullptr && ::IsWindow(stand_in_)) ::DestroyWindow(stand_in_);
    driver().log({{"act", "released"}, {"object", "controller"}});
}

json Controller::describe_creation() const {
    const HWND root = ::GetAncestor(parent_, GA_ROOT);
    RECT window{};
    ::GetWindowRect(root, &window);
    const HMONITOR monitor = ::MonitorFromWindow(root, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    // GetMonitorInfoW requires the size to be filled in and fails without it; the zeroed
    // rectangles would then be logged.
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    std::array<wchar_t, 256> title{};
    ::GetWindowTextW(root, title.data(), static_cast<int>(title.size()));
    return {{"act", "controller_created"},
            {"view", web_view_->number()},
            {"owner", describe_owner(root)},
            {"parent_client", client_size(parent_)},
            {"parent_is_top_level", root == parent_},
            {"window_rect", rect_json(window)},
            {"window_title", narrow(title.data())},
            {"window_visible", ::IsWindowVisible(root) != FALSE},
            {"monitor", rect_json(info.rcMonitor)},
            {"work_area", rect_json(info.rcWork)},
            {"dpi", ::GetDpiForWindow(parent_)},
            {"bounds", rect_json(bounds_)},
            {"stand_in", stand_in_ != nullptr},
            {"stand_in_error", static_cast<std::uint32_t>(stand_in_error_)}};
}

HRESULT Controller::put_Bounds(RECT bounds) {
    if (closed_) return kClosed;
    // Kept even without a child window, so get_Bounds answers what was put.
    bounds_ = bounds;
    if (stand_in_ != nullptr)
        ::SetWindowPos(stand_in_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The size is read back from the window, so the log shows what it really became. A client
    // rectangle starts at 0, 0, which makes right and bottom its width and height: bounds of 10,
    // 20, 110, 70 give 100 and 50.
    RECT stand_in{};
    if (stand_in_ != nullptr) ::GetClientRect(stand_in_, &stand_in);
    return guarded([&] {
        driver().log(
            {{"act", "bounds"},
             {"bounds", rect_json(bounds)},
             {"stand_in_size", stand_in_ != nullptr ? json::array({stand_in.right, stand_in.bottom})
                                                    : json(nullptr)},
             {"parent_client", client_size(parent_)},
             {"dpi", ::GetDpiForWindow(parent_)}});
        return S_OK;
    });
}

HRESULT Controller::get_Bounds(RECT* bounds) {
    if (bounds == nullptr) return E_POINTER;
    if (closed_) return kClosed;
    *bounds = bounds_;
    return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
    if (closed_) return kClosed;
    // Only remembered and logged; the child window is not shown or hidden.
    visible_ = visible != FALSE;
    driver().log({{"act", "visible"}, {"value", visible_}});
    return S_OK;
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
    if (closed_) return kClosed;
    return put_bool(visible, visible_);
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view) {
    if (web_view == nullptr) return E_POINTER;
    if (closed_) {
        *web_view = nullptr;
        return kClosed;
    }
    web_view_->AddRef();
    *web_view = web_view_.get();
    return S_OK;
}

HRESULT Controller::Close() {
    // Closing twice is allowed and logged once, also when the browser's exit came before.
    if (closed_) return S_OK;
    closed_ = true;
    // When it comes: whether the parent window and the browser's child window in it still
    // exist (a parent being destroyed has lost its child windows by WM_NCDESTROY).
    const bool parent_window = ::IsWindow(parent_) != FALSE;
    // Looked up before anything is closed, since the lines below destroy the window and the log
    // should tell the state the host closed in.
    const bool stand_in_window = stand_in_ != nullptr && ::IsWindow(stand_in_) != FALSE;
    web_view_->close();
    if (stand_in_window) ::DestroyWindow(stand_in_);
    stand_in_ = nullptr;
    driver().log({{"act", "controller_closed"},
                  {"view", web_view_->number()},
                  {"parent_window", parent_window},
                  {"stand_in_window", stand_in_window}});
    return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    if (closed_) return kClosed;
    driver().log({{"act", "move_focus"}, {"reason", reason}});
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    if (closed_) return kClosed;
    driver().log({{"act", "parent_position_changed"}});
    return S_OK;
}

// --- environment ---

Environment::~Environment() {
    driver().log({{"act", "released"}, {"object", "environment"}});
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (handler == nullptr) return E_POINTER;
    // Tested twice: here for a wrong handle, answered at once, and in the task for a window
    // destroyed while it waited, answered through the handler with E_ABORT.
    if (!::IsWindow(parent)) return E_INVALIDARG;
    return guarded([&] {
        // The task holds the driver, not the environment, so the host may release the environment
        // before the answer comes.
        driver().post([driver = shared_driver(), parent, handler = retain(handler)] {
            if (!::IsWindow(parent)) {
                driver->log({{"act", "controller_failed"}, {"reason", "parent window gone"}});
                handler->Invoke(E_ABORT, nullptr);
                return;
            }
            // This reference ends with the task. A handler that wants to keep the controller has
            // to add its own, or the controller is destroyed right after Invoke.
            auto controller = make<Controller>(driver, parent);
            driver->log(controller->describe_creation());
            handler->Invoke(S_OK, controller.get());
        });
        return S_OK;
    });
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    if (response == nullptr) return E_POINTER;
    return guarded([&] {
        const auto made = make<Response>(shared_driver(), content, status, text_or_empty(reason),
                                         text_or_empty(headers));
        // The local pointer gives up its reference on return, so the caller needs one of its own.
        made->AddRef();
        *response = made.get();
        return S_OK;
    });
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
    return guarded(
        [&] { return copy_out(widen(driver().scenario().browser_version.value_or("")), version); });
}

}  // namespace kalmora::wv2double
