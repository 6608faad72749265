// RAII owners for the kernel, loader and registry handles of the Windows backend.
//
// Contract: UniqueHandle closes a kernel object handle (CloseHandle) and treats both null and
// INVALID_HANDLE_VALUE as empty; UniqueModule frees a loaded module (FreeLibrary); UniqueKey
// closes an open registry key (RegCloseKey); CoTaskMemPtr frees memory handed out by COM
// (CoTaskMemFree). All are move-only unique_ptr instantiations.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <memory>

namespace host::win32 {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct ModuleFreer {
    void operator()(HMODULE module) const noexcept { ::FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

struct KeyCloser {
    void operator()(HKEY key) const noexcept { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct CoTaskMemFreer {
    void operator()(void* memory) const noexcept { ::CoTaskMemFree(memory); }
};
template <class T>
using CoTaskMemPtr = std::unique_ptr<T, CoTaskMemFreer>;

}  // namespace host::win32
