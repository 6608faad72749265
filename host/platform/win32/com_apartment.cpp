/*
 * COM must be left once per successful entry, S_FALSE included, so the destructor tests the stored
 * result.
 */
#include "platform/win32/com_apartment.hpp"

#include <objbase.h>

namespace host::win32 {

ComApartment::ComApartment()
    : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}

ComApartment::~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
}

}  // namespace host::win32
