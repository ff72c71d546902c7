#pragma once

#include <QString>

#include <exception>

// The one failure type of the data-access and utility components. It carries the
// database's (or the component's) own message, never a password.
class ComponentError : public std::exception
{
public:
    explicit ComponentError(QString message);

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A cancelled operation: the user stopped it, nothing failed. Not a
// ComponentError, so that no handler of failures reports it as one.
class CancelledError : public std::exception
{
public:
    const char* what() const noexcept override { return "cancelled"; }
};
