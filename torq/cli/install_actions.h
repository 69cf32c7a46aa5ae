// The package actions that change a game folder (create a package from
// it, install one into it), implemented with the installation commands in
// cmd_install.cpp and dispatched by the `package` command.
#pragma once

#include <string>
#include <vector>

#include "torq/cli/cli.h"

namespace torq::cli {

// package create cars|weapons NAME -o FILE [--description TEXT]
int run_package_create(Context& ctx, const std::vector<std::string>& words);
// package install FILE [--yes]
int run_package_install(Context& ctx, const std::vector<std::string>& words);

// Rolls back an installation left unfinished in the game folder, if any,
// and says so on stderr (cli_session.cpp). Runs before every command but
// `recover` itself.
void recover_before_command(const Context& ctx);

}  // namespace torq::cli
