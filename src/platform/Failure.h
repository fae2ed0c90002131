#pragma once

#include <QString>
#include <expected>

// A failure as a value: where it came from and the text the user is shown.
// `domain` and `code` let callers recognise a particular failure without comparing texts.
struct Failure {
    QString domain;
    int code = 0;
    QString description; // the localized description, shown after a status prefix

    static Failure make(QString domain, int code, QString description)
    {
        return Failure{std::move(domain), code, std::move(description)};
    }
    bool is(const QString &d, int c) const { return domain == d && code == c; }
    friend bool operator==(const Failure &, const Failure &) = default;
};

template<typename T>
using Result = std::expected<T, Failure>;

// Shorthand for returning a failure from a function whose result is Result<T>.
inline std::unexpected<Failure> fail(Failure f) { return std::unexpected<Failure>(std::move(f)); }
