// The engine's downloads, handed to the core's tracker (core/download/downloads.hpp).
//
// WebView2 raises DownloadStarting on the web view (ICoreWebView2_4) for each download, with
// the path it would save to (ResultFilePath, in the user's download folder); the host may hide
// the engine's own download dialog (Handled), cancel the download or name another file
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_4#add_downloadstarting,
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs).
// Every download is marked handled: the engine's dialog never shows, the tracker's
// notifications tell the user instead. The tracker gets the default path's file name as the
// suggested name and makes the partial file the engine is to write; that path is put as
// ResultFilePath. The engine replaces a file at a path the host puts (same page,
// get_ResultFilePath), so only the tracker's partial file, made empty for this download, is
// ever put there, never a path that could name a file of the user's. Where the tracker cannot
// make one, the download is cancelled (and the tracker has told the user).
//
// Nothing that may show UI runs inside an engine event: the handler takes the event's
// deferral and does the rest from a task on the loop, completing the deferral there, as the
// reference's example does (GetDeferral on the arguments' page). The operation's
// BytesReceivedChanged and StateChanged
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation)
// are followed the same way: progress, then "completed" gives the file its final name, and an
// interruption removes the partial file. Interrupt reasons: the user's cancel or shutdown is a
// cancelled download, FILE_* a failure to write, the rest (network, server, the download
// process) a broken connection; a download paused (USER_PAUSED) has not ended. An interrupted
// download is also cancelled, so that the engine does not resume one of the reasons it may
// resume by itself (get_CanResume on the operation's page) into the removed partial file.
//
// The tracker is made with the first download, so that a run without one never reads the
// user's folders or reaches the notification service for it. A web view without
// ICoreWebView2_4 leaves its downloads to the engine.
#include <memory>
#include <optional>
#include <string>

#include "core/download/downloads.hpp"
#include "platform/win32/com_callback.hpp"
#include "platform/win32/native.hpp"

namespace host::win32 {
namespace {

// The registrations on one operation, removed once it has ended.
struct Watch {
    std::uint64_t id = 0;
    EventRegistrationToken bytes{};
    EventRegistrationToken state{};
};

std::optional<download::Failure> failure_of(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    switch (reason) {
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED:
            return std::nullopt;
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN:
            return download::Failure::cancelled;
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_MALICIOUS:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_BLOCKED_BY_POLICY:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_SECURITY_CHECK_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH:
            return download::Failure::disk;
        default:
            return download::Failure::network;
    }
}

// A COM reference a std::function can carry.
template <class T>
std::shared_ptr<ComPtr<T>> shared(T* object) {
    auto held = std::make_shared<ComPtr<T>>();
    if (object != nullptr) {
        object->AddRef();
        *held->put() = object;
    }
    return held;
}

// The operation has ended (or paused): from the loop, the tracker learns how, and the
// registrations go.
void on_state(port::Native& app, const std::shared_ptr<Watch>& watch,
              ICoreWebView2DownloadOperation& operation) {
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (FAILED(operation.get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        return;
    std::optional<download::Failure> failure;
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
        (void)operation.get_InterruptReason(&reason);
        failure = failure_of(reason);
        if (!failure) return;  // paused: it may go on
    }
    (void)post_task(app.dispatcher.get(), [&app, watch, held = shared(&operation), failure] {
        ICoreWebView2DownloadOperation* ended = held->get();
        ended->remove_BytesReceivedChanged(watch->bytes);
        ended->remove_StateChanged(watch->state);
        if (!app.downloads) return;
        if (!failure) return app.downloads->finish(watch->id);
        ended->Cancel();
        app.downloads->fail(watch->id, *failure);
    });
}

void on_bytes(port::Native& app, const std::shared_ptr<Watch>& watch,
              ICoreWebView2DownloadOperation& operation) {
    INT64 received = 0;
    INT64 total = -1;
    if (FAILED(operation.get_BytesReceived(&received)) || received < 0) return;
    (void)operation.get_TotalBytesToReceive(&total);  // -1: unknown
    const std::optional<std::uint64_t> known =
        total >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt;
    (void)post_task(app.dispatcher.get(), [&app, watch, received, known] {
        if (app.downloads)
            app.downloads->progress(watch->id, static_cast<std::uint64_t>(received), known);
    });
}

[[nodiscard]] HRESULT follow(port::Native& app, std::uint64_t id,
                             ICoreWebView2DownloadOperation& operation) {
    auto watch = std::make_shared<Watch>();
    watch->id = id;
    auto bytes = make_handler<ICoreWebView2BytesReceivedChangedEventHandler>(
        IID_ICoreWebView2BytesReceivedChangedEventHandler,
        [&app, watch](ICoreWebView2DownloadOperation* sender, IUnknown*) -> HRESULT {
            if (sender != nullptr) on_bytes(app, watch, *sender);
            return S_OK;
        });
    auto state = make_handler<ICoreWebView2StateChangedEventHandler>(
        IID_ICoreWebView2StateChangedEventHandler,
        [&app, watch](ICoreWebView2DownloadOperation* sender, IUnknown*) -> HRESULT {
            if (sender != nullptr) on_state(app, watch, *sender);
            return S_OK;
        });
    HRESULT hr = operation.add_BytesReceivedChanged(bytes.get(), &watch->bytes);
    if (FAILED(hr)) return hr;
    hr = operation.add_StateChanged(state.get(), &watch->state);
    if (FAILED(hr)) operation.remove_BytesReceivedChanged(watch->bytes);
    return hr;
}

// Where the download goes, decided outside the engine's event: the tracker's partial file,
// followed to its end; or cancelled.
void decide(port::Native& app, ICoreWebView2DownloadStartingEventArgs& args) {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    LPWSTR raw_path = nullptr;
    if (FAILED(args.get_DownloadOperation(operation.put())) || !operation ||
        FAILED(args.get_ResultFilePath(&raw_path))) {
        app.state.report("a download could not be read; it was cancelled");
        args.put_Cancel(TRUE);
        return;
    }
    // The default path ends with the name the engine chose; the tracker keeps only that.
    const std::string suggested = take_engine_text(raw_path);
    if (!app.downloads) app.downloads = download::create(app.state.context.manifest);
    const std::uint64_t id = app.next_download_id++;
    auto partial = app.downloads->begin(id, suggested);
    if (!partial) {
        app.state.report("download not saved: " + partial.error());
        args.put_Cancel(TRUE);
        return;
    }
    HRESULT hr = follow(app, id, *operation.get());
    if (SUCCEEDED(hr)) hr = args.put_ResultFilePath(partial->wstring().c_str());
    if (FAILED(hr)) {
        app.state.report("a download could not be directed: " + hresult_text(hr));
        app.downloads->fail(id, download::Failure::disk);
        args.put_Cancel(TRUE);
    }
}

void on_download_starting(port::Native& app, ICoreWebView2DownloadStartingEventArgs& args) {
    args.put_Handled(TRUE);
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args.GetDeferral(deferral.put())) || !deferral) {
        // Without a deferral the engine reads the arguments when the handler returns.
        args.put_Cancel(TRUE);
        app.state.report("a download was cancelled: its event could not be deferred");
        return;
    }
    auto held_args = shared(&args);
    auto held_deferral = std::make_shared<ComPtr<ICoreWebView2Deferral>>(std::move(deferral));
    const bool posted = post_task(app.dispatcher.get(), [&app, held_args, held_deferral] {
        decide(app, *held_args->get());
        (*held_deferral)->Complete();
    });
    if (!posted) {
        args.put_Cancel(TRUE);
        (*held_deferral)->Complete();
    }
}

}  // namespace

void watch_downloads(WebWindow& window) {
    auto view = window.view.query<ICoreWebView2_4>(IID_ICoreWebView2_4);
    if (!view) return;  // an engine without the event keeps its own download UI
    port::Native& app = *window.app;
    auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
        IID_ICoreWebView2DownloadStartingEventHandler,
        [&app](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            if (args != nullptr) on_download_starting(app, *args);
            return S_OK;
        });
    EventRegistrationToken token{};
    ICoreWebView2_4* events = view->get();
    const HRESULT hr = events->add_DownloadStarting(handler.get(), &token);
    if (FAILED(hr)) {
        app.state.report("downloads of window \"" + window.label +
                         "\" stay with the web view: " + hresult_text(hr));
        return;
    }
    // The same object as window.view, which outlives the subscriptions.
    window.subscriptions.emplace_back([events, token] { events->remove_DownloadStarting(token); });
}

}  // namespace host::win32
