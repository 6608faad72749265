// The deferrals of the test double's events (NewWindowRequested, DownloadStarting,
// ScriptDialogOpening): what the reference's GetDeferral and ICoreWebView2Deferral::Complete
// say of all three.
//
// Contract: `Deferral` is one ICoreWebView2Deferral: its first Complete runs `completed`, a
// second one fails with ERROR_INVALID_STATE. `EventDeferrals` counts the deferrals of one
// event's arguments: the event completes once, when its handlers have returned and every
// deferral taken has completed (`handlers_returned` and `deferral_completed` answer whether
// that is now); once it has, `take` refuses a new deferral with ERROR_INVALID_STATE. A deferral
// keeps the arguments it came from alive until its Complete, which calls their
// `deferral_completed()`.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <utility>

#include "com_object.hpp"
#include "driver.hpp"
#include "webview2_double_stubs.hpp"

namespace kalmora::wv2double {

class Deferral final : public ComObject<ICoreWebView2DeferralStub, IID_ICoreWebView2Deferral> {
  public:
    Deferral(std::shared_ptr<Driver> driver, std::move_only_function<void()> completed)
        : ComObject(std::move(driver), "deferral"), completed_(std::move(completed)) {}

    HRESULT STDMETHODCALLTYPE Complete() override {
        if (!completed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // completed before
        std::exchange(completed_, nullptr)();
        return S_OK;
    }

  private:
    std::move_only_function<void()> completed_;  // dropped once run
};

class EventDeferrals {
  public:
    // GetDeferral of `args`, an object of the double (of `driver`) with `deferral_completed()`.
    template <class Args>
    [[nodiscard]] HRESULT take(const std::shared_ptr<Driver>& driver, Args& args,
                               ICoreWebView2Deferral** deferral) {
        if (deferral == nullptr) return E_POINTER;
        if (completed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        try {
            auto made =
                make<Deferral>(driver, [owner = retain(&args)] { owner->deferral_completed(); });
            ++open_;
            ++taken_;
            *deferral = made.get();
            (*deferral)->AddRef();
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    // Whether the event completes now.
    [[nodiscard]] bool handlers_returned() {
        returned_ = true;
        return settle();
    }
    [[nodiscard]] bool deferral_completed() {
        --open_;
        return settle();
    }

    [[nodiscard]] bool completed() const { return completed_; }
    [[nodiscard]] int taken() const { return taken_; }

  private:
    bool settle() {
        if (completed_ || !returned_ || open_ != 0) return false;
        completed_ = true;
        return true;
    }

    bool returned_ = false;
    bool completed_ = false;
    int open_ = 0;
    int taken_ = 0;
};

}  // namespace kalmora::wv2double
