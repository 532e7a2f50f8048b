/*
 * Checks output bytes against an expected file, or replaces that file when the environment asks
 * for it. matchesFile() only reads a file and hands its bytes to matches(), which makes the
 * decision. A success removes any leftover ".actual" file, and a mismatch writes a new one, so
 * such a file beside an expected one belongs to a comparison that failed.
 */
#include "tests/support/golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

constexpr int kDiffLinesShown = 200;

bool updating()
{
    // Only the exact value "1" turns updating on; "true" or "0" leaves the comparison in place.
    return qEnvironmentVariable("LUMORA_UPDATE_GOLDEN") == QStringLiteral("1");
}

bool write(const QString& path, const QByteArray& bytes)
{
    // A name may contain folders that do not exist yet, and QSaveFile does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile puts the bytes in place only at commit(), so a failed write leaves the earlier
    // file whole.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// `diff -u` of the two files, cut to a readable length.
QString unifiedDiff(const QString& expectedPath, const QString& actualPath)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedPath, actualPath});
    // Also false when the program could not be started. The exit code is not looked at, since diff
    // returns 1 when files differ.
    if (!diff.waitForFinished(10'000))
        return QStringLiteral("(diff could not run: %1)").arg(diff.errorString());
    QStringList lines = QString::fromUtf8(diff.readAllStandardOutput()).split(u'\n');
    // A list of 250 lines keeps its first 200 and ends with "… 50 more lines".
    if (lines.size() > kDiffLinesShown) {
        const auto hidden = lines.size() - kDiffLinesShown;
        lines.resize(kDiffLinesShown);
        lines.append(QStringLiteral("… %1 more lines").arg(hidden));
    }
    return lines.join(u'\n');
}

} // namespace

GoldenFiles::GoldenFiles(QString directory)
    : directory_(std::move(directory))
{}

QString GoldenFiles::treeDirectory()
{
    return QStringLiteral(LUMORA_GOLDEN_DIR);
}

QString GoldenFiles::expectedPath(const QString& name) const
{
    return QDir(directory_).filePath(name);
}

testing::AssertionResult GoldenFiles::matches(const QString& name, const QByteArray& actual) const
{
    // Cleaning resolves inner steps first: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and is accepted.
    const QString cleaned = QDir::cleanPath(name);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || cleaned.startsWith(QStringLiteral("..")))
        return testing::AssertionFailure()
               << "golden file name must be relative and inside the folder: " << name.toStdString();
    const QString expectedFile = expectedPath(cleaned);
    const QString actualFile = actualPath(cleaned);

    if (updating()) {
        if (!write(expectedFile, actual))
            return testing::AssertionFailure() << "could not write " << expectedFile.toStdString();
        QFile::remove(actualFile);
        return testing::AssertionSuccess();
    }

    QFile expected(expectedFile);
    const bool exists = expected.open(QIODevice::ReadOnly);
    if (exists && expected.readAll() == actual) {
        QFile::remove(actualFile);
        return testing::AssertionSuccess();
    }

    // Written before the missing expected file is reported, so a new test leaves its output to
    // look at, and before the diff, which reads both files from disk.
    if (!write(actualFile, actual))
        return testing::AssertionFailure() << "could not write " << actualFile.toStdString();
    if (!exists)
        return testing::AssertionFailure()
               << "no expected file " << expectedFile.toStdString() << "; the output is in "
               << actualFile.toStdString() << " (LUMORA_UPDATE_GOLDEN=1 writes the expected file)";
    return testing::AssertionFailure()
           << expectedFile.toStdString() << " differs from the output, kept in " << actualFile.toStdString()
           << " (LUMORA_UPDATE_GOLDEN=1 accepts it):\n"
           << unifiedDiff(expectedFile, actualFile).toStdString();
}

testing::AssertionResult GoldenFiles::matchesFile(const QString& name, const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return testing::AssertionFailure()
               << "could not read " << path.toStdString() << " to compare with " << name.toStdString();
    return matches(name, file.readAll());
}
