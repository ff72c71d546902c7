#pragma once

#include <QString>

// Where a timeout's value came from, for a report that says how to change it.
enum class TimeoutSource {
    Default,  // nothing set it
    File,     // the settings file's login-timeout or query-timeout
    Variable, // DATABASE_SESSION_LOGIN_TIMEOUT or DATABASE_SESSION_QUERY_TIMEOUT
};

// How long the session waits on the server, in seconds.
struct SessionTimeouts {
    int login = 15; // for the answer to the login
    int query = 30; // without any answer while a query runs
    static constexpr int Longest = 86400;
    TimeoutSource loginSource = TimeoutSource::Default;
    TimeoutSource querySource = TimeoutSource::Default;
    // The settings file the connection came from; empty when it came from
    // elsewhere (the environment, the command line), and the file's
    // timeouts are then not read.
    QString settingsFile;
    // The settings file's place, whether it is read or not.
    QString settingsFilePath;

    // Where the login (forLogin) or query timeout came from and the two ways to
    // change it, as one sentence for a report.
    QString Origin(bool forLogin) const;
};

// What chooses the database and how long to wait on it.
struct SessionSettings {
    QString connection; // empty: the demo database
    SessionTimeouts timeouts;
};
