#include "platform/win32/webview2_runtime.hpp"

#include <WebView2.h>

#include "platform/win32/unique_handle.hpp"

namespace host::win32 {

std::filesystem::path loader_beside_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L"WebView2Loader.dll";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path() / L"WebView2Loader.dll";
}

std::expected<std::wstring, RuntimeCheckError> installed_runtime_version(
    const std::filesystem::path& loader) {
    using Kind = RuntimeCheckError::Kind;
    const UniqueModule module(
        ::LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module)
        return std::unexpected(
            RuntimeCheckError{Kind::loader_unusable, HRESULT_FROM_WIN32(::GetLastError())});
    using VersionQuery = decltype(&::GetAvailableCoreWebView2BrowserVersionString);
    const auto query = reinterpret_cast<VersionQuery>(reinterpret_cast<void*>(
        ::GetProcAddress(module.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (query == nullptr)
        return std::unexpected(
            RuntimeCheckError{Kind::loader_unusable, HRESULT_FROM_WIN32(::GetLastError())});

    LPWSTR raw_version = nullptr;
    const HRESULT hr = query(nullptr, &raw_version);
    const CoTaskMemPtr<wchar_t> version(raw_version);
    if (FAILED(hr)) return std::unexpected(RuntimeCheckError{Kind::runtime_missing, hr});
    if (!version || *version == L'\0')
        return std::unexpected(
            RuntimeCheckError{Kind::runtime_missing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)});
    return std::wstring(version.get());
}

}  // namespace host::win32
