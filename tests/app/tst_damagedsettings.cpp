// A damaged settings file never stops the program from starting: array sizes far beyond what the
// program writes are read up to its own caps, empty entries are skipped and never written back,
// and a file Qt's parser cannot read is kept aside.
#include "app/SystemAssembly.h"
#include "media/MetadataManager.h"
#include "records/UserSettings.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

using namespace Velora;
using namespace Velora::Test;

class TestDamagedSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void hugeArraySizes_data()
    {
        QTest::addColumn<QByteArray>("size");
        QTest::newRow("largest int") << QByteArray("2147483647");
        QTest::newRow("hundred thousand") << QByteArray("100000");
    }
    void hugeArraySizes()
    {
        QFETCH(QByteArray, size);
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("favourite"));
        const QString path = UserSettings().fileName();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray ini = "[Favorite]\nFolders\\1\\Path=" + QFile::encodeName(folder) +
                         "\nFolders\\2\\Path=\n"
                         "Folders\\size=" +
                         size +
                         "\n\n[RenderingSettings]\nRenderingPath\\1\\Path=\n"
                         "RenderingPath\\2\\Path=" +
                         QFile::encodeName(folder) + "\nRenderingPath\\size=" + size + "\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        {
            AssembledProgram system;
            QCOMPARE(system.window()->fileExplorer()->favorites(), QStringList{folder});
            auto* destinations = system.window()->renderPage()->findChild<QComboBox*>(
                QStringLiteral("destinationPathsComboBox"));
            QVERIFY(destinations->count() <= VLRenderer::MaxDestinations);
            QVERIFY(destinations->findText(folder) >= 0);
            QCOMPARE(destinations->findText(QString()), -1);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(!written.contains(size), written.constData());
        QVERIFY2(!written.contains("Path=\n"), written.constData());
    }

    // At the favourites' cap a folder more is refused with a message when it is added, and the
    // settings file keeps every favourite it had.
    void favouritesAtTheCap()
    {
        const QString path = UserSettings().fileName();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray ini = "[Favorite]\n";
        QStringList folders;
        for (int i = 1; i <= VLFileExplorer::MaxFavorites; ++i) {
            folders << QStringLiteral("/favourites/folder-%1").arg(i);
            ini += "Folders\\" + QByteArray::number(i) + "\\Path=" + QFile::encodeName(folders.last()) + "\n";
        }
        ini += "Folders\\size=" + QByteArray::number(VLFileExplorer::MaxFavorites) + "\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        const QString refused = TestEnvironment::scratchFolder(QStringLiteral("one-more"));
        {
            AssembledProgram system;
            VLFileExplorer* browser = system.window()->fileExplorer();
            QCOMPARE(browser->favorites(), folders);
            QTreeWidget* places = browser->volumeList();
            answerWhenShown<QMenu>([](QMenu* menu) {
                for (QAction* action : menu->actions()) {
                    if (action->text() == QStringLiteral("Add folder to favorite"))
                        WindowMouse(menu).click(menu->actionGeometry(action).center());
                }
            });
            answerFileDialog(refused);
            QString text;
            answerMessageBox(QMessageBox::Ok, nullptr, &text);
            // The context menu event a right click brings, without the click: a button held by
            // QTest would stay held through the dialogs that open from the menu.
            const QPoint at = places->visualItemRect(places->topLevelItem(0)).center();
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, places->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(places->viewport(), &request);
            QVERIFY2(waitFor([&] { return !text.isEmpty(); }, EventWaitMs),
                     waited("!text.isEmpty()", EventWaitMs));
            QCOMPARE(text,
                     QStringLiteral("You have %1 favourite folders, as many as Velora keeps. Remove one to "
                                    "add %2.")
                         .arg(VLFileExplorer::MaxFavorites)
                         .arg(refused));
            QCOMPARE(browser->favorites(), folders);
            QVERIFY(!browser->findVolumeItem(refused));
        }
        UserSettings settings;
        QCOMPARE(UserSettings::readStringArray(settings, QStringLiteral("Favorite/Folders"),
                                               QStringLiteral("Path"), VLFileExplorer::MaxFavorites + 1),
                 folders);
    }

    // A stored list that claims more room than there is makes Qt's parser throw at every read of
    // its group, the first of them at start-up. The file is kept aside under a name no earlier
    // one has, the user is told where, and the program starts with its defaults; the file it
    // writes then reads clean at the next start. Nothing beside the file is touched.
    void aListQtCannotHold()
    {
        const QString path = UserSettings().fileName();
        QDir folder = QFileInfo(path).absoluteDir();
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // A variant list (type 9) of 2^31 - 1 entries, in the stream version the settings use.
        const QByteArray ini = "[DefaultSettings]\nAutoSaveTimer=120000\n"
                               "Other=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n";
        const QStringList kept{QStringLiteral("Velora.ini.damaged-*")};
        const QString notes = folder.filePath(QStringLiteral("Velora.ini.notes"));
        QVERIFY(TestFiles::write(notes, "the user's own"));
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(TestFiles::write(path, ini));
            LogCapture log;
            QCOMPARE(SystemAssembly::startupRefusal(), QString());
            // By name the newest is last: a later second, or the same one with a number after it.
            const QStringList aside = folder.entryList(kept, QDir::Files, QDir::Name);
            QCOMPARE(aside.size(), round);
            for (const QString& name : aside)
                QCOMPARE(TestFiles::contents(folder.filePath(name)), ini);
            const QStringList said = log.messages().filter(
                QStringLiteral("Velora could not read its settings file %1: a value in it is damaged.")
                    .arg(path));
            QCOMPARE(said.size(), 1);
            QVERIFY2(
                said.first().contains(QStringLiteral("The file is kept as %1, and Velora starts with its "
                                                     "default settings.")
                                          .arg(folder.filePath(aside.last()))),
                qPrintable(said.first()));
            {
                AssembledProgram system;
                QVERIFY(system.window()->isVisible());
                QVERIFY(system.window()->fileExplorer()->favorites().isEmpty());
            }
            // The program's own file, written as it closed.
            QVERIFY(QFile::exists(path));
            QVERIFY(!TestFiles::contents(path).contains("@Variant"));
            QCOMPARE(SystemAssembly::startupRefusal(), QString());
            QCOMPARE(folder.entryList(kept, QDir::Files).size(), round);
        }
        QCOMPARE(TestFiles::contents(notes), QByteArray("the user's own"));
        QVERIFY(folder.remove(QStringLiteral("Velora.ini.notes")));
        for (const QString& name : folder.entryList(kept, QDir::Files))
            QVERIFY(folder.remove(name));
    }
};

QTEST_MAIN(TestDamagedSettings)
#include "tst_damagedsettings.moc"
