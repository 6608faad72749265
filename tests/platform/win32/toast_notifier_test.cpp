// Showing a toast where the system has no toast service (as under Wine): the failure comes
// back as the HRESULT of the activation, and nothing crashes.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include "platform/win32/toast_notifier.hpp"

namespace {

TEST(ToastNotifier, MissingToastServiceIsReportedNotHidden) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const auto shown = host::win32::show_toast(L"de.vantor.kalmora.admin.test", "Titel", "Text");
    ::CoUninitialize();
    if (shown) GTEST_SKIP() << "this system shows toasts";
    EXPECT_EQ(shown.error(), REGDB_E_CLASSNOTREG);
}

}  // namespace
