/*
 * Builds the message text with its link markup and shows it in a modal task dialog, whose callback
 * passes a clicked link to the shell.
 */
#include "platform/win32/missing_runtime_dialog.hpp"

#include <windows.h>

#include <commctrl.h>

#include <bit>
#include <string>

#include "platform/win32/shell_opener.hpp"

namespace host::win32 {

std::wstring missing_runtime_content() {
    std::wstring text = L"Could not find the WebView2 Runtime.\n\n";
    text += L"Make sure it is installed or download it from <a href=\"";
    text += kRuntimeDownloadPage;
    text += L"\">";
    text += kRuntimeDownloadPage;
    text += L"</a>\n\n";
    text +=
        L"You may have it installed on another user account, but it is not available for "
        L"this one.";
    return text;
}

namespace {

HRESULT CALLBACK on_dialog_event(HWND /*dialog*/, UINT event, WPARAM /*wparam*/, LPARAM lparam,
                                 LONG_PTR /*data*/) noexcept {
    if (event == TDN_HYPERLINK_CLICKED) {
        // For this event lparam points to the href text of the clicked link.
        const auto* href = std::bit_cast<const wchar_t*>(lparam);
        // The outcome of the hand-off to the browser is of no concern to the dialog.
        (void)open_with_default(std::wstring_view(href));
    }
    // S_OK lets a click on the button close the dialog; S_FALSE would keep it open.
    return S_OK;
}

}  // namespace

void show_missing_runtime_dialog() noexcept {
    // The title and content are named locals because config holds only pointers to them, which
    // must stay valid until TaskDialogIndirect returns.
    const std::wstring title(kMissingRuntimeTitle);
    const std::wstring content = missing_runtime_content();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    // Without the first flag the link markup would appear as plain text; the second lets Escape
    // and the close box end a dialog that has no Cancel button.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = on_dialog_event;
    int button = 0;
    ::TaskDialogIndirect(&config, &button, nullptr, nullptr);
}

}  // namespace host::win32
