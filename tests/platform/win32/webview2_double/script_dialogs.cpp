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
    if (!completed_) accepted_ = true;
    return S_OK;
}

HRESULT ScriptDialogArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
    if (deferral == nullptr) return E_POINTER;
    if (completed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    try {
        auto made = make<ScriptDialogDeferral>(shared_driver(), retain(this));
        ++deferrals_open_;
        ++deferrals_taken_;
        *deferral = made.get();
        (*deferral)->AddRef();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

void ScriptDialogArgs::handlers_returned() {
    returned_ = true;
    if (deferrals_open_ == 0) complete();
}

void ScriptDialogArgs::deferral_completed() {
    --deferrals_open_;
    if (returned_ && deferrals_open_ == 0) complete();
}

void ScriptDialogArgs::complete() {
    if (completed_) return;
    completed_ = true;
    // The page goes on from the loop, never inside the call that completed the event.
    driver().post([args = retain(this)] {
        if (args->done_) std::exchange(args->done_, nullptr)(args->accepted_);
    });
}

HRESULT ScriptDialogDeferral::Complete() {
    if (!args_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // completed before
    const ComPtr<ScriptDialogArgs> args = std::move(args_);
    args->deferral_completed();
    return S_OK;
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
