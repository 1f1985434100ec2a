#pragma once
// The outcome of one service read: a value, an empty reply (no body, or the
// JSON literal null), or a failure with its kind. A screen that only wants
// "the value or nothing" reads Get(); one that must react to a failure (the
// session screen retries instead of signing the user out) looks at Outcome.

#include <QString>

#include <utility>

namespace HDS::Client {

enum class ReadFailure {
    None,
    NoClient,  // nobody is signed in (no API connection)
    Transport, // name resolution, connection, TLS, a broken reply
    TimedOut,  // the connection's overall limit ran out
    Cancelled, // the caller's cancellation, or the connection was retired under it
    Status,    // a status outside 200 to 299
    Body,      // a body that is not JSON of the expected shape
};

// T is the "value or nothing" holder: a shared pointer, an optional or a list,
// whose default value means nothing.
template <class T>
class ReadResult {
public:
    enum class Outcome { Value, Empty, Failed };

    static ReadResult Of(T value) { return ReadResult(Outcome::Value, std::move(value), ReadFailure::None, {}); }
    static ReadResult Nothing() { return ReadResult(Outcome::Empty, T{}, ReadFailure::None, {}); }
    static ReadResult Failure(ReadFailure kind, QString detail)
    {
        return ReadResult(Outcome::Failed, T{}, kind, std::move(detail));
    }

    Outcome GetOutcome() const { return m_outcome; }
    bool HasValue() const { return m_outcome == Outcome::Value; }
    bool IsEmpty() const { return m_outcome == Outcome::Empty; }
    bool IsFailure() const { return m_outcome == Outcome::Failed; }
    ReadFailure Failure() const { return m_failure; }
    // A short English description of the failure, for the log; never a secret.
    const QString& Detail() const { return m_detail; }

    // The value, or the holder's empty value for an empty reply or a failure.
    const T& Get() const& { return m_value; }
    T Get() && { return std::move(m_value); }

private:
    ReadResult(Outcome outcome, T value, ReadFailure failure, QString detail)
        : m_outcome(outcome), m_value(std::move(value)), m_failure(failure), m_detail(std::move(detail))
    {
    }

    Outcome m_outcome;
    T m_value;
    ReadFailure m_failure;
    QString m_detail;
};

} // namespace HDS::Client
