// Profile and local origin of the application's web views on WebView2.
//
// The environment is made through WebView2Loader.dll from beside the executable (loaded at run
// time, never linked), with the profile's user data under %LOCALAPPDATA%\<identifier> and no
// further options. WebView2 has no custom schemes without options, so the local origin is
// served under https://localapp.host/ (local_origin.hpp) by the web view's resource filter:
// requests there are answered from the local content, every other request is left to the
// engine. The window's recovery page, once shown, is served at kRecoveryPath, and its load
// error page at kLoadErrorPath.
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "platform/win32/com_callback.hpp"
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
    const auto path = local_request_path(take_engine_text(raw_uri));
    if (!path) return S_OK;  // not the local origin: the engine's business
    ICoreWebView2Environment* environment = window.app->environment.get();
    const std::optional<std::string>* shown = nullptr;
    if (*path == kRecoveryPath) shown = &window.recovery_document;
    if (*path == kLoadErrorPath) shown = &window.load_error_document;
    if (shown != nullptr && *shown) {
        const auto& page = **shown;
        return respond(environment, args,
                       {reinterpret_cast<const unsigned char*>(page.data()), page.size()}, 200,
                       L"OK", "text/html");
    }
    const auto entry = window.app->state.context.local_content.resolve(*path);
    if (!entry) {
        constexpr std::string_view kMissing = "no local content";
        return respond(environment, args,
                       {reinterpret_cast<const unsigned char*>(kMissing.data()), kMissing.size()},
                       404, L"Not Found", "text/plain");
    }
    return respond(environment, args, entry->data, 200, L"OK", entry->mime_type);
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
    auto folder = user_data_folder(app.state.context.manifest);
    if (!folder) return done(std::unexpected(folder.error()));
    if (!app.loader)
        app.loader.reset(::LoadLibraryExW(loader_beside_executable().c_str(), nullptr,
                                          LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!app.loader)
        return fail("WebView2Loader.dll could not be loaded: " +
                    hresult_text(HRESULT_FROM_WIN32(::GetLastError())));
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
                done(std::unexpected(
                    HostError{"the web engine could not be started: " + hresult_text(result)}));
                return S_OK;
            }
            created->AddRef();
            ComPtr<ICoreWebView2Environment> environment;
            *environment.put() = created;
            done(std::move(environment));
            return S_OK;
        });
    const HRESULT hr = create(nullptr, folder->c_str(), nullptr, handler.get());
    if (FAILED(hr)) fail("the web engine could not be started: " + hresult_text(hr));
}

HRESULT serve_local_origin(WebWindow& window) {
    const std::wstring filter(kEngineLocalFilter);
    HRESULT hr = window.view->AddWebResourceRequestedFilter(filter.c_str(),
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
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
