/*
 * Drives a real browser window with mouse events against clips, broken files and odd folders made
 * under one scratch directory. init() builds a fresh browser before a test and cleanup() destroys
 * it, while the scratch tree, the volume list and the saved settings carry over to later tests. A
 * scan works outside the GUI thread and hands its rows over as queued events, so a test starts it
 * by a click or openFolder() and calls waitForScanEnd() before it reads rows. Dialogs and menus
 * block their caller, so their answer is arranged before the action that opens them.
 */
#include "media/MetadataManager.h"
#include "records/ListItemRole.h"
#include "records/UserSettings.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/ContextRecorder.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowInput.h"
#include "ui/LoadingOverlay.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLVideoScanner.h"
#include "ui/VolumeSource.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Five frames without sound are enough to be recognised as a clip. Callers take an empty result as
// failure, so the return value has to be checked.
QString makeClip(const QString& folder, const QString& name, const QString& extension)
{
    ClipFactory::Clip clip;
    clip.frames = 5;
    clip.audio = false;
    clip.extension = extension;
    return ClipFactory::make(folder, name, clip);
}

// glibc's count of allocated bytes for the whole process, not for the browser alone: compare two
// readings taken in the same state. An allocator that replaces malloc may report 0, which the
// caller must treat as "unknown".
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Replaces any earlier content; the bytes are on disk on return because the QFile closes at the
// end of the scope. A failed QVERIFY leaves just this helper: the test is marked as failed, but
// the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers the next message box with its OK button, clicked with the mouse, and keeps its text.
void answerMessageBox(QString* text)
{
    // This only arranges the answer; the box opens later, in the caller's next step, so the string
    // behind text must still exist then. The text is read before the click because the click
    // closes the box.
    answerWhenShown<QMessageBox>([text](QMessageBox* box) {
        *text = box->text();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        WindowMouse(ok).click(ok->rect().center());
    });
}

// Clicks the menu's action of the given text with the mouse.
void chooseFromMenu(const QString& text)
{
    answerWhenShown<QMenu>([text](QMenu* menu) {
        // The match is on the whole visible text. If no action carries it, nothing is clicked.
        for (QAction* action : menu->actions())
            if (action->text() == text)
                WindowMouse(menu).click(menu->actionGeometry(action).center());
    });
}

QStringList rowTexts(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    // Sorted so that comparisons do not depend on the order in which the rows arrived; expected
    // lists must be written in sorted order too.
    texts.sort();
    return texts;
}

// Reads through its own settings object, so it shows what was stored and not what the browser
// remembers. The order of the array is kept, and a missing array has size 0 and gives an empty
// list.
QStringList favoritesInFile()
{
    UserSettings settings;
    QStringList paths;
    const int count = settings.beginReadArray(QStringLiteral("Favorite/Folders"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        paths << settings.value(QStringLiteral("Path")).toString();
    }
    settings.endArray();
    return paths;
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private:
    QString m_base;
    // What the browser is told about mounted volumes: the function passed to its constructor
    // returns this list at each call. init() does not restore it, so a test that adds a volume
    // must take it out again.
    QStringList m_volumes{QStringLiteral("/")};
    // A test that builds a second browser resets this first. Plain assignment would construct the
    // new browser, and read the settings, before the old one is destroyed.
    std::unique_ptr<VLFileExplorer> m_explorer;

    // Null while no scan covers the window, which is how the tests tell a running scan from a
    // finished one.
    LoadingOverlay* overlay() const { return m_explorer->findChild<LoadingOverlay*>(); }
    // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself.
    void clickVolumeItem(QTreeWidgetItem* item)
    {
        QTreeWidget* list = m_explorer->volumeList();
        WindowMouse(list->viewport()).click(list->visualItemRect(item).center());
    }
    // Waits first for the lookups already in the thread pool, then for the record of each row. The
    // time limit applies per row, and the first row to exceed it ends the check with false.
    static bool allRecordsFilled(const QTreeWidget* list)
    {
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QByteArray id = list->topLevelItem(i)->data(0, AssetIdRole).toByteArray();
            if (!MetadataManager::instance()->waitUntilFilled(MetadataManager::instance()->metadataForId(id),
                                                              ModelAnswerMs))
                return false;
        }
        return true;
    }

    // Call it only after the scan has started, since before that the overlay is absent and the
    // wait succeeds at once. The folder list and the scanner get no wait of their own: they must
    // be released by the time the overlay has gone and the volume list is enabled.
    void waitForScanEnd(int capMs = ModelAnswerMs)
    {
        QVERIFY2(waitFor([&] { return !overlay() && m_explorer->volumeList()->isEnabled(); }, capMs),
                 waited("!overlay() && m_explorer->volumeList()->isEnabled()", capMs));
        QVERIFY(m_explorer->folderList()->isEnabled());
        QVERIFY(!m_explorer->scanner());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_base = TestEnvironment::scratchFolder(QStringLiteral("browser"));
        QDir(m_base).mkpath(QStringLiteral("clips/sub"));
        QVERIFY(!makeClip(m_base + "/clips", "a", "mp4").isEmpty());
        QVERIFY(!makeClip(m_base + "/clips/sub", "b", "mov").isEmpty());
        writeFile(m_base + "/clips/notes.txt", "not a clip");
        // Carries a clip's extension but no movie data, so it passes the name filter of the folder
        // view and must still yield no row in the media list.
        writeFile(m_base + "/clips/garbage.mov", QByteArray(4096, 'x'));
    }
    // The metadata service's lookups log from the thread pool: they must end before the test's logger does.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void init()
    {
        // Installed just while the widgets are constructed, to record the contexts under which
        // their texts are looked up. Translations are found by context, so a changed class or
        // namespace name would lose them.
        ContextRecorder recorder;
        QCoreApplication::installTranslator(&recorder);
        m_explorer = std::make_unique<VLFileExplorer>(nullptr, [this] { return m_volumes; });
        QCoreApplication::removeTranslator(&recorder);
        QCOMPARE(m_explorer->objectName(), QStringLiteral("Velora__VLFileExplorer"));
        QVERIFY(recorder.contexts.contains(QStringLiteral("Velora::VLFileExplorer")));
        m_explorer->resize(1400, 900);
        m_explorer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_explorer.get()));
    }

    void cleanup() { m_explorer.reset(); }

    void clickedFolderIsScannedUnderTheOverlay()
    {
        // The favourite gives m_base an item in the volume list; clicking that item makes the
        // folder the root of the folder view.
        QVERIFY(m_explorer->addFavorite(m_base));
        clickVolumeItem(m_explorer->findVolumeItem(m_base));
        auto* model = static_cast<QFileSystemModel*>(m_explorer->folderList()->model());
        QTreeView* folders = m_explorer->folderList();
        QCOMPARE(model->filePath(folders->rootIndex()), m_base);
        const QModelIndex clips = model->index(m_base + "/clips");
        // QFileSystemModel reads folders in the background, so the row has no rectangle to click
        // until its entry has been loaded and laid out.
        QVERIFY2(waitFor([&] { return !folders->visualRect(clips).isEmpty(); }, ModelAnswerMs),
                 waited("!folders->visualRect(clips).isEmpty()", ModelAnswerMs));

        // The folder view lists clips and folders, never the text file.
        folders->expand(clips);
        QVERIFY2(waitFor([&] { return model->rowCount(clips) == 3; }, ModelAnswerMs),
                 waited("model->rowCount(clips) == 3", ModelAnswerMs));
        QStringList names;
        for (int row = 0; row < model->rowCount(clips); ++row)
            names << model->index(row, 0, clips).data().toString();
        names.sort();
        QCOMPARE(names, QStringList({"a.mp4", "garbage.mov", "sub"}));

        WindowMouse(folders->viewport()).click(folders->visualRect(clips).center());
        // Checked without a wait: the overlay must be up and both lists locked when the click
        // returns, or a second click could start another scan.
        QVERIFY(overlay() && overlay()->isVisible());
        QCOMPARE(overlay()->parentWidget()->objectName(), QStringLiteral("explorerContainer"));
        QVERIFY(!m_explorer->volumeList()->isEnabled());
        QVERIFY(!folders->isEnabled());
        waitForScanEnd();

        const QTreeWidget* media = m_explorer->mediaList();
        // b.mov lies in clips/sub, so the scan goes down into subfolders, while garbage.mov is
        // left out because it cannot be read.
        QCOMPARE(rowTexts(media), QStringList({"a.mp4", "b.mov"}));
        for (int i = 0; i < media->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = media->topLevelItem(i);
            const QFileInfo file(row->data(0, SourcePathRole).toString());
            QCOMPARE(row->toolTip(0), file.filePath());
            // The id is the MD5 of the path and not of the content: two copies of one clip have
            // different ids, and a renamed clip gets a new one.
            QCOMPARE(row->data(0, AssetIdRole).toByteArray(),
                     QCryptographicHash::hash(file.filePath().toUtf8(), QCryptographicHash::Md5));
            QCOMPARE(row->data(0, ModifiedTextRole).toString(),
                     file.lastModified().toString("yyyy-MM-dd HH:mm:ss"));
        }

        // A file click shows that one file.
        WindowMouse(folders->viewport())
            .click(folders->visualRect(model->index(m_base + "/clips/a.mp4")).center());
        // Compared directly after the click, so a single file must be listed before the click
        // returns.
        QCOMPARE(rowTexts(media), QStringList({"a.mp4"}));
        m_explorer->removeFavorite(m_base);
    }

    void favouritesAreKeptInTheSettings()
    {
        const QString folder = m_base + "/favourite";
        QVERIFY(QDir().mkpath(folder));
        // Arranged first because addFavFolder() returns only when the dialog has closed.
        // "fileNameEdit" is the line edit inside Qt's own dialog, so a native dialog would not
        // offer it.
        answerWhenShown<QFileDialog>([folder](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Set, not typed: typing opens the name completer, whose popup races the accept.
            name->setText(folder);
            // Called by name because accept() is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        m_explorer->addFavFolder();
        QCOMPARE(m_explorer->favorites(), QStringList{folder});
        // A duplicate is refused with false and leaves both the list and the stored array as they
        // were.
        QVERIFY(!m_explorer->addFavorite(folder));
        QCOMPARE(m_explorer->favorites(), QStringList{folder});
        QCOMPARE(favoritesInFile(), QStringList{folder});
        QVERIFY(m_explorer->findVolumeItem(folder)->data(0, FavoriteRole).toBool());

        // A new browser reads them back.
        m_explorer.reset();
        init();
        QCOMPARE(m_explorer->favorites(), QStringList{folder});

        // A favourite deleted behind the browser's back gives the warning when clicked.
        QVERIFY(QDir(folder).removeRecursively());
        QString warning;
        answerMessageBox(&warning);
        clickVolumeItem(m_explorer->findVolumeItem(folder));
        // No wait is needed: the box is modal, so the click returns only after the box has been
        // answered and the text stored.
        QCOMPARE(warning, QStringLiteral("The selected path is currently not available."));

        // Removed through the volume list's menu.
        QTreeWidget* places = m_explorer->volumeList();
        const QPoint at = places->visualItemRect(m_explorer->findVolumeItem(folder)).center();
        chooseFromMenu(QStringLiteral("Remove from favorite"));
        // Sent to the window, in window coordinates, because Qt derives the context menu event
        // from mouse input that arrives at a window; a press sent straight to a widget would open
        // no menu.
        QTest::mouseClick(places->window()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          places->viewport()->mapTo(places->window(), at));
        QVERIFY2(waitFor([&] { return !m_explorer->findVolumeItem(folder); }, ModelAnswerMs),
                 waited("!m_explorer->findVolumeItem(folder)", ModelAnswerMs));
        QVERIFY(m_explorer->favorites().isEmpty());
        QVERIFY(favoritesInFile().isEmpty());
    }

    // Favourites far beyond the hundred an older cap kept are all shown, and all kept, in order.
    void favouritesBeyondAHundredAreKept()
    {
        // The browser writes its favourites as it goes.
        m_explorer.reset();
        QStringList folders;
        {
            UserSettings settings;
            // Clears the group first, so that entries of an earlier test do not mix with the 150
            // written here. The inner scope ends the settings object before init() lets a browser
            // read the array.
            settings.remove(QStringLiteral("Favorite"));
            settings.beginWriteArray(QStringLiteral("Favorite/Folders"));
            for (int i = 0; i < 150; ++i) {
                folders << m_base + QStringLiteral("/favourite-%1").arg(i);
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("Path"), folders.last());
            }
            settings.endArray();
        }
        init();
        // None of these 150 folders exists on disk, so this also shows that loading keeps
        // favourites whose folder is missing.
        QCOMPARE(m_explorer->favorites(), folders);
        const QString added = m_base + QStringLiteral("/favourite-added");
        QVERIFY(QDir().mkpath(added));
        answerWhenShown<QFileDialog>([added](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(added);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        m_explorer->addFavFolder();
        folders << added;
        QCOMPARE(m_explorer->favorites(), folders);
        m_explorer.reset();
        // The added folder must be the 151st entry, after the 150 in their old order.
        QCOMPARE(favoritesInFile(), folders);
        init();
        QCOMPARE(m_explorer->favorites(), folders);
        QVERIFY(m_explorer->findVolumeItem(added));
        UserSettings().remove(QStringLiteral("Favorite"));
    }

    void polledVolumesArriveAndLeaveOnce()
    {
        const QString volume = QStringLiteral("/media/card/");
        // The volumes are the children of the first top-level item. Their number is measured
        // before the change, so the test does not rely on what else is listed there.
        QTreeWidgetItem* volumes = m_explorer->volumeList()->topLevelItem(0);
        const int before = volumes->childCount();
        m_volumes << volume;
        // Polled by hand instead of waiting for a timer. The second poll sees the same list and
        // must not add the volume again.
        m_explorer->volumeSource()->poll();
        m_explorer->volumeSource()->poll();
        QCOMPARE(volumes->childCount(), before + 1);
        QVERIFY(m_explorer->findVolumeItem(volume));
        m_volumes.removeAll(volume);
        m_explorer->volumeSource()->poll();
        QCOMPARE(volumes->childCount(), before);
        QVERIFY(!m_explorer->findVolumeItem(volume));
    }

    // Bit 0 stands for A, bit 1 for B and so on, and the lowest set bit wins. Mask 6 has bits 1
    // and 2 set and gives B:/, while bit 26 lies past Z and gives an empty string.
    void driveFromUnitMask_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QString>("drive");
        QTest::newRow("none") << 0u << QString();
        QTest::newRow("A") << 1u << "A:/";
        QTest::newRow("C") << 4u << "C:/";
        QTest::newRow("lowest of two") << 6u << "B:/";
        QTest::newRow("Z") << (1u << 25) << "Z:/";
        QTest::newRow("past Z") << (1u << 26) << QString();
    }
    void driveFromUnitMask()
    {
        QFETCH(quint32, mask);
        QFETCH(QString, drive);
        QCOMPARE(VolumeSource::driveFromUnitMask(mask), drive);
    }

    void rowsOfAnEarlierScanNeverReachTheNextFolder()
    {
        const QString other = m_base + "/other";
        QVERIFY(QDir().mkpath(other));
        QVERIFY(!makeClip(other, "c", "mp4").isEmpty());
        // The loop below sleeps without running events, so whatever the scan posted stays queued.
        // Waiting with qWait() would deliver the rows and leave nothing to test.
        m_explorer->openFolder(QDir(m_base + "/clips"));
        // Let the first scan end with its rows and notice queued, undelivered.
        while (!m_explorer->scanner()->isFinished())
            QThread::msleep(5);
        m_explorer->openFolder(QDir(other));
        waitForScanEnd();
        // One more pass through the event queue, so that a late row of the first folder would show
        // up before the comparison.
        QTest::qWait(0);
        QCOMPARE(rowTexts(m_explorer->mediaList()), QStringList{"c.mp4"});
    }

    // Under the leak checker: rows posted to a browser that goes before taking them are freed.
    void rowsQueuedWhenTheBrowserGoesAreFreed()
    {
        const QString folder = m_base + "/many";
        QVERIFY(QDir().mkpath(folder));
        const QString clip = m_base + "/clips/a.mp4";
        for (int i = 0; i < 300; ++i)
            QVERIFY(QFile::copy(clip, QStringLiteral("%1/c%2.mp4").arg(folder).arg(i)));
        const auto rebuild = [this] {
            m_explorer = std::make_unique<VLFileExplorer>(nullptr, [this] { return m_volumes; });
            m_explorer->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_explorer.get()));
        };
        m_explorer->openFolder(QDir(folder));
        // The first scan opens each of the 300 files: over 30 s under the sanitizers on two cores.
        waitForScanEnd(EventWaitMs);
        QCOMPARE(m_explorer->mediaList()->topLevelItemCount(), 300);
        // The service reads each file once, in the background: its records are what it keeps.
        QVERIFY(allRecordsFilled(m_explorer->mediaList()));
        // The starting figure is taken with a rebuilt, shown and idle browser, the same state in
        // which each round ends. The scan before it has already filled the metadata records, so
        // they do not count as growth.
        m_explorer.reset();
        rebuild();
        if (heapInUse() == 0)
            QSKIP("this allocator does not report its use");
        // The browser goes with every batch of each scan still queued to it. A row, with its
        // texts and data, holds well over 300 bytes: five scans must leave less than that a row.
        const size_t start = heapInUse();
        for (int round = 0; round < 5; ++round) {
            m_explorer->openFolder(QDir(folder));
            while (!m_explorer->scanner()->isFinished())
                QThread::msleep(5);
            m_explorer.reset();
            rebuild();
        }
        // The sizes are unsigned: min() keeps a heap that shrank below the start from wrapping
        // round to a huge growth.
        const size_t grown = heapInUse() - std::min(start, heapInUse());
        // 5 scans of 300 rows at 300 bytes make 450,000 bytes, less than the rows would hold if
        // they had all been left behind.
        QVERIFY2(grown < 5 * 300 * 300,
                 qPrintable(QStringLiteral("heap grew by %1 bytes in five scans of 300 rows").arg(grown)));
    }

    void cancelEndsAScanOfBrokenFiles()
    {
        const QString folder = m_base + "/broken";
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 300; ++i)
            writeFile(QStringLiteral("%1/broken%2.mov").arg(folder).arg(i), QByteArray(2048, char(i)));
        QVERIFY(!makeClip(folder, "good", "mp4").isEmpty());
        m_explorer->openFolder(QDir(folder));
        // A guarded pointer, because the click may run events that end the scan and delete the
        // overlay.
        const QPointer<LoadingOverlay> cover = overlay();
        QPushButton* cancel = cover->findChild<QPushButton*>();
        WindowMouse(cancel).click(cancel->rect().center());
        // The click's own event processing may already have delivered the end of the scan.
        QVERIFY(!cover || cover->isCancelled());
        waitForScanEnd();
        const QStringList kept = rowTexts(m_explorer->mediaList());
        // How far the scan got before the cancel is a matter of timing, so either result is right;
        // a broken file must not appear in any case.
        QVERIFY(kept.isEmpty() || kept == QStringList{"good.mp4"});
        // Leaves time for rows still on their way, which must not be added after the scan has
        // ended.
        QTest::qWait(50);
        QCOMPARE(rowTexts(m_explorer->mediaList()), kept);
    }

    void awkwardFoldersEndTheScan()
    {
        const QString folder = m_base + "/awkward";
        QVERIFY(QDir().mkpath(folder + "/locked"));
        QVERIFY(!makeClip(folder, "only", "mp4").isEmpty());
        writeFile(folder + "/locked/hidden.mov", "x");
        // A link back to its own folder: a scan that followed it would descend without end.
        QVERIFY(QFile::link(folder, folder + "/loop"));
        // Opening a pipe for reading blocks until a writer comes, so a scan that opened it by its
        // extension would hang.
        QVERIFY(::mkfifo(QFile::encodeName(folder + "/pipe.mov").constData(), 0600) == 0);
        writeFile(folder + "/new\nline.mov", "garbage");
        // These bytes are not valid UTF-8 and cannot survive in a QString, so the file is created
        // with open() and later removed with unlink() by its raw name.
        const QByteArray badName = QFile::encodeName(folder) + "/bad\xff\xfe.mov";
        const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QDir(folder).mkpath(QStringLiteral("many"));
        for (int i = 0; i < 10000; ++i)
            writeFile(QStringLiteral("%1/many/%2.txt").arg(folder).arg(i), QByteArray());
        // Without permissions the folder cannot be listed by an ordinary user. They are given back
        // after the scan, or the folder could not be deleted below.
        QVERIFY(::chmod(QFile::encodeName(folder + "/locked").constData(), 0) == 0);

        m_explorer->openFolder(QDir(folder));
        waitForScanEnd();
        ::chmod(QFile::encodeName(folder + "/locked").constData(), 0700);
        QCOMPARE(rowTexts(m_explorer->mediaList()), QStringList{"only.mp4"});

        ::unlink(badName.constData());

        // A folder deleted while it is scanned.
        m_explorer->openFolder(QDir(folder));
        QVERIFY(QDir(folder).removeRecursively());
        waitForScanEnd();
        // The clip may or may not have been read before it was deleted, so no row and one row are
        // both right.
        QVERIFY(m_explorer->mediaList()->topLevelItemCount() <= 1);
    }

    void onlyTheOwnCacheFolderIsCleared()
    {
        const QString own = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).value(0);
        QVERIFY(!own.isEmpty());
        QVERIFY(QDir().mkpath(own + "/entries"));
        const QString outside = m_base + "/keep";
        QVERIFY(QDir().mkpath(outside));
        // The own folder followed by ".." starts with the allowed path but names its parent, so
        // comparing prefixes would not be enough. The empty path must be refused too.
        for (const QString& path : {outside, QDir::homePath(), QStringLiteral("/"), own + "/..", QString()})
            QVERIFY2(!VLFileExplorer::removeCacheFolder(path), qPrintable(path));
        QVERIFY(QDir(outside).exists());
        m_explorer->clearCacheFolder();
        QVERIFY(!QDir(own).exists());
    }
};

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
