// Clips added to the assembled program while the GUI thread reads the model: the reader never
// waits for a clip's metadata.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/StateLock.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLShotListWidget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

class TestAddingClips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // While the task thread waits for a new clip's metadata (its record handed out, not yet
    // filled), the state lock is free for the GUI thread.
    void theStateLockIsFreeWhileMetadataIsLookedUp()
    {
        constexpr int Clips = 8;
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("cold"));
        QVERIFY(QDir().mkpath(folder));
        QList<QByteArray> ids;
        QStringList paths;
        for (int i = 0; i < Clips; ++i) {
            const QString path = folder + QStringLiteral("/clip%1.mp4").arg(i);
            QVERIFY(QFile::copy(TestClips::h264Large(), path));
            paths << path;
            ids << QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
        }
        AssembledProgram program;
        Controller* controller = program.controller();
        MetadataManager* service = MetadataManager::instance();
        for (const QString& path : paths)
            controller->shotToBeAddedToShotList(path, true);
        VLShotListWidget* shots = program.window()->fileExplorer()->shotList();
        int lookups = 0, refused = 0;
        QElapsedTimer waited;
        waited.start();
        while (shots->topLevelItemCount() < Clips && waited.elapsed() < EventWaitMs) {
            // Only the command adding the clip asks for these records; one handed out and not
            // filled before and after the attempt was being waited for all through it.
            const AssetMetadata* pending = nullptr;
            for (const QByteArray& id : qAsConst(ids)) {
                const AssetMetadata* record = service->metadataForId(id);
                if (record && !service->isFilled(record))
                    pending = record;
            }
            if (pending) {
                StateLock* lock = controller->modelStateLock();
                const bool taken = lock->tryLockForRead();
                if (taken)
                    lock->unlock();
                if (!service->isFilled(pending)) {
                    ++lookups;
                    refused += taken ? 0 : 1;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QCOMPARE(shots->topLevelItemCount(), Clips);
        QVERIFY2(lookups > 0, "no lookup was seen in progress");
        QCOMPARE(refused, 0);
    }
};

QTEST_MAIN(TestAddingClips)
#include "tst_addingclips.moc"
