/*
 * Simulates one browser download from its starting event to its end state, writing real bytes to
 * disk and logging each stage. start_download builds the operation and the event arguments and
 * raises the event; once the handlers have returned and the deferrals taken are complete, the
 * arguments post the operation's proceed. From there the operation moves in steps posted to the
 * driver: first half, then second half, then end, so handlers can run and cancel between steps.
 * The operation's state is shared by these steps and by Cancel, so a queued step checks it before
 * acting.
 */
#include "downloads.hpp"

#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kalmora::wv2double {
namespace {

using nlohmann::json;

const char* state_name(COREWEBVIEW2_DOWNLOAD_STATE state) {
    switch (state) {
        case COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS:
            return "in_progress";
        case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED:
            return "interrupted";
        case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED:
            return "completed";
    }
    // Reached only for a value outside the three enumerators, so the log still gets a text.
    return "unknown";
}

// The user's download folder, where the control saves by default
// (ICoreWebView2Profile::get_DefaultDownloadFolderPath).
std::wstring download_folder() {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &raw);
    // The text is copied before the buffer is freed, and a failed lookup gives an empty folder,
    // which start_download takes as a reason to use the bare file name.
    std::wstring folder = SUCCEEDED(hr) && raw != nullptr ? raw : L"";
    ::CoTaskMemFree(raw);
    return folder;
}

// The file name of a download without one of its own: the address's last path segment.
std::wstring name_from_address(std::string_view uri) {
    std::string_view path = uri.substr(0, uri.find_first_of("?#"));
    if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    const auto last = path.rfind('/');
    const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
    return name.empty() ? L"download" : widen(name);
}

// The size of the file at `path` before the engine writes there; null when there is none.
json existing_size(const std::wstring& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(path), error);
    // The error_code overload does not throw for a missing file; any other failure to read the
    // size is also logged as null.
    if (error) return nullptr;
    return size;
}

}  // namespace

// --- the operation ---

DownloadOperation::DownloadOperation(std::shared_ptr<Driver> driver, const Step& step,
                                     std::wstring default_path)
    : ComObject(std::move(driver), "download_operation"),
      uri_(widen(step.uri)),
      content_disposition_(widen(step.content_disposition)),
      mime_type_(widen(step.mime_type)),
      bytes_(step.bytes),
      length_known_(step.length_known),
      completes_(step.completes),
      interrupt_reason_(static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(step.interrupt_reason)),
      result_path_(std::move(default_path)) {}

DownloadOperation::~DownloadOperation() = default;

// The total is -1 when the step declares the length unknown, even though the double holds all the
// bytes.
HRESULT DownloadOperation::get_TotalBytesToReceive(INT64* value) {
    if (value == nullptr) return E_POINTER;
    *value = length_known_ ? static_cast<INT64>(bytes_.size()) : -1;
    return S_OK;
}

HRESULT DownloadOperation::get_BytesReceived(INT64* value) {
    if (value == nullptr) return E_POINTER;
    *value = received_;
    return S_OK;
}

HRESULT DownloadOperation::get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT DownloadOperation::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) {
    if (reason == nullptr) return E_POINTER;
    *reason = reason_;
    return S_OK;
}

HRESULT DownloadOperation::Cancel() {
    driver().log(
        {{"act", "download_cancel"}, {"uri", narrow(uri_)}, {"state", state_name(state_)}});
    // Cancelling an operation that has already ended is logged but succeeds without a further
    // state change.
    if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
    // The state changes at once; StateChanged comes from the loop.
    state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    // A write_half still queued finds the state changed and returns, so this posted end is what
    // raises StateChanged and runs the done callback.
    driver().post([self = self()] {
        self->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    });
    return S_OK;
}

// Runs from the loop after the event has completed, so it reads the final values of the arguments,
// including those set while a deferral was open. The existing size is taken here because the first
// write truncates the file.
void DownloadOperation::proceed(const DownloadStartingArgs& args) {
    const json existing = existing_size(args.result_path());
    driver().log({{"act", "download_starting"},
                  {"uri", narrow(uri_)},
                  {"default_path", narrow(args.default_path())},
                  {"handled", args.handled()},
                  {"cancel", args.cancelled()},
                  {"path_put", args.path_put()},
                  {"result_file_path", narrow(args.result_path())},
                  {"existing_bytes", existing},
                  {"default_ui_shown", !args.handled() && !args.cancelled()}});
    // A cancelled download writes nothing and keeps its default path as the result path, yet still
    // goes through end so that the done callback runs.
    if (args.cancelled()) {
        state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
        driver().post([self = self()] {
            self->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
        });
        return;
    }
    result_path_ = args.result_path();
    driver().post([self = self()] { self->write_half(true); });
}

void DownloadOperation::write_half(bool first) {
    if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;  // cancelled meanwhile
    // With an odd size the second half is the larger: 5 bytes are written as 2 and then 3. A
    // single byte gives an empty file first, with 0 bytes received.
    const std::size_t half = bytes_.size() / 2;
    const std::filesystem::path path(result_path_);
    std::error_code error;
    bool written = false;
    // The error is not examined here: if the folder is missing, opening the file fails and the
    // download ends as FILE_FAILED.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    {
        // The first half replaces whatever is there; the second is appended.
        std::ofstream file(path, std::ios::binary | (first ? std::ios::trunc : std::ios::app));
        if (file) {
            if (first)
                file.write(bytes_.data(), static_cast<std::streamsize>(half));
            else
                file.write(bytes_.data() + half,
                           static_cast<std::streamsize>(bytes_.size() - half));
            // Flushing before the check brings buffered write errors to light, so received_ grows
            // only after the stream has accepted the data.
            written = static_cast<bool>(file.flush());
        }
    }
    if (!written) {
        state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
        end(state_, reason_);
        return;
    }
    received_ = static_cast<INT64>(first ? half : bytes_.size());
    driver().log(
        {{"act", "download_progress"}, {"uri", narrow(uri_)}, {"bytes_received", received_}});
    bytes_received_changed_.raise(this, static_cast<IUnknown*>(nullptr));
    // A step that does not complete stops after the first half, with the step's own interrupt
    // reason.
    if (first && !completes_) {
        driver().post([self = self()] {
            // A BytesReceivedChanged handler may have cancelled in the meantime; Cancel has then
            // posted its own end, and a second one would overwrite the reason and raise
            // StateChanged again.
            if (self->state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
            self->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, self->interrupt_reason_);
        });
        return;
    }
    driver().post([self = self(), first] {
        if (first)
            self->write_half(false);
        else if (self->state_ == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
            self->end(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
    });
}

// Sets the state before raising StateChanged, so handlers read the final values from the getters.
void DownloadOperation::end(COREWEBVIEW2_DOWNLOAD_STATE state,
                            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    state_ = state;
    reason_ = reason;
    driver().log({{"act", "download_state"},
                  {"uri", narrow(uri_)},
                  {"state", state_name(state)},
                  {"interrupt_reason", reason},
                  {"bytes_received", received_},
                  {"result_file_path", narrow(result_path_)}});
    state_changed_.raise(this, static_cast<IUnknown*>(nullptr));
    // The callback is moved out before it is called, so it runs at most once, and only after the
    // StateChanged handlers.
    if (done_) std::exchange(done_, nullptr)();
}

// --- the event's arguments and deferral ---

HRESULT DownloadStartingArgs::get_DownloadOperation(ICoreWebView2DownloadOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    // The caller receives a reference of its own and must release it.
    operation_->AddRef();
    *operation = operation_.get();
    return S_OK;
}

HRESULT DownloadStartingArgs::get_Cancel(BOOL* cancel) {
    if (cancel == nullptr) return E_POINTER;
    *cancel = cancel_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT DownloadStartingArgs::put_Cancel(BOOL cancel) {
    cancel_ = cancel != FALSE;
    return S_OK;
}

HRESULT DownloadStartingArgs::put_ResultFilePath(LPCWSTR path) {
    if (path == nullptr) return E_INVALIDARG;
    // Exceptions must not cross the COM boundary. If the copy fails, the earlier path stays and
    // path_put_ is not set.
    try {
        result_path_ = path;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    path_put_ = true;
    return S_OK;
}

HRESULT DownloadStartingArgs::get_Handled(BOOL* handled) {
    if (handled == nullptr) return E_POINTER;
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT DownloadStartingArgs::put_Handled(BOOL handled) {
    handled_ = handled != FALSE;
    return S_OK;
}

// The deferral holds a reference to these arguments, so they outlive start_download until Complete
// is called. After the event has completed, the call fails with ERROR_INVALID_STATE.
HRESULT DownloadStartingArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
    return deferrals_.take(shared_driver(), *this, deferral);
}

// With no deferral open the event completes here; otherwise the last deferral_completed does it.
// EventDeferrals answers true only once, so proceed is posted once.
void DownloadStartingArgs::handlers_returned() {
    if (deferrals_.handlers_returned()) complete();
}

void DownloadStartingArgs::deferral_completed() {
    if (deferrals_.deferral_completed()) complete();
}

void DownloadStartingArgs::complete() {
    // The operation goes on from the loop, never inside the call that completed the event.
    driver().post([operation = retain(operation_.get()), args = retain(this)] {
        operation->proceed(*args.get());
    });
}

void start_download(const std::shared_ptr<Driver>& driver, ICoreWebView2* sender,
                    EventSource<ICoreWebView2DownloadStartingEventHandler>& source,
                    const Step& step, std::move_only_function<void()> done) {
    const std::wstring name =
        step.suggested_name.empty() ? name_from_address(step.uri) : widen(step.suggested_name);
    const std::wstring folder = download_folder();
    const std::wstring default_path = folder.empty() ? name : folder + L"\\" + name;
    auto operation = make<DownloadOperation>(driver, step, default_path);
    // Set before the event is raised, so the callback is in place whichever way the download ends.
    operation->set_done(std::move(done));
    auto args = make<DownloadStartingArgs>(driver, retain(operation.get()), default_path);
    driver->log({{"act", "download"}, {"uri", step.uri}, {"default_path", narrow(default_path)}});
    source.raise(sender, args.get());
    // Must follow raise: called earlier, it would complete the event and handlers could no longer
    // take a deferral.
    args->handlers_returned();
}

}  // namespace kalmora::wv2double
