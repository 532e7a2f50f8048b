/*
 * Turns a list of column descriptions into a table's SQL text, fills row structs from query
 * results, and compares, hashes and prints rows. Rows and change sets arrive as void pointers and
 * are touched only through the accessors in each ColumnSchema, so a pointer must lead to the
 * struct those columns were built for. selectList and the positional readInto share the order of
 * columns_, which ties a result column to its field.
 */
#include "app/core/database/table_schema.h"

#include "app/core/database/database_error.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace {

// Adds the quotes without escaping, so the identifier must not contain a double quote itself.
QString quoted(QStringView identifier)
{
    return u'"' + identifier.toString() + u'"';
}

// Booleans share INTEGER; the CHECK written by definition() is what narrows them to 0 and 1.
QString typeName(SqlType type)
{
    switch (type) {
    case SqlType::Text:
        return u"TEXT"_s;
    case SqlType::Real:
        return u"REAL"_s;
    case SqlType::Integer:
    case SqlType::Boolean:
        break;
    }
    return u"INTEGER"_s;
}

// The NULL test has to come first, because std::get would throw on a NULL in a Boolean column.
nlohmann::ordered_json jsonValue(const SqlValue& value, SqlType type)
{
    if (isNull(value))
        return nullptr;
    if (type == SqlType::Boolean)
        return std::get<qint64>(value) != 0;
    if (const auto* text = std::get_if<QString>(&value))
        return text->toStdString();
    if (const auto* integer = std::get_if<qint64>(&value))
        return *integer;
    return std::get<double>(value);
}

// Hashes by the type the value holds; a NULL matches none of them and gives back the seed.
size_t valueHash(const SqlValue& value, size_t seed)
{
    if (const auto* text = std::get_if<QString>(&value))
        return qHash(*text, seed);
    if (const auto* integer = std::get_if<qint64>(&value))
        return qHash(*integer, seed);
    if (const auto* real = std::get_if<double>(&value))
        return qHash(*real, seed);
    return seed;
}

// Keeps "not set" apart from "set to NULL": only an empty optional prints as absent.
QString changeText(const std::optional<SqlValue>& change, SqlType type)
{
    return change ? u"ColumnValue("_s + sqlValueText(*change, type) + u')' : u"ColumnValue.absent()"_s;
}

} // namespace

// Drops each underscore and capitalises the next letter: content_path becomes contentPath. A
// leading underscore capitalises the first letter, and a trailing one just disappears.
QString table_detail::lowerCamel(const QString& sqlName)
{
    QString result;
    result.reserve(sqlName.size());
    bool upper = false;
    for (QChar c : sqlName) {
        if (c == u'_') {
            upper = true;
            continue;
        }
        result.append(upper ? c.toUpper() : c);
        upper = false;
    }
    return result;
}

QString ColumnSchema::quotedName() const
{
    return quoted(sqlName);
}

// A NOT NULL Boolean is_removed with default 0 gives "is_removed" INTEGER NOT NULL DEFAULT 0 CHECK
// ("is_removed" IN (0, 1)). A nullable Boolean can still hold NULL, since SQLite fails a CHECK
// only when it is false.
QString ColumnSchema::definition() const
{
    QString text = quotedName() + u' ' + typeName(type) + (nullable ? u" NULL"_s : u" NOT NULL"_s);
    if (autoIncrementKey)
        text += u" PRIMARY KEY AUTOINCREMENT"_s;
    // Pasted in as SQL, so a text default must bring its own single quotes.
    if (defaultSql)
        text += u" DEFAULT "_s + *defaultSql;
    if (type == SqlType::Boolean)
        text += u" CHECK ("_s + quotedName() + u" IN (0, 1))"_s;
    return text;
}

TableSchema::TableSchema(QString name, QString rowName, QString changesName,
                         std::vector<ColumnSchema> columns, QStringList primaryKey)
    : name_(std::move(name))
    , rowName_(std::move(rowName))
    , changesName_(std::move(changesName))
    , columns_(std::move(columns))
    , primaryKey_(std::move(primaryKey))
{
    for (const QString& key : primaryKey_)
        Q_ASSERT(column(key));
}

QString TableSchema::quotedName() const
{
    return quoted(name_);
}

// Matches the exact spelling, case included. The pointer leads into columns_ and is good only as
// long as this schema lives.
const ColumnSchema* TableSchema::column(QStringView sqlName) const
{
    for (const ColumnSchema& column : columns_) {
        if (column.sqlName == sqlName)
            return &column;
    }
    return nullptr;
}

const ColumnSchema& TableSchema::requireColumn(QStringView sqlName) const
{
    if (const ColumnSchema* found = column(sqlName))
        return *found;
    throw DatabaseError(DatabaseError::Kind::UnknownColumn,
                        u"table "_s + name_ + u" has no column "_s + sqlName);
}

// An existing table is left as it is, so a column added to the list later reaches old databases
// only through addColumnStatement. A table with an autoIncrementKey column must leave primaryKey_
// empty, because SQLite rejects a second PRIMARY KEY.
QString TableSchema::createStatement() const
{
    QStringList parts;
    for (const ColumnSchema& column : columns_)
        parts.append(column.definition());
    if (!primaryKey_.isEmpty()) {
        QStringList keys;
        for (const QString& key : primaryKey_)
            keys.append(quoted(key));
        parts.append(u"PRIMARY KEY ("_s + keys.join(u", "_s) + u')');
    }
    return u"CREATE TABLE IF NOT EXISTS "_s + quotedName() + u" ("_s + parts.join(u", "_s) + u')';
}

// SQLite refuses to add a NOT NULL column without a non-NULL default, so such a column needs
// defaultSql.
QString TableSchema::addColumnStatement(QStringView sqlName) const
{
    return u"ALTER TABLE "_s + quotedName() + u" ADD COLUMN "_s + requireColumn(sqlName).definition();
}

// With alias a, the column id becomes "a"."id" AS "a.id", the name that readInto looks up for the
// same alias. This keeps equal column names apart in a join.
QString TableSchema::selectList(QStringView alias) const
{
    QStringList parts;
    for (const ColumnSchema& column : columns_) {
        if (alias.isEmpty())
            parts.append(column.quotedName());
        else
            parts.append(quoted(alias) + u'.' + column.quotedName() + u" AS "_s +
                         quoted(QString(alias.toString() + u'.' + column.sqlName)));
    }
    return parts.join(u", "_s);
}

void TableSchema::nullInNotNull(const ColumnSchema& column) const
{
    throw DatabaseError(DatabaseError::Kind::NullInNotNullColumn,
                        u"NULL in the NOT NULL column "_s + name_ + u'.' + column.sqlName);
}

// Reads by position: the columns from firstColumn on must follow the order of selectList. In a
// join, the second table starts where the first one's columns end. A throw leaves the fields
// before the bad column already written.
void TableSchema::readInto(void* row, const Statement& statement, int firstColumn) const
{
    int index = firstColumn;
    for (const ColumnSchema& column : columns_) {
        if (!column.read(row, statement, index++))
            nullInNotNull(column);
    }
}

void TableSchema::readInto(void* row, const SqlRow& result, QStringView alias) const
{
    const QString prefix = alias.isEmpty() ? QString() : alias.toString() + u'.';
    for (const ColumnSchema& column : columns_) {
        // Looked up by name, so the order of the result does not matter here; the value is brought
        // to the declared type before the NULL check.
        SqlValue value = coerceSqlValue(result.value(QString(prefix + column.sqlName)), column.type);
        if (!column.nullable && isNull(value))
            nullInNotNull(column);
        column.set(row, value);
    }
}

bool TableSchema::equal(const void* a, const void* b) const
{
    for (const ColumnSchema& column : columns_) {
        if (column.get(a) != column.get(b))
            return false;
    }
    return true;
}

// Uses the same column values as equal(), so rows that are equal there hash alike for the same
// seed. A new column must reach both through columns_.
size_t TableSchema::hash(const void* row, size_t seed) const
{
    QtPrivate::QHashCombine combine;
    for (const ColumnSchema& column : columns_)
        seed = combine(seed, valueHash(column.get(row), 0));
    return seed;
}

// The ordered object keeps its keys in column order, named by fieldName and not by the SQL name.
nlohmann::ordered_json TableSchema::json(const void* row) const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const ColumnSchema& column : columns_)
        object[column.fieldName.toStdString()] = jsonValue(column.get(row), column.type);
    return object;
}

QString TableSchema::rowText(const void* row) const
{
    QStringList fields;
    for (const ColumnSchema& column : columns_)
        fields.append(column.fieldName + u": "_s + sqlValueText(column.get(row), column.type));
    return rowName_ + u'(' + fields.join(u", "_s) + u')';
}

// A null rowid pointer leaves the entry out altogether, while a pointer to an empty optional
// prints it as absent.
QString TableSchema::changesText(const void* changes, const std::optional<SqlValue>* rowid) const
{
    QStringList fields;
    for (const ColumnSchema& column : columns_)
        fields.append(column.fieldName + u": "_s + changeText(column.getChange(changes), column.type));
    if (rowid)
        fields.append(u"rowid: "_s + changeText(*rowid, SqlType::Integer));
    return changesName_ + u'(' + fields.join(u", "_s) + u')';
}

void TableSchema::toChanges(const void* row, void* changes, bool leaveOutNull) const
{
    for (const ColumnSchema& column : columns_) {
        SqlValue value = column.get(row);
        // A skipped column keeps whatever the change set already held, which is absent in a fresh
        // one.
        if (leaveOutNull && column.nullable && isNull(value))
            continue;
        column.setChange(changes, value);
    }
}

// Absent columns keep the row's value; a change that is present but NULL still overwrites it.
void TableSchema::apply(void* row, const void* changes) const
{
    for (const ColumnSchema& column : columns_) {
        if (std::optional<SqlValue> change = column.getChange(changes))
            column.set(row, *change);
    }
}

// The assignments point into columns_, so they must not outlive this schema.
std::vector<ColumnAssignment> TableSchema::present(const void* changes) const
{
    std::vector<ColumnAssignment> assignments;
    for (const ColumnSchema& column : columns_) {
        if (std::optional<SqlValue> change = column.getChange(changes))
            assignments.push_back({&column, std::move(*change)});
    }
    return assignments;
}

// Throws at the first required column that is absent. Only presence is tested here, so a NULL that
// was set explicitly passes.
void TableSchema::validateInsert(const void* changes) const
{
    for (const ColumnSchema& column : columns_) {
        if (column.required() && !column.getChange(changes))
            throw DatabaseValidationError(name_, column.fieldName);
    }
}
