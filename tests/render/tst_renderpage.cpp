/*
 * Drives the render page through simulated clicks, keys and controller signals, then compares what
 * the page shows, stores in the settings and leaves on disk. Tests build their own PageWindow,
 * except the rows of everySignalOfTheRunReachesThePage, which share one finished run held in
 * m_signalRun. Clips come in two kinds: clip() makes a movie that can be rendered, in the folder
 * that initTestCase sets up, while listedClip() fills only a record, which is enough where no
 * frame is read. Stored settings are cleared before every test and data row, so a page starts from
 * defaults unless the test writes settings first.
 */
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "platform/DesktopLauncher.h"
#include "records/ListItemRole.h"
#include "records/OwnTemporaryName.h"
#include "records/UserSettings.h"
#include "render/RenderStatus.h"
#include "render/ResolutionChooser.h"
#include "render/VLRenderItemDelegate.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "render/t_OutputSettings.h"
#include "tests/render/ExportHarness.h"
#include "tests/render/RenderPageWindow.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

using namespace Velora;
using namespace Velora::Test;

namespace {

// QCOMPARE wants the same type on both sides and status() gives an int, so the enum values are
// converted here.
constexpr int Queued = int(RenderStatus::Queued);
constexpr int Done = int(RenderStatus::Done);

// A row without this role gives an invalid variant, which toInt() turns into 0, the same number as
// a clip with no frame written yet. A test that waits for progress therefore looks for a value
// above 0.
int status(const QTreeWidgetItem* row)
{
    return row->data(0, RenderStatusRole).toInt();
}

// Records the folders the show-in-folder icon would open, for as long as it lives.
struct RecordedLauncher
{
    // The opener keeps a pointer to this object, so the object must stay where it was built while
    // the opener is installed. It answers true, which reports the folder as opened although
    // nothing is launched.
    RecordedLauncher()
        : previous(DesktopLauncher::setOpener([this](const QString& folder) {
              folders << folder;
              return true;
          }))
    {
    }
    // Puts the former opener back, since the installed one would write into a list that no longer
    // exists.
    ~RecordedLauncher() { DesktopLauncher::setOpener(previous); }

    // Declared before previous because members are built in this order, and the initializer of
    // previous installs the opener that appends to this list.
    QStringList folders;
    DesktopLauncher::Opener previous;
};

// Texts come in index order, so comparing the result with a list checks order and count as well as
// wording.
QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestRenderPage : public QObject
{
    Q_OBJECT
private:
    // Folder for the generated movies, set once in initTestCase and handed to the harness by
    // clip().
    QString m_clips;

    // One run of three clips, written whole, with a notice, and failing, that makes the run's
    // manager send each of its signals once at least.
    struct SignalRun
    {
        // Members are destroyed in reverse order, so the clips go while this page still exists.
        PageWindow w;
        std::vector<std::unique_ptr<OwnedClip>> clips;
        QString destination;
        // Stays false when the wait times out, so the test can report that the page never saw the
        // end of the run.
        bool finished = false;
    };
    // QtTest uses one object for all data rows, so a run made by the first row is still here for
    // the next. It stays null when making it failed, and the next row then tries again.
    std::unique_ptr<SignalRun> m_signalRun;

    // The order of the clips is the order of the rows, 0 to 2, in which the test looks for them.
    // Failures come back as null instead of through QVERIFY, because that macro returns without a
    // value and can't be used in a function that has to return one.
    std::unique_ptr<SignalRun> runForSignals()
    {
        auto run = std::make_unique<SignalRun>();
        run->clips.push_back(clip("whole", 4));
        // Two seconds at 25 frames per second give 50 frames, with sound for the first second
        // only. That gap is what brings the notice about the sound.
        const QString shortSound =
            ClipFactory::make("page-short-sound.mp4", ClipFactory::numberedVideo("64x36", "25", 2)
                                                          << ClipFactory::tone(48000, 1.0) << "-c:v"
                                                          << "libx264"
                                                          << "-c:a"
                                                          << "aac");
        auto record = std::make_unique<AssetMetadata>();
        // The path is tested first, so that a movie that couldn't be made is not passed on to be
        // read.
        if (shortSound.isEmpty() || !ExportHarness::fillAsset(shortSound, record.get()))
            return nullptr;
        run->clips.push_back(std::make_unique<OwnedClip>(std::move(record)));
        // Listed, but its file is not there.
        run->clips.push_back(listedClip("failing", 5));
        run->destination = TestEnvironment::scratchFolder("signal run");
        if (!run->w.startRun(run->clips, run->destination))
            return nullptr;
        // A plain pointer that the lambda can copy, which a unique_ptr doesn't allow. The run is
        // still owned by the local variable, which outlives the wait.
        SignalRun* r = run.get();
        // Waiting processes events, which the page needs to follow the run to its end.
        run->finished = QTest::qWaitFor([r] { return !r->w.page->isRendering(); }, EventWaitMs);
        return run;
    }

    // The pointer returned is never null, so whether the movie was made has to be read from the
    // asset member, as aNewRunCountsItsSpeedFromZero does.
    std::unique_ptr<OwnedClip> clip(const QString& name, int frames)
    {
        return std::make_unique<OwnedClip>(
            ExportHarness::asset(m_clips, name, ExportHarness::tinyClip(frames)));
    }
    // A clip of the shot list whose file is never read; its record is filled.
    static std::unique_ptr<OwnedClip> listedClip(const QString& name, uint frames, uint start = 0,
                                                 uint end = 0)
    {
        auto record = std::make_unique<AssetMetadata>();
        record->filled = true;
        record->name = name + ".mp4";
        record->path = "/clips/" + record->name;
        record->frames = frames;
        auto owned = std::make_unique<OwnedClip>(std::move(record));
        owned->item.setStartingPoint(start);
        // An end of 0 stands for the last frame: listedClip("a", 100) runs from 0 to 100. A clip
        // that really ends at 0 can't be asked for here.
        owned->item.setEndingPoint(end ? end : frames);
        return owned;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before a page is built, so that numbers in the compared texts don't depend on the
        // language settings of the machine.
        QLocale::setDefault(QLocale::c());
        // When this fails, QtTest runs none of the tests, so they can rely on the services being
        // up.
        QVERIFY(ExportHarness::startUpServices());
        m_clips = TestEnvironment::scratchFolder("clips");
    }
    void cleanupTestCase()
    {
        // The shared run is a member and would otherwise last until the test object goes, which is
        // after the services its page and clips were built on have been shut down.
        m_signalRun.reset();
        MetadataManager::deleteInstance();
        ExportHarness::shutDownServices();
    }
    // Pages save destinations and options, so without this a test would start with what an earlier
    // one left behind.
    void init() { UserSettings().clear(); }

    void rowsFollowTheShotList()
    {
        PageWindow w;
        Controller controller;
        w.page->setController(&controller);
        const auto a = listedClip("a", 100);
        const auto b = listedClip("b", 100, 10, 100);
        const auto c = listedClip("c", 50);
        // The last argument is the place in the list. -1 appends, and so does 5, which lies beyond
        // the single row present when b arrives. With c then put at 0 the order is c, a, b.
        emit controller.sequenceItemListShouldRefresh(&a->item, false, -1);
        emit controller.sequenceItemListShouldRefresh(&b->item, false, 5);
        // An undone deletion puts the clip back at its place.
        emit controller.sequenceItemListShouldRefresh(&c->item, false, 0);
        QCOMPARE(w.queue()->topLevelItemCount(), 3);
        QCOMPARE(w.row(0)->text(0), QString("c.mp4"));
        QCOMPARE(w.row(2)->text(0), QString("b.mp4"));
        const QTreeWidgetItem* row = w.row(2);
        QCOMPARE(row->checkState(0), Qt::Checked);
        QCOMPARE(row->data(0, SourcePathRole).toString(), QString("/clips/b.mp4"));
        QCOMPARE(row->data(0, SequenceItemIdRole).toByteArray(), b->item.getUuid().toByteArray());
        QCOMPARE(status(row), Queued);
        // A trimmed start with the end at the last frame: frames - start.
        const QModelIndex index = w.queue()->model()->index(2, 0);
        QCOMPARE(VLRenderItemDelegate::frameCount(index), 90);
        emit controller.startingPointShouldRefresh(&b->item.getUuid(), 20);
        // Both trims count: frames 20 to 60 leave 60 - 20 = 40.
        emit controller.endingPointShouldRefresh(&b->item.getUuid(), 60);
        QCOMPARE(row->data(0, StartingPointRole).toUInt(), 20u);
        QCOMPARE(VLRenderItemDelegate::frameCount(index), 40);
        // Reports for a clip without a row change nothing.
        const QUuid stranger = QUuid::createUuid();
        w.queue()->sequenceItemRenderingProgress(&stranger, Done);
        // With true the row is taken out instead of added. Of c, a, b the rows c and b remain, and
        // the ids are expected in that order.
        emit controller.sequenceItemListShouldRefresh(&a->item, true, -1);
        QCOMPARE(w.queue()->topLevelItemCount(), 2);
        // The caller owns the list. A queue without a checked row gives null and not an empty
        // list, as the last check of this test shows, so the pointer is tested before it is read.
        std::unique_ptr<QList<QByteArray>> checked(w.queue()->getCheckedUuids());
        QVERIFY(checked);
        QCOMPARE(*checked,
                 (QList<QByteArray>{c->item.getUuid().toByteArray(), b->item.getUuid().toByteArray()}));
        // The Controller's empty answer gives the controls back.
        w.child<QPushButton>("renderClipsButton")->click();
        QVERIFY(!w.child<QWidget>("sideContainer")->isEnabled());
        // The click has locked the side controls until an answer comes, and the test gives that
        // answer itself. It keeps no pointer to the list, so freeing it is left to the receiving
        // side.
        emit controller.rendererShouldStartRendering(new QList<const SequenceItem*>);
        QVERIFY(w.child<QWidget>("sideContainer")->isEnabled());
        QVERIFY(w.tabs->isEnabled());
        emit controller.listShouldReset();
        QCOMPARE(w.queue()->topLevelItemCount(), 0);
        QVERIFY(!w.queue()->getCheckedUuids());
    }

    void checkBoxesByClickAndSpace()
    {
        PageWindow w;
        // The clicks below are aimed at row rectangles, which are settled only once the window is
        // shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, EventWaitMs));
        // Held by pointer, so that the address of an item already given to the queue stays the
        // same while the vector grows.
        std::vector<std::unique_ptr<OwnedClip>> clips;
        for (const char* name : {"a", "b", "c"}) {
            clips.push_back(listedClip(name, 10));
            w.queue()->shotListChanged(&clips.back()->item, false);
        }
        // Asks the queue's delegate where the box lies within the row, and does so anew for each
        // click. The cast relies on the queue using this delegate class.
        const auto checkBoxAt = [&](int i) {
            return static_cast<const VLRenderItemDelegate*>(w.queue()->itemDelegate())
                ->checkBoxRect(w.rowRect(i))
                .center();
        };
        w.row(0)->setSelected(true);
        w.row(1)->setSelected(true);
        // An unselected row: only it is selected and toggled.
        w.mouse().click(checkBoxAt(2));
        QCOMPARE(w.row(2)->checkState(0), Qt::Unchecked);
        QCOMPARE(w.row(0)->checkState(0), Qt::Checked);
        QCOMPARE(w.queue()->selectedItems(), QList<QTreeWidgetItem*>{w.row(2)});
        // A selected row: every selected row takes its new state and the selection stays.
        w.queue()->clearSelection();
        w.row(0)->setSelected(true);
        w.row(1)->setSelected(true);
        w.mouse().click(checkBoxAt(0));
        QCOMPARE(w.row(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(w.row(1)->checkState(0), Qt::Unchecked);
        // An ordinary click on a row would leave that row alone selected. Two selected rows show
        // that a click on the box leaves the selection as it was.
        QCOMPARE(w.queue()->selectedItems().size(), 2);
        // Space gives the selection the toggled state of its first row.
        w.row(2)->setSelected(true);
        // The two clicks have left all three rows unchecked, so the first row turns to checked and
        // the others take that state from it.
        QTest::keyClick(w.queue(), Qt::Key_Space);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.row(i)->checkState(0), Qt::Checked);
        // During a run neither changes anything.
        w.queue()->setSelectionMode(QAbstractItemView::NoSelection);
        w.mouse().click(checkBoxAt(1));
        QTest::keyClick(w.queue(), Qt::Key_Space);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.row(i)->checkState(0), Qt::Checked);
    }

    void showInFolderOpensTheOutputFolder()
    {
        PageWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, EventWaitMs));
        RecordedLauncher launcher;
        const auto a = listedClip("a", 10);
        const auto b = listedClip("b", 10);
        w.queue()->shotListChanged(&a->item, false);
        w.queue()->shotListChanged(&b->item, false);
        const QString output = TestEnvironment::scratchFolder("shown");
        w.queue()->setOutputFolder(output);
        // The order of these steps is the point: the folder is set, the clip is reported done, and
        // then the folder changes. The row has to keep the folder that was current at the report,
        // not the later one.
        w.queue()->sequenceItemRenderingProgress(&a->item.getUuid(), Done);
        w.queue()->setOutputFolder("/elsewhere");
        QCOMPARE(w.row(0)->data(0, OutputPathRole).toString(), output);
        const QPoint icon0 = VLRenderItemDelegate::showInFolderRect(w.rowRect(0)).center();
        const QPoint icon1 = VLRenderItemDelegate::showInFolderRect(w.rowRect(1)).center();
        // Row 1 has not been rendered, so a click at the place of its icon opens nothing.
        w.mouse().click(icon1);
        QCOMPARE(launcher.folders, QStringList());
        // Also while a run keeps the selection fixed.
        w.queue()->setSelectionMode(QAbstractItemView::NoSelection);
        w.mouse().click(icon0);
        QCOMPARE(launcher.folders, QStringList{output});
        // A folder that has gone: its nearest existing parent opens.
        QVERIFY(QDir(output).removeRecursively());
        w.mouse().click(icon0);
        // absolutePath() works on the name alone, so it still gives the parent although the folder
        // itself has been removed.
        QCOMPARE(launcher.folders.last(), QFileInfo(output).absolutePath());
    }

    void customSizeDialog_data()
    {
        QTest::addColumn<QByteArray>("windows");
        // The number of entries left out at the top of the full list. Entry i of the full list
        // therefore sits at i - startIndex in the combo box.
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<QString>("firstEntry");
        QTest::newRow("Windows 10") << QByteArray("10") << 0 << "4096 x 2160";
        QTest::newRow("Windows 8.1") << QByteArray("8.1") << 4 << "1920 x 1440";
        QTest::newRow("Windows 8") << QByteArray("8") << 5 << "1920 x 1080";
        QTest::newRow("Windows 7") << QByteArray("7") << 5 << "1920 x 1080";
    }
    void customSizeDialog()
    {
        QFETCH(QByteArray, windows);
        QFETCH(int, startIndex);
        QFETCH(QString, firstEntry);
        // The page takes the version from the environment while it is built, so the variable is
        // set for the constructor only. It is removed before the first check, because a failing
        // check leaves the function and would pass the value on to later tests.
        qputenv("VELORA_WINDOWS_VERSION", windows);
        PageWindow w;
        qunsetenv("VELORA_WINDOWS_VERSION");
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, EventWaitMs));
        auto* combo = w.child<QComboBox>("resolutionComboBox");
        QCOMPARE(w.page->resolutionStartIndex(), startIndex);
        QCOMPARE(combo->itemText(0), firstEntry);
        // The entries from startIndex up to and including CustomEntry are present, hence the + 1.
        QCOMPARE(combo->count(), VLRenderer::CustomEntry - startIndex + 1);
        QCOMPARE(w.page->currentResolution(), std::make_pair(1920, 1080));
        const int custom = VLRenderer::CustomEntry - startIndex;
        // Each clip at its own size, before "Custom".
        const int own = VLRenderer::SourceSizeEntry - startIndex;
        QCOMPARE(combo->itemText(own), QString("Source size"));
        combo->setCurrentIndex(own);
        QCOMPARE(w.page->currentResolution(), std::make_pair(0, 0));
        // 0 x 0 stands for the source size and is passed on to the settings unchanged. The caller
        // owns the settings object.
        std::unique_ptr<t_OutputSettings> ownSize(w.page->buildOutputSettings());
        QCOMPARE(QSize(ownSize->width, ownSize->height), QSize(0, 0));
        // Back to 1920 x 1080, entry 5 of the full list, which sits at 5, 1 or 0 for a start index
        // of 0, 4 or 5. The cancelled dialog below then has a known entry to return to.
        combo->setCurrentIndex(5 - startIndex);
        // Arranged before the combo box changes, because choosing "Custom" opens the dialog and
        // comes back once it has been closed. The values are captured by copy, as this lambda has
        // returned by the time the dialog appears; what shown points to must live until then.
        const auto answer = [](const char* button, int width = -1, int height = -1,
                               QPair<int, int>* shown = nullptr) {
            answerWhenShown<ResolutionChooser>([=](ResolutionChooser* chooser) {
                if (shown)
                    *shown = qMakePair(chooser->getResolution().first, chooser->getResolution().second);
                // A negative width leaves the size in the dialog as it was found.
                if (width >= 0)
                    chooser->setResolution(width, height);
                chooser->findChild<QPushButton*>(QLatin1String(button))->click();
            });
        };
        answer("cancelButton");
        combo->setCurrentIndex(custom);
        QCOMPARE(combo->currentIndex(), 5 - startIndex);
        QCOMPARE(w.page->currentResolution(), std::make_pair(1920, 1080));

        // A typed zero is refused; an odd size is kept here (an image sequence takes it).
        answerWhenShown<ResolutionChooser>([](ResolutionChooser* chooser) {
            chooser->setResolution(1001, 577);
            auto* height = chooser->findChild<QSpinBox*>("heightBox");
            height->setFocus();
            // With the text selected, the typed 0 replaces the whole of 577 instead of being added
            // to its digits. Tab then moves the focus away, which makes the spin box settle its
            // value.
            height->selectAll();
            QTest::keyClicks(height, "0");
            QTest::keyClick(height, Qt::Key_Tab);
            chooser->findChild<QPushButton*>("applyButton")->click();
        });
        combo->setCurrentIndex(custom);
        // The applied size gets an entry of its own behind "Custom", whose index stays the same
        // and can open the dialog again. A second size, 720 x 576 below, rewrites that entry, so
        // the count doesn't grow further.
        QCOMPARE(combo->count(), VLRenderer::CustomEntry - startIndex + 2);
        QCOMPARE(combo->currentText(), QString("Custom: 1001 x 577"));
        QCOMPARE(w.page->currentResolution(), std::make_pair(1001, 577));

        // The dialog starts at the custom size, and its cancel returns to the custom entry.
        QPair<int, int> shown;
        answer("cancelButton", -1, -1, &shown);
        combo->setCurrentIndex(custom);
        QCOMPARE(shown, qMakePair(1001, 577));
        QCOMPARE(combo->currentText(), QString("Custom: 1001 x 577"));

        answer("applyButton", 720, 576);
        combo->setCurrentIndex(custom);
        QCOMPARE(combo->count(), VLRenderer::CustomEntry - startIndex + 2);
        QCOMPARE(combo->currentText(), QString("Custom: 720 x 576"));
        std::unique_ptr<t_OutputSettings> settings(w.page->buildOutputSettings());
        QCOMPARE(settings->width, 720);
        QCOMPARE(settings->height, 576);
    }

    void destinationsAndSettingsRoundTrip()
    {
        const QString base = TestEnvironment::scratchFolder("destinations");
        {
            // Written in a block of its own, so that this object is gone before the page reads the
            // settings.
            UserSettings settings;
            settings.beginGroup("RenderingSettings");
            settings.beginWriteArray("RenderingPath");
            const QStringList paths{base + "/take", base + "/TAKE", base + "/take"};
            for (int i = 0; i < paths.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue("Path", paths[i]);
            }
            settings.endArray();
            // An index into the saved array, where 1 is TAKE. The page puts the movies folder in
            // front and drops the repeated take, so the same folder is expected at index 2 of the
            // combo box.
            settings.setValue("LastSelected", 1);
            settings.endGroup();
            settings.setValue("DefaultSettings/OverwriteMode", false);
        }
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QStringList expected{movies, base + "/take", base + "/TAKE"};
        {
            PageWindow w;
            QVERIFY(QTest::qWaitForWindowExposed(&w.window, EventWaitMs));
            auto* combo = w.child<QComboBox>("destinationPathsComboBox");
            // Paths that differ only by case are different folders here.
            QCOMPARE(comboTexts(combo), expected);
            QCOMPARE(combo->currentIndex(), 2);
            QCOMPARE(w.queue()->outputFolder(), base + "/TAKE");
            QVERIFY(!w.child<QCheckBox>("overwriteCheckBox")->isChecked());
            std::unique_ptr<t_OutputSettings> settings(w.page->buildOutputSettings());
            // The setting is the reverse of the check box: overwriting switched off becomes
            // skipExisting 1.
            QCOMPARE(settings->skipExisting, 1u);
            QCOMPARE(*settings->destination, base + "/TAKE");

            // Three entries are present, so folder 3 to folder 9 fill the list up to its limit of
            // ten.
            for (int i = expected.size(); i < VLRenderer::MaxDestinations; ++i) {
                const QString folder = base + QString("/folder %1").arg(i);
                QVERIFY(QDir().mkpath(folder));
                // The answer is arranged first because the click opens the folder dialog, and the
                // new entry is expected as soon as the click returns.
                chooseFolderWhenAsked(folder);
                w.child<QPushButton>("browseButton")->click();
                expected << folder;
            }
            QCOMPARE(comboTexts(combo), expected);
            // A folder already listed is chosen again without dropping the oldest entry.
            QVERIFY(QDir().mkpath(base + "/take"));
            chooseFolderWhenAsked(base + "/take");
            w.child<QPushButton>("browseButton")->click();
            QCOMPARE(comboTexts(combo), expected);
            QCOMPARE(combo->currentIndex(), 1);
            // An eleventh folder drops the first, the movies folder.
            const QString eleventh = base + "/eleventh";
            QVERIFY(QDir().mkpath(eleventh));
            chooseFolderWhenAsked(eleventh);
            w.child<QPushButton>("browseButton")->click();
            expected.removeFirst();
            expected << eleventh;
            QCOMPARE(comboTexts(combo), expected);
            QCOMPARE(combo->currentText(), eleventh);
            QCOMPARE(w.queue()->outputFolder(), eleventh);
            // The opposite of the value stored at the start, so reading true back further down
            // proves that the page saved it.
            w.child<QCheckBox>("overwriteCheckBox")->setChecked(true);
        }
        UserSettings settings;
        settings.beginGroup("RenderingSettings");
        const int count = settings.beginReadArray("RenderingPath");
        QStringList saved;
        for (int i = 0; i < count; ++i) {
            settings.setArrayIndex(i);
            saved << settings.value("Path").toString();
        }
        settings.endArray();
        QCOMPARE(saved, expected);
        // Saved as an index into the stored list: with ten folders the last one is 9.
        QCOMPARE(settings.value("LastSelected").toInt(), expected.size() - 1);
        // The overwrite option is stored outside this group, so the group has to be closed before
        // its key is read.
        settings.endGroup();
        QCOMPARE(settings.value("DefaultSettings/OverwriteMode").toBool(), true);
        // The movies folder has left the saved list: the saved index still names the same folder.
        PageWindow again;
        auto* combo = again.child<QComboBox>("destinationPathsComboBox");
        // With the movies folder in front again, the saved index 9 has to become index 10 in the
        // combo box.
        QCOMPARE(combo->currentText(), expected.last());
        // The movies folder is back in front of ten saved folders; a new one keeps the list at ten.
        QCOMPARE(combo->count(), VLRenderer::MaxDestinations + 1);
        const QString twelfth = base + "/twelfth";
        QVERIFY(QDir().mkpath(twelfth));
        chooseFolderWhenAsked(twelfth);
        again.child<QPushButton>("browseButton")->click();
        QCOMPARE(combo->count(), VLRenderer::MaxDestinations);
        // One folder comes and two go, 11 + 1 - 2 = 10: the movies folder and the oldest saved
        // one, which is the first of expected.
        QCOMPARE(comboTexts(combo), expected.mid(1) << twelfth);
    }

    void progressIsClampedToTheBar()
    {
        PageWindow w;
        w.page->totalProgressRangedChanged(0, 10);
        QCOMPARE(w.child<QLabel>("frameNumberDisplayLabel")->text(), QString("0 of 10"));
        // A progress bar ignores a value beyond its range. If the page handed 12 straight to it,
        // the bar would stay at this 7, so the step tells clamping from ignoring.
        w.page->totalProgressUpdated(7);
        w.page->totalProgressUpdated(12);
        QCOMPARE(w.child<QProgressBar>("totalProgressBar")->value(), 10);
        QCOMPARE(w.child<QLabel>("frameNumberDisplayLabel")->text(), QString("10 of 10"));
    }

    // The speed is the progress since the clock's last tick; a new run counts from 0, not from
    // where the last run's clock left off. Nothing here lets the clock tick: the checks run before
    // the event loop does.
    void aNewRunCountsItsSpeedFromZero()
    {
        PageWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, EventWaitMs));
        // The run started further down needs a folder to write to.
        chooseFolderWhenAsked(TestEnvironment::scratchFolder("speed run"));
        w.child<QPushButton>("browseButton")->click();
        auto* speed = w.child<QLabel>("frameSpeedDisplayLabel");
        w.page->totalProgressRangedChanged(0, 100);
        w.page->totalProgressUpdated(60);
        // Called directly in place of the clock's tick: 60 frames since the start at 0 give 60
        // fps.
        w.page->updateRenderingProgress();
        QCOMPARE(speed->text(), QString("60 fps"));

        const std::unique_ptr<OwnedClip> owned = clip("speed", 3);
        QVERIFY(owned->asset);
        w.page->itemsReadyToBeRendered(new QList<const SequenceItem*>{&owned->item});
        QVERIFY(w.page->isRendering());
        // Counted from the 60 of the earlier run, this progress would come out as -50; counted
        // from 0 it is 10.
        w.page->totalProgressUpdated(10);
        w.page->updateRenderingProgress();
        QCOMPARE(speed->text(), QString("10 fps"));
        // The run is left to finish, so that neither the clip nor the page is destroyed under it.
        QVERIFY2(waitFor([&] { return !w.page->isRendering(); }, EventWaitMs),
                 waited("!w.page->isRendering()", EventWaitMs));
    }

    // Each signal of the run's manager, by what it shows on the page: one the page leaves
    // unconnected fails its own row.
    void everySignalOfTheRunReachesThePage_data()
    {
        QTest::addColumn<QString>("signal");
        // The names are both the row tags and the values the test branches on. A name added here
        // needs a branch there, since a row that matches none checks only that the run ended.
        for (const char* signal :
             {"totalProgressRangedChanged", "totalProgressUpdated", "singleProgressUpdated", "outputChosen",
              "failureReason", "exportNotice", "finishedAll"})
            QTest::newRow(signal) << QString::fromLatin1(signal);
    }
    void everySignalOfTheRunReachesThePage()
    {
        QFETCH(QString, signal);
        // Made by whichever row comes first, so a single row can also be run alone.
        if (!m_signalRun)
            m_signalRun = runForSignals();
        QVERIFY2(m_signalRun, "the run's clips could not be made or queued");
        SignalRun& run = *m_signalRun;
        // Two checks of the same flag, for the sake of the message: the finishedAll row stops at
        // this one, the other rows at the next.
        QVERIFY2(run.finished || signal != "finishedAll", "the page still renders after the run ended");
        QVERIFY2(run.finished, "the run never ended on the page: finishedAll did not reach it");
        const QTreeWidgetItem* whole = run.w.row(0);
        const QTreeWidgetItem* noticed = run.w.row(1);
        const QTreeWidgetItem* failing = run.w.row(2);
        const auto* bar = run.w.child<QProgressBar>("totalProgressBar");
        const QString framesText = run.w.child<QLabel>("frameNumberDisplayLabel")->text();
        if (signal == "totalProgressRangedChanged") {
            // The failing clip counts with the 5 frames of its record, although its file is
            // missing: 4 + 50 + 5 = 59.
            QCOMPARE(bar->maximum(), 4 + 50 + 5);
            QVERIFY2(framesText.endsWith(" of 59"), qPrintable(framesText));
        } else if (signal == "totalProgressUpdated") {
            // The two written clips account for 4 + 50 = 54 frames. Whether the 5 of the failed
            // clip are added is left open, so 54 to 59 passes.
            QVERIFY2(bar->value() >= 54, qPrintable(QString::number(bar->value())));
            QVERIFY2(framesText.startsWith(QString::number(bar->value()) + " of "), qPrintable(framesText));
        } else if (signal == "singleProgressUpdated") {
            QCOMPARE(status(whole), Done);
            QCOMPARE(status(failing), int(RenderStatus::Failed));
        } else if (signal == "outputChosen") {
            QCOMPARE(whole->data(0, OutputFileRole).toString(), run.destination + "/whole.mov");
        } else if (signal == "failureReason") {
            QVERIFY2(!failing->data(0, Qt::ToolTipRole).toString().isEmpty(), "no reason on the failed row");
        } else if (signal == "exportNotice") {
            const QString notice = noticed->data(0, NoticeRole).toString();
            QVERIFY2(notice.startsWith("The sound ends"), qPrintable(notice));
        } else if (signal == "finishedAll") {
            QCOMPARE(run.w.button()->text(), QString("Render Clips"));
        }
    }

    void runRendersTheCheckedRows()
    {
        PageWindow w;
        std::vector<std::unique_ptr<OwnedClip>> clips;
        clips.push_back(clip("checked", 4));
        clips.push_back(clip("unchecked", 3));
        const QString destination = TestEnvironment::scratchFolder("page run");
        // The test adds no rows itself, so this can't be done up front; it is handed to startRun
        // as a step to carry out once the clips are listed.
        const auto uncheckSecond = [&] { w.row(1)->setCheckState(0, Qt::Unchecked); };
        QVERIFY(w.startRun(clips, destination, uncheckSecond));
        QVERIFY2(waitFor([&] { return w.buttonTextDuringRun == QString("Cancel"); }, EventWaitMs),
                 waited("w.buttonTextDuringRun == QString(\"Cancel\")", EventWaitMs));
        // These states are read from what the window recorded during the run and not from the live
        // widgets, as a run of 4 frames may already be over.
        QVERIFY(!w.tabsEnabledDuringRun);
        QVERIFY(!w.sideEnabledDuringRun);
        QCOMPARE(w.selectionDuringRun, QAbstractItemView::NoSelection);
        QVERIFY2(waitFor([&] { return !w.page->isRendering(); }, EventWaitMs),
                 waited("!w.page->isRendering()", EventWaitMs));
        QCOMPARE(status(w.row(0)), Done);
        QCOMPARE(w.row(0)->data(0, OutputPathRole).toString(), destination);
        QCOMPARE(status(w.row(1)), Queued);
        QVERIFY(QFile::exists(destination + "/checked.mov"));
        QVERIFY(!QFile::exists(destination + "/unchecked.mov"));
        // The total covers the checked clip only: 4 frames, not 4 + 3.
        QCOMPARE(w.child<QLabel>("frameNumberDisplayLabel")->text(), QString("4 of 4"));
        QCOMPARE(w.button()->text(), QString("Render Clips"));
        QVERIFY(w.tabs->isEnabled());
        QVERIFY(w.child<QWidget>("sideContainer")->isEnabled());
        QCOMPARE(w.queue()->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void cancelMidRunDeletesThePartialMovie()
    {
        PageWindow w;
        std::vector<std::unique_ptr<OwnedClip>> clips;
        // Long enough for the cancel click to arrive while frames are still being written.
        clips.push_back(clip("long", 600));
        clips.push_back(clip("after", 3));
        const QString destination = TestEnvironment::scratchFolder("cancelled run");
        QVERIFY(w.startRun(clips, destination));
        auto* button = w.button();
        // Waiting states are negative and 0 means that no frame is written, so a value above 0
        // shows that the movie is under way.
        QVERIFY2(waitFor([&] { return status(w.row(0)) > 0; }, EventWaitMs),
                 waited("status(w.row(0)) > 0", EventWaitMs));
        // Written under a name of ours until it is complete.
        QVERIFY(!QFile::exists(destination + "/long.mov"));
        const QStringList writing = QDir(destination).entryList(QDir::Files);
        QCOMPARE(writing.size(), 1);
        QVERIFY2(writing.first().startsWith("long.mov" + OwnTemporaryName::RenderMark),
                 qPrintable(writing.first()));
        // The click returns before the job has stopped, and the window answers while it stops.
        QString textWhileStopping;
        // Runs at the first turn of the event loop, which comes in the wait after the click. Had
        // the window been blocked until the job ended, it would read "Render Clips" instead.
        QTimer::singleShot(0, button, [&] { textWhileStopping = button->text(); });
        WindowMouse(button).click(button->rect().center());
        QVERIFY(w.page->isRendering());
        QCOMPARE(button->text(), QString("Canceling..."));
        QVERIFY2(waitFor([&] { return !w.page->isRendering(); }, EventWaitMs),
                 waited("!w.page->isRendering()", EventWaitMs));
        QCOMPARE(textWhileStopping, QString("Canceling..."));
        QCOMPARE(button->text(), QString("Render Clips"));
        QVERIFY(button->isEnabled());
        // Waited for and not compared at once, so the row may go back to queued a little after the
        // page has stopped rendering.
        QVERIFY2(waitFor([&] { return status(w.row(0)) == Queued; }, EventWaitMs),
                 waited("status(w.row(0)) == Queued", EventWaitMs));
        // An empty folder shows that both are absent, the file under the temporary name and a
        // finished movie.
        QCOMPARE(QDir(destination).entryList(QDir::Files), QStringList());
        // The clip after the cancelled one was never started.
        QCOMPARE(status(w.row(1)), Queued);
        QVERIFY(!QFile::exists(destination + "/after.mov"));
        QVERIFY(w.tabs->isEnabled());
        QVERIFY(w.child<QWidget>("sideContainer")->isEnabled());
    }
};

// Creates the QApplication that widgets need.
QTEST_MAIN(TestRenderPage)
#include "tst_renderpage.moc"
