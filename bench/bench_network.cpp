// The three generators against SQL Server over a network: through FreeTDS
// and the TDS test server (tests/tds) on a synthetic database, with a
// simulated round trip of 0, 1 and 20 ms, one query per round trip (as the
// generators ran before batching) against batched.
//
//   bench_network [N ...]        default 10000 100000
//   BENCH_DELAYS=0,1,20          simulated round trips, in ms
//   BENCH_RUNS=3                 timed runs of each batched figure (medians)
//   BENCH_BUDGET=60              seconds a one-query-per-round-trip run may
//                                take; longer ones are extrapolated
//   BENCH_BATCH=1000             statements per round trip when batched

#include "BenchGenerators.h"
#include "ComponentError.h"
#include "DatabaseSession.h"
#include "OdbcSupport.h"
#include "SqliteStandIn.h"
#include "SyntheticDatabase.h"
#include "TdsTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Run {
    double seconds = 0;
    qint64 queries = 0;
    qint64 roundTrips = 0;
    QString script;
};

struct Row {
    QString generator;
    qint64 n = 0;
    int delayMs = 0;
    qint64 queries = 0;
    qint64 roundTripsSingle = 0;
    qint64 roundTripsBatched = 0;
    double single = 0; // one query per round trip, seconds
    bool singleExtrapolated = false;
    double batched = 0; // median
};

Run RunOnce(const Generator& generator, DatabaseSession& session, const TdsTestServer& server, qsizetype perTrip)
{
    Run run;
    session.SetStatementsPerRoundTrip(perTrip);
    session.SetQueryListener([&run](const QString&) { ++run.queries; });
    const qsizetype before = server.Batches().size();
    QElapsedTimer timer;
    timer.start();
    run.script = generator.run(session);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.roundTrips = server.Batches().size() - before;
    session.SetQueryListener(nullptr);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    SqliteStandIn::Install();
    OdbcSupport::Install();

    const std::vector<Generator> generators = BenchmarkGenerators();

    const std::vector<qint64> sizes = BenchmarkSizes(argc, argv, {10000, 100000});
    std::vector<int> delays;
    for (const QString& d : qEnvironmentVariable("BENCH_DELAYS", u"0,1,20"_s).split(u','))
        delays.push_back(d.toInt());
    const int runs = qMax(1, BenchmarkSetting("BENCH_RUNS", 3));
    const double budget = qEnvironmentVariableIsSet("BENCH_BUDGET") ? qEnvironmentVariable("BENCH_BUDGET").toDouble()
                                                                    : 60.0;

    const qsizetype batch = BenchmarkSetting("BENCH_BATCH", int(DatabaseSession::BatchSize));

    std::vector<Row> rows;
    std::map<QString, double> serverCost; // seconds per query, at 0 ms, largest N
    bool scriptsIdentical = true;
    try {
        for (const qint64 n : sizes) {
            QTemporaryDir dir;
            const QString path = QDir(dir.path()).filePath(u"retaguarda.sqlite"_s);
            BuildSyntheticDatabase(path, n, BenchmarkSeed);

            // The scripts every run must give: the embedded session's.
            std::map<QString, QString> expected;
            {
                DatabaseSession local;
                OpenBenchmarkSession(local, u"sqlite:"_s + path);
                for (const Generator& g : generators)
                    expected[g.name] = g.run(local);
            }

            // Seconds per query of a one-query-per-round-trip run at 0 ms, by
            // generator: the base of the extrapolations.
            std::map<QString, double> singlePerQuery;
            for (const int delay : delays) {
                TdsTestServer server(path, TdsServerOptions{.delayMs = delay});
                if (!server.IsRunning())
                    throw ComponentError(u"tds_test_server: "_s + server.ErrorString());
                DatabaseSession session;
                OpenBenchmarkSession(session, server.Connection());
                Print(out, u"N = %1, round trip %2 ms"_s.arg(n).arg(delay));

                for (const Generator& g : generators) {
                    Row row{g.name, n, delay};
                    std::vector<double> times;
                    for (int r = 0; r < runs; ++r) {
                        const Run batched = RunOnce(g, session, server, batch);
                        scriptsIdentical = scriptsIdentical && batched.script == expected[g.name];
                        times.push_back(batched.seconds);
                        row.queries = batched.queries;
                        row.roundTripsBatched = batched.roundTrips;
                    }
                    row.batched = Median(times);
                    row.roundTripsSingle = row.queries;

                    // One query per round trip: measured when it fits the
                    // budget, otherwise its per-query time at 0 ms plus the
                    // delay for each query.
                    const double estimate = singlePerQuery.count(g.name)
                        ? double(row.queries) * (singlePerQuery[g.name] + delay / 1000.0)
                        : double(row.queries) * delay / 1000.0;
                    if (estimate <= budget) {
                        const Run single = RunOnce(g, session, server, 1);
                        scriptsIdentical = scriptsIdentical && single.script == expected[g.name];
                        row.single = single.seconds;
                        row.roundTripsSingle = single.roundTrips;
                        if (delay == 0)
                            singlePerQuery[g.name] = single.seconds / double(qMax<qint64>(1, single.queries));
                    } else {
                        row.single = estimate;
                        row.singleExtrapolated = true;
                    }
                    if (delay == 0)
                        serverCost[g.name] = row.batched / double(qMax<qint64>(1, row.queries));
                    Print(out,
                        u"  %1: %2 queries; one per round trip %3 s%4 (%5 round trips); batched %6 s (%7 round "
                        "trips)"_s.arg(g.name)
                            .arg(row.queries)
                            .arg(row.single, 0, 'f', 2)
                            .arg(row.singleExtrapolated ? u" (extrapolated)"_s : QString())
                            .arg(row.roundTripsSingle)
                            .arg(row.batched, 0, 'f', 2)
                            .arg(row.roundTripsBatched));
                    rows.push_back(row);
                }
            }
        }
    } catch (const ComponentError& error) {
        std::fprintf(stderr, "bench_network: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }

    Print(out, QString());
    Print(out,
        u"| Generator | N | Round trip (ms) | Queries | Round trips: one per query / batched | One per round trip (s) | "
        "Batched (s) | Ratio |"_s);
    Print(out, u"|---|---:|---:|---:|---:|---:|---:|---:|"_s);
    for (const Row& r : rows) {
        Print(out,
            u"| %1 | %2 | %3 | %4 | %5 / %6 | %7%8 | %9 | %10 |"_s.arg(r.generator)
                .arg(r.n)
                .arg(r.delayMs)
                .arg(r.queries)
                .arg(r.roundTripsSingle)
                .arg(r.roundTripsBatched)
                .arg(r.single, 0, 'f', 2)
                .arg(r.singleExtrapolated ? u"*"_s : QString())
                .arg(r.batched, 0, 'f', 2)
                .arg(r.batched > 0 ? QString::number(r.single / r.batched, 'f', 1) : u"-"_s));
    }
    Print(out, u"* extrapolated: queries x (seconds per query of the 0 ms run + the round trip)."_s);
    Print(out, QString());
    for (const auto& [name, seconds] : serverCost)
        Print(out, u"%1: server and driver time per query at 0 ms, batched: %2 us"_s.arg(name).arg(seconds * 1e6, 0, 'f', 1));

    // The targets.
    Print(out, QString());
    bool allMet = scriptsIdentical;
    Print(out, scriptsIdentical ? u"Scripts identical to the embedded session's in every run: met."_s
                                : u"Scripts identical in every run: NOT met."_s);
    const qint64 largest = *std::max_element(sizes.begin(), sizes.end());
    for (const Row& r : rows) {
        if (r.n != largest)
            continue;
        if (r.delayMs == 0) {
            const bool trips = r.generator == u"duplicates"_s || r.roundTripsBatched * 100 <= r.queries;
            const bool notSlower = r.batched <= r.single;
            allMet = allMet && trips && notSlower;
            Print(out, u"%1 at N=%2: round trips %3 %4 queries/100 (%5); at 0 ms batched %6 s %7 one per round trip "
                       "%8 s"_s.arg(r.generator)
                           .arg(r.n)
                           .arg(r.roundTripsBatched)
                           .arg(trips ? u"<="_s : u">"_s)
                           .arg(double(r.queries) / 100.0, 0, 'f', 0)
                           .arg(r.batched, 0, 'f', 2)
                           .arg(notSlower ? u"<="_s : u">"_s)
                           .arg(r.single, 0, 'f', 2));
        }
        if (r.delayMs == 20) {
            for (const Row& base : rows) {
                if (base.n == r.n && base.generator == r.generator && base.delayMs == 0) {
                    const bool flat = r.batched <= 1.5 * base.batched;
                    allMet = allMet && flat;
                    Print(out, u"%1 at N=%2: batched at 20 ms %3 s %4 1.5 x batched at 0 ms (%5 s)"_s.arg(r.generator)
                                   .arg(r.n)
                                   .arg(r.batched, 0, 'f', 2)
                                   .arg(flat ? u"<="_s : u">"_s)
                                   .arg(1.5 * base.batched, 0, 'f', 2));
                }
            }
        }
    }
    Print(out, allMet ? u"All targets met."_s : u"Some targets NOT met."_s);
    return scriptsIdentical ? 0 : 1;
}
