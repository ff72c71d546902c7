#pragma once

#include <QString>

// The embedded back-office database: the bundled schema, and the demo rows
// whose dates are computed from today.
namespace DemoDatabase {

// The demo database file in the user's data folder, built when it is missing.
// Throws ComponentError.
QString Ensure();

// Builds a database from the bundled schema (and the demo data) at path. It is
// built beside its final path and renamed into place, so an interrupted build
// never leaves a half-filled database behind. Throws ComponentError.
void Create(const QString& path, bool withDemoData);

} // namespace DemoDatabase
