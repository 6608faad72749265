// Where the process looks for the DLLs it loads by name.
//
// Contract: `restrict_dll_search()` makes the process's default DLL search the safe one
// (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_DEFAULT_DIRS): a DLL loaded by name comes
// from the executable's folder or System32 only, never from the current directory or the
// folders on PATH. Call it first thing at the program's entry, before anything loads a DLL; it
// returns the Windows error as an HRESULT when the system refuses.
#pragma once

#include <windows.h>

#include <expected>

namespace host::win32 {

[[nodiscard]] std::expected<void, HRESULT> restrict_dll_search();

}  // namespace host::win32
