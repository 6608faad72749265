// The thread's single-threaded COM apartment.
//
// Contract: a ComApartment enters the calling thread into a single-threaded apartment
// (CoInitializeEx, COINIT_APARTMENTTHREADED, without OLE1 DDE) for as long as it lives and
// leaves it when it goes, if entering succeeded; `result()` is what CoInitializeEx answered
// (S_FALSE: the thread was in one already, which it then leaves once more). Shell dialogs and
// the shell's hand-off to other programs need one on the thread.
#pragma once

#include <windows.h>

namespace host::win32 {

class ComApartment {
  public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ComApartment(ComApartment&&) = delete;
    ComApartment& operator=(ComApartment&&) = delete;
    [[nodiscard]] HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

}  // namespace host::win32
