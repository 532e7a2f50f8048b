// The pickers start where the user last picked from, or at home, and open large enough.

#include "account/src/utils/file_pickers.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FilePickers, StartAtHomeThenWhereTheUserLastPickedWhileThatFolderExists)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", base.path().toUtf8());
    EXPECT_EQ(file_pickers::startFolder(), QDir::homePath());

    ASSERT_TRUE(QDir(base.path()).mkpath(u"books/2026"_s));
    const QString folder = base.path() + u"/books/2026"_s;
    file_pickers::remember(folder + u"/notes.zip"_s);
    EXPECT_EQ(file_pickers::startFolder(), folder) << "a picked file names its folder";
    file_pickers::remember(base.path() + u"/books"_s);
    EXPECT_EQ(file_pickers::startFolder(), base.path() + u"/books"_s) << "a picked folder is itself";

    // A dialog told to start in a folder that is not there (no "Documents" here) starts at the
    // last folder, not in the program's working directory; it is sized for its columns.
    QWidget window;
    window.resize(1200, 800);
    QFileDialog dialog(&window, u"选择文件夹"_s, base.path() + u"/Documents"_s);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    file_pickers::prepare(dialog, &window);
    EXPECT_EQ(dialog.directory().absolutePath(), base.path() + u"/books"_s);
    EXPECT_EQ(dialog.size(), file_pickers::sizeFor(&window));
    EXPECT_GT(dialog.width(), 606) << "wider than Qt's own default, which cuts the columns";
    EXPECT_GT(dialog.height(), 448);

    ASSERT_TRUE(QDir(base.path() + u"/books"_s).removeRecursively());
    EXPECT_EQ(file_pickers::startFolder(), QDir::homePath()) << "a folder since removed is not offered";
    qputenv("HOME", home);
}
