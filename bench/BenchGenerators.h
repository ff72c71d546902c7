#pragma once

#include <QString>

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
