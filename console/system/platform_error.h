// The one exception of the program: a failure reported by the platform (a file that cannot
// be opened, created, read or written; no memory). It ends the run; only main catches it.
// Bad data in the database files is never an error: it is repaired and reported.
#pragma once

#include <stdexcept>
#include <string>

namespace kjconv {

// What the run can tell the user beyond the platform's words: a failure for lack of room (a
// full disk, a quota, a file size limit) is told with the space the files need.
enum class Failure { Other, NoSpace };

class PlatformError : public std::runtime_error {
 public:
  PlatformError(const std::string& error, const std::string& file, Failure failure = Failure::Other)
      : std::runtime_error(error + ": " + file), error_(error), file_(file), failure_(failure) {}

  const std::string& error() const { return error_; }
  const std::string& file() const { return file_; }
  Failure failure() const { return failure_; }

 private:
  std::string error_;
  std::string file_;
  Failure failure_;
};

}  // namespace kjconv
