#pragma once

#include <QString>
#include <stdexcept>

// A failure of the database layer. SQLite's result codes are mapped to named kinds so callers can
// tell a broken constraint from a broken file without knowing SQLite's numbers.
class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        Generic,              // SQL error, missing table or column, …
        ConstraintCheck,      // a CHECK constraint failed
        ConstraintPrimaryKey, // a second row with an existing key
        ConstraintUnique,
        ConstraintNotNull,
        Constraint, // any other constraint
        Busy,
        Locked,
        ReadOnly,
        IoError,
        Corrupt, // also a file that is not a database
        Full,
        CannotOpen,
        Mismatch,
        TooBig,
        Range,
        Misuse,
        NullInNotNullColumn, // a read met NULL where the column is declared NOT NULL
        UnknownColumn,       // a condition, order or read named a column the table does not have
        Closed,              // the database went away before the statement ran
    };

    DatabaseError(Kind kind, const QString& message, int sqliteCode = 0);

    // The kind of an (extended) SQLite result code.
    static Kind kindOf(int extendedCode);

    Kind kind() const { return kind_; }
    int sqliteCode() const { return sqliteCode_; }

private:
    Kind kind_;
    int sqliteCode_;
};

// The steps that create or upgrade the schema failed; the file keeps its old version and contents.
class SchemaUpgradeError : public DatabaseError {
public:
    SchemaUpgradeError(const DatabaseError& cause, int fromVersion);

    // The file's user_version when the steps began (0: a new file).
    int fromVersion() const { return fromVersion_; }

private:
    int fromVersion_;
};

// A write refused before any SQL ran because its values lack a column the table requires.
class DatabaseValidationError : public std::invalid_argument {
public:
    DatabaseValidationError(const QString& table, const QString& field);

    // The missing field in lower camel case, as the row record names it.
    const QString& field() const { return field_; }

private:
    QString field_;
};
