// The options the WebView2 environment is created with: the local origin's custom scheme.
//
// Contract: `make_environment_options()` makes a COM object that implements
// ICoreWebView2EnvironmentOptions and ICoreWebView2EnvironmentOptions4 (IUnknown as well;
// every other interface answers E_NOINTERFACE), for CreateCoreWebView2EnvironmentWithOptions.
// It holds one custom scheme registration
// (https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2customschemeregistration):
//  - the scheme port::kLocalScheme ("localapp"), with an authority component, so that its
//    URLs are `localapp://host/<path>` with the tuple origin `localapp://host`, as on every
//    backend;
//  - treated as secure: the local pages are a secure context, as https pages are;
//  - allowed origins: only `localapp://host` itself. The engine lets a request that carries an
//    Origin header reach the scheme only from a listed origin; requests without one (a
//    navigation, an image) always pass. The local pages' own requests with an Origin header
//    (every POST does, even to the same origin) need the entry; no other origin has any
//    business with the local content, so none is listed and the engine refuses the rest.
// Everything else is the engine's default: no additional browser arguments, no language, no
// single sign-on, and the runtime version the build's SDK targets (kTargetBrowserVersion).
// The setters work as the reference describes (the object keeps what it is given), and every
// text is handed out as COM memory (CoTaskMemAlloc), the registrations each with a reference
// of their own. Reference counting is thread-safe.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string_view>

#include "platform/win32/com_ptr.hpp"

namespace host::win32 {

// The runtime version of the build's WebView2 SDK (1.0.2903.40).
inline constexpr std::wstring_view kTargetBrowserVersion = L"131.0.2903.40";
// The local origin, as the only origin allowed to send requests with an Origin header to it.
inline constexpr std::wstring_view kLocalOriginAllowed = L"localapp://host";

[[nodiscard]] ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace host::win32
