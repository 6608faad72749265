#include "script_dialogs.hpp"

#include <utility>

namespace kalmora::wv2double {

HRESULT ScriptDialogArgs::get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = kind_;
    return S_OK;
}

HRESULT ScriptDialogArgs::put_ResultText(LPCWSTR text) {
    if (text == nullptr) return E_INVALIDARG;
    result_text_ = text;
    return S_OK;
}

HRESULT ScriptDialogArgs::Accept() {
    // An answer after the page went on reaches nobody; the reference does not say what the
    // engine answers then, so the double takes it without effect.
    if (!deferrals_.completed()) accepted_ = true;
    return S_OK;
}

HRESULT ScriptDialogArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
    return deferrals_.take(shared_driver(), *this, deferral);
}

void ScriptDialogArgs::handlers_returned() {
    if (deferrals_.handlers_returned()) complete();
}

void ScriptDialogArgs::deferral_completed() {
    if (deferrals_.deferral_completed()) complete();
}

void ScriptDialogArgs::complete() {
    // The page goes on from the loop, never inside the call that completed the event.
    driver().post([args = retain(this)] {
        if (args->done_) std::exchange(args->done_, nullptr)(args->accepted_);
    });
}

const char* dialog_kind_name(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
            return "alert";
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
            return "confirm";
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
            return "prompt";
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
            return "beforeunload";
    }
    return "unknown";
}

}  // namespace kalmora::wv2double
