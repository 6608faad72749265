// The runtime check through WebView2Loader.dll: a machine without the runtime (as under Wine)
// is told apart from a missing or unusable loader.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/win32/webview2_runtime.hpp"

namespace {

using namespace host::win32;
using Kind = RuntimeCheckError::Kind;

TEST(WebView2Runtime, LoaderIsLookedForBesideTheExecutable) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    EXPECT_EQ(loader_beside_executable(),
              std::filesystem::path(self).parent_path() / L"WebView2Loader.dll");
}

TEST(WebView2Runtime, NoRuntimeInstalledIsReportedAsMissing) {
    // The build puts the SDK's loader beside this test; this machine has no runtime.
    const auto loader = loader_beside_executable();
    ASSERT_TRUE(std::filesystem::exists(loader));
    const auto version = installed_runtime_version(loader);
    ASSERT_FALSE(version.has_value()) << "a WebView2 runtime is installed here";
    EXPECT_EQ(version.error().kind, Kind::runtime_missing);
    EXPECT_TRUE(FAILED(version.error().code));
}

TEST(WebView2Runtime, AbsentLoaderIsUnusableNotMissingRuntime) {
    const auto version =
        installed_runtime_version(loader_beside_executable().parent_path() / L"absent.dll");
    ASSERT_FALSE(version.has_value());
    EXPECT_EQ(version.error().kind, Kind::loader_unusable);
    EXPECT_EQ(version.error().code, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

TEST(WebView2Runtime, LoaderIsLoadedByItsFullPathOnly) {
    // A loader is beside this test, where the ordinary search for a bare name would find it,
    // and in the current directory: neither is taken without its full path.
    const auto loader = loader_beside_executable();
    ASSERT_TRUE(std::filesystem::exists(loader));
    wchar_t previous[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(loader.parent_path().c_str()));
    const struct {
        const wchar_t* path;
    } cases[] = {{L"WebView2Loader.dll"}, {L".\\WebView2Loader.dll"}, {L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "path \"" << std::filesystem::path(c.path).string() << "\"");
        const auto version = installed_runtime_version(c.path);
        ASSERT_FALSE(version.has_value());
        EXPECT_EQ(version.error().kind, Kind::loader_unusable);
        EXPECT_EQ(version.error().code, HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
        const auto loaded = load_webview2_loader(c.path);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    }
    ::SetCurrentDirectoryW(previous);
    // By its full path it loads.
    EXPECT_TRUE(load_webview2_loader(loader).has_value());
}

TEST(WebView2Runtime, DllWithoutTheEntryPointIsUnusable) {
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const auto version = installed_runtime_version(std::filesystem::path(system) / L"version.dll");
    ASSERT_FALSE(version.has_value());
    EXPECT_EQ(version.error().kind, Kind::loader_unusable);
    EXPECT_EQ(version.error().code, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
}

}  // namespace
