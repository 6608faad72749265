// Whether a WebView2 runtime is installed, asked through WebView2Loader.dll.
//
// Contract: `loader_beside_executable()` is the full path of WebView2Loader.dll in the folder
// of the running executable (the loader is only ever taken from there, never searched for),
// or an empty path when the executable's own path is unknown.
// `load_webview2_loader(loader)` loads the DLL at exactly that absolute path: a relative or
// empty path is refused with HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), nothing is searched for
// and nothing else is tried; the DLLs it depends on come from System32 only.
// `installed_runtime_version(loader)` loads that DLL so and asks it for the version of the
// runtime that a web view would use: the version text, or RuntimeCheckError::runtime_missing
// when the loader finds none, or RuntimeCheckError::loader_unusable (with the Windows error)
// when the DLL cannot be loaded or lacks the entry point.
#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <string>

#include "platform/win32/unique_handle.hpp"

namespace host::win32 {

struct RuntimeCheckError {
    enum class Kind { runtime_missing, loader_unusable };
    Kind kind = Kind::runtime_missing;
    HRESULT code = S_OK;
};

std::filesystem::path loader_beside_executable();

[[nodiscard]] std::expected<UniqueModule, HRESULT> load_webview2_loader(
    const std::filesystem::path& loader);

[[nodiscard]] std::expected<std::wstring, RuntimeCheckError> installed_runtime_version(
    const std::filesystem::path& loader);

}  // namespace host::win32
