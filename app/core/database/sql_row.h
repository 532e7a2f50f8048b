#pragma once

#include "app/core/database/sql_value.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// One result row of a custom select, its values reachable by the result column names.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values);

    const QStringList& names() const { return *names_; }
    const std::vector<SqlValue>& values() const { return values_; }

    bool has(QStringView name) const { return indexOf(name) >= 0; }
    // Throws DatabaseError (UnknownColumn) for a name the result does not have.
    const SqlValue& value(QStringView name) const;
    bool isNull(QStringView name) const { return ::isNull(value(name)); }

    // Typed reads; the plain ones throw DatabaseError (NullInNotNullColumn) on NULL.
    QString text(QStringView name) const;
    qint64 integer(QStringView name) const;
    double real(QStringView name) const;
    bool boolean(QStringView name) const;
    std::optional<QString> optionalText(QStringView name) const;
    std::optional<qint64> optionalInteger(QStringView name) const;
    std::optional<double> optionalReal(QStringView name) const;

private:
    int indexOf(QStringView name) const;
    const SqlValue& required(QStringView name, SqlType type, SqlValue& scratch) const;

    std::shared_ptr<const QStringList> names_;
    std::vector<SqlValue> values_;
};
