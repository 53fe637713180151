/*
 * Compile-time checks for the database layer: DB_Operation, DBUtil, SQLDBPool, DBOper,
 * DBM::clsDAC, DBM::clsDACResult and the DBM exception family. One function names every member by
 * address and builds objects with each needed constructor, copy and assignment, so any rename,
 * removal or signature change stops the build. Overloads are picked with static_cast, which also
 * fixes their signatures. Because the function never runs, no connection is opened and the literal
 * arguments are never used as real data.
 */
#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/SQLDBPool.h"
#include "DBManager/clsDAC.h"
#include "DBManager/clsDACResult.h"
#include "DBManager/exDBM.h"
#include "database/DB_Operation.h"

// Never called: taking the addresses (and building the objects in code that
// never runs) is enough to keep the names.
void api_data()
{
    // DB_Operation
    DB_Operation db;
    // Pins the single-QString constructor; the literal only has to fit the parameter type.
    DB_Operation db2(QStringLiteral("MYSQL"));
    // Copy construction here and copy assignment on the next line must both stay available.
    DB_Operation copy(db);
    copy = db2;
    (void)static_cast<bool (DB_Operation::*)(QString, int, QString, QString, QString)>(&DB_Operation::openDB);
    (void)static_cast<bool (DB_Operation::*)(QString)>(&DB_Operation::openDB);
    (void)&DB_Operation::OpenDBEx;
    (void)&DB_Operation::closeDB;
    (void)&DB_Operation::isOpen;
    (void)&DB_Operation::getDbName;
    (void)&DB_Operation::connectionName;
    (void)&DB_Operation::engine;
    (void)&DB_Operation::transaction;
    (void)&DB_Operation::commit;
    (void)&DB_Operation::rollback;
    (void)&DB_Operation::excuteSQL;
    (void)&DB_Operation::isTableExist;
    (void)&DB_Operation::openRecordsetBySql;
    (void)&DB_Operation::closeRecordset;
    (void)&DB_Operation::moveFirst;
    (void)&DB_Operation::moveLast;
    (void)&DB_Operation::moveNext;
    (void)&DB_Operation::movePrevious;
    (void)&DB_Operation::moveTo;
    (void)&DB_Operation::recBOF;
    (void)&DB_Operation::recEOF;
    (void)&DB_Operation::getRecordCount;
    (void)&DB_Operation::getFieldCount;
    (void)&DB_Operation::getFieldList;
    (void)&DB_Operation::getFieldTypeNameList;
    (void)&DB_Operation::getMappedObjs;
    (void)&DB_Operation::Locate;
    // A local subclass can name the double-underscore openers whether they are public or
    // protected, because access through a derived class is allowed.
    struct Opener : DB_Operation
    {
        // A member function body is needed because a class scope cannot hold plain statements.
        // names() is compiled but never invoked.
        void names()
        {
            (void)&Opener::__openSqlite;
            (void)&Opener::__openMDB;
            (void)&Opener::__openMDBByUDL;
            (void)&Opener::__connectSqlServer;
            (void)&Opener::__openMySql;
        }
    };

    // DBUtil
    DBUtil util;
    // Pins the two-QString constructor; the argument values are never used, since the code does
    // not run.
    DBUtil util2(QStringLiteral("MASTER.DB3"), QStringLiteral("name"));
    (void)&DBUtil::ResolvePath;
    (void)&DBUtil::OpenPath;
    (void)&DBUtil::OpenDB;
    (void)&DBUtil::IsOpen;
    (void)&DBUtil::Close;
    (void)&DBUtil::Exec;
    (void)&DBUtil::Scan;
    (void)&DBUtil::ExecSql;
    (void)&DBUtil::ScanExec;
    (void)&DBUtil::Query;
    (void)&DBUtil::ScanNext;
    (void)&DBUtil::Scans;
    (void)&DBUtil::Transaction;
    (void)&DBUtil::Commit;
    (void)&DBUtil::Rollback;
    (void)&DBUtil::Tran;
    (void)&DBUtil::TableExist;
    (void)&DBUtil::TableCount;
    (void)&DBUtil::addSQLiteAttachDatabase;
    (void)&DBUtil::detachSQLiteDatabase;
    (void)&DBUtil::connectionName;
    (void)&DBUtil::resolvedPath;
    (void)&DBUtil::databaseName;
    (void)&DBUtil::openCount;
    (void)&DBUtil::tranCount;
    (void)&DBUtil::isNull;

    // SQLDBPool
    (void)&SQLDBPool::GetDB;
    (void)&SQLDBPool::getDB;
    (void)&SQLDBPool::Put;
    (void)&SQLDBPool::Close;

    // DBOper
    (void)&DBOper::Instance;
    (void)&DBOper::Uitl;
    (void)&DBOper::MASTER;
    (void)&DBOper::USER;
    (void)&DBOper::LOCALMASTER;
    (void)&DBOper::CLMASTER;
    (void)&DBOper::UNITDECIMALS;
    (void)&DBOper::DictMiddle;
    (void)&DBOper::GGXH;
    (void)&DBOper::DE_SC04Data;
    (void)&DBOper::DE_SC09;
    (void)&DBOper::DE_SC15Data;
    (void)&DBOper::DE_SC20Data;
    (void)&DBOper::DE_SC21;
    (void)&DBOper::DE_SC95Data;
    (void)&DBOper::DE_19GYData;
    (void)&DBOper::DE_KZJGData;
    (void)&DBOper::XM_N3QDData;
    (void)&DBOper::XM_N8QDData;
    (void)&DBOper::XM_QGQDData;
    (void)&DBOper::ZY_N3QD_SC09;
    (void)&DBOper::ZY_N3QD_SC15;
    (void)&DBOper::ZY_N3QD_SC21;
    (void)&DBOper::ZY_N8QD_SC04;
    (void)&DBOper::ZY_N8QD_SC09;
    (void)&DBOper::ZY_N8QD_SC20;
    (void)&DBOper::ZY_N8QD_SC95;
    (void)&DBOper::ZY_QGQD_SC04;
    (void)&DBOper::ZY_QGQD_SC09;
    (void)&DBOper::ZY_QGQD_SC20;
    (void)&DBOper::ZY_QGQD_SC95;
    (void)&DBOper::AccessorPath;
    (void)&DBOper::AccessorNames;
    (void)&DBOper::Close;
    (void)&DBOper::CloseByDBName;
    (void)&DBOper::Free;
    (void)&DBOper::Debug;
    (void)&DBOper::ReLoad;
    (void)&DBOper::connectionNames;

    // clsDAC
    DBM::clsDAC dac(QStringLiteral("MASTER.DB3"));
    // The bool second argument pins the two-parameter constructor next to the one-argument form
    // above.
    DBM::clsDAC dac2(QStringLiteral("MASTER.DB3"), true);
    // Copy construction, then copy assignment, of clsDAC.
    DBM::clsDAC dac3(dac);
    dac3 = dac2;
    (void)&DBM::clsDAC::closeDB;
    (void)&DBM::clsDAC::execSql;
    (void)&DBM::clsDAC::transaction;
    (void)&DBM::clsDAC::commit;
    (void)&DBM::clsDAC::rollback;
    (void)&DBM::clsDAC::addSQLiteAttachDatabase;
    (void)&DBM::clsDAC::detachSQLiteDatabase;
    (void)&DBM::clsDAC::Exec;
    (void)&DBM::clsDAC::shutdown;
    (void)&DBM::clsDAC::dbUtil;

    // clsDACResult
    DBM::clsDACResult result;
    (void)&DBM::clsDACResult::next;
    (void)&DBM::clsDACResult::previous;
    (void)&DBM::clsDACResult::first;
    (void)&DBM::clsDACResult::last;
    (void)&DBM::clsDACResult::seek;
    (void)&DBM::clsDACResult::at;
    (void)&DBM::clsDACResult::size;
    (void)&DBM::clsDACResult::isValid;
    (void)&DBM::clsDACResult::isSelect;
    (void)&DBM::clsDACResult::nextResult;
    (void)&DBM::clsDACResult::numRowsAffected;
    (void)&DBM::clsDACResult::setForwardOnly;
    (void)&DBM::clsDACResult::numericalPrecisionPolicy;
    (void)&DBM::clsDACResult::record;
    (void)&DBM::clsDACResult::lastError;
    (void)&DBM::clsDACResult::lastInsertId;
    (void)&DBM::clsDACResult::lastQuery;
    (void)&DBM::clsDACResult::colIndex;
    (void)static_cast<QVariant (DBM::clsDACResult::*)(const QString&)>(&DBM::clsDACResult::value);
    (void)static_cast<QVariant (DBM::clsDACResult::*)(int)>(&DBM::clsDACResult::value);
    (void)static_cast<bool (DBM::clsDACResult::*)(int)>(&DBM::clsDACResult::isNull);
    (void)static_cast<bool (DBM::clsDACResult::*)(QString)>(&DBM::clsDACResult::isNull);
    (void)&DBM::clsDACResult::toJson;
    (void)&DBM::clsDACResult::query;

    // The error family
    DBM::exDBMStdOverrider overrider(QStringLiteral("m"));
    // exDBMBase takes a message and an int code. The two what lines that follow differ in
    // constness, return type and noexcept, so each needs its own static_cast. The const char* form
    // has the same shape as std::exception::what.
    DBM::exDBMBase base(QStringLiteral("m"), 7);
    (void)static_cast<QString (DBM::exDBMBase::*)()>(&DBM::exDBMBase::what);
    (void)static_cast<const char* (DBM::exDBMBase::*)() const noexcept>(&DBM::exDBMBase::what);
    (void)&DBM::exDBMBase::code;
    (void)&DBM::exDBMBase::raise;
    (void)&DBM::exDBMBase::clone;
    // Each exception type from here through exDBMUnableToPrepareQuery must be
    // default-constructible.
    DBM::exDBM e0;
    DBM::exDBMEngineNotRegistered e1;
    DBM::exDBMEngineNotSupported e2;
    DBM::exDBMInvalidConnectionString e3;
    DBM::exDBMOpeningFailure e4;
    DBM::exDBMSQLStatementError e5;
    DBM::exDBMTransactionError e6;
    DBM::exDBMUnableToExecuteQuery e7;
    DBM::exDBMUnableToPrepareQuery e8;
    // exDBMConnectionLost takes a message instead. The next line needs a move or copy constructor,
    // since std::move only yields an rvalue.
    DBM::exDBMConnectionLost e9(QStringLiteral("m"));
    DBM::exDBMConnectionLost moved(std::move(e9));
}
