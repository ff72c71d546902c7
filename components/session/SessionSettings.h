#pragma once

#include <QString>

// How long the session waits on the server, in seconds.
struct SessionTimeouts {
    int login = 15; // for the answer to the login
    int query = 30; // without any answer while a query runs
    static constexpr int Longest = 86400;
};

// What chooses the database and how long to wait on it.
struct SessionSettings {
    QString connection; // empty: the demo database
    SessionTimeouts timeouts;
};
