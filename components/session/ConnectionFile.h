#pragma once

#include <QString>

// The connection named by a settings file (database-session.ini): the key
// "connection" at the top of the file, outside any section, its value quoted.
namespace ConnectionFile {

// The connection the file at `path` names. A file that is there but names no
// usable connection throws ComponentError saying what was expected: falling
// back to another database would put a script for the wrong data on the
// clipboard.
QString Read(const QString& path);

} // namespace ConnectionFile
