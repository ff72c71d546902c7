#pragma once

#include <QString>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <vector>

class DatabaseSession;

// What both benchmarks run: the three generators, the duplicated-notes one
// for BenchmarkMonth(), on databases built from one seed.
constexpr std::uint64_t BenchmarkSeed = 20240301;

struct Generator {
    QString name;
    std::function<QString(DatabaseSession&)> run;
};

std::vector<Generator> BenchmarkGenerators();

double Median(std::vector<double> values);

// The sizes named on the command line, or the defaults when none is.
std::vector<qint64> BenchmarkSizes(int argc, char** argv, std::vector<qint64> defaults);
// The variable's whole number when set, otherwise the default.
int BenchmarkSetting(const char* variable, int fallback);

// A session opened as the window opens it, on `connection`.
void OpenBenchmarkSession(DatabaseSession& session, const QString& connection);

// One line of the report, shown at once.
void Print(QTextStream& out, const QString& line);
