// The downloads of the test double: DownloadStarting, its arguments and deferral, and the
// download operation the "engine" carries out.
//
// Contract: `start_download(driver, source, step, done)` plays one `download` step of the
// scenario: it makes the operation (in progress, nothing received, the default result path:
// the user's Downloads known folder and the step's file name) and raises DownloadStarting
// through `source`. Once the event has completed (the handlers returned and every deferral
// taken was completed), the operation follows what the host put: cancelled, it is interrupted
// with USER_CANCELED and nothing is written; otherwise the step's bytes are written to the
// ResultFilePath (its folder made when missing, a file there replaced), in two halves, each
// followed by BytesReceivedChanged, and StateChanged ends it as the step's outcome says. Each
// stage is a task of its own on the driver's loop; `done` runs once the download has ended.
// The log gets `download_starting` (what the host did), `download_progress` and
// `download_state` lines (README.md).
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

#include "deferral.hpp"
#include "objects.hpp"

namespace kalmora::wv2double {

class DownloadStartingArgs;

class DownloadOperation final
    : public ComObject<ICoreWebView2DownloadOperationStub, IID_ICoreWebView2DownloadOperation> {
  public:
    DownloadOperation(std::shared_ptr<Driver> driver, const Step& step, std::wstring default_path);
    ~DownloadOperation() override;

    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
        ICoreWebView2BytesReceivedChangedEventHandler* h, EventRegistrationToken* token) override {
        return bytes_received_changed_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override {
        return bytes_received_changed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* h,
                                               EventRegistrationToken* token) override {
        return state_changed_.add(h, token);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        return state_changed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override {
        return copy_out(content_disposition_, value);
    }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override {
        return copy_out(mime_type_, value);
    }
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) override;
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        return copy_out(result_path_, path);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override;
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;

    // The event has completed with these arguments: go on as the host asked.
    void proceed(const DownloadStartingArgs& args);
    void set_done(std::move_only_function<void()> done) { done_ = std::move(done); }

  private:
    void write_half(bool first);
    void end(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
    ComPtr<DownloadOperation> self() { return retain(this); }

    std::wstring uri_;
    std::wstring content_disposition_;
    std::wstring mime_type_;
    std::string bytes_;
    bool length_known_;
    bool completes_;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interrupt_reason_;
    std::wstring result_path_;
    INT64 received_ = 0;
    COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    std::move_only_function<void()> done_;
    EventSource<ICoreWebView2BytesReceivedChangedEventHandler> bytes_received_changed_;
    EventSource<ICoreWebView2StateChangedEventHandler> state_changed_;
};

class DownloadStartingArgs final : public ComObject<ICoreWebView2DownloadStartingEventArgsStub,
                                                    IID_ICoreWebView2DownloadStartingEventArgs> {
  public:
    DownloadStartingArgs(std::shared_ptr<Driver> driver, ComPtr<DownloadOperation> operation,
                         std::wstring default_path)
        : ComObject(std::move(driver), "download_starting_args"),
          operation_(std::move(operation)),
          default_path_(default_path),
          result_path_(std::move(default_path)) {}
    HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        return copy_out(result_path_, path);
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;

    // The handlers have returned: the event completes now, or when its last deferral does.
    void handlers_returned();
    // A deferral of this event was completed.
    void deferral_completed();

    bool cancelled() const { return cancel_; }
    bool handled() const { return handled_; }
    const std::wstring& result_path() const { return result_path_; }
    const std::wstring& default_path() const { return default_path_; }
    bool path_put() const { return path_put_; }

  private:
    void complete();

    ComPtr<DownloadOperation> operation_;
    std::wstring default_path_;
    std::wstring result_path_;
    bool path_put_ = false;
    bool cancel_ = false;
    bool handled_ = false;
    EventDeferrals deferrals_;
};

void start_download(const std::shared_ptr<Driver>& driver, ICoreWebView2* sender,
                    EventSource<ICoreWebView2DownloadStartingEventHandler>& source,
                    const Step& step, std::move_only_function<void()> done);

}  // namespace kalmora::wv2double
