/*
 * Edits a shell link through several interfaces of one COM object: IPersistFile reads and writes
 * the file, IPropertyStore changes the property in between. The order is load, set, commit, save,
 * and a failed step skips those after it, so Save is reached only when the new value is in place.
 */
#include "platform/win32/shortcut_identity.hpp"

#include <objbase.h>
#include <propkey.h>
#include <shobjidl.h>

#include <algorithm>

#include "platform/win32/com_ptr.hpp"

namespace host::win32 {
namespace {

// A PROPVARIANT that clears itself.
class PropVariant {
  public:
    PropVariant() { ::PropVariantInit(&value_); }
    ~PropVariant() { ::PropVariantClear(&value_); }
    // Two copies of value_ would both free the same string in their destructors, so the type can
    // be neither copied nor moved.
    PropVariant(const PropVariant&) = delete;
    PropVariant& operator=(const PropVariant&) = delete;
    PropVariant(PropVariant&&) = delete;
    PropVariant& operator=(PropVariant&&) = delete;
    // A VT_LPWSTR copy of `text` in COM memory.
    [[nodiscard]] HRESULT set_text(std::wstring_view text) {
        // PropVariantClear frees a VT_LPWSTR with CoTaskMemFree, so the copy must come from
        // CoTaskMemAlloc. The extra unit holds the terminator: three characters take (3 + 1) * 2 =
        // 8 bytes.
        auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        // Leaving before the clear below keeps the earlier value intact when memory runs out.
        if (copy == nullptr) return E_OUTOFMEMORY;
        std::copy(text.begin(), text.end(), copy);
        copy[text.size()] = L'\0';
        ::PropVariantClear(&value_);
        value_.vt = VT_LPWSTR;
        // From here value_ owns the copy and the destructor frees it.
        value_.pwszVal = copy;
        return S_OK;
    }
    const PROPVARIANT& get() const { return value_; }

  private:
    PROPVARIANT value_;
};

}  // namespace

std::expected<void, HRESULT> set_shortcut_app_user_model_id(const std::filesystem::path& shortcut,
                                                            std::wstring_view id) {
    ComPtr<IShellLinkW> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(link.put()));
    if (FAILED(hr)) return std::unexpected(hr);
    auto file = link.query<IPersistFile>(IID_IPersistFile);
    if (!file) return std::unexpected(file.error());
    hr = (*file)->Load(shortcut.c_str(), STGM_READWRITE);
    if (FAILED(hr)) return std::unexpected(hr);
    auto store = link.query<IPropertyStore>(IID_IPropertyStore);
    if (!store) return std::unexpected(store.error());
    PropVariant value;
    hr = value.set_text(id);
    if (SUCCEEDED(hr)) hr = (*store)->SetValue(PKEY_AppUserModel_ID, value.get());
    if (SUCCEEDED(hr)) hr = (*store)->Commit();
    // Saved to the file it was loaded from.
    if (SUCCEEDED(hr)) hr = (*file)->Save(nullptr, TRUE);
    if (FAILED(hr)) return std::unexpected(hr);
    return {};
}

}  // namespace host::win32
