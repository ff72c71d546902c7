#pragma once

#include "SessionSettings.h"

#include <QByteArray>
#include <QString>

// The settings file, database-session.ini, as technicians write it with
// whatever editor is at hand: at the top of the file, outside any section,
//   connection="odbc:..."     the database (quoted; a single backslash is a
//                             backslash, as in SERVIDOR\INSTANCIA, and a
//                             doubled one is read as one)
//   login-timeout=15          seconds to wait for the answer to the login
//   query-timeout=30          seconds a running query may go without answer
// The file may be UTF-8, with or without a byte-order mark, or UTF-16 with
// one (Notepad's "Unicode").
namespace ConnectionFile {

// The settings the file at `path` names. A file that is there but cannot be
// read exactly throws ComponentError saying what to fix: falling back to
// another database, or logging in with a guessed password, would put a
// script for the wrong data on the clipboard.
SessionSettings Read(const QString& path);
// The same for the file's bytes, read from `path`. Besides the keys above,
// nothing but comments, sections and empty lines: an unknown key, or a line
// that is not key=value, throws ComponentError naming it.
SessionSettings Parse(const QString& path, const QByteArray& bytes);

// The text of a settings file's bytes; throws ComponentError naming `path`
// when it is neither UTF-8 nor valid UTF-16 with a byte-order mark.
QString Decode(const QString& path, const QByteArray& bytes);

// A number of seconds as the settings give it; throws ComponentError naming
// `source` when it is not a whole number from 1 to SessionTimeouts::Longest.
int ReadSeconds(const QString& source, const QString& text);

} // namespace ConnectionFile
