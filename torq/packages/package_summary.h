// One line that says what a package will do, for the confirmation before
// it is installed: the game it is for, the model it replaces and what it
// carries.
#pragma once

#include <string>

#include "torq/packages/package.h"

namespace torq {

// "For San Andreas: replaces the car landstal (400) with data lines (IDE,
// handling, colours), a model, textures and a collision model."
// A package without an IDE line says "replaces no model"; one that carries
// nothing says "carries nothing".
std::string package_summary(const Package& package);

}  // namespace torq
