/*
 * Sorts SQLite result codes into the named kinds that callers branch on, and words the messages
 * that the database exceptions carry.
 */
#include "app/core/database/database_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

DatabaseError::DatabaseError(Kind kind, const QString& message, int sqliteCode)
    : std::runtime_error(message.toStdString())
    , kind_(kind)
    , sqliteCode_(sqliteCode)
{}

// Takes over the cause's kind and code, so a handler that only knows DatabaseError can still tell
// a full disk from a damaged file; only the text gains the version prefix.
SchemaUpgradeError::SchemaUpgradeError(const DatabaseError& cause, int fromVersion)
    : DatabaseError(cause.kind(),
                    u"schema steps from version %1 failed: "_s.arg(fromVersion) +
                        QString::fromUtf8(cause.what()),
                    cause.sqliteCode())
    , fromVersion_(fromVersion)
{}

DatabaseError::Kind DatabaseError::kindOf(int extendedCode)
{
    // The full code has to be looked at first, because the mask below would fold these four into
    // plain Constraint.
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_CHECK:
        return Kind::ConstraintCheck;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return Kind::ConstraintPrimaryKey;
    case SQLITE_CONSTRAINT_UNIQUE:
        return Kind::ConstraintUnique;
    case SQLITE_CONSTRAINT_NOTNULL:
        return Kind::ConstraintNotNull;
    default:
        break;
    }
    // The low byte of an extended code is its primary code. A foreign key failure is 787, or 3 *
    // 256 + 19, so it matches no case above and the mask leaves 19, SQLITE_CONSTRAINT.
    switch (extendedCode & 0xff) {
    case SQLITE_CONSTRAINT:
        return Kind::Constraint;
    case SQLITE_BUSY:
        return Kind::Busy;
    case SQLITE_LOCKED:
        return Kind::Locked;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    case SQLITE_IOERR:
        return Kind::IoError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Corrupt;
    case SQLITE_FULL:
        return Kind::Full;
    case SQLITE_CANTOPEN:
        return Kind::CannotOpen;
    case SQLITE_MISMATCH:
        return Kind::Mismatch;
    case SQLITE_TOOBIG:
        return Kind::TooBig;
    case SQLITE_RANGE:
        return Kind::Range;
    case SQLITE_MISUSE:
        return Kind::Misuse;
    default:
        return Kind::Generic;
    }
}

DatabaseValidationError::DatabaseValidationError(const QString& table, const QString& field)
    : std::invalid_argument(
          QString(u"missing required field "_s + field + u" for an insert into "_s + table).toStdString())
    , field_(field)
{}
