// A damaged settings file never stops the program from starting: array sizes far beyond what the
// program writes are read up to its own caps, empty entries are skipped and never written back.
#include "media/MetadataManager.h"
#include "records/UserSettings.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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
};

QTEST_MAIN(TestDamagedSettings)
#include "tst_damagedsettings.moc"
