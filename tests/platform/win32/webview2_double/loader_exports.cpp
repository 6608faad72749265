// The two loader functions the backend looks up in WebView2Loader.dll, as the test double has
// them: the environment comes from the double's scenario instead of an installed runtime.
#include <windows.h>

#include <WebView2.h>

#include <filesystem>
#include <system_error>

#include "driver.hpp"
#include "objects.hpp"
#include "scenario.hpp"

namespace {

using kalmora::wv2double::ActivityLog;
using kalmora::wv2double::Driver;
using kalmora::wv2double::Environment;
using kalmora::wv2double::narrow;

nlohmann::json text_or_null(PCWSTR text) {
    return text == nullptr ? nlohmann::json(nullptr) : nlohmann::json(narrow(text));
}

HRESULT create_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                           ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) return E_POINTER;
    auto scenario = kalmora::wv2double::load_scenario();
    if (!scenario) {
        ActivityLog().write({{"act", "scenario_error"}, {"message", scenario.error()}});
        return E_INVALIDARG;
    }
    if (!scenario->browser_version) {
        ActivityLog().write({{"act", "environment_refused"}, {"reason", "no runtime"}});
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    auto driver = Driver::make(std::move(*scenario));
    if (!driver) return driver.error();
    (*driver)->log({{"act", "environment_requested"},
                    {"browser_folder", text_or_null(browser_folder)},
                    {"user_data_folder", text_or_null(user_data_folder)},
                    {"options", options != nullptr}});
    // The engine makes the user data folder; it does not start where it cannot.
    if (user_data_folder != nullptr && *user_data_folder != L'\0') {
        std::error_code error;
        std::filesystem::create_directories(user_data_folder, error);
        if (error || !std::filesystem::is_directory(user_data_folder, error)) {
            (*driver)->log({{"act", "environment_refused"}, {"reason", "user data folder"}});
            // The driver lives on in the task: its loop delivers the answer.
            (*driver)->post([kept = *driver, handler = kalmora::wv2double::retain(handler)] {
                handler->Invoke(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr);
            });
            return S_OK;
        }
    }
    auto environment = kalmora::wv2double::make<Environment>(*driver);
    (*driver)->post(
        [environment = std::move(environment), handler = kalmora::wv2double::retain(handler)] {
            handler->Invoke(S_OK, environment.get());
        });
    return S_OK;
}

HRESULT browser_version(PCWSTR browser_folder, LPWSTR* version) {
    if (version == nullptr) return E_POINTER;
    *version = nullptr;
    auto scenario = kalmora::wv2double::load_scenario();
    if (!scenario) {
        ActivityLog().write({{"act", "scenario_error"}, {"message", scenario.error()}});
        return E_INVALIDARG;
    }
    ActivityLog().write(
        {{"act", "version_asked"},
         {"browser_folder", text_or_null(browser_folder)},
         {"answer", scenario->browser_version ? nlohmann::json(*scenario->browser_version)
                                              : nlohmann::json(nullptr)}});
    // Without a runtime the loader answers with a "file not found" error.
    if (!scenario->browser_version) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return kalmora::wv2double::copy_out(kalmora::wv2double::widen(*scenario->browser_version),
                                        version);
}

}  // namespace

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    try {
        return create_environment(browserExecutableFolder, userDataFolder, environmentOptions,
                                  environmentCreatedHandler);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                    LPWSTR* versionInfo) {
    try {
        return browser_version(browserExecutableFolder, versionInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
