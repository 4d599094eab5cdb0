// Runs of the render page that meet what a new user's machine holds: a destination that is not
// there yet or cannot be made, a full disk, an odd custom size, two clips of one name, rows left
// by earlier runs. Every run is a real export, its output checked on the disk.
#include "media/MetadataManager.h"
#include "records/ListItemRole.h"
#include "records/UserSettings.h"
#include "render/RenderStatus.h"
#include "render/ResolutionChooser.h"
#include "render/VLRenderer.h"
#include "tests/render/ExportHarness.h"
#include "tests/render/RenderPageWindow.h"
#include "tests/support/EventWait.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The statuses as plain ints, the form in which a row stores them, so that whole lists of them
// compare in one QCOMPARE.
constexpr int Queued = int(RenderStatus::Queued);
constexpr int Done = int(RenderStatus::Done);
constexpr int Failed = int(RenderStatus::Failed);
constexpr int Skipped = int(RenderStatus::Skipped);
// Position of the TIFF sequence in formatComboBox. The other positions used below, 0 to 2, all
// give a .mov file, so a change in the combo's order has to be followed here and in the _data
// tables.
constexpr int Tiff = 3;

// Reads the status the page keeps in column 0. A row with none stored would read as 0, since an
// invalid QVariant converts to that.
int status(const QTreeWidgetItem* row)
{
    return row->data(0, RenderStatusRole).toInt();
}

// One status per top-level row, from the top. The tests compare this with lists written in the
// order of their clips.
QList<int> statuses(const PageWindow& w)
{
    QList<int> all;
    for (int i = 0; i < w.queue()->topLevelItemCount(); ++i)
        all << status(w.row(i));
    return all;
}

// Creates the file or truncates an existing one. False when it cannot be opened or takes fewer
// bytes than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden entries are listed too, so a hidden leftover of a job also shows up in a comparison.
// Sorting by name gives lists a fixed order; a folder that does not exist gives an empty list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The page's saved history: this one folder, chosen.
void saveDestination(const QString& folder)
{
    // Callers save this before they make the PageWindow and then pass startRun() an empty
    // destination, so the folder can come only from the settings. LastSelected is an index into
    // the array of one, hence 0.
    UserSettings settings;
    settings.beginGroup("RenderingSettings");
    settings.beginWriteArray("RenderingPath", 1);
    settings.setArrayIndex(0);
    settings.setValue("Path", folder);
    settings.endArray();
    settings.setValue("LastSelected", 0);
    settings.endGroup();
}

// The text must match an entry exactly: findText() gives -1 for an unknown one, and that index
// would leave the combo with no choice at all.
void chooseSize(const PageWindow& w, const QString& text)
{
    auto* combo = w.child<QComboBox>("resolutionComboBox");
    combo->setCurrentIndex(combo->findText(text));
}

void chooseFormat(const PageWindow& w, int format)
{
    w.child<QComboBox>("formatComboBox")->setCurrentIndex(format);
}

// Answers every message box the page shows with its OK button, and keeps their texts.
struct MessageBoxes
{
    MessageBoxes()
    {
        // Polling with a timer works even while a box runs an event loop of its own, when the
        // test's code below it stands still.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box already answered can still be the active modal widget while it closes, so it
            // is passed over. One that is not exposed yet is left for a later tick.
            if (!box || box == answered || !QTest::qWaitForWindowExposed(box))
                return;
            // Noted before the click: the click can let events run, and a tick among them would
            // otherwise record and answer the same box twice.
            answered = box;
            texts << box->text();
            // The boxes met here need an OK button: button() returns null for one that has none.
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            WindowMouse(ok).click(ok->rect().center());
        });
        timer.start(20);
    }

    // The handler captures this object. As the timer is a member, the two end together and no tick
    // can reach a destroyed object.
    QTimer timer;
    // A QPointer turns null when its box is destroyed, so a later box that happens to get the same
    // address is not taken for the answered one.
    QPointer<QMessageBox> answered;
    QStringList texts;
};

} // namespace

// The usual course of a test: make tiny clips, open a PageWindow, let startRun() set the page's
// controls through a callback, wait in finish(), then compare the rows with what lies on the disk.
// Later runs in the same window go through clickRender(), so they meet the rows the earlier run
// left.
class TestRenderRun : public QObject
{
    Q_OBJECT
private:
    // Folder of the source clips, made once and shared by all tests; destinations are separate
    // folders, so listing one never shows a source.
    QString m_clips;

    // Makes a clip of the given number of frames. A folder of its own is needed only where two
    // clips must have the same name; otherwise they would be one file.
    std::unique_ptr<OwnedClip> clip(const QString& name, int frames, const QString& folder = QString())
    {
        return std::make_unique<OwnedClip>(
            ExportHarness::asset(folder.isEmpty() ? m_clips : folder, name, ExportHarness::tinyClip(frames)));
    }

    // Lets events run until the page stops rendering, and gives false if that takes longer than
    // EventWaitMs. True says only that the run is over, not that it went well, so the callers
    // check the statuses next.
    static bool finish(const PageWindow& w)
    {
        return QTest::qWaitFor([&] { return !w.page->isRendering(); }, EventWaitMs);
    }

private Q_SLOTS:
    // The C locale is set before anything else so that text formatted with the default locale does
    // not vary with the machine.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(ExportHarness::startUpServices());
        m_clips = TestEnvironment::scratchFolder("clips");
    }
    void cleanupTestCase()
    {
        MetadataManager::deleteInstance();
        ExportHarness::shutDownServices();
    }
    // Qt Test calls this before every test and every data row, so a destination or option saved by
    // one does not reach the next.
    void init() { UserSettings().clear(); }

    // A movie lies directly in the destination, while a sequence gets a folder named after its
    // clip, with frames numbered from 000000.
    void missingDestinationIsMade_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("output");
        QTest::newRow("movie") << 2 << "first.mov";
        QTest::newRow("image sequence") << Tiff << "first/first.000000.tiff";
    }
    // Three levels of the destination are missing, so making only the last one would not do. Both
    // clips must finish and no box may appear: making the folder is not worth a question.
    void missingDestinationIsMade()
    {
        QFETCH(int, format);
        QFETCH(QString, output);
        const QString destination =
            TestEnvironment::scratchFolder(QString("missing %1").arg(QTest::currentDataTag())) +
            "/not/made/yet";
        saveDestination(destination);
        PageWindow w;
        MessageBoxes boxes;
        std::vector<std::unique_ptr<OwnedClip>> clips;
        clips.push_back(clip("first", 3));
        clips.push_back(clip("second", 2));
        QVERIFY(w.startRun(clips, QString(), [&] {
            chooseFormat(w, format);
            chooseSize(w, "640 x 480");
        }));
        QVERIFY(finish(w));
        QCOMPARE(statuses(w), (QList<int>{Done, Done}));
        QVERIFY(QFile::exists(destination + "/" + output));
        QCOMPARE(boxes.texts, QStringList());
    }

    // A file where a parent folder should be: one message before anything starts.
    void unmakeableDestinationRefusesTheRunOnce()
    {
        // With a file named "takes" in the way, making "takes/exports" fails with the system's
        // "Not a directory", the reason the message must carry.
        const QString base = TestEnvironment::scratchFolder("blocked");
        QVERIFY(writeFile(base + "/takes", "a file, not a folder"));
        const QString destination = base + "/takes/exports";
        saveDestination(destination);
        PageWindow w;
        MessageBoxes boxes;
        std::vector<std::unique_ptr<OwnedClip>> clips;
        clips.push_back(clip("one", 2));
        clips.push_back(clip("two", 2));
        QVERIFY(w.startRun(clips, QString()));
        // The box is answered from the event loop, so its text may arrive after startRun() has
        // returned.
        QVERIFY2(waitFor([&] { return boxes.texts.size() == 1; }, EventWaitMs),
                 waited("boxes.texts.size() == 1", EventWaitMs));
        QVERIFY2(boxes.texts[0].contains(destination), qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains("Not a directory"), qPrintable(boxes.texts[0]));
        // The page is usable again only once the box is closed, hence a second wait. After it the
        // controls, the button's text and the rows must look as they did before the click.
        QVERIFY2(waitFor([&] { return w.child<QWidget>("sideContainer")->isEnabled(); }, EventWaitMs),
                 waited("w.child<QWidget>(\"sideContainer\")->isEnabled()", EventWaitMs));
        QVERIFY(!w.page->isRendering());
        QVERIFY(w.tabs->isEnabled());
        QCOMPARE(w.button()->text(), QString("RENDER CLIPS"));
        QCOMPARE(statuses(w), (QList<int>{Queued, Queued}));
        QCOMPARE(entries(base), QStringList{"takes"});
        // Ten ticks of the 20 ms timer: time for a second box, such as one for the second clip, to
        // appear and be counted.
        QTest::qWait(200);
        QCOMPARE(boxes.texts.size(), 1);
    }

    void fullDiskSaysWhyAndLeavesNothing_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("userFolder");
        QTest::newRow("movie") << 0 << false;
        QTest::newRow("image sequence") << Tiff << false;
        QTest::newRow("image sequence into a folder of the user's") << Tiff << true;
    }
    // The job runs out of room, must say so on its row and must take back what it wrote. Then the
    // disk grows and the same row is run again in the same window, which shows that the failure
    // left nothing behind in the page or on the disk.
    void fullDiskSaysWhyAndLeavesNothing()
    {
        QFETCH(int, format);
        QFETCH(bool, userFolder);
        const bool movie = format != Tiff;
        std::vector<std::unique_ptr<OwnedClip>> clips;
        // Four pictures are plenty: one of 640 x 480 with three bytes a pixel is 921,600 bytes,
        // more than the 524,288 given for the sequence, so already the first does not fit.
        const int frames = movie ? 40 : 4;
        clips.push_back(clip("long", frames));
        QVERIFY(clips[0]->asset);
        // A 640 x 480 picture is 900 kB as a TIFF file; the movie's first bytes fill 16 kB.
        FullDisk disk(QString("full %1").arg(QTest::currentDataTag()), movie ? 16 * 1024 : 512 * 1024);
        const QString destination = disk.path();
        QVERIFY(disk.limitWhereUnmounted());
        // Under the file-size limit a write that crosses it is cut short without an error, and
        // the TIFF writer never sees one: only a real full disk tells.
        if (!movie && !disk.isMounted())
            QSKIP("No disk of its own to fill: the file-size limit goes unseen by the TIFF writer");
        // Written before the run, so that a cleanup that removes more than the job's own output is
        // noticed.
        QVERIFY(writeFile(destination + "/keep.txt", "the user's"));
        // The job writes into "long", named after the clip. Here that folder exists beforehand
        // with a file in it, so neither may be removed with the pictures.
        if (userFolder) {
            QVERIFY(QDir().mkpath(destination + "/long"));
            QVERIFY(writeFile(destination + "/long/notes.txt", "the user's too"));
        }
        PageWindow w;
        QVERIFY(w.startRun(clips, destination, [&] {
            chooseFormat(w, format);
            chooseSize(w, movie ? "1920 x 1080" : "640 x 480");
        }));
        QVERIFY(finish(w));
        QCOMPARE(status(w.row(0)), Failed);
        const QString reason = w.row(0)->data(0, Qt::ToolTipRole).toString();
        // The wording depends on who reports the error: for a sequence it is the system's own text
        // for the error, for a movie a sentence in other words.
        const char* expected =
            disk.isMounted()
                ? (movie ? "There is not enough space on the disk." : "No space left on device")
                : (movie ? "The file size exceeds the limit allowed and cannot be saved." : "File too large");
        QVERIFY2(reason.contains(expected), qPrintable(reason));
        // What the failed job wrote is gone; nothing else is.
        QCOMPARE(entries(destination),
                 userFolder ? (QStringList{"keep.txt", "long"}) : QStringList{"keep.txt"});
        if (userFolder)
            QCOMPARE(entries(destination + "/long"), QStringList{"notes.txt"});

        // With room again and overwriting off, the next run is not blocked by the failed one (at
        // any size).
        QVERIFY(disk.grow(256 * 1024 * 1024));
        chooseSize(w, "640 x 480");
        // Overwriting is on only where the user's "long" folder still stands. In the other rows it
        // is off, so anything left of the failed output would make the row Skipped instead of
        // Done.
        w.child<QCheckBox>("overwriteCheckBox")->setChecked(userFolder);
        w.clickRender(clips);
        QVERIFY(finish(w));
        QCOMPARE(status(w.row(0)), Done);
        // The failure's reason gone: the row tells where its output went.
        QCOMPARE(w.row(0)->data(0, Qt::ToolTipRole).toString(),
                 QDir::toNativeSeparators(destination + (movie ? "/long.mov" : "/long")));
        // The frames are counted by reading the movie, not taken from its header, so a movie cut
        // short would not pass. ffprobe gives the count as text, hence the comparison of strings.
        if (movie) {
            const QJsonObject probe = MovieProbe::probe(destination + "/long.mov");
            QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(),
                     QString::number(frames));
        } else {
            QCOMPARE(QDir(destination + "/long").entryList({"long.*.tiff"}).size(), frames);
        }
        QVERIFY(QFile::exists(destination + "/keep.txt"));
        // The folder's other file must outlive the successful run as well, and must not appear
        // where it was never made.
        QCOMPARE(QFile::exists(destination + "/long/notes.txt"), userFolder);
    }

    // The movie's sides are rounded up to even numbers, 101 x 57 to 102 x 58, while pictures keep
    // the size asked for.
    void oddCustomSize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("written");
        QTest::addColumn<int>("notices");
        QTest::newRow("movie: rounded up, with a notice") << 1 << QSize(102, 58) << 1;
        QTest::newRow("image sequence: kept") << Tiff << QSize(101, 57) << 0;
    }
    void oddCustomSize()
    {
        QFETCH(int, format);
        QFETCH(QSize, written);
        QFETCH(int, notices);
        const QString destination = TestEnvironment::scratchFolder(QString("odd %1").arg(format));
        PageWindow w;
        MessageBoxes boxes;
        // Two clips, yet at most one notice is expected: it belongs to the run and not to each
        // clip.
        std::vector<std::unique_ptr<OwnedClip>> clips;
        clips.push_back(clip("odd", 3));
        clips.push_back(clip("odder", 2));
        QVERIFY(w.startRun(clips, destination, [&] {
            chooseFormat(w, format);
            // Set up before the entry is chosen, because choosing it brings up the chooser and the
            // answer must already be waiting.
            answerWhenShown<ResolutionChooser>([](ResolutionChooser* chooser) {
                chooser->setResolution(101, 57);
                chooser->findChild<QPushButton*>("applyButton")->click();
            });
            // CustomEntry counts in the renderer's list of sizes, while the combo begins at
            // resolutionStartIndex() of that list; the difference is the row in the combo.
            w.child<QComboBox>("resolutionComboBox")
                ->setCurrentIndex(VLRenderer::CustomEntry - w.page->resolutionStartIndex());
        }));
        QVERIFY(finish(w));
        QCOMPARE(statuses(w), (QList<int>{Done, Done}));
        QCOMPARE(boxes.texts.size(), notices);
        if (notices) {
            QVERIFY2(boxes.texts[0].contains("101 x 57") && boxes.texts[0].contains("102 x 58"),
                     qPrintable(boxes.texts[0]));
            const QJsonObject video =
                MovieProbe::stream(MovieProbe::probe(destination + "/odd.mov"), "video");
            QCOMPARE(QSize(video.value("width").toInt(), video.value("height").toInt()), written);
            QCOMPARE(video.value("nb_read_frames").toString(), QString("3"));
        } else {
            // A missing or unreadable picture gives a null QImage of size 0 x 0, so this also
            // fails when nothing was written.
            QCOMPARE(QImage(destination + "/odd/odd.000000.tiff").size(), written);
        }
    }

    // Rule: a later clip of the run whose base name an earlier one took gets "_2", "_3"...
    void twoClipsOfOneNameGetTwoOutputs_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("movie") << 2;
        QTest::newRow("image sequence") << Tiff;
    }
    void twoClipsOfOneNameGetTwoOutputs()
    {
        QFETCH(int, format);
        const QString cameraA = TestEnvironment::scratchFolder("camera a");
        const QString cameraB = TestEnvironment::scratchFolder("camera b");
        std::vector<std::unique_ptr<OwnedClip>> clips;
        // The same name from two folders, with 4 and 6 frames: the lengths tell afterwards which
        // clip went into which output.
        clips.push_back(clip("A001", 4, cameraA));
        clips.push_back(clip("A001", 6, cameraB));
        const QString destination = TestEnvironment::scratchFolder(QString("one name %1").arg(format));
        PageWindow w;
        QVERIFY(w.startRun(clips, destination, [&] {
            chooseFormat(w, format);
            chooseSize(w, "640 x 480");
        }));
        QVERIFY(finish(w));
        QCOMPARE(statuses(w), (QList<int>{Done, Done}));
        // Counts the frames of one output, as files or inside the movie. Both ways return text, so
        // the checks below serve both formats.
        const auto frames = [&](const QString& base) {
            if (format == Tiff)
                return QString::number(QDir(destination + "/" + base).entryList({base + ".*.tiff"}).size());
            const QJsonObject probe = MovieProbe::probe(destination + "/" + base + ".mov");
            return MovieProbe::stream(probe, "video").value("nb_read_frames").toString();
        };
        QCOMPARE(frames("A001"), QString("4"));
        QCOMPARE(frames("A001_2"), QString("6"));
        QCOMPARE(entries(destination).size(), 2);

        // The same run again with overwriting off finds both its outputs.
        w.child<QCheckBox>("overwriteCheckBox")->setChecked(false);
        w.clickRender(clips);
        QVERIFY(finish(w));
        // Skipped for both means the second clip was again given "A001_2" and found it. A name
        // that moved on to "A001_3" would have been rendered anew.
        QCOMPARE(statuses(w), (QList<int>{Skipped, Skipped}));
        QCOMPARE(frames("A001"), QString("4"));
        QCOMPARE(frames("A001_2"), QString("6"));
    }

    // Follows three rows through four runs in one window. statusesAtStart holds what the rows said
    // as the latest run began, statuses() what they say after it.
    void rowsStartEachRunFromWhatIsTrue()
    {
        std::vector<std::unique_ptr<OwnedClip>> clips;
        for (const char* name : {"kept", "removed", "again"})
            clips.push_back(clip(name, 3));
        const QString destination = TestEnvironment::scratchFolder("stale rows");
        PageWindow w;
        QVERIFY(w.startRun(clips, destination, [&] { chooseSize(w, "640 x 480"); }));
        QVERIFY(finish(w));
        QCOMPARE(statuses(w), (QList<int>{Done, Done, Done}));

        // Rows left out of a run keep "done" only while their movie is there.
        QVERIFY(QFile::remove(destination + "/removed.mov"));
        // Only "again" stays checked, and it stays so for the remaining runs.
        w.row(0)->setCheckState(0, Qt::Unchecked);
        w.row(1)->setCheckState(0, Qt::Unchecked);
        w.clickRender(clips);
        QVERIFY(finish(w));
        // "kept" still has its movie and stays Done, "removed" has lost its own and falls back to
        // Queued, and "again" is Queued because it is about to run.
        QCOMPARE(w.statusesAtStart, (QList<int>{Done, Queued, Queued}));
        QCOMPARE(statuses(w), (QList<int>{Done, Queued, Done}));

        // A failure says why on its row; the next run of the row starts it from queued.
        const QString source = clips[2]->asset->path;
        // With its source moved away the clip cannot be read, which makes this run fail. The file
        // is put back before the next run.
        QVERIFY(QFile::rename(source, source + ".away"));
        w.clickRender(clips);
        QVERIFY(finish(w));
        QCOMPARE(status(w.row(2)), Failed);
        QVERIFY(!w.row(2)->data(0, Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(QFile::rename(source + ".away", source));
        w.clickRender(clips);
        QVERIFY(finish(w));
        QCOMPARE(w.statusesAtStart, (QList<int>{Done, Queued, Queued}));
        QCOMPARE(statuses(w), (QList<int>{Done, Queued, Done}));
        // The tooltip that held the failure's reason must now hold the path of the output.
        const QString reason = w.row(2)->data(0, Qt::ToolTipRole).toString();
        QVERIFY2(reason.endsWith(QStringLiteral("again.mov")), qPrintable(reason));
    }
};

// The tests need widgets, so the main function must create a full QApplication.
QTEST_MAIN(TestRenderRun)
#include "tst_renderrun.moc"
