#pragma once
// The Windows side of an emulated process: C++ stubs for the functions a
// static mingw-w64 DLL imports from KERNEL32, msvcrt and USER32, each
// answering as Windows documents it, bound through the import resolver.
//
// - An import with no stub binds to a routine that stops the run with
//   UnimplementedImport naming it ("KERNEL32.dll!SuspendThread").
// - Every call of an import is recorded (calls()).
// - Files: the guest's current directory is a host folder; relative and
//   absolute guest paths resolve inside it and nowhere else.
// - The process has one thread: waiting for an object that nothing can
//   signal stops the run instead of hanging.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pe_image.h"
#include "process.h"

namespace povcam::emu {

class UnimplementedImport : public EmulationError {
 public:
  explicit UnimplementedImport(std::string name);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The guest ended the process (exit, abort, a fatal runtime error).
class GuestExit : public EmulationError {
 public:
  GuestExit(std::string how, std::uint32_t code);
  std::uint32_t code() const { return code_; }

 private:
  std::uint32_t code_;
};

struct Win32Options {
  // The host folder behind the guest's current directory.
  std::filesystem::path currentDirectory = std::filesystem::current_path();
  // The same folder as the guest sees it (a drive path without trailing
  // backslash).
  std::string guestDirectory = "C:\\GAME";
};

struct ImportCallCount {
  std::string name;  // "DLL!function" as the import table spells it
  std::uint32_t count = 0;
};

struct Win32State;

class Win32Api {
 public:
  Win32Api(Process& process, Win32Options options = {});
  ~Win32Api();
  Win32Api(const Win32Api&) = delete;
  Win32Api& operator=(const Win32Api&) = delete;

  // Binds one import: a stub, a data object, or the stopping routine.
  GuestAddr resolve(const PeImport& import);
  ImportResolver resolver() {
    return [this](const PeImport& import) { return resolve(import); };
  }
  bool implements(std::string_view dll, std::string_view name) const;

  // Imports called so far, in the order of their first call.
  const std::vector<ImportCallCount>& calls() const;
  std::vector<std::string> calledNames() const;

  // Keyboard state behind GetKeyState.
  void setKeyDown(int virtualKey, bool down);
  // Told the range of every FlushInstructionCache the guest makes with one,
  // after the flush: how code that patches code says it is done.
  using CodeFlushObserver = std::function<void(GuestAddr address, std::uint32_t size)>;
  void setCodeFlushObserver(CodeFlushObserver observer);
  // Text the guest wrote to its console (stdout, stderr) and debugger.
  const std::string& consoleOutput() const;
  const std::string& debugOutput() const;

 private:
  std::unique_ptr<Win32State> state_;
};

// Loads a DLL file into the process with this API's imports and attaches it.
// Throws when the entry point refuses the attach.
LoadedModule loadLibrary(Process& process, Win32Api& api, const std::string& path,
                         std::optional<GuestAddr> base = std::nullopt);

}  // namespace povcam::emu
