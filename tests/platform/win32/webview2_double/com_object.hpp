// COM plumbing of the WebView2 test double.
//
// Contract: ComObject<Stub, iid, continued...> is one COM object that implements the interface
// of `Stub` (a generated stub of stub_gen.py) and the older interfaces it continues:
// QueryInterface answers IUnknown, `iid` and each of `continued` (the interfaces it derives
// from, which share its vtable) and gives E_NOINTERFACE (with a null out-pointer) for every
// other interface; AddRef/Release count
// references and delete the object when the last one goes. Every object belongs to one
// Driver and logs there each method it leaves unimplemented ("not_implemented") and each
// interface it was asked for and does not have ("no_interface"). `make<T>(args...)` creates an
// object holding one reference, owned by the returned ComPtr. `retain(p)` adds a reference to
// a pointer the double was handed and owns it. `copy_out(text, out)` hands a text out as COM
// memory (CoTaskMemAlloc), as WebView2's getters of strings do. The double's objects live on
// one thread (the one that made the environment), but the counts are atomic all the same.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "driver.hpp"
#include "platform/win32/com_ptr.hpp"

namespace kalmora::wv2double {

using host::win32::ComPtr;

std::string iid_text(REFIID iid);

template <class Stub, const IID& Iid, const IID&... Continued>
class ComObject : public Stub {
  public:
    ComObject(std::shared_ptr<Driver> driver, const char* name)
        : driver_(std::move(driver)), name_(name) {}
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    ComObject(ComObject&&) = delete;
    ComObject& operator=(ComObject&&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid) ||
            (IsEqualIID(riid, Continued) || ...)) {
            *object = static_cast<Stub*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        unknown_interface(riid);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT unimplemented(const char* method) override {
        driver_->log({{"act", "not_implemented"}, {"method", method}});
        return E_NOTIMPL;
    }

  protected:
    virtual ~ComObject() = default;
    Driver& driver() const { return *driver_; }
    const std::shared_ptr<Driver>& shared_driver() const { return driver_; }

  private:
    void unknown_interface(REFIID riid) {
        driver_->log({{"act", "no_interface"}, {"object", name_}, {"iid", iid_text(riid)}});
    }

    std::shared_ptr<Driver> driver_;
    const char* name_;
    std::atomic<ULONG> references_{1};
};

template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
    ComPtr<T> object;
    *object.put() = new T(std::forward<Args>(args)...);
    return object;
}

template <class T>
ComPtr<T> retain(T* pointer) {
    ComPtr<T> owned;
    if (pointer != nullptr) {
        pointer->AddRef();
        *owned.put() = pointer;
    }
    return owned;
}

// UTF-16 and UTF-8; unpaired surrogates become U+FFFD (the double only reports texts).
std::string narrow(std::wstring_view text);
std::wstring widen(std::string_view text);

[[nodiscard]] HRESULT copy_out(std::wstring_view text, LPWSTR* out);

}  // namespace kalmora::wv2double
