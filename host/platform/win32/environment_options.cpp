/*
 * Builds the settings object that the WebView2 environment reads through COM calls, together with
 * the one custom scheme it carries. The factory at the end creates a scheme registration, sets its
 * two flags, and stores it in the options object before returning that object. Both classes count
 * their own references and delete themselves on the last release. Texts and arrays leave as COM
 * memory that the caller frees, while values coming in are copied or given a reference, so neither
 * side depends on the other's buffers.
 */
#include "platform/win32/environment_options.hpp"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/text_conversion.hpp"
#include "port.hpp"

namespace host::win32 {
namespace {

// A copy of `text` in COM memory, for the caller to free with CoTaskMemFree.
[[nodiscard]] HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

// Lives on the heap only, with its creator holding the first reference. The flags and origins have
// no lock; only the reference count is atomic.
class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
  public:
    SchemeRegistration(std::wstring name, std::vector<std::wstring> allowed_origins)
        : name_(std::move(name)), allowed_origins_(std::move(allowed_origins)) {}
    SchemeRegistration(const SchemeRegistration&) = delete;
    SchemeRegistration& operator=(const SchemeRegistration&) = delete;
    SchemeRegistration(SchemeRegistration&&) = delete;
    SchemeRegistration& operator=(SchemeRegistration&&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (::IsEqualIID(riid, IID_IUnknown) ||
            ::IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration)) {
            *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decision rests on the value this decrement returned. Reading the counter again could
        // show another thread's change, or touch an object already deleted.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return copy_out(name_, name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = treat_as_secure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
        treat_as_secure_ = value;
        return S_OK;
    }
    // Both outputs are cleared before anything can fail, so a caller that gets an error sees zero
    // and null, not a half-filled list. An empty list is a success with a null array.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (count == nullptr || origins == nullptr) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        if (allowed_origins_.empty()) return S_OK;
        auto* list =
            static_cast<LPWSTR*>(::CoTaskMemAlloc(allowed_origins_.size() * sizeof(LPWSTR)));
        if (list == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < allowed_origins_.size(); ++i) {
            if (const HRESULT hr = copy_out(allowed_origins_[i], &list[i]); FAILED(hr)) {
                // Frees the copies made so far: a failure at index 2 frees entries 0 and 1. Entry
                // 2 needs nothing, since copy_out fails here only when its allocation did.
                for (std::size_t j = 0; j < i; ++j) ::CoTaskMemFree(list[j]);
                ::CoTaskMemFree(list);
                return hr;
            }
        }
        *count = static_cast<UINT32>(allowed_origins_.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count > 0 && origins == nullptr) return E_INVALIDARG;
        // The new list is built aside and moved in only once each entry has been checked, so a
        // null entry leaves the previous origins in place. A count of zero empties the list.
        std::vector<std::wstring> kept;
        kept.reserve(count);
        for (UINT32 i = 0; i < count; ++i) {
            if (origins[i] == nullptr) return E_INVALIDARG;
            kept.emplace_back(origins[i]);
        }
        allowed_origins_ = std::move(kept);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = has_authority_component_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
        has_authority_component_ = value;
        return S_OK;
    }

  private:
    // Private, so that Release is the way to destroy the object; a local variable or an outside
    // delete does not compile.
    ~SchemeRegistration() = default;
    std::wstring name_;
    std::vector<std::wstring> allowed_origins_;
    BOOL treat_as_secure_ = FALSE;
    BOOL has_authority_component_ = FALSE;
    // Starts at one, the reference of whoever called new. That pointer can go straight into a
    // ComPtr through put() without an AddRef.
    std::atomic<ULONG> references_{1};
};

// Each base brings its own IUnknown, but the single AddRef and Release below override both, so
// references taken through either interface share one count.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
  public:
    EnvironmentOptions() = default;
    EnvironmentOptions(const EnvironmentOptions&) = delete;
    EnvironmentOptions& operator=(const EnvironmentOptions&) = delete;
    EnvironmentOptions(EnvironmentOptions&&) = delete;
    EnvironmentOptions& operator=(EnvironmentOptions&&) = delete;

    // The two bases sit at different addresses within the object, so each interface needs its own
    // cast. IUnknown is answered through the first base every time, because COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (::IsEqualIID(riid, IID_IUnknown) ||
            ::IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (::IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // An unset text comes back as an allocated empty string with S_OK, not as a null pointer.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return put(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return copy_out(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return put(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (allow == nullptr) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (count == nullptr || registrations == nullptr) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        // The array itself is COM memory for the caller to free, apart from releasing each
        // element. Nothing after this allocation can fail, so there is no partial list to undo.
        auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (list == nullptr) return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < schemes_.size(); ++i) {
            list[i] = schemes_[i].get();
            list[i]->AddRef();  // the caller's reference
        }
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count > 0 && registrations == nullptr) return E_INVALIDARG;
        std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> kept;
        kept.reserve(count);
        for (UINT32 i = 0; i < count; ++i) {
            if (registrations[i] == nullptr) return E_INVALIDARG;
            // The caller only lends its pointers, and put() stores one without counting it, so the
            // reference is taken first. As with the origins, the stored list changes only after
            // the whole input has passed.
            registrations[i]->AddRef();
            *kept.emplace_back().put() = registrations[i];
        }
        schemes_ = std::move(kept);
        return S_OK;
    }

  private:
    ~EnvironmentOptions() = default;
    // A null value clears the field; constructing a std::wstring from a null pointer would be
    // undefined behaviour.
    static HRESULT put(std::wstring& field, LPCWSTR value) {
        field = value == nullptr ? std::wstring() : std::wstring(value);
        return S_OK;
    }

    std::wstring arguments_;
    std::wstring language_;
    // The one text that does not start empty: the getter reports this version until the setter
    // replaces it, and setting null leaves it empty.
    std::wstring target_version_{kTargetBrowserVersion};
    BOOL single_sign_on_ = FALSE;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
    ComPtr<ICoreWebView2CustomSchemeRegistration> local;
    *local.put() = new SchemeRegistration(utf8_to_utf16(port::kLocalScheme),
                                          {std::wstring(kLocalOriginAllowed)});
    // Both flags start as FALSE in the class, so leaving out either call would register the scheme
    // without that property.
    local->put_HasAuthorityComponent(TRUE);
    local->put_TreatAsSecure(TRUE);
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // The concrete pointer is kept because SetCustomSchemeRegistrations belongs to the second
    // interface and cannot be called through `options`. It owns nothing; `options` holds the
    // object's first reference.
    auto* object = new EnvironmentOptions();
    *options.put() = static_cast<ICoreWebView2EnvironmentOptions*>(object);
    // The array is only read during the call. The options object takes its own reference to the
    // registration, raising its count from 1 to 2, so it survives when `local` drops its own on
    // return.
    ICoreWebView2CustomSchemeRegistration* schemes[] = {local.get()};
    object->SetCustomSchemeRegistrations(1, schemes);
    return options;
}

}  // namespace host::win32
