// USER32 stubs: the keyboard state.

#include "win32_state.h"

namespace povcam::emu {

void registerUser32(Win32State& s) {
  // SHORT: the high bit set while the key is down. A code outside 1..254
  // (a negative one included) names no key and is never down.
  s.add("USER32.dll", "GetKeyState", CallConv::Stdcall, 1, [&s](NativeCall& c) {
    const std::int32_t key = c.signedArg(0);
    const bool down = key > 0 && key < 0xFF && s.keysDown.count(key) != 0;
    return NativeResult::integer(down ? 0xFF80u : 0u);
  });
}

}  // namespace povcam::emu
