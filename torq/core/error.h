// The base of every error the engines throw. Each layer has its own type
// derived from it (FileError, FieldError, ImgError, FormatError,
// CatalogueError, PackageError); what() names the file, entry or line and
// the reason, ready to be shown to the user.
#pragma once

#include <stdexcept>

namespace torq {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A step of an operation that logs and goes on could not be done: the
// operation ends at that step with what it had done so far (and whatever
// it undoes), and logs the cause.
class StepFailure : public Error {
 public:
  using Error::Error;
};

}  // namespace torq
