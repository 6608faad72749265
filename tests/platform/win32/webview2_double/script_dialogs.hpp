// The script dialogs of the double's page: ScriptDialogOpening's arguments and their deferral.
//
// Contract: ScriptDialogArgs carries one dialog of the page (its kind, the page's address, its
// message, a prompt's default text). The host answers OK with `Accept` and cancel by not
// calling it; `ResultText` is what a prompt returns after `Accept`
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs).
// The page's script waits "until the event handler returns" or, with a deferral, "until the
// deferral is completed"
// (https://learn.microsoft.com/dotnet/api/microsoft.web.webview2.core.corewebview2.scriptdialogopening):
// once the handlers have returned and every deferral is completed, `done(accepted)` runs from
// the loop, once. A second `Complete` of one deferral is ERROR_INVALID_STATE and ignored, as
// the download's deferral.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

#include "com_object.hpp"
#include "deferral.hpp"
#include "driver.hpp"
#include "webview2_double_stubs.hpp"

namespace kalmora::wv2double {

class ScriptDialogArgs final : public ComObject<ICoreWebView2ScriptDialogOpeningEventArgsStub,
                                                IID_ICoreWebView2ScriptDialogOpeningEventArgs> {
  public:
    ScriptDialogArgs(std::shared_ptr<Driver> driver, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                     std::wstring uri, std::wstring message, std::wstring default_text,
                     std::move_only_function<void(bool accepted)> done)
        : ComObject(std::move(driver), "script_dialog_args"),
          kind_(kind),
          uri_(std::move(uri)),
          message_(std::move(message)),
          default_text_(std::move(default_text)),
          done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override;
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
        return copy_out(message_, message);
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
        return copy_out(default_text_, text);
    }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
        return copy_out(result_text_, text);
    }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE Accept() override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;

    // The handlers have returned: the page goes on now, or when the last deferral completes.
    void handlers_returned();
    void deferral_completed();
    [[nodiscard]] bool accepted() const { return accepted_; }
    [[nodiscard]] int deferrals_taken() const { return deferrals_.taken(); }
    [[nodiscard]] const std::wstring& result_text() const { return result_text_; }

  private:
    void complete();

    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
    std::wstring uri_;
    std::wstring message_;
    std::wstring default_text_;
    std::wstring result_text_;
    std::move_only_function<void(bool)> done_;
    bool accepted_ = false;
    EventDeferrals deferrals_;
};

// The name of a dialog kind in the log: "alert", "confirm", "prompt", "beforeunload".
[[nodiscard]] const char* dialog_kind_name(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind);

}  // namespace kalmora::wv2double
