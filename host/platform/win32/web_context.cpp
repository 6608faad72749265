// Profile and local origin of the application's web views on WebView2.
//
// The environment is made through WebView2Loader.dll from beside the executable (loaded at run
// time by its full path only, never linked or searched for), with the profile's user data under
// %LOCALAPPDATA%\<identifier> and the options of environment_options.hpp: the local origin's custom
// scheme. Before that the profile is checked as on every backend (profile_start.hpp): damaged
// stores are set aside, and a folder that cannot be written is said. WebView2 does not start on a
// user data folder it cannot create (Microsoft's reference of
// CreateCoreWebView2EnvironmentWithOptions), so the engine then runs on a spare folder under
// %TEMP%, emptied at each start: the program works as it does elsewhere, and keeps nothing.
// Environments that share a user data folder must be created with identical custom scheme
// registrations, or the creation fails
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2customschemeregistration),
// with HRESULT_FROM_WIN32(ERROR_INVALID_STATE) when another instance runs there with other
// options (CreateCoreWebView2EnvironmentWithOptions in
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl):
// the start then fails with that cause said, before any window exists. A runtime the loader
// does not find, whether its call says so at once or its handler does, shows the
// missing-runtime dialog and fails the start as "no WebView2 runtime", as at the start-up check.
//
// The local origin `localapp://host/` (local_origin.hpp) is served by the web view's resource
// filter for every URL of the scheme: the local origin's requests are answered from the local
// content, those of any other host of the scheme with 403, every other request is left to the
// engine. The filter is added through ICoreWebView2_22 with every request source kind, so that
// requests of cross-origin frames and of shared and service workers reach it as well; the
// older AddWebResourceRequestedFilter sees none of those (ICoreWebView2_22 in
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_22).
// A runtime without ICoreWebView2_22 gets the older filter, said once per start. The window's
// recovery page, once shown, is served at kRecoveryPath, and its load error page at
// kLoadErrorPath.
//
// A refused main-frame navigation sends nothing: WebView2 may send a navigation's GET request
// while the host still answers its NavigationStarting ("For performance reasons, GET HTTP
// requests may happen, while the host is responding", ICoreWebView2NavigationStartingEventArgs::
// get_Cancel), and cancelling then does not take the request back. A second filter takes every
// document request of the main page's kind (COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT); a filtered
// request waits for the handler's response, and one the handler answers never goes to the
// network (ICoreWebView2::add_WebResourceRequested). The handler answers the document requests
// of the navigations the window refused with 403 and leaves every other one to the engine:
// frames of other hosts load as on every backend, since the request does not say which frame
// asks. Events reach the handlers in the order the engine raises them, so a navigation's start
// is decided before its document request is looked at.
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app/profile_start.hpp"
#include "core/download/utf8_path.hpp"
#include "platform/win32/com_callback.hpp"
#include "platform/win32/environment_options.hpp"
#include "platform/win32/local_origin.hpp"
#include "platform/win32/missing_runtime_dialog.hpp"
#include "platform/win32/native.hpp"
#include "platform/win32/text_conversion.hpp"
#include "platform/win32/web_message.hpp"
#include "platform/win32/webview2_runtime.hpp"

namespace host::win32 {
namespace {

using EnvironmentDone =
    std::function<void(std::expected<ComPtr<ICoreWebView2Environment>, HostError>)>;

[[nodiscard]] std::expected<std::wstring, HostError> user_data_folder(const AppManifest& manifest) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    const CoTaskMemPtr<wchar_t> folder(raw);
    if (FAILED(hr) || !folder)
        return std::unexpected(
            HostError{"the local application data folder is unknown: " + hresult_text(hr)});
    return std::wstring(folder.get()) + L"\\" + utf8_to_utf16(manifest.identifier);
}

// The spare user data folder for a start whose own folder cannot be written.
[[nodiscard]] std::filesystem::path spare_user_data_folder(const AppManifest& manifest) {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length > temp.size()) return {};
    temp.resize(length);
    return std::filesystem::path(temp) / (utf8_to_utf16(manifest.identifier) + L".unsaved");
}

// The local date and time for the names of set-aside stores: "20261215-014500".
[[nodiscard]] std::string local_stamp() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text.data();
}

// The profile folder the engine is to use: its own after the start's check, or the emptied
// spare one where its own cannot be written (and the spare can).
[[nodiscard]] std::wstring checked_user_data_folder(port::Native& app, std::wstring folder) {
    // The engine's SQLite stores (its local storage and IndexedDB are not SQLite).
    const profile::StoreNames stores{.names = {"Cookies", "Web Data", "History", "Login Data"},
                                     .endings = {}};
    if (prepare_profile(app.state, folder, stores, local_stamp(), app.profile_notifier))
        return folder;
    const auto spare = spare_user_data_folder(app.state.context.manifest);
    if (spare.empty()) return folder;
    std::error_code ignored;
    std::filesystem::remove_all(spare, ignored);  // what an instance still uses stays
    if (!profile::check_writable(spare)) return folder;
    app.state.report("the engine keeps this start's data in " + download::utf8_of(spare));
    return spare.wstring();
}

// A response of the local origin: the bytes (copied into the stream), the status and the type.
[[nodiscard]] HRESULT respond(ICoreWebView2Environment* environment,
                              ICoreWebView2WebResourceRequestedEventArgs* args,
                              std::span<const unsigned char> body, int status,
                              const wchar_t* reason, std::string_view mime_type) {
    ComPtr<IStream> stream;
    *stream.put() = ::SHCreateMemStream(body.data(), static_cast<UINT>(body.size()));
    if (!stream) return E_OUTOFMEMORY;
    const std::wstring headers = L"Content-Type: " + utf8_to_utf16(mime_type);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT hr = environment->CreateWebResourceResponse(stream.get(), status, reason,
                                                              headers.c_str(), response.put());
    if (FAILED(hr)) return hr;
    return args->put_Response(response.get());
}

HRESULT on_resource_requested(WebWindow& window, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (args == nullptr || FAILED(args->get_Request(request.put())) || !request) return S_OK;
    LPWSTR raw_uri = nullptr;
    if (FAILED(request->get_Uri(&raw_uri))) return S_OK;
    const std::string uri = take_engine_text(raw_uri);
    const LocalRequest local = local_request(uri);
    ICoreWebView2Environment* environment = window.app->environment.get();
    const auto text_answer = [&](std::string_view text, int status, const wchar_t* reason) {
        return respond(environment, args,
                       {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, status,
                       reason, "text/plain");
    };
    if (local.kind == LocalRequest::Kind::foreign) {
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
        const bool refused =
            SUCCEEDED(args->get_ResourceContext(&context)) &&
            context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT &&
            std::ranges::any_of(window.refused_documents,
                                [&uri](const auto& document) { return document.second == uri; });
        if (refused) return text_answer("navigation refused", 403, L"Forbidden");
        return S_OK;  // the engine's business
    }
    if (local.kind == LocalRequest::Kind::refused)
        return text_answer("not the local origin", 403, L"Forbidden");
    const std::optional<std::string>* shown = nullptr;
    if (local.path == kRecoveryPath) shown = &window.recovery_document;
    if (local.path == kLoadErrorPath) shown = &window.load_error_document;
    if (shown != nullptr && *shown) {
        const auto& page = **shown;
        return respond(environment, args,
                       {reinterpret_cast<const unsigned char*>(page.data()), page.size()}, 200,
                       L"OK", "text/html");
    }
    const auto entry = window.app->state.context.local_content.resolve(local.path);
    if (!entry) return text_answer("no local content", 404, L"Not Found");
    return respond(environment, args, entry->data, 200, L"OK", entry->mime_type);
}

// Why the engine did not start, for the start's failure.
[[nodiscard]] std::string engine_start_failure(HRESULT result) {
    if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE))
        return "the web engine could not be started: it already runs on the profile with other "
               "options (another version of the program?): " +
               hresult_text(result);
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return "no WebView2 runtime: " + hresult_text(result);
    return "the web engine could not be started: " + hresult_text(result);
}

}  // namespace

std::string take_engine_text(LPWSTR text) {
    const CoTaskMemPtr<wchar_t> owned(text);
    return owned ? utf16_to_utf8_lenient(owned.get()) : std::string();
}

void create_environment(port::Native& app, EnvironmentDone done) {
    const auto fail = [&done](std::string text) {
        done(std::unexpected(HostError{std::move(text)}));
    };
    auto own_folder = user_data_folder(app.state.context.manifest);
    if (!own_folder) return done(std::unexpected(own_folder.error()));
    const std::wstring folder = checked_user_data_folder(app, std::move(*own_folder));
    if (!app.loader) {
        auto loaded = load_webview2_loader(loader_beside_executable());
        if (!loaded)
            return fail("WebView2Loader.dll could not be loaded: " + hresult_text(loaded.error()));
        app.loader = std::move(*loaded);
    }
    using Create = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
    const auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(
        ::GetProcAddress(app.loader.get(), "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr) return fail("WebView2Loader.dll has no environment entry point");

    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [done](HRESULT result, ICoreWebView2Environment* created) -> HRESULT {
            if (FAILED(result) || created == nullptr) {
                // No runtime after all (removed since the start-up check): say so as at start.
                if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
                    show_missing_runtime_dialog();
                done(std::unexpected(HostError{engine_start_failure(result)}));
                return S_OK;
            }
            created->AddRef();
            ComPtr<ICoreWebView2Environment> environment;
            *environment.put() = created;
            done(std::move(environment));
            return S_OK;
        });
    const auto options = make_environment_options();
    const HRESULT hr = create(nullptr, folder.c_str(), options.get(), handler.get());
    if (FAILED(hr)) {
        // The loader finds no runtime itself (its handler is then never called): as at start.
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) show_missing_runtime_dialog();
        fail(engine_start_failure(hr));
    }
}

HRESULT serve_local_origin(WebWindow& window) {
    const std::wstring filter(kLocalFilter);
    HRESULT hr = S_OK;
    if (auto view22 = window.view.query<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
        hr = (*view22)->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (SUCCEEDED(hr))
            hr = (*view22)->AddWebResourceRequestedFilterWithRequestSourceKinds(
                L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    } else {
        if (!window.app->legacy_filter_said) {
            window.app->legacy_filter_said = true;
            window.app->state.report(
                "the web engine is too old for resource filters of every request source "
                "(ICoreWebView2_22): requests of cross-origin frames and workers to the local "
                "origin are not answered");
        }
        hr = window.view->AddWebResourceRequestedFilter(filter.c_str(),
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (SUCCEEDED(hr))
            hr = window.view->AddWebResourceRequestedFilter(
                L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    }
    if (FAILED(hr)) return hr;
    auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [&window](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_resource_requested(window, args);
        });
    EventRegistrationToken token{};
    hr = window.view->add_WebResourceRequested(handler.get(), &token);
    if (FAILED(hr)) return hr;
    window.subscriptions.emplace_back(
        [view = window.view.get(), token] { view->remove_WebResourceRequested(token); });
    return S_OK;
}

}  // namespace host::win32
