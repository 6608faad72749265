// Whether a WebView2 runtime is installed, asked through WebView2Loader.dll.
//
// Contract: `loader_beside_executable()` is the full path of WebView2Loader.dll in the folder
// of the running executable (the loader is only ever taken from there, never searched for).
// `installed_runtime_version(loader)` loads that DLL and asks it for the version of the
// runtime that a web view would use: the version text, or RuntimeCheckError::runtime_missing
// when the loader finds none, or RuntimeCheckError::loader_unusable (with the Windows error)
// when the DLL cannot be loaded or lacks the entry point.
#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <string>

namespace host::win32 {

struct RuntimeCheckError {
    enum class Kind { runtime_missing, loader_unusable };
    Kind kind = Kind::runtime_missing;
    HRESULT code = S_OK;
};

std::filesystem::path loader_beside_executable();

[[nodiscard]] std::expected<std::wstring, RuntimeCheckError> installed_runtime_version(
    const std::filesystem::path& loader);

}  // namespace host::win32
