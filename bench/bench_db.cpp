// Library databases: taking and giving back a registry connection against
// opening and closing the same file with SQLite's C interface, and Scans over
// 10,000 rows against a plain QSqlQuery loop over the same statement.
//
// Scans has two anchors: the plain loop that collects the same rows (a list
// of column-name maps, the names read once before the loop), which is what
// Scans replaces, and a bare loop that only reads every value and keeps
// nothing, which shows what building the maps costs at all.
#include "BenchRatio.h"

#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>

namespace {

const char* const kScanSql = "select id, code, name, price from item";

// The machine running the benchmarks is shared, so wall time says as much
// about the neighbours as about us. Each iteration is timed by the CPU time
// of this process (std::clock), which excludes time spent waiting for a
// processor; all the work runs on this thread. An iteration runs fn batch
// times so the clock's resolution (1 us) stays small beside it.
template <typename Fn> void timeByCpu(benchmark::State& state, int batch, Fn&& fn)
{
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        for (int i = 0; i < batch; ++i)
            fn();
        state.SetIterationTime(double(std::clock() - start) / CLOCKS_PER_SEC);
    }
}

const int kOpenBatch = 16;

QString masterPath()
{
    return DBOper::AccessorPath(QStringLiteral("MASTER"));
}

// <program folder>/DATABASE/MASTER.DB3 with 10,000 rows in "item".
bool prepareMaster()
{
    const QString path = masterPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_setup"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        ok =
            ok && q.exec(QStringLiteral("create table item(id integer primary key, code text, name text, price real)"));
        ok = ok && db.transaction();
        ok = ok && q.prepare(QStringLiteral("insert into item values(?, ?, ?, ?)"));
        for (int i = 0; ok && i < 10000; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("0101%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("砂浆 M%1").arg(i % 20));
            q.addBindValue(i * 1.25);
            ok = q.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
    return ok;
}

void BM_MasterHoldAndClose(benchmark::State& state)
{
    DBOper* oper = DBOper::Instance();
    timeByCpu(state, kOpenBatch, [oper] {
        DBUtil* db = oper->MASTER();
        benchmark::DoNotOptimize(db);
        oper->Close(db, false);
    });
}

void BM_Sqlite3OpenClose(benchmark::State& state)
{
    const QByteArray path = masterPath().toUtf8();
    timeByCpu(state, kOpenBatch, [&path] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        benchmark::DoNotOptimize(db);
        sqlite3_close(db);
    });
}

// Times one scan per iteration; scan returns the number of rows it read.
template <typename Fn> void timeScan(benchmark::State& state, Fn&& scan)
{
    bool ok = true;
    timeByCpu(state, 1, [&] {
        const int rows = scan();
        ok = ok && rows == 10000;
    });
    if (!ok)
        state.SkipWithError("wrong row count");
}

// Runs fn with a connection of its own to the master file, named name, and
// removes the connection afterwards.
template <typename Fn> void withMasterConnection(const QString& name, Fn&& fn)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(masterPath());
        db.open();
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void BM_Scans10k(benchmark::State& state)
{
    DBUtil* db = DBOper::Instance()->MASTER();
    const QString sql = QString::fromLatin1(kScanSql);
    timeScan(state, [&] {
        const QList<QMap<QString, QVariant>> rows = db->Scans(sql);
        benchmark::DoNotOptimize(rows);
        return rows.size();
    });
    DBOper::Instance()->Close(db, false);
}

// The plain loop a caller would write to collect the rows Scans returns.
void BM_QSqlQueryLoopMaps10k(benchmark::State& state)
{
    withMasterConnection(QStringLiteral("bench_maps"), [&state](QSqlDatabase& db) {
        const QString sql = QString::fromLatin1(kScanSql);
        timeScan(state, [&] {
            QSqlQuery q(db);
            q.exec(sql);
            const QSqlRecord rec = q.record();
            QStringList names;
            for (int i = 0; i < rec.count(); ++i)
                names << rec.fieldName(i);
            QList<QMap<QString, QVariant>> rows;
            while (q.next()) {
                QMap<QString, QVariant> row;
                for (int i = 0; i < names.size(); ++i)
                    row.insert(names.at(i), q.value(i));
                rows.append(row);
            }
            benchmark::DoNotOptimize(rows);
            return rows.size();
        });
    });
}

// The bare loop: every value read, nothing kept.
void BM_QSqlQueryLoop10k(benchmark::State& state)
{
    withMasterConnection(QStringLiteral("bench_plain"), [&state](QSqlDatabase& db) {
        const QString sql = QString::fromLatin1(kScanSql);
        timeScan(state, [&] {
            QSqlQuery q(db);
            q.exec(sql);
            int n = 0;
            while (q.next()) {
                for (int i = 0; i < 4; ++i)
                    benchmark::DoNotOptimize(q.value(i));
                ++n;
            }
            return n;
        });
    });
}

} // namespace

// Several repetitions each, compared by their medians: the machine is shared
// and a single run can be caught by another program's burst.
// Times are per iteration: kOpenBatch cycles for the first pair, one scan
// of 10,000 rows for the second.
BENCHMARK(BM_MasterHoldAndClose)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sqlite3OpenClose)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scans10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_QSqlQueryLoopMaps10k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_QSqlQueryLoop10k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!prepareMaster()) {
        std::fprintf(stderr, "bench_db: cannot create %s\n", qPrintable(masterPath()));
        return 1;
    }
    DBOper::Instance();
    return bench::runWithRatios(
        argc, argv,
        {{"BM_MasterHoldAndClose/repeats:5/manual_time", "BM_Sqlite3OpenClose/repeats:5/manual_time", 2.0},
         {"BM_Scans10k/repeats:5/manual_time", "BM_QSqlQueryLoopMaps10k/repeats:5/manual_time", 1.5},
         {"BM_Scans10k/repeats:5/manual_time", "BM_QSqlQueryLoop10k/repeats:5/manual_time", 2.5}});
}
