#pragma once

#include <string>
#include <utility>

/// A failure value: one line of text saying what went wrong, or nothing when
/// the operation it came from succeeded.
class Error {
public:
  /// No failure.
  Error() = default;

  /// A failure described by `text`, one line without its line feed.
  explicit Error(std::string text) : text_(std::move(text)), failed_(true) {}

  /// True when this is a failure.
  explicit operator bool() const { return failed_; }

  /// The failure's text; empty when there is no failure.
  const std::string &text() const { return text_; }

private:
  std::string text_;
  bool failed_ = false;
};

/// A result together with the failure that may have cut it short. When `err`
/// is set, `value` holds its default and is not to be used.
template <class T> struct Expected {
  T value{};
  Error err;
};
