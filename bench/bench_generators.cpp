// Times the three generators on synthetic back-office databases against the
// floor: the same statements, already translated, run straight through the
// sqlite3 API with nothing built from their rows.
//
//   bench_generators [N ...]      default 10000 100000 (and 1000000 with BENCH_LARGE=1)
//   BENCH_RUNS=5                  timed runs per generator and size
//   BENCH_OUTPUT=results.tsv      where the figures are written for the plot
//   BENCH_ONLY=cents              one generator only (for profiling)
//   BENCH_PROGRESS=0              the generators without progress reporting
//                                 (the window's and the command line's), for its cost

#include "BenchGenerators.h"
#include "ComponentError.h"
#include "DatabaseSession.h"
#include "SqliteFunctions.h"
#include "SqliteStandIn.h"
#include "SyntheticDatabase.h"
#include "TsqlAdapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct Result {
    QString generator;
    qint64 n = 0;
    double seconds = 0; // median
    double floorSeconds = 0; // median
    double ratio = 0; // median of the per-run ratios generator/floor
    qint64 queries = 0;
    qint64 scriptChars = 0;
    qint64 scriptUtf8Bytes = 0;
    qint64 peakGrowthBytes = 0; // median
    qint64 baselineBytes = 0; // median
};

// Resident set figures of this process, in bytes.
qint64 StatusField(const char* field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the peak (VmHWM) back to the current resident size; false where the
// kernel doesn't allow it.
bool ResetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// What the database itself costs: prepare, step every row, read every column
// as its natural type, finalize. The checksum keeps the reads from being
// optimised away.
std::uint64_t RunFloor(sqlite3* db, const std::vector<QByteArray>& statements)
{
    std::uint64_t checksum = 0;
    for (const QByteArray& sql : statements) {
        const char* next = sql.constData();
        const char* const end = next + sql.size();
        while (next < end) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, next, int(end - next), &stmt, &next) != SQLITE_OK)
                throw ComponentError(QString::fromUtf8(sqlite3_errmsg(db)));
            if (!stmt)
                continue;
            const int columns = sqlite3_column_count(stmt);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER:
                        checksum += std::uint64_t(sqlite3_column_int64(stmt, c));
                        break;
                    case SQLITE_FLOAT:
                        checksum += std::uint64_t(sqlite3_column_double(stmt, c));
                        break;
                    case SQLITE_TEXT: {
                        const unsigned char* text = sqlite3_column_text(stmt, c);
                        const int bytes = sqlite3_column_bytes(stmt, c);
                        checksum += std::uint64_t(bytes) + (bytes ? text[0] : 0u);
                        break;
                    }
                    case SQLITE_BLOB: {
                        const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
                        const int bytes = sqlite3_column_bytes(stmt, c);
                        checksum += std::uint64_t(bytes) + (bytes ? blob[0] : 0u);
                        break;
                    }
                    default:
                        ++checksum;
                    }
                }
            }
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE)
                throw ComponentError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    return checksum;
}

QString Mib(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

Result Measure(const Generator& generator, qint64 n, DatabaseSession& session, sqlite3* floorDb, int runs)
{
    Result result;
    result.generator = generator.name;
    result.n = n;

    // One run records the statements (and warms the caches of both handles).
    QStringList recorded;
    session.SetQueryListener([&recorded](const QString& sql) { recorded.append(sql); });
    {
        const QString script = generator.run(session);
        result.scriptChars = script.size();
        result.scriptUtf8Bytes = script.toUtf8().size();
    }
    std::vector<QByteArray> translated;
    translated.reserve(std::size_t(recorded.size()));
    for (const QString& sql : std::as_const(recorded))
        translated.push_back(TsqlAdapter::Translate(sql).toUtf8());
    result.queries = recorded.size();
    recorded = QStringList();
    static volatile std::uint64_t sink = 0;
    sink = sink + RunFloor(floorDb, translated);

    qint64 queries = 0;
    session.SetQueryListener([&queries](const QString&) { ++queries; });
    std::vector<double> times, floors, ratios;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        queries = 0;
        timer.start();
        QString script = generator.run(session);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (queries != result.queries || script.size() != result.scriptChars)
            throw ComponentError(
                u"%1: runs differ (%2 queries, %3 chars)"_s.arg(generator.name).arg(queries).arg(script.size()));
        script = QString();

        timer.start();
        sink = sink + RunFloor(floorDb, translated);
        const double floorSeconds = double(timer.nsecsElapsed()) / 1e9;

        times.push_back(seconds);
        floors.push_back(floorSeconds);
        ratios.push_back(seconds / floorSeconds);
    }
    session.SetQueryListener(nullptr);

    result.seconds = Median(times);
    result.floorSeconds = Median(floors);
    result.ratio = Median(ratios);
    return result;
}

// The memory runs, in a process of their own (this one, started with
// --memory) so the timed runs keep the allocator's ordinary behaviour. After
// one run to warm the caches, each run starts with free memory handed back to
// the system (malloc_trim), the peak reset to the resident size, and reads the
// peak right after the generator returns, its script still alive. Prints
// "baseline peak" in bytes, one line per run.
int MemoryRuns(const std::vector<Generator>& generators, const QString& name, const QString& path, int runs)
{
    const auto generator
        = std::find_if(generators.begin(), generators.end(), [&name](const Generator& g) { return g.name == name; });
    if (generator == generators.end() || !ResetPeak()) {
        std::fprintf(
            stderr, "bench_generators --memory: no generator %s, or no peak reset here\n", qUtf8Printable(name));
        return 1;
    }
    try {
        DatabaseSession session;
        OpenBenchmarkSession(session, u"sqlite:"_s + path);
        generator->run(session);
        for (int run = 0; run < runs; ++run) {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            ResetPeak();
            const qint64 baseline = StatusField("VmRSS");
            const QString script = generator->run(session);
            const qint64 peak = StatusField("VmHWM");
            std::printf("%lld %lld %lld\n", static_cast<long long>(baseline), static_cast<long long>(peak),
                static_cast<long long>(script.size()));
        }
    } catch (const ComponentError& error) {
        std::fprintf(stderr, "bench_generators --memory: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }
    return 0;
}

void MeasureMemory(Result& result, const QString& path, int runs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(), {u"--memory"_s, result.generator, path, QString::number(runs)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw ComponentError(u"%1: the memory runs failed"_s.arg(result.generator));
    std::vector<double> growths, baselines;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 || fields[2].toLongLong() != result.scriptChars)
            throw ComponentError(
                u"%1: unexpected memory run output: %2"_s.arg(result.generator, QString::fromUtf8(line)));
        baselines.push_back(fields[0].toDouble());
        growths.push_back(fields[1].toDouble() - fields[0].toDouble());
    }
    result.baselineBytes = qint64(Median(baselines));
    result.peakGrowthBytes = qint64(Median(growths));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    SqliteStandIn::Install();

    const std::vector<Generator> generators = BenchmarkGenerators();
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == u"--memory"_s)
        return MemoryRuns(generators, arguments.at(2), arguments.at(3), arguments.at(4).toInt());

    std::vector<qint64> defaultSizes{10000, 100000};
    if (qEnvironmentVariable("BENCH_LARGE") == u"1"_s)
        defaultSizes.push_back(1000000);
    const std::vector<qint64> sizes = BenchmarkSizes(argc, argv, defaultSizes);
    const int runs = qMax(1, BenchmarkSetting("BENCH_RUNS", 5));
    const QString output = qEnvironmentVariable("BENCH_OUTPUT", u"bench-results.tsv"_s);

    std::vector<Result> results;
    try {
        for (const qint64 n : sizes) {
            QTemporaryDir dir;
            const QString path = QDir(dir.path()).filePath(u"retaguarda.sqlite"_s);
            QElapsedTimer building;
            building.start();
            const SyntheticDatabaseStats stats = BuildSyntheticDatabase(path, n, BenchmarkSeed);
            Print(out,
                u"N = %1: %2 notes (%3 duplicated), %4 items, %5 requests, %6 returns, %7 payments, "
                "%8 card movements; built in %9 s, %10 MiB"_s.arg(n)
                    .arg(stats.notes)
                    .arg(stats.duplicatedNotes)
                    .arg(stats.items)
                    .arg(stats.requests)
                    .arg(stats.returns)
                    .arg(stats.payments)
                    .arg(stats.cardMovements)
                    .arg(double(building.elapsed()) / 1000.0, 0, 'f', 1)
                    .arg(Mib(QFileInfo(path).size())));

            DatabaseSession session;
            OpenBenchmarkSession(session, u"sqlite:"_s + path);

            sqlite3* floorDb = nullptr;
            if (sqlite3_open_v2(path.toUtf8().constData(), &floorDb,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr)
                    != SQLITE_OK
                || RegisterSqliteFunctions(floorDb) != SQLITE_OK) {
                throw ComponentError(u"floor: %1"_s.arg(QString::fromUtf8(sqlite3_errmsg(floorDb))));
            }

            const QString only = qEnvironmentVariable("BENCH_ONLY");
            for (const Generator& generator : generators) {
                if (!only.isEmpty() && generator.name != only)
                    continue;
                results.push_back(Measure(generator, n, session, floorDb, runs));
                Result& r = results.back();
                MeasureMemory(r, path, runs);
                Print(out,
                    u"  %1: %2 s (floor %3 s, ratio %4), %5 queries, %6 chars"_s.arg(r.generator)
                        .arg(r.seconds, 0, 'f', 3)
                        .arg(r.floorSeconds, 0, 'f', 3)
                        .arg(r.ratio, 0, 'f', 2)
                        .arg(r.queries)
                        .arg(r.scriptChars));
                Print(out,
                    u"    peak growth %1 MiB over a baseline of %2 MiB"_s.arg(
                        Mib(r.peakGrowthBytes), Mib(r.baselineBytes)));
            }
            sqlite3_close(floorDb);
            session.Close();
        }
    } catch (const ComponentError& error) {
        std::fprintf(stderr, "bench_generators: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }

    // The table.
    Print(out, QString());
    Print(out,
        u"Median of %1 runs. Ratio: median of the per-run ratios generator/floor. Script size: UTF-16 "
        "bytes in memory (UTF-8 bytes). Peak: growth of VmHWM over VmRSS at the call."_s.arg(runs));
    Print(out, QString());
    Print(out,
        u"| Generator | N | Time (s) | Floor (s) | Ratio | Queries | Script (MiB) | Peak growth (MiB) | "
        "Peak / script |"_s);
    Print(out, u"|---|---:|---:|---:|---:|---:|---:|---:|---:|"_s);
    for (const Result& r : results) {
        const qint64 scriptBytes = r.scriptChars * qint64(sizeof(QChar));
        Print(out,
            u"| %1 | %2 | %3 | %4 | %5 | %6 | %7 (%8) | %9 | %10 |"_s.arg(r.generator)
                .arg(r.n)
                .arg(r.seconds, 0, 'f', 3)
                .arg(r.floorSeconds, 0, 'f', 3)
                .arg(r.ratio, 0, 'f', 2)
                .arg(r.queries)
                .arg(Mib(scriptBytes), Mib(r.scriptUtf8Bytes))
                .arg(Mib(r.peakGrowthBytes))
                .arg(scriptBytes ? QString::number(double(r.peakGrowthBytes) / double(scriptBytes), 'f', 2) : u"-"_s));
    }

    // The targets, checked against the runs above.
    Print(out, QString());
    bool allMet = true;
    for (const Result& r : results) {
        const qint64 scriptBytes = r.scriptChars * qint64(sizeof(QChar));
        const bool memory = r.peakGrowthBytes <= 3 * scriptBytes;
        allMet = allMet && memory;
        QString line = u"%1 at N=%2: peak growth %3 MiB %4 3 x script %5 MiB"_s.arg(r.generator)
                           .arg(r.n)
                           .arg(Mib(r.peakGrowthBytes), memory ? u"<="_s : u">"_s, Mib(3 * scriptBytes));
        if (r.n == 100000) {
            // The missing-records script is the longest by far; its writing
            // is held to the tighter bound.
            const double limit = r.generator == u"missing records"_s ? 1.25 : 1.3;
            const bool ratio = r.ratio <= limit;
            allMet = allMet && ratio;
            line += u"; ratio %1 %2 %3"_s.arg(r.ratio, 0, 'f', 2).arg(ratio ? u"<="_s : u">"_s).arg(limit);
            for (const Result& small : results) {
                if (small.generator == r.generator && small.n == 10000) {
                    const double growth = r.seconds / small.seconds;
                    const bool linear = growth <= 11.0;
                    allMet = allMet && linear;
                    line += u"; time(100k)/time(10k) %1 %2 11 (floor %3)"_s.arg(growth, 0, 'f', 2)
                                .arg(linear ? u"<="_s : u">"_s)
                                .arg(r.floorSeconds / small.floorSeconds, 0, 'f', 2);
                }
            }
        }
        Print(out, line);
    }
    Print(out, allMet ? u"All targets met."_s : u"Some targets NOT met."_s);

    // The figures for the plot.
    QFile file(output);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream tsv(&file);
        tsv << "# "
               "generator\tN\tseconds\tfloor_seconds\tratio\tqueries\tscript_chars\tpeak_growth_bytes\tbaseline_"
               "bytes\n";
        for (const Result& r : results) {
            tsv << r.generator << '\t' << r.n << '\t' << r.seconds << '\t' << r.floorSeconds << '\t' << r.ratio << '\t'
                << r.queries << '\t' << r.scriptChars << '\t' << r.peakGrowthBytes << '\t' << r.baselineBytes << '\n';
        }
        Print(out, u"Figures written to %1"_s.arg(QFileInfo(file).absoluteFilePath()));
    } else {
        std::fprintf(stderr, "bench_generators: can't write %s\n", qUtf8Printable(output));
        return 1;
    }
    return 0;
}
