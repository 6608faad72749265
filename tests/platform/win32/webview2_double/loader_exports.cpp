// The two loader functions the backend looks up in WebView2Loader.dll, as the test double has
// them: the environment comes from the double's scenario instead of an installed runtime.
#include <windows.h>

#include <WebView2.h>
#include <objbase.h>

#include <expected>
#include <filesystem>
#include <system_error>

#include "driver.hpp"
#include "objects.hpp"
#include "scenario.hpp"

// kernel32's reading of the process's Windows Error Reporting flags (werapi.h of the Windows
// SDK; MinGW-w64's werapi.h does not compile on its own).
extern "C" HRESULT WINAPI WerGetFlags(HANDLE process, PDWORD flags);

namespace {

using kalmora::wv2double::ActivityLog;
using kalmora::wv2double::Driver;
using kalmora::wv2double::Environment;
using kalmora::wv2double::narrow;

// Keeps a null argument apart from an empty one in the log.
nlohmann::json text_or_null(PCWSTR text) {
    return text == nullptr ? nlohmann::json(nullptr) : nlohmann::json(narrow(text));
}

using kalmora::wv2double::ComPtr;
using kalmora::wv2double::SchemeRegistration;

// A text the options hand out as COM memory, freed here.
std::string taken_text(LPWSTR text) {
    // A getter that failed may have left its pointer null; that reads as an empty text.
    if (text == nullptr) return {};
    std::string out = narrow(text);
    ::CoTaskMemFree(text);
    return out;
}

// Reads one registration through ICoreWebView2CustomSchemeRegistration.
std::expected<SchemeRegistration, HRESULT> read_registration(
    ICoreWebView2CustomSchemeRegistration* registration) {
    if (registration == nullptr) return std::unexpected(E_POINTER);
    SchemeRegistration out;
    LPWSTR name = nullptr;
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    UINT32 count = 0;
    LPWSTR* origins = nullptr;
    HRESULT hr = registration->get_SchemeName(&name);
    // Taken before the result is checked, so that a text handed out is freed on every path.
    out.name = taken_text(name);
    // Each getter runs only if the ones before it succeeded, so `hr` ends up holding the first
    // failure.
    if (SUCCEEDED(hr)) hr = registration->get_TreatAsSecure(&secure);
    if (SUCCEEDED(hr)) hr = registration->get_HasAuthorityComponent(&authority);
    if (SUCCEEDED(hr)) hr = registration->GetAllowedOrigins(&count, &origins);
    if (FAILED(hr)) return std::unexpected(hr);
    // Each origin is a COM allocation of its own, freed by taken_text; the array that held them is
    // freed after the loop.
    for (UINT32 i = 0; i < count && origins != nullptr; ++i)
        out.allowed_origins.push_back(taken_text(origins[i]));
    ::CoTaskMemFree(static_cast<void*>(origins));
    out.treat_as_secure = secure != FALSE;
    out.has_authority_component = authority != FALSE;
    return out;
}

// The custom scheme registrations of the options (ICoreWebView2EnvironmentOptions4), each
// logged; none without options or without that interface.
std::expected<std::vector<SchemeRegistration>, HRESULT> read_schemes(
    Driver& driver, ICoreWebView2EnvironmentOptions* options) {
    std::vector<SchemeRegistration> out;
    if (options == nullptr) return out;
    ComPtr<ICoreWebView2EnvironmentOptions4> options4;
    // Options that lack this interface cannot carry schemes, so they count as having none and not
    // as an error.
    if (FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                       reinterpret_cast<void**>(options4.put()))) ||
        !options4)
        return out;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    const HRESULT hr = options4->GetCustomSchemeRegistrations(&count, &registrations);
    if (FAILED(hr)) return std::unexpected(hr);
    // A failure is remembered instead of returned at once: the loop must go on to release the
    // remaining registrations, and the array must be freed. If several fail, the last error is the
    // one reported.
    HRESULT failed = S_OK;
    for (UINT32 i = 0; i < count && registrations != nullptr; ++i) {
        ComPtr<ICoreWebView2CustomSchemeRegistration> owned;
        *owned.put() = registrations[i];  // the reference handed out with the list
        // `owned` releases the registration at the end of each round, also when reading it fails.
        auto read = read_registration(owned.get());
        if (!read) {
            failed = read.error();
            continue;
        }
        driver.log({{"act", "custom_scheme"},
                    {"name", read->name},
                    {"treat_as_secure", read->treat_as_secure},
                    {"has_authority_component", read->has_authority_component},
                    {"allowed_origins", read->allowed_origins}});
        out.push_back(std::move(*read));
    }
    ::CoTaskMemFree(static_cast<void*>(registrations));
    if (FAILED(failed)) return std::unexpected(failed);
    return out;
}

// What the loader's host process had set up when it first called the loader: its error mode
// (GetErrorMode), its Windows Error Reporting flags (WerGetFlags; null where the system keeps
// none) and the COM apartment of the calling thread ("sta", "mta" or "none"). Not WebView2's:
// the tests' window on the program's start-up.
nlohmann::json process_setup() {
    nlohmann::json out = {{"error_mode", ::GetErrorMode()}};
    DWORD wer_flags = 0;
    if (SUCCEEDED(::WerGetFlags(::GetCurrentProcess(), &wer_flags)))
        out["wer_flags"] = wer_flags;
    else
        out["wer_flags"] = nullptr;
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT hr = ::CoGetApartmentType(&type, &qualifier);
    out["com_apartment"] = FAILED(hr)                                       ? "none"
                           : type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta"
                           : type == APTTYPE_MTA                            ? "mta"
                                                                            : "other";
    return out;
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
    if (scenario->runtime_gone_at_creation) {
        ActivityLog().write({{"act", "environment_refused"}, {"reason", "runtime gone"}});
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // After a browser process exited, the new environment runs the steps meant for it.
    auto& exits = kalmora::wv2double::browser_exits();
    const bool restarted = exits.exits > exits.restarts;
    if (restarted) {
        const auto index = static_cast<std::size_t>(exits.restarts++);
        scenario->steps = index < scenario->steps_after_restart.size()
                              ? std::move(scenario->steps_after_restart[index])
                              : std::vector<kalmora::wv2double::Step>{};
    }
    auto driver = Driver::make(std::move(*scenario));
    if (!driver) return driver.error();
    (*driver)->log({{"act", "environment_requested"},
                    {"after_browser_exit", restarted},
                    {"browser_folder", text_or_null(browser_folder)},
                    {"user_data_folder", text_or_null(user_data_folder)},
                    {"options", options != nullptr}});
    auto schemes = read_schemes(**driver, options);
    if (!schemes) {
        (*driver)->log({{"act", "environment_refused"}, {"reason", "options unreadable"}});
        return schemes.error();
    }
    // Environments on one user data folder share one browser process, whose registrations
    // must be identical: another instance's different ones make the creation fail.
    const auto& running = (*driver)->scenario().running_instance_schemes;
    if (running && *running != *schemes) {
        (*driver)->log({{"act", "environment_refused"}, {"reason", "other running options"}});
        (*driver)->post([kept = *driver, handler = kalmora::wv2double::retain(handler)] {
            handler->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
        });
        return S_OK;
    }
    (*driver)->set_schemes(std::move(*schemes));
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
                                              : nlohmann::json(nullptr)},
         {"process", process_setup()}});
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
    // The caller reaches this function through a C interface, which an exception must not cross,
    // so each one becomes an HRESULT. Running out of memory keeps its own code.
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
    // The same boundary as above: reading the scenario or building the log entry may throw.
    try {
        return browser_version(browserExecutableFolder, versionInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Not WebView2's: how a test program in the same process hands the double one scenario step
// while it runs (tests/platform/win32/README.md). The step goes to the web view whose
// controller sits in `parent`; E_INVALIDARG for a step the scenario format refuses,
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when no live web view sits there.
extern "C" HRESULT KalmoraWebView2DoubleStep(HWND parent, const char* step_json) {
    if (step_json == nullptr) return E_POINTER;
    auto step = kalmora::wv2double::parse_step_text(step_json);
    if (!step) return E_INVALIDARG;
    auto* view = kalmora::wv2double::WebView::in_window(parent);
    if (view == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    view->run_now(std::move(*step));
    return S_OK;
}
