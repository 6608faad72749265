// COM objects for the one-method handler interfaces of WebView2 (completion handlers and event
// handlers), made from a C++ function.
//
// Contract: `make_handler<I>(iid, fn)` creates an object that implements the handler interface
// I (identified by `iid`; IUnknown as well) and whose `Invoke(args...)` returns `fn(args...)`.
// The returned ComPtr holds the only reference; the engine takes its own while it keeps the
// handler. Reference counting is thread-safe. An exception thrown by `fn` never crosses into
// the engine: Invoke catches it and answers E_UNEXPECTED.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <utility>

#include "platform/win32/com_ptr.hpp"

namespace host::win32 {

namespace detail {

template <class Interface, class Function, class Signature>
class Handler;

template <class Interface, class Function, class Owner, class... Args>
class Handler<Interface, Function, HRESULT (Owner::*)(Args...)> final : public Interface {
  public:
    Handler(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;
    Handler(Handler&&) = delete;
    Handler& operator=(Handler&&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (::IsEqualIID(riid, IID_IUnknown) || ::IsEqualIID(riid, iid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return function_(args...);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

  private:
    ~Handler() = default;
    const IID& iid_;
    Function function_;
    std::atomic<ULONG> references_{1};
};

}  // namespace detail

template <class Interface, class Function>
[[nodiscard]] ComPtr<Interface> make_handler(const IID& iid, Function function) {
    ComPtr<Interface> out;
    *out.put() = new detail::Handler<Interface, Function, decltype(&Interface::Invoke)>(
        iid, std::move(function));
    return out;
}

}  // namespace host::win32
