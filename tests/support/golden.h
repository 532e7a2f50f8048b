#pragma once

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

// Compares what the app writes with an expected file kept in the tree (tests/golden/<name>).
// On a mismatch the actual bytes go to "<name>.actual" beside the expected file and the failure
// shows a unified diff. With LUMORA_UPDATE_GOLDEN=1 in the environment the expected file is
// written instead (review the change before committing it).
class GoldenFiles {
public:
    // The folder of expected files; tests/golden of the source tree unless told otherwise.
    explicit GoldenFiles(QString directory = treeDirectory());

    static QString treeDirectory();

    // `name` is a relative path inside the folder, such as "reader/kernel.json".
    testing::AssertionResult matches(const QString& name, const QByteArray& actual) const;
    // Compares the contents of the file at `path` (one the app wrote).
    testing::AssertionResult matchesFile(const QString& name, const QString& path) const;

    QString expectedPath(const QString& name) const;
    QString actualPath(const QString& name) const { return expectedPath(name) + QStringLiteral(".actual"); }

private:
    QString directory_;
};

// EXPECT_TRUE(matchesGolden("reader/kernel.json", bytes)) against tests/golden.
inline testing::AssertionResult matchesGolden(const QString& name, const QByteArray& actual)
{
    return GoldenFiles().matches(name, actual);
}

inline testing::AssertionResult matchesGoldenFile(const QString& name, const QString& path)
{
    return GoldenFiles().matchesFile(name, path);
}
