#include "thrown.h"

#include <atomic>
#include <cstdlib>

#include <dlfcn.h>
#include <unwind.h>

namespace {

std::atomic<std::uint64_t> thrown{0};

template <class F>
F next_definition(const char* name) {
  F next = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  if (!next) std::abort();
  return next;
}

}  // namespace

namespace ventalora::runtime::testing {
std::uint64_t thrown_so_far() { return thrown.load(); }
}  // namespace ventalora::runtime::testing

// Every exception that starts unwinding passes through the unwinder's
// _Unwind_RaiseException: a `throw` (__cxa_throw) as well as an exception
// carried as an exception_ptr and rethrown (std::rethrow_exception, which
// is how a coroutine's awaited operation fails); a bare `throw;` passes
// through _Unwind_Resume_or_Rethrow. Defined in the program, these are the
// ones the C++ runtime calls; they count and hand on to the unwinder's own.
extern "C" _Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception* exception) {
  using Raise = _Unwind_Reason_Code (*)(_Unwind_Exception*);
  static const Raise next = next_definition<Raise>("_Unwind_RaiseException");
  thrown.fetch_add(1);
  return next(exception);
}

extern "C" _Unwind_Reason_Code _Unwind_Resume_or_Rethrow(_Unwind_Exception* exception) {
  using Rethrow = _Unwind_Reason_Code (*)(_Unwind_Exception*);
  static const Rethrow next = next_definition<Rethrow>("_Unwind_Resume_or_Rethrow");
  thrown.fetch_add(1);
  return next(exception);
}
