// The WebView2 objects of the test double: environment, controller, web view, settings, the
// event arguments, web resource requests and responses (downloads: downloads.hpp).
//
// Contract: each class implements one interface of the shared WebView2 surface (the methods
// the backend uses; every other method answers E_NOTIMPL through its generated stub, and is
// logged). The environment makes controllers; a controller owns its web view and a hidden
// stand-in window, a child of the parent window, that follows the bounds and visibility put
// on the controller. The web view raises its events from posted tasks only: the navigation
// sequence after Navigate (NavigationStarting for the address and each redirect of the
// scenario's page rule, then ContentLoading and NavigationCompleted unless a start was
// cancelled), and, once the first navigation has ended, the scenario's steps one after
// another. Resource requests reach the backend only through a matching filter, as far as the
// filter's kind sees their source; the rest go to the network (a web address) or fail (a
// custom scheme). Every act of the backend that the double can observe is logged (README.md).
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"
#include "deferral.hpp"
#include "driver.hpp"
#include "script_dialogs.hpp"
#include "webview2_double_stubs.hpp"

namespace kalmora::wv2double {

// Handlers registered for one event, invoked in registration order.
template <class Handler>
class EventSource {
  public:
    [[nodiscard]] HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) return E_INVALIDARG;
        token->value = ++last_token_;
        handlers_.emplace_back(last_token_, retain(handler));
        return S_OK;
    }
    [[nodiscard]] HRESULT remove(EventRegistrationToken token) {
        std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    // A handler may remove itself or others while the event runs; the ones registered when
    // it started are called (each kept alive for its call), except those removed meanwhile.
    template <class Sender, class Args>
    void raise(Sender* sender, Args* args) {
        std::vector<std::pair<INT64, ComPtr<Handler>>> current;
        current.reserve(handlers_.size());
        for (const auto& [token, handler] : handlers_)
            current.emplace_back(token, retain(handler.get()));
        for (const auto& [token, handler] : current) {
            const bool registered = std::any_of(handlers_.begin(), handlers_.end(),
                                                [&](const auto& e) { return e.first == token; });
            if (registered) handler->Invoke(sender, args);
        }
    }

  private:
    std::vector<std::pair<INT64, ComPtr<Handler>>> handlers_;
    INT64 last_token_ = 0;
};

// The settings answer ICoreWebView2Settings6 and the interfaces it continues, down to the
// scenario's `settings_version` (a newer one is refused and logged, as by an older runtime).
using SettingsBase =
    ComObject<ICoreWebView2Settings6Stub, IID_ICoreWebView2Settings6, IID_ICoreWebView2Settings5,
              IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings2,
              IID_ICoreWebView2Settings>;

class Settings final : public SettingsBase {
  public:
    explicit Settings(std::shared_ptr<Driver> driver)
        : SettingsBase(std::move(driver), "settings") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override;

    // What a document loaded now takes: the engine's own script dialogs (TRUE by default) or
    // ScriptDialogOpening for the host.
    [[nodiscard]] bool default_script_dialogs() const { return default_script_dialogs_; }

  private:
    HRESULT put(const char* name, BOOL value);
    bool default_script_dialogs_ = true;
};

class NavigationStartingArgs final
    : public ComObject<ICoreWebView2NavigationStartingEventArgsStub,
                       IID_ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStartingArgs(std::shared_ptr<Driver> driver, std::wstring uri, bool user_initiated,
                           bool redirected, UINT64 id)
        : ComObject(std::move(driver), "navigation_starting_args"),
          uri_(std::move(uri)),
          user_initiated_(user_initiated),
          redirected_(redirected),
          id_(id) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    bool cancelled() const { return cancel_; }
    bool cancel_put() const { return cancel_put_; }

  private:
    std::wstring uri_;
    bool user_initiated_;
    bool redirected_;
    UINT64 id_;
    bool cancel_ = false;
    bool cancel_put_ = false;
};

class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgsStub,
                                                  IID_ICoreWebView2ContentLoadingEventArgs> {
  public:
    ContentLoadingArgs(std::shared_ptr<Driver> driver, UINT64 id)
        : ComObject(std::move(driver), "content_loading_args"), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

  private:
    UINT64 id_;
};

class NavigationCompletedArgs final
    : public ComObject<ICoreWebView2NavigationCompletedEventArgsStub,
                       IID_ICoreWebView2NavigationCompletedEventArgs> {
  public:
    NavigationCompletedArgs(std::shared_ptr<Driver> driver, UINT64 id, int error_status)
        : ComObject(std::move(driver), "navigation_completed_args"),
          id_(id),
          error_status_(error_status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

  private:
    UINT64 id_;
    int error_status_;
};

class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgsStub,
                                              IID_ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    // `text`: a string message; otherwise `json` is the message's JSON text.
    WebMessageArgs(std::shared_ptr<Driver> driver, std::wstring source,
                   std::optional<std::wstring> text, std::wstring json)
        : ComObject(std::move(driver), "web_message_args"),
          source_(std::move(source)),
          text_(std::move(text)),
          json_(std::move(json)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return copy_out(source_, source);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return copy_out(json_, json);
    }

  private:
    std::wstring source_;
    std::optional<std::wstring> text_;
    std::wstring json_;
};

class ResponseHeaders final
    : public ComObject<ICoreWebView2HttpResponseHeadersStub, IID_ICoreWebView2HttpResponseHeaders> {
  public:
    // `raw`: "Name: value" lines separated by CR LF, as CreateWebResourceResponse takes them.
    ResponseHeaders(std::shared_ptr<Driver> driver, std::wstring_view raw);
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    const std::vector<std::pair<std::wstring, std::wstring>>& entries() const { return entries_; }

  private:
    const std::pair<std::wstring, std::wstring>* find(std::wstring_view name) const;
    std::vector<std::pair<std::wstring, std::wstring>> entries_;
};

class Response final
    : public ComObject<ICoreWebView2WebResourceResponseStub, IID_ICoreWebView2WebResourceResponse> {
  public:
    Response(std::shared_ptr<Driver> driver, IStream* content, int status, std::wstring reason,
             std::wstring_view headers);
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return copy_out(reason_, reason);
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
    // The response as the log shows it; reads the content stream from where it stands.
    nlohmann::json describe() const;

  private:
    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    ComPtr<ResponseHeaders> headers_;
};

class Request final
    : public ComObject<ICoreWebView2WebResourceRequestStub, IID_ICoreWebView2WebResourceRequest> {
  public:
    Request(std::shared_ptr<Driver> driver, std::wstring uri, std::wstring method)
        : ComObject(std::move(driver), "web_resource_request"),
          uri_(std::move(uri)),
          method_(std::move(method)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return copy_out(method_, method);
    }

  private:
    std::wstring uri_;
    std::wstring method_;
};

class ResourceRequestedArgs final
    : public ComObject<ICoreWebView2WebResourceRequestedEventArgsStub,
                       IID_ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    ResourceRequestedArgs(std::shared_ptr<Driver> driver, ComPtr<Request> request,
                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        : ComObject(std::move(driver), "web_resource_requested_args"),
          request_(std::move(request)),
          context_(context) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
    ICoreWebView2WebResourceResponse* response() const { return response_.get(); }

  private:
    ComPtr<Request> request_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// A snapshot of the frame a request came from: its document's address, and no name (the
// double's frames have none).
class FrameInfo final : public ComObject<ICoreWebView2FrameInfoStub, IID_ICoreWebView2FrameInfo> {
  public:
    FrameInfo(std::shared_ptr<Driver> driver, std::wstring source)
        : ComObject(std::move(driver), "frame_info"), source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(L"", name); }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return copy_out(source_, source);
    }

  private:
    std::wstring source_;
};

// window.open's features of one request: a position and a size, each given or not; the bars
// are all off ("false if the window is expected to be a popup", ICoreWebView2WindowFeatures).
class WindowFeatures final
    : public ComObject<ICoreWebView2WindowFeaturesStub, IID_ICoreWebView2WindowFeatures> {
  public:
    WindowFeatures(std::shared_ptr<Driver> driver, const Step& step)
        : ComObject(std::move(driver), "window_features"),
          position_(step.position),
          size_(step.size) {}
    HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) override;

  private:
    std::optional<std::pair<UINT32, UINT32>> position_;
    std::optional<std::pair<UINT32, UINT32>> size_;
};

class WebView;

// The arguments of NewWindowRequested, up to ICoreWebView2NewWindowRequestedEventArgs3. The
// request completes when its handlers have returned and its deferrals are completed; then
// `completed` gets it (with the web view put as its NewWindow, if one was).
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs3Stub,
                                             IID_ICoreWebView2NewWindowRequestedEventArgs3,
                                             IID_ICoreWebView2NewWindowRequestedEventArgs2,
                                             IID_ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    NewWindowArgs(std::shared_ptr<Driver> driver, std::wstring uri, bool user_initiated,
                  std::wstring name, ComPtr<FrameInfo> source_frame,
                  ComPtr<WindowFeatures> features,
                  std::move_only_function<void(NewWindowArgs*)> completed)
        : ComObject(std::move(driver), "new_window_requested_args"),
          uri_(std::move(uri)),
          user_initiated_(user_initiated),
          name_(std::move(name)),
          source_frame_(std::move(source_frame)),
          features_(std::move(features)),
          completed_(std::move(completed)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return copy_out(name_, name); }
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) override;
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* web_view) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** web_view) override;

    // The handlers have returned: the request completes now, or when its last deferral does.
    void handlers_returned();
    void deferral_completed();
    bool handled() const { return handled_; }
    bool deferred() const { return deferrals_.taken() > 0; }
    WebView* new_window() const { return new_window_view_; }

  private:
    void complete();

    std::wstring uri_;
    bool user_initiated_;
    std::wstring name_;
    ComPtr<FrameInfo> source_frame_;
    ComPtr<WindowFeatures> features_;
    std::move_only_function<void(NewWindowArgs*)> completed_;
    ComPtr<ICoreWebView2> new_window_;
    WebView* new_window_view_ = nullptr;  // the same object as new_window_
    bool handled_ = false;
    EventDeferrals deferrals_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgsStub,
                                                 IID_ICoreWebView2ProcessFailedEventArgs> {
  public:
    ProcessFailedArgs(std::shared_ptr<Driver> driver, int kind)
        : ComObject(std::move(driver), "process_failed_args"), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;

  private:
    int kind_;
};

// ---- merge point: the web view's interfaces -------------------------------------------------
// The web view is an ICoreWebView2_22 (for its resource filter of every request source), and
// so answers every interface _22 continues, ICoreWebView2_2 to _21 and ICoreWebView2 (among
// them ICoreWebView2_4, for DownloadStarting); the methods of those it leaves out are the
// stub's (E_NOTIMPL, logged). Another interface of the web view is added here, and its methods
// below.
using WebViewBase =
    ComObject<ICoreWebView2_22Stub, IID_ICoreWebView2_22, IID_ICoreWebView2_21,
              IID_ICoreWebView2_20, IID_ICoreWebView2_19, IID_ICoreWebView2_18,
              IID_ICoreWebView2_17, IID_ICoreWebView2_16, IID_ICoreWebView2_15,
              IID_ICoreWebView2_14, IID_ICoreWebView2_13, IID_ICoreWebView2_12,
              IID_ICoreWebView2_11, IID_ICoreWebView2_10, IID_ICoreWebView2_9, IID_ICoreWebView2_8,
              IID_ICoreWebView2_7, IID_ICoreWebView2_6, IID_ICoreWebView2_5, IID_ICoreWebView2_4,
              IID_ICoreWebView2_3, IID_ICoreWebView2_2, IID_ICoreWebView2>;
// ---- end of the merge point -----------------------------------------------------------------

class WebView final : public WebViewBase {
  public:
    explicit WebView(std::shared_ptr<Driver> driver);
    ~WebView() override;

    // Without ICoreWebView2_22 in the scenario's runtime, that interface is refused (and
    // logged); everything else as ComObject answers it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;

    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* token) override {
        return navigation_starting_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        return navigation_starting_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                                 EventRegistrationToken* token) override {
        return content_loading_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override {
        return content_loading_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* token) override {
        return navigation_completed_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
        return navigation_completed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     EventRegistrationToken* token) override {
        return web_message_received_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        return web_message_received_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override {
        return web_resource_requested_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
        return web_resource_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken* token) override {
        return new_window_requested_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
        return new_window_requested_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken* token) override {
        return process_failed_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
        return process_failed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* h, EventRegistrationToken* token) override {
        return document_title_changed_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override {
        return document_title_changed_.remove(token);
    }

    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
        ICoreWebView2ScriptDialogOpeningEventHandler* h, EventRegistrationToken* token) override {
        return script_dialog_opening_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override {
        return script_dialog_opening_.remove(token);
    }

    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler* h, EventRegistrationToken* token) override {
        return window_close_requested_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override {
        return window_close_requested_.remove(token);
    }

    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
        return download_starting_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
        return download_starting_.remove(token);
    }

    // The controller was closed: no more events, and calls fail.
    void close() { closed_ = true; }
    // What closes the controller when the browser process exits (set by the controller).
    void set_browser_exit(std::function<void()> close_controller) {
        close_controller_ = std::move(close_controller);
    }
    // The window the user would close with the close_window step; the web view is found by
    // it (`in_window`) while it lives.
    void set_host_window(HWND window);
    // The live web view whose controller sits in `window`; null when none.
    static WebView* in_window(HWND window);
    // Runs one step now (from a task on the loop), apart from the scenario's list.
    void run_now(Step step);

    // Which web view of the process this is (1 for the first), as the log names it.
    int number() const { return number_; }
    const std::shared_ptr<Driver>& environment_driver() const { return shared_driver(); }
    // Whether the web view has begun a navigation (Navigate or as a request's new window).
    bool navigated() const { return last_navigation_id_ > 0 || steps_started_; }
    // The document-start scripts added, and those whose completion handler has been called.
    int scripts_added() const { return last_script_id_; }
    int scripts_completed() const { return scripts_completed_; }
    std::size_t filters() const { return filters_.size(); }
    // Put as the new window of `opener`'s `request`: once the request completes, the engine
    // loads its address into it and then runs its popup steps (kept with the web view).
    void opened_by(WebView& opener, std::shared_ptr<const Step> request);
    void load_for_request(const std::string& uri, bool user_initiated);
    // Logs an entry of this web view (with its number).
    void log(nlohmann::json entry) {
        entry["view"] = number_;
        driver().log(entry);
    }

  private:
    struct Navigation;
    void begin_navigation(const std::string& uri, bool user_initiated,
                          std::move_only_function<void()> then);
    void navigation_start(const std::shared_ptr<Navigation>& navigation);
    void before_unload(const std::shared_ptr<Navigation>& navigation);
    void commit(const std::shared_ptr<Navigation>& navigation);
    void content_loading(const std::shared_ptr<Navigation>& navigation);
    // Raises WebMessageReceived for a message from `source`: a string `text`, or any other
    // JSON value.
    void deliver_message(const std::string& source, const std::optional<std::string>& text,
                         const std::optional<std::string>& json_text);
    void navigation_completed(const std::shared_ptr<Navigation>& navigation, int error_status);
    void run_step(std::size_t index);
    // Does what `step` says (the scenario's step `index`, or "now" for one handed over while
    // running); `next` once it is done.
    void perform(const Step& step, const nlohmann::json& index,
                 std::move_only_function<void()> next);
    void request_resource(const Step& step);
    ComPtr<WebView> self() { return retain(this); }

    ComPtr<Settings> settings_;
    int number_ = 0;
    int scripts_completed_ = 0;
    const std::vector<Step>* steps_ = nullptr;  // the scenario's, or those of a new window
    std::shared_ptr<const Step> request_;       // the request this web view was opened for
    int opener_ = 0;                            // the opener's number; 0: none
    std::wstring source_;
    std::wstring title_;
    UINT64 last_navigation_id_ = 0;
    // The documents the web view has shown, counted when each becomes the one shown (at its
    // commit); a posted web message goes to the one shown then.
    std::uint64_t documents_ = 0;
    int last_script_id_ = 0;
    bool steps_started_ = false;
    // The current document, once one has loaded: whether it was loaded with the engine's own
    // script dialogs (AreDefaultScriptDialogsEnabled "is used when loading a new HTML
    // document").
    bool has_document_ = false;
    bool document_default_dialogs_ = true;
    bool closed_ = false;
    HWND host_window_ = nullptr;
    std::function<void()> close_controller_;
    // A resource filter: added with AddWebResourceRequestedFilter (no source kinds), or with
    // ...WithRequestSourceKinds and the kinds still in force.
    struct Filter {
        std::wstring uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
        std::optional<UINT32> kinds;
    };
    std::vector<Filter> filters_;

    EventSource<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    EventSource<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    EventSource<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    EventSource<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    EventSource<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    EventSource<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    EventSource<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    EventSource<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed_;
    EventSource<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    EventSource<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening_;
    EventSource<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
};

class Controller final
    : public ComObject<ICoreWebView2ControllerStub, IID_ICoreWebView2Controller> {
  public:
    Controller(const std::shared_ptr<Driver>& driver, HWND parent);
    ~Controller() override;

    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    // The browser process exited: the controller is closed without the host's Close.
    void close_by_engine();
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;

    // The log entry of the controller's creation: where it sits and how big its parent is.
    nlohmann::json describe_creation() const;

  private:
    HWND parent_;
    HWND stand_in_ = nullptr;
    HRESULT stand_in_error_ = S_OK;  // why there is no stand-in window, if there is none
    RECT bounds_{};
    bool visible_ = true;
    bool closed_ = false;
    ComPtr<WebView> web_view_;
};

class Environment final
    : public ComObject<ICoreWebView2EnvironmentStub, IID_ICoreWebView2Environment> {
  public:
    explicit Environment(std::shared_ptr<Driver> driver)
        : ComObject(std::move(driver), "environment") {}
    ~Environment() override;
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
};

}  // namespace kalmora::wv2double
