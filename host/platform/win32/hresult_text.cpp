#include "platform/win32/hresult_text.hpp"

#include <cstdio>

namespace host::win32 {

std::string hresult_text(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace host::win32
