// The process's DLL search after restrict_dll_search(): a DLL in the current directory, which
// the ordinary search finds by its bare name, is no longer found. (This changes the test
// process for good; CTest runs each test in a process of its own.)
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/win32/dll_search.hpp"
#include "platform/win32/webview2_runtime.hpp"

namespace {

namespace fs = std::filesystem;

// A copy of a DLL under `name` in `folder` (the SDK's loader beside this test: it needs only
// system DLLs).
void plant(const fs::path& folder, const wchar_t* name) {
    fs::copy_file(host::win32::loader_beside_executable(), folder / name,
                  fs::copy_options::overwrite_existing);
}

TEST(DllSearch, CurrentDirectoryIsNotSearchedAfterRestriction) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    const fs::path folder =
        fs::path(temp) / (L"kalmora-dll-search-" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(folder);
    plant(folder, L"kalmora_planted_before.dll");
    plant(folder, L"kalmora_planted_after.dll");
    wchar_t previous[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));

    // The ordinary search takes the current directory: the planted DLL loads.
    HMODULE before = ::LoadLibraryW(L"kalmora_planted_before.dll");
    EXPECT_NE(before, nullptr) << "the current directory is not searched to begin with";
    if (before != nullptr) ::FreeLibrary(before);

    ASSERT_TRUE(host::win32::restrict_dll_search().has_value());
    HMODULE after = ::LoadLibraryW(L"kalmora_planted_after.dll");
    const DWORD error = ::GetLastError();
    EXPECT_EQ(after, nullptr) << "a DLL from the current directory was loaded";
    if (after != nullptr) ::FreeLibrary(after);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // What is in System32 is still found by name.
    HMODULE system = ::LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr);
    if (system != nullptr) ::FreeLibrary(system);

    ::SetCurrentDirectoryW(previous);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
