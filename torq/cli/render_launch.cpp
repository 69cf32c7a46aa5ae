// `render` and `render-file` in torq-cli: the drawing code and OSMesa (with
// the LLVM it loads) live in torq-cli-render, so that every other command
// starts like a plain program. The command runs torq-cli-render in place of
// this process with the same game folder and words; its output and exit
// code are the command's.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "torq/cli/cli.h"
#include "torq/cli/render_commands.h"

namespace torq::cli {
namespace {

fs::path own_program() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return fs::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
#endif
}

// Beside torq-cli (the build tree), then in the installed program folder
// (TORQ_RENDER_PROGRAM_DIR, relative to torq-cli's folder). Never from PATH.
fs::path render_program() {
  const fs::path self = own_program();
  if (self.empty()) throw Failure("cannot find the folder of torq-cli to start " + std::string(kRenderProgramName));
  std::string name = kRenderProgramName;
#ifdef _WIN32
  name += ".exe";
#endif
  const fs::path dir = self.parent_path();
  std::error_code ec;
  for (const fs::path& candidate : {dir / name, dir / TORQ_RENDER_PROGRAM_DIR / name}) {
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  throw Failure("the drawing program " + (dir / TORQ_RENDER_PROGRAM_DIR / name).lexically_normal().string() +
                " is missing");
}

int run_render_program(Context& ctx, const std::string& command) {
  const fs::path program = render_program();
  std::vector<std::string> words{program.string(), "--game", ctx.game_dir.string(), command};
  words.insert(words.end(), ctx.args.begin(), ctx.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
#ifdef _WIN32
  const intptr_t code = _spawnv(_P_WAIT, argv[0], argv.data());
  if (code >= 0) return static_cast<int>(code);
#else
  execv(argv[0], argv.data());
#endif
  throw Failure("cannot start " + program.string() + ": " + std::strerror(errno));
}

TORQ_CLI_COMMAND(render_command([](Context& ctx) { return run_render_program(ctx, "render"); }));
TORQ_CLI_COMMAND(render_file_command([](Context& ctx) { return run_render_program(ctx, "render-file"); }));

}  // namespace
}  // namespace torq::cli
