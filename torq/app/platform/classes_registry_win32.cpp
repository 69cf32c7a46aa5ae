// HKEY_CLASSES_ROOT through the Windows API (Windows builds only).
#include <windows.h>
#include <shlobj.h>

#include "torq/app/platform/file_association.h"

namespace torq::app {

// Reads the key's unnamed value into a fixed 2048-byte buffer; a missing key or any other failed
// query gives nullopt.
std::optional<std::string> Win32ClassesRegistry::default_value(const std::string& key) {
  char buffer[2048];
  LONG size = sizeof buffer;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer);
}

void Win32ClassesRegistry::set_default_value(const std::string& key, const std::string& value) {
  RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size()));
}

// RegDeleteTreeA removes the key together with all its subkeys; its result is not checked.
void Win32ClassesRegistry::delete_key(const std::string& key) { RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()); }

// SHCNE_ASSOCCHANGED makes the shell reload association data, so icons and open commands change
// without a restart.
void Win32ClassesRegistry::notify_changed() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace torq::app
