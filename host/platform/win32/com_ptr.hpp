// RAII owners for COM interface pointers and Windows Runtime strings.
//
// Contract: ComPtr<T> owns one reference to a COM object (Release on destruction); `put()`
// drops the current reference and hands out the slot for an out-parameter; `query<U>(iid)`
// asks the object for another interface and yields an owning ComPtr<U> or the HRESULT.
// HString owns an HSTRING (WindowsDeleteString); `HString::from` copies UTF-16 text into one.
#pragma once

#include <unknwn.h>
#include <winstring.h>

#include <expected>
#include <memory>
#include <string_view>
#include <utility>

namespace host::win32 {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    T** put() noexcept {
        reset();
        return &object_;
    }
    void reset() noexcept {
        if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
    }

    template <class U>
    [[nodiscard]] std::expected<ComPtr<U>, HRESULT> query(const IID& iid) const {
        ComPtr<U> out;
        const HRESULT hr = object_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
        if (FAILED(hr)) return std::unexpected(hr);
        return out;
    }

  private:
    T* object_ = nullptr;
};

struct HStringDeleter {
    void operator()(HSTRING text) const noexcept { ::WindowsDeleteString(text); }
};

class HString {
  public:
    [[nodiscard]] static std::expected<HString, HRESULT> from(std::wstring_view text) {
        HSTRING raw = nullptr;
        const HRESULT hr =
            ::WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &raw);
        if (FAILED(hr)) return std::unexpected(hr);
        return HString(raw);
    }
    HSTRING get() const noexcept { return owned_.get(); }

  private:
    explicit HString(HSTRING raw) : owned_(raw) {}
    std::unique_ptr<std::remove_pointer_t<HSTRING>, HStringDeleter> owned_;
};

}  // namespace host::win32
