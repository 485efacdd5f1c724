#pragma once

// The installer's two kinds of failure. Whatever escapes an event handler reaches HandleAppError, which
// reports input/output failures and drops every other kind silently.

#include <stdexcept>
#include <string>

namespace tavro::installer {

// An input/output failure. Code 3 is "path not found", which the failure handler shows in a plain box.
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(const std::string& message, int code = 0)
        : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

  private:
    int code_;
};

inline constexpr int kPathNotFound = 3;

// A Program Manager command that the shell refused, or a conversation that could not be opened.
class EProgManError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tavro::installer
