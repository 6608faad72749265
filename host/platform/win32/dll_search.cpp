#include "platform/win32/dll_search.hpp"

namespace host::win32 {

std::expected<void, HRESULT> restrict_dll_search() {
    // The application's folder, System32 and folders added with AddDllDirectory (none are).
    if (::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) == FALSE)
        return std::unexpected(HRESULT_FROM_WIN32(::GetLastError()));
    return {};
}

}  // namespace host::win32
