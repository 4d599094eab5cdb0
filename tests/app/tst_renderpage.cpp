// The render page inside the assembled program, as a new user meets it: the first export goes
// into the movies folder, which a new account does not have yet; a cancel leaves the window
// answering while the job stops.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/ListItemRole.h"
#include "records/PathsHelper.h"
#include "records/UserSettings.h"
#include "render/RenderStatus.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/PaintedTexts.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Runs exports in the assembled program by clicking as a user would, then judges them by the row's
// status, the footer's labels, the painted row and the files on the disk. The tests share three
// generated clips, but each builds a program of its own, after the autosaved project and the
// render settings have been removed. A test adds its clip and opens the page through one helper,
// picks a destination if it needs one, clicks the render button and waits for the run to start and
// to end. The status is one integer with two uses: it is compared with RenderStatus values for a
// state, and watched as a number above zero that grows while a clip renders.
int status(const QTreeWidgetItem* row)
{
    return row->data(0, RenderStatusRole).toInt();
}

// The clip in the shot list and the render page shown with its row.
VLRenderer* renderPageWith(AssembledProgram& program, const QString& clip)
{
    program.controller()->shotToBeAddedToShotList(clip, true);
    MainWindow* window = program.window();
    QTabBar* bar = window->tabWidget()->tabBar();
    WindowMouse(bar).click(bar->tabRect(2).center());
    VLRenderer* page = window->renderPage();
    // Exactly one row is asked for, so the program has to start with an empty shot list. A clip
    // brought along by an autosaved project would make it two, the wait would run out, and the
    // null returned here would fail the caller's QVERIFY.
    if (!QTest::qWaitFor([&] { return page->renderList()->topLevelItemCount() == 1 && page->isVisible(); },
                         EventWaitMs))
        return nullptr;
    return page;
}

// The same button starts a run and, clicked again during it, cancels it, so tests use it for both
// and read its text to tell the states apart.
QPushButton* renderButton(VLRenderer* page)
{
    return page->findChild<QPushButton*>(QStringLiteral("renderClipsButton"));
}

// The two lists run in parallel: colours.at(i) is the pen that texts.at(i) was painted with.
struct PaintedRow
{
    QStringList texts;
    QList<QColor> colours;
};

// The texts, and their pens, that the queue's delegate paints into a row, selected or not.
PaintedRow paintedRow(VLRenderList* queue, int row, bool selected)
{
    const QModelIndex index = queue->model()->index(row, 0);
    QStyleOptionViewItem option;
    // Only the size of the row's place in the view is kept. The row is painted at the origin,
    // because the device below is no larger than one row and a lower row's own offset would fall
    // outside it.
    option.rect = QRect(QPoint(0, 0), queue->visualRect(index).size());
    option.widget = queue;
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    PaintedTexts texts(option.rect.size());
    QPainter painter(&texts);
    queue->itemDelegate()->paint(&painter, option, index);
    painter.end();
    return {texts.texts(), texts.colours()};
}

// The contrast ratio of two colours as the web's accessibility guidelines define it.
double contrast(const QColor& a, const QColor& b)
{
    // Each channel is made linear before the weighted sum. White has luminance 1 and black 0, so
    // their ratio is 1.05 / 0.05 = 21, while two equal colours give 1. The larger value is divided
    // by the smaller, so the order of the arguments does not matter.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

void chooseDestination(VLRenderer* page, const QString& folder)
{
    // The answer is set up before the click, because the click brings up the dialog that it has to
    // answer. The wait then needs the box to show the folder exactly as it was passed in.
    answerFileDialog(folder);
    auto* browse = page->findChild<QPushButton*>(QStringLiteral("browseButton"));
    WindowMouse(browse).click(browse->rect().center());
    QVERIFY2(waitFor(
                 [&] {
                     return page->findChild<QComboBox*>(QStringLiteral("destinationPathsComboBox"))
                                ->currentText() == folder;
                 },
                 EventWaitMs),
             waited("page->findChild<QComboBox*>(QStringLiteral(\"destinationPathsComboBox\"))->currentText()"
                    " == folder",
                    EventWaitMs));
}

// Only the last suffix is replaced: a clip "a.b.mp4" gives "a.b.mov". This is the plain name; the
// second of two clips with one name gets "_2" before the suffix instead.
QString movieOf(const QString& folder, const QString& clip)
{
    return folder + QLatin1Char('/') + QFileInfo(clip).completeBaseName() + QStringLiteral(".mov");
}

} // namespace

class TestRenderPageInProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once, and skips the tests if a check in here fails. One Clip is reused for
    // all three files, so the audio stays off in each and only the frame count changes.
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        ClipFactory::Clip clip;
        // The lengths fit the tests: 300 frames leave time to cancel or to watch the footer, 1500
        // keep a render going through the questions asked on closing, and 5 make a full export
        // quick.
        clip.frames = 300;
        clip.audio = false;
        m_long = ClipFactory::make(TestEnvironment::scratchFolder(QStringLiteral("clips")),
                                   QStringLiteral("long"), clip);
        QVERIFY(!m_long.isEmpty());
        clip.frames = 1500;
        m_longer = ClipFactory::make(TestEnvironment::scratchFolder(QStringLiteral("clips")),
                                     QStringLiteral("longer"), clip);
        QVERIFY(!m_longer.isEmpty());
        clip.frames = 5;
        m_short = ClipFactory::make(TestEnvironment::scratchFolder(QStringLiteral("clips")),
                                    QStringLiteral("short"), clip);
        QVERIFY(!m_short.isEmpty());
    }
    // Runs after the last test, when the programs, which are locals of the tests, have been
    // destroyed.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }
    // Each test starts with no project (a long one's autosave would bring its clips along) and
    // with the default destination, whatever folder the test before chose.
    void init()
    {
        // Qt Test calls init() before each data row too, so both rows of failureNamesItsCause()
        // start from the same state.
        QFile::remove(PathsHelper::instance()->autosaveProjectPath());
        UserSettings().remove(QStringLiteral("RenderingSettings"));
    }

    void firstMovieGoesIntoANewMoviesFolder()
    {
        // A missing folder passes as it is, and an existing one must go with all it holds. If it
        // stayed, the export could succeed without having created it.
        QVERIFY(!QFileInfo::exists(m_movies) || QDir(m_movies).removeRecursively());
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_short);
        QVERIFY(page);
        QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("destinationPathsComboBox"))->currentText(),
                 m_movies);
        QPushButton* button = renderButton(page);
        WindowMouse(button).click(button->rect().center());
        // The start is awaited before the end, because the page is not rendering before the run
        // either: a wait for the end alone could succeed at once, with nothing exported.
        QVERIFY2(waitFor([&] { return page->isRendering(); }, EventWaitMs),
                 waited("page->isRendering()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, 180000),
                 waited("!page->isRendering()", 180000));
        const QTreeWidgetItem* row = page->renderList()->topLevelItem(0);
        QCOMPARE(status(row), int(RenderStatus::Done));
        // The status is the program's own word, so the file is probed as well: it must hold the
        // clip's 5 frames, a count the probe gives as text.
        const QJsonObject probe = MovieProbe::probe(movieOf(m_movies, m_short));
        QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(), QStringLiteral("5"));
    }

    void cancelLeavesTheWindowAnswering()
    {
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_long);
        QVERIFY(page);
        QPushButton* button = renderButton(page);
        WindowMouse(button).click(button->rect().center());
        const QTreeWidgetItem* row = page->renderList()->topLevelItem(0);
        // A status above zero shows that the clip is being worked on, so the cancel meets a
        // running job and not one still waiting to start.
        QVERIFY2(waitFor([&] { return status(row) > 0; }, EventWaitMs),
                 waited("status(row) > 0", EventWaitMs));
        QString textWhileStopping;
        // The zero timer fires when the GUI thread next handles events. Finding "Canceling..."
        // shows that the window answered before the job had stopped; had the cancel blocked until
        // then, the timer would have found "Render Clips".
        QTimer::singleShot(0, button, [&] { textWhileStopping = button->text(); });
        WindowMouse(button).click(button->rect().center());
        QCOMPARE(button->text(), QStringLiteral("Canceling..."));
        // The click only asks for the stop, so the page still counts as rendering right after it.
        // The wait that follows lets the job come to its end.
        QVERIFY(page->isRendering());
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, EventWaitMs),
                 waited("!page->isRendering()", EventWaitMs));
        QCOMPARE(textWhileStopping, QStringLiteral("Canceling..."));
        QCOMPARE(button->text(), QStringLiteral("Render Clips"));
        // A cancelled clip goes back to Queued, neither Done nor Failed, so another click can
        // render it again. footerSaysNothingIsLeftToDo() relies on that for its second run.
        QCOMPARE(status(row), int(RenderStatus::Queued));
        QVERIFY(!QFileInfo::exists(movieOf(m_movies, m_long)));
    }

    // When a run has ended, or has been cancelled, nothing is left to do: no speed and no time
    // left; when another project opens, the whole footer starts again.
    void footerSaysNothingIsLeftToDo()
    {
        AssembledProgram program;
        MainWindow* window = program.window();
        VLRenderer* page = renderPageWith(program, m_long);
        QVERIFY(page);
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("footer"));
        QVERIFY(QDir().mkpath(folder));
        chooseDestination(page, folder);
        const auto label = [page](const char* name) { return page->findChild<QLabel*>(name)->text(); };
        auto* bar = page->findChild<QProgressBar*>(QStringLiteral("totalProgressBar"));
        QPushButton* button = renderButton(page);
        // Waits until both labels have left their zero texts. Otherwise the later checks for "0
        // fps" and "0 hours" could pass on labels that never changed. The second call needs the
        // labels reset by the cancel, or old values would end its wait at once.
        const auto runUntilTheClockTicks = [&] {
            WindowMouse(button).click(button->rect().center());
            QVERIFY2(waitFor(
                         [&] {
                             return label("etaNumberDisplayLabel") != QStringLiteral("0 hours") &&
                                    label("frameSpeedDisplayLabel") != QStringLiteral("0 fps");
                         },
                         60000),
                     waited("label(\"etaNumberDisplayLabel\") != QStringLiteral(\"0 hours\") && "
                            "label(\"frameSpeedDisplayLabel\") != QStringLiteral(\"0 fps\")",
                            60000));
        };

        // Cancelled.
        runUntilTheClockTicks();
        WindowMouse(button).click(button->rect().center());
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, 60000), waited("!page->isRendering()", 60000));
        QCOMPARE(label("frameSpeedDisplayLabel"), QStringLiteral("0 fps"));
        QCOMPARE(label("etaNumberDisplayLabel"), QStringLiteral("0 hours"));

        // Run to its end.
        runUntilTheClockTicks();
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, 180000),
                 waited("!page->isRendering()", 180000));
        QCOMPARE(status(page->renderList()->topLevelItem(0)), int(RenderStatus::Done));
        QCOMPARE(label("frameSpeedDisplayLabel"), QStringLiteral("0 fps"));
        QCOMPARE(label("etaNumberDisplayLabel"), QStringLiteral("0 hours"));
        // The cancelled run's frames are not added: after the second run the footer counts the
        // clip's 300 frames once.
        QCOMPARE(label("frameNumberDisplayLabel"), QStringLiteral("300 of 300"));
        QCOMPARE(bar->value(), bar->maximum());

        // Another project.
        const QString project = folder + QStringLiteral("/other.vlpf");
        // Saving comes before opening so that the project has no unsaved changes. With changes,
        // Open would first bring up a message box, which the file dialog's answer is not meant
        // for. The title without an asterisk shows that the save is through.
        answerFileDialog(project);
        window->findChild<QAction*>(QStringLiteral("actionSaveAs"))->trigger();
        QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora - ") + project; },
                         EventWaitMs),
                 waited("window->windowTitle() == QStringLiteral(\"Velora - \") + project", EventWaitMs));
        // The file just saved serves as the other project: it holds the same clip, but opening it
        // still has to reset the footer.
        answerFileDialog(project);
        window->findChild<QAction*>(QStringLiteral("actionOpen"))->trigger();
        // The frame counts belong to a run and not to the queue, so they read "0 of 0" although
        // the opened project brings a clip, which the last wait looks for.
        QVERIFY2(waitFor([&] { return label("frameNumberDisplayLabel") == QStringLiteral("0 of 0"); },
                         EventWaitMs),
                 waited("label(\"frameNumberDisplayLabel\") == QStringLiteral(\"0 of 0\")", EventWaitMs));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(label("elapsedTimeDisplayLabel"), QStringLiteral("0 hours"));
        QCOMPARE(label("frameSpeedDisplayLabel"), QStringLiteral("0 fps"));
        QCOMPARE(label("etaNumberDisplayLabel"), QStringLiteral("0 hours"));
        QVERIFY2(waitFor([&] { return page->renderList()->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("page->renderList()->topLevelItemCount() == 1", EventWaitMs));
    }

    // A destination that cannot be written says why, on the row and in the message: read-only,
    // not the applications that might hold the file. The row's red stays legible when selected.
    void failureNamesItsCause_data()
    {
        QTest::addColumn<bool>("movie");
        QTest::newRow("movie") << true;
        QTest::newRow("image sequence") << false;
    }
    void failureNamesItsCause()
    {
        QFETCH(bool, movie);
        // The data tag is part of the name, so each row asks for a disk of its own.
        FullDisk disk(QStringLiteral("read-only %1").arg(QTest::currentDataTag()));
        // QSKIP leaves only the current data row; the other one still gets its try.
        if (!disk.setReadOnly(true))
            QSKIP("No disk of its own to make read-only (not root?)");
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_short);
        QVERIFY(page);
        chooseDestination(page, disk.path());
        // The movie row keeps the format the page starts with; only the sequence has to be chosen.
        if (!movie)
            page->findChild<QComboBox*>(QStringLiteral("formatComboBox"))->setCurrentText("Tiff Sequence");
        // Created after the program is up and the destination chosen, so messages from the start
        // are not counted as the export's.
        LogCapture log;
        QPushButton* button = renderButton(page);
        WindowMouse(button).click(button->rect().center());
        QVERIFY2(waitFor([&] { return page->isRendering(); }, EventWaitMs),
                 waited("page->isRendering()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, 60000), waited("!page->isRendering()", 60000));
        VLRenderList* queue = page->renderList();
        QTreeWidgetItem* row = queue->topLevelItem(0);
        QCOMPARE(status(row), int(RenderStatus::Failed));
        const QString reason = row->data(0, Qt::ToolTipRole).toString();
        QVERIFY2(reason.contains(QStringLiteral("read-only")), qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("applications")), qPrintable(reason));
        QVERIFY2(log.count(QStringLiteral("read-only")) > 0, qPrintable(log.messages().join('\n')));

        // Its failure, painted on the selection.
        WindowMouse(queue->viewport()).click(queue->visualItemRect(row).center() + QPoint(60, 0));
        QVERIFY2(waitFor([&] { return row->isSelected(); }, EventWaitMs),
                 waited("row->isSelected()", EventWaitMs));
        const PaintedRow painted = paintedRow(queue, 0, true);
        // The selection's blue over the darkest row colour.
        const QColor selection(53 * 200 / 255 + 41 * 55 / 255, 88 * 200 / 255 + 41 * 55 / 255,
                               108 * 200 / 255 + 41 * 55 / 255);
        bool failureShown = false;
        for (int i = 0; i < painted.texts.size(); ++i) {
            const QColor pen = painted.colours.at(i);
            // A pen counts as red when its red exceeds its green by more than 40: (255, 120, 120)
            // does, white and greys do not. Only such texts are held to the contrast limit, and
            // failureShown keeps the loop from passing when none was painted.
            if (pen.red() > pen.green() + 40) {
                failureShown = true;
                QVERIFY2(contrast(pen, selection) >= 4.5,
                         qPrintable(QStringLiteral("%1 in %2").arg(painted.texts.at(i), pen.name())));
            }
        }
        QVERIFY2(failureShown, qPrintable(painted.texts.join(" | ")));
    }

    // A movie, an image sequence and the movie again in one session: each export sets the
    // process's memory up for its kind and hands it back after, so with the grain's moves seeded
    // alike the second movie must come out as the first did, and the sequence's pictures as the
    // movie's.
    void exportsOfEachKindInOneSessionAgree()
    {
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_short);
        QVERIFY(page);
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("kinds"));
        chooseDestination(page, folder);
        auto* format = page->findChild<QComboBox*>(QStringLiteral("formatComboBox"));
        const QString movie = movieOf(folder, m_short);
        QPushButton* button = renderButton(page);
        auto render = [&](const QString& kind) {
            format->setCurrentText(kind);
            // rand() has one state for the whole process, which each run moves on. Seeding right
            // before the click gives all three runs the same sequence.
            std::srand(1);
            WindowMouse(button).click(button->rect().center());
            QVERIFY2(waitFor([&] { return page->isRendering(); }, EventWaitMs),
                     waited("page->isRendering()", EventWaitMs));
            QVERIFY2(waitFor([&] { return !page->isRendering(); }, EventWaitMs),
                     waited("!page->isRendering()", EventWaitMs));
            QCOMPARE(status(page->renderList()->topLevelItem(0)), int(RenderStatus::Done));
        };
        render(QStringLiteral("H.264 - High Quality"));
        // A failed check inside the lambda returns from the lambda only, so the test has to look
        // for the failure itself before it goes on with files that may not exist.
        if (QTest::currentTestFailed())
            return;
        const QString first = folder + QStringLiteral("/first.mov");
        // Moved aside so that the third run can write to the same path and both movies are there
        // to compare. QFile::rename does not overwrite, so first.mov must not exist yet.
        QVERIFY(QFile::rename(movie, first));
        render(QStringLiteral("Tiff Sequence"));
        if (QTest::currentTestFailed())
            return;
        render(QStringLiteral("H.264 - High Quality"));
        if (QTest::currentTestFailed())
            return;

        const QString base = QFileInfo(m_short).completeBaseName();
        // A sequence goes into a folder named after the clip, one file per frame. The decoder
        // fills %06d with the frame's number in six digits, so one pattern names all the pictures.
        const QString pictures =
            folder + QLatin1Char('/') + base + QLatin1Char('/') + base + QStringLiteral(".%06d.tiff");
        const QStringList rgb{"-f", "rawvideo", "-pix_fmt", "rgb24"};
        const QList<QByteArray> frames = MovieProbe::decode({{first, rgb}, {movie, rgb}, {pictures, rgb}});
        // Three bytes a pixel make 6,220,800 bytes a frame and 31,104,000 for the five. The sizes
        // are checked too because two empty results would also be equal.
        const qsizetype frameBytes = 1920 * 1080 * 3;
        QCOMPARE(frames.at(0).size(), 5 * frameBytes);
        QVERIFY2(frames.at(1) == frames.at(0), "the second movie differs from the first");
        QCOMPARE(frames.at(2).size(), 5 * frameBytes);
        // The pictures are compared by likeness and not byte for byte, since the movie went
        // through lossy compression and the TIFFs did not. The limit has to stay above what
        // differently moved grain reaches.
        const double psnr = MovieProbe::psnr(frames.at(2), frames.at(0));
        // 47 dB with the same moves; grain moved otherwise gives 37-43.
        QVERIFY2(psnr > 44.0, qPrintable(QString::number(psnr)));
    }

    // Two clips of the same name write name and name_2: each row names the file it got.
    void aRenamedOutputIsShownOnItsRow()
    {
        const QString other = TestEnvironment::scratchFolder(QStringLiteral("other clips"));
        QVERIFY(QDir().mkpath(other));
        const QString twin = other + QLatin1Char('/') + QFileInfo(m_short).fileName();
        // QFile::copy fails when the target exists, so a twin already there is taken as it is.
        QVERIFY(QFile::exists(twin) || QFile::copy(m_short, twin));
        const QString destination = TestEnvironment::scratchFolder(QStringLiteral("renamed"));
        QVERIFY(QDir().mkpath(destination));
        AssembledProgram program;
        VLRenderer* page = renderPageWith(program, m_short);
        QVERIFY(page);
        // Added only after the page shows the first clip, so the twin becomes row 1. The order
        // matters: row 0 is expected to get the plain name and row 1 the one with "_2".
        program.controller()->shotToBeAddedToShotList(twin, true);
        VLRenderList* queue = page->renderList();
        QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == 2; }, EventWaitMs),
                 waited("queue->topLevelItemCount() == 2", EventWaitMs));
        chooseDestination(page, destination);
        QPushButton* button = renderButton(page);
        WindowMouse(button).click(button->rect().center());
        QVERIFY2(waitFor([&] { return page->isRendering(); }, EventWaitMs),
                 waited("page->isRendering()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, 180000),
                 waited("!page->isRendering()", 180000));
        const QString base = QFileInfo(m_short).completeBaseName();
        const QStringList names{base + QStringLiteral(".mov"), base + QStringLiteral("_2.mov")};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(status(queue->topLevelItem(i)), int(RenderStatus::Done));
            QVERIFY(QFileInfo::exists(destination + QLatin1Char('/') + names[i]));
            // The painted text has to contain the file's name, wherever in the row it stands,
            // while the tooltip must be the whole path with the platform's separators.
            const QString shown = paintedRow(queue, i, false).texts.join(" | ");
            QVERIFY2(shown.contains(names[i]), qPrintable(shown));
            QCOMPARE(queue->topLevelItem(i)->data(0, Qt::ToolTipRole).toString(),
                     QDir::toNativeSeparators(destination + QLatin1Char('/') + names[i]));
        }
    }

    // Closing during a render says that it stops the render and what stays on the disk, and
    // lets the user keep the window; once closed, no part of the movie is left.
    void closingDuringARenderAsksFirst()
    {
        {
            // The inner block destroys the program before the folder is looked at, so the checks
            // after it see what remains once everything has shut down.
            AssembledProgram program;
            MainWindow* window = program.window();
            VLRenderer* page = renderPageWith(program, m_longer);
            QVERIFY(page);
            QPushButton* button = renderButton(page);
            WindowMouse(button).click(button->rect().center());
            const QTreeWidgetItem* row = page->renderList()->topLevelItem(0);
            QVERIFY2(waitFor([&] { return status(row) > 0; }, EventWaitMs),
                     waited("status(row) > 0", EventWaitMs));

            QString title;
            QString text;
            // Set up before close(), which does not return until its question is answered. Cancel
            // makes close() return false, and the window stays.
            answerMessageBox(QMessageBox::Cancel, &title, &text);
            QVERIFY(!window->close());
            QCOMPARE(title, QStringLiteral("Render running"));
            QVERIFY2(text.contains(QDir::toNativeSeparators(m_movies)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("the movie being rendered is deleted")), qPrintable(text));
            QVERIFY(window->isVisible());
            QVERIFY(page->isRendering());
            // Being in the rendering state is not enough: the number has to rise past the value
            // read after the question, which shows that the job went on.
            const int reached = status(row);
            QVERIFY2(waitFor([&] { return status(row) > reached; }, EventWaitMs),
                     waited("status(row) > reached", EventWaitMs));

            // Then the unsaved shot list's question, as before.
            answerWhenShown<QMessageBox>([](QMessageBox* box) {
                QAbstractButton* close = box->button(QMessageBox::Close);
                WindowMouse(close).click(close->rect().center());
                // The second answer is set up only after Close has been clicked, so it goes to the
                // unsaved changes question that follows and not to the render's own.
                answerMessageBox(QMessageBox::No);
            });
            QVERIFY(window->close());
            QVERIFY(!window->isVisible());
        }
        QVERIFY(!QFileInfo::exists(movieOf(m_movies, m_long)));
        // The pattern takes in the names of both longer clips, so leftovers of
        // cancelLeavesTheWindowAnswering() would count too, while the short clip's movie does not
        // match. Hidden and system entries are listed because a partial file might carry a dot
        // name.
        const QStringList left = QDir(m_movies).entryList({QStringLiteral("*long*")},
                                                          QDir::AllEntries | QDir::Hidden | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }

private:
    // Set once in initTestCase() and only read afterwards. The folder itself need not exist:
    // firstMovieGoesIntoANewMoviesFolder() removes it and expects the export to create it again.
    QString m_movies;
    QString m_long;
    QString m_longer;
    QString m_short;
};

QTEST_MAIN(TestRenderPageInProgram)
#include "tst_renderpage.moc"
