// The one exception of the program: a failure reported by the platform (a file that cannot
// be opened, created, read or written; no memory). It ends the run; only main catches it.
// Bad data in the database files is never an error: it is repaired and reported.
#pragma once

#include <stdexcept>
#include <string>

namespace kjconv {

class PlatformError : public std::runtime_error {
 public:
  PlatformError(const std::string& error, const std::string& file)
      : std::runtime_error(error + ": " + file), error_(error), file_(file) {}

  const std::string& error() const { return error_; }
  const std::string& file() const { return file_; }

 private:
  std::string error_;
  std::string file_;
};

}  // namespace kjconv
