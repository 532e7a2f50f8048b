/*
 * Tests that Qt's own texts appear in Chinese once its catalogues are installed, and that the
 * program carries on in English without them. The translators and the default locale belong to the
 * whole application, so the fixture takes them away again after each case. Widgets are created
 * only after the installation, and their texts are then read from a text field's menu and from
 * Qt's file dialog. The last case renders the same widgets as pictures and runs only when these
 * are wanted.
 */
#include "account/src/log/unified_log.h"
#include "app/core/platform/qt_translations.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each case starts and ends with Qt in English, as the other tests of this binary expect it.
class QtTranslationsTest : public testing::Test {
protected:
    ~QtTranslationsTest() override
    {
        // findChildren returns a list of its own, so deleting the translators inside the loop does
        // not disturb it. Only direct children of the application are taken, which leaves a
        // translator owned by another object alone.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(QLocale::c());
    }

    static QStringList menuTexts(QLineEdit& field)
    {
        // createStandardContextMenu hands the menu to the caller, so the unique_ptr has to delete
        // it.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts.append(action->text().section(u'\t', 0, 0));
        }
        return texts;
    }
};

} // namespace

TEST_F(QtTranslationsTest, TextFieldMenusAndQtsOwnFileDialogSpeakChinese)
{
    EXPECT_EQ(installQtTranslations(*qApp), (QStringList{u"qtbase"_s, u"qtwebengine"_s}))
        << "scripts/setup installs qt6-translations-l10n";
    EXPECT_EQ(QLocale().name(), u"zh_CN"_s);

    // The field and its menu are made after the installation, because the menu's texts are
    // translated when it is created.
    QLineEdit field(u"文字"_s);
    const QStringList texts = menuTexts(field);
    for (const QString& english : {u"&Undo"_s, u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"Select All"_s})
        EXPECT_FALSE(texts.contains(english)) << texts.join(u' ').toStdString();
    EXPECT_TRUE(texts.contains(u"复制(&C)"_s)) << texts.join(u' ').toStdString();
    EXPECT_TRUE(texts.contains(u"粘贴(&P)"_s)) << texts.join(u' ').toStdString();

    // Qt's own dialog, the one shown where the platform offers none.
    QFileDialog dialog(nullptr, u"选择文件"_s);
    // Set before the buttons are looked up: a native dialog is drawn by the platform and would
    // offer no child widgets to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"取消"_s);
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName), u"文件名称(&N)："_s);
}

TEST_F(QtTranslationsTest, WithoutTheCataloguesQtStaysEnglishAndTheAppGoesOn)
{
    TempHome home;
    FakeClock clock;
    // Starts the log afresh under the temporary home, so that the warnings counted below come from
    // this case.
    UnifiedLog::resetForTesting(clock);
    runTask(UnifiedLog::init());
    QTemporaryDir empty;
    // The folder holds no catalogue at all, so the list of installed ones is empty. The two
    // warnings counted below stand for the two names expected in the first case, qtbase and
    // qtwebengine.
    EXPECT_TRUE(installQtTranslations(*qApp, appLocale(), empty.path()).isEmpty());
    QLineEdit field;
    EXPECT_TRUE(menuTexts(field).contains(u"&Copy"_s));
    int warned = 0;
    for (const auto& record : runTask(UnifiedLog::readRecent()))
        warned += record["tag"] == "QtTranslations" ? 1 : 0;
    EXPECT_EQ(warned, 2) << "one line for each missing catalogue";
}

// Pictures for a person to look at, in warm paper and night, when LUMORA_SCREENSHOT_DIR names a
// folder: Qt's own file dialog and a text field's menu, in Chinese and in the paper's colours.
TEST_F(QtTranslationsTest, PicturesOfTheFileDialogAndTheTextFieldMenu)
{
    const Screenshots shots(std::chrono::milliseconds(0));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // Applying a theme changes the palette of the whole application, so the old one is kept and
    // put back at the end together with an empty style sheet.
    const QPalette palette = QApplication::palette();
    installQtTranslations(*qApp);
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        AppTheme::forPaperTheme(theme).applyTo(*qApp);
        const QString suffix = theme == PaperTheme::night ? u"_night"_s : u"_warm"_s;
        QFileDialog dialog(nullptr, u"选择备份文件"_s, QDir::homePath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(760, 460);
        dialog.show();
        shots.ofWidget(dialog, u"qt_file_dialog"_s + suffix);
        dialog.hide();

        QLineEdit field(u"文字"_s);
        field.show();
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        // The menu is never shown, so the styling and sizing that showing would bring are done by
        // hand before its picture is taken.
        menu->ensurePolished();
        menu->resize(menu->sizeHint());
        shots.ofWidget(*menu, u"qt_field_menu"_s + suffix);
    }
    qApp->setStyleSheet(QString());
    QApplication::setPalette(palette);
}
