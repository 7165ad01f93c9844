#pragma once

#include <sanitizer/lsan_interface.h>

#include "platform/ProtectedValue.h"

// The first protected value of a process draws the key that enciphers every
// protected value, and with it OpenSSL sets up its random generators, which
// live as long as the process in thread-local storage the leak check does not
// see. Drawn once before fuzzing, with the leak check told to ignore them.
inline void drawProcessKeys() {
  __lsan::ScopedDisabler lifetimeOfTheProcess;
  (void)corvane::platform::ProtectedValue::seal(std::string_view("warm-up"));
}
