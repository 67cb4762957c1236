#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

/// A failure as the user sees it: the domain and code say where it came from, the description is already localised.
struct Error {
    /// No error's fields: an empty domain and description, code 0.
    Error() = default;
    /// An error from a domain with its code, its description and, where there is more to say, an informative text.
    Error(QString errorDomain, qint64 errorCode, QString errorDescription, QString errorInformativeText = {})
        : domain(std::move(errorDomain)), code(errorCode), description(std::move(errorDescription)),
          informativeText(std::move(errorInformativeText)) {}

    /// Where the error comes from, for example "Corvane.PowerAssertion" or "posix".
    QString domain;
    /// The code within the domain.
    qint64 code = 0;
    /// The localised text shown to the user.
    QString description;
    /// More about what failed and why, shown below the description; may be empty.
    QString informativeText;
};

/// The outcome of an operation that has no value: success, or one error.
class [[nodiscard]] Status {
public:
    /// Success.
    Status() = default;
    /// Failure with the given error.
    Status(Error error) : error_(std::move(error)) {}
    /// True on success.
    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    /// The error; only valid when !ok().
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

/// The outcome of an operation that gives a value: the value, or one error.
template <typename T> class [[nodiscard]] Result {
public:
    /// Success with a value.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    /// Failure with the given error.
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
    /// True when a value is held.
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    /// The value; only valid when ok().
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    /// The error; only valid when !ok().
    const Error& error() const { return std::get<1>(state_); }
    /// The status without the value.
    Status status() const { return ok() ? Status() : Status(error()); }

private:
    std::variant<T, Error> state_;
};
