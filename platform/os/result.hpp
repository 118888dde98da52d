#pragma once

#include <string>
#include <utility>
#include <variant>

namespace os {

// A failure that no system call reported: a window, builder, permission or configuration error
// of a platform layer, or of the application on it. It carries no OS code.
struct Failure {
    std::string text;
};

// An error of the operating system or of a platform layer: the numeric code the system gave
// (0 for a Failure, which has none) and its text, without any suffix.
struct Error {
    Error() = default;
    Error(int code_, std::string text_) : code(code_), text(std::move(text_)) {}
    Error(Failure failure) : text(std::move(failure.text)) {}

    int code = 0;
    std::string text;
};

// The error's display form: the system's text followed by " (os error N)" when it carries an
// OS code, or the bare text otherwise.
std::string describe(const Error& error);

// The error for an errno / GetLastError value, with the system's message text.
Error last_error();
Error error_from_code(int code);

// A value or an error. Small on purpose: the toolchains we build with have no std::expected.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
    Result(Failure failure) : Result(Error(std::move(failure))) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}
    Result(Failure failure) : Result(Error(std::move(failure))) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool failed_ = false;
};

}  // namespace os
