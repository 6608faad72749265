/*
 * Finds out which WebView2 runtime is present by loading the loader DLL at run time and calling
 * its version export through a pointer. The path from the first function is meant to feed the
 * third, which loads the DLL through the second and unloads it again before returning, so each
 * check starts afresh.
 */
#include "platform/win32/webview2_runtime.hpp"

#include <WebView2.h>

#include <utility>

namespace host::win32 {

std::filesystem::path loader_beside_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};  // never a bare name, which would be searched for
        // A truncated result returns the full buffer size, so only a smaller length proves the
        // path fitted; otherwise the buffer doubles, from 260 to 520 characters and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path() / L"WebView2Loader.dll";
}

std::expected<UniqueModule, HRESULT> load_webview2_loader(const std::filesystem::path& loader) {
    if (loader.empty() || !loader.is_absolute())
        return std::unexpected(HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    // The file itself by its full path; its own imports from System32, not from the folders of
    // the default search (the loader needs system DLLs only).
    UniqueModule module(::LoadLibraryExW(loader.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) return std::unexpected(HRESULT_FROM_WIN32(::GetLastError()));
    return module;
}

std::expected<std::wstring, RuntimeCheckError> installed_runtime_version(
    const std::filesystem::path& loader) {
    using Kind = RuntimeCheckError::Kind;
    auto loaded = load_webview2_loader(loader);
    if (!loaded) return std::unexpected(RuntimeCheckError{Kind::loader_unusable, loaded.error()});
    // Must outlive the call through query, which points into this DLL.
    const UniqueModule module = std::move(*loaded);
    using VersionQuery = decltype(&::GetAvailableCoreWebView2BrowserVersionString);
    const auto query = reinterpret_cast<VersionQuery>(reinterpret_cast<void*>(
        ::GetProcAddress(module.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (query == nullptr)
        return std::unexpected(
            RuntimeCheckError{Kind::loader_unusable, HRESULT_FROM_WIN32(::GetLastError())});

    LPWSTR raw_version = nullptr;
    const HRESULT hr = query(nullptr, &raw_version);
    // Takes ownership before hr is checked, so every return below frees the text.
    const CoTaskMemPtr<wchar_t> version(raw_version);
    if (FAILED(hr)) return std::unexpected(RuntimeCheckError{Kind::runtime_missing, hr});
    // Success without text also counts as missing; hr holds no error then, so one is supplied.
    if (!version || *version == L'\0')
        return std::unexpected(
            RuntimeCheckError{Kind::runtime_missing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)});
    return std::wstring(version.get());
}

}  // namespace host::win32
