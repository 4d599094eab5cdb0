// The whole program as a new user meets it, driven through its window with real input: browse
// to a folder of clips, drag two to the shot list, grade, play, undo and redo, save, export one
// clip, close with the question about the changes, and start again with the project on the
// command line. A screenshot of each page is written under the build folder.
#include "app/SystemAssembly.h"
#include "media/MetadataManager.h"
#include "render/VLRenderItemDelegate.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPanelHeaderWidget.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLShotListWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace Velora;
using namespace Velora::Test;

namespace {

// Marks a child run. The session test sets it only in the environment of the process it starts,
// and main reads it to choose reopen over the test.
constexpr char ReopenVariable[] = "VELORA_ENDTOEND_REOPEN";

// Clicks with the left of nothing assumed about layout: the point is the widget's own centre, so
// the widget must be shown and uncovered there.
void click(QWidget* widget)
{
    WindowMouse(widget).click(widget->rect().center());
}

// The window as the screen shows it, preview included.
bool saveScreenshot(MainWindow* window, const QString& page)
{
    // A second run writes over the pictures of the first, as the file name depends on the page
    // name alone.
    const QString folder = TestEnvironment::buildProgram(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    // Window 0 stands for the whole screen, so the rectangle is cut out of what the screen shows
    // and anything lying over the window lands in the picture too.
    const QPixmap shot = window->screen()->grabWindow(0, at.x(), at.y(), window->width(), window->height());
    return shot.save(folder + QStringLiteral("/endtoend-%1.png").arg(page));
}

// The names are sorted before joining, so the result does not depend on the order in which the
// clips were dropped: harbour.mp4 and beach.mp4 give "beach.mp4,harbour.mp4".
QString shotNames(VLShotListWidget* shots)
{
    QStringList names;
    for (int i = 0; i < shots->topLevelItemCount(); ++i)
        names << shots->topLevelItem(i)->text(0);
    names.sort();
    return names.join(QLatin1Char(','));
}

// What the program shows once it has opened the project of the command line: run in a second
// process of this program, as the user starts Velora again.
int reopen(int argc, char** argv)
{
    // The exit code tells the parent how far this run got: 2 when preparing failed, 3 when the
    // window refused to close, 4 when the clips or the exposure box did not show in time, and 0
    // otherwise.
    QApplication app(argc, argv);
    if (!AssembledProgram::prepare(false))
        return 2;
    avformat_network_init();
    int result = 0;
    {
        // The inner block ends the program before the metadata service is deleted below, so the
        // service outlives the window and its lists.
        AssembledProgram program;
        MainWindow* window = program.window();
        VLShotListWidget* shots = window->fileExplorer()->shotList();
        // A timeout is kept in a flag instead of returning at once, so that the lines printed
        // below still tell the parent what was on show.
        const bool listed = QTest::qWaitFor([shots] { return shots->topLevelItemCount() >= 2; }, EventWaitMs);
        clickTab(window, 1);
        // The page shows the current clip's grade once its controls take input.
        auto* exposure = child<QDoubleSpinBox>(window, "expDisplay");
        const bool shown = QTest::qWaitFor(
            [exposure] { return exposure->isEnabled() && exposure->isVisible(); }, EventWaitMs);
        // The parent searches this text for whole lines, so the keys, their spelling and the two
        // decimals of the exposure must match what aNewUsersSession looks for.
        std::printf("title=%s\nclips=%s\nexposure=%.2f\nstock=%s\n", qPrintable(window->windowTitle()),
                    qPrintable(shotNames(shots)), exposure->value(),
                    qPrintable(child<QComboBox>(window, "stockComboBox")->currentText()));
        // Standard output is a pipe here and therefore buffered in blocks. Flushing before the
        // close hands the lines over even if shutting down goes wrong.
        std::fflush(stdout);
        // The close comes first in the expression, so it is tried whatever the flags say, and a
        // refused close (3) outranks a timeout (4).
        result = !window->close() ? 3 : listed && shown ? 0 : 4;
    }
    MetadataManager::deleteInstance();
    return result;
}

} // namespace

// One session forms a single long test, because each step builds on the state the step before left
// in the window and on disk.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both clips are copies of one file under two names, so they differ only by name. QFile::copy
    // does not overwrite, so the setup fails if the footage folder already holds them.
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_footage = QDir::homePath() + QStringLiteral("/footage");
        QVERIFY(QDir().mkpath(m_footage));
        QVERIFY(QFile::copy(TestClips::h264Aac(), m_footage + QStringLiteral("/beach.mp4")));
        QVERIFY(QFile::copy(TestClips::h264Aac(), m_footage + QStringLiteral("/harbour.mp4")));
        m_movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QVERIFY(QDir().mkpath(m_movies));
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // Runs the program twice. The inner block holds the first run and ends it before the second
    // process starts, while the project path, the last exposure and the stock stay outside it to
    // be compared with what that process prints.
    void aNewUsersSession()
    {
        const QString project = QDir::homePath() + QStringLiteral("/first-film.vlpf");
        QString stockAfterRedo;
        double exposure = 0;
        {
            AssembledProgram program;
            MainWindow* window = program.window();
            QCOMPARE(window->windowTitle(), QStringLiteral("Velora"));
            VLFileExplorer* browser = window->fileExplorer();

            // Browse: the home folder from the places, then the clips' folder in the folder view.
            openFolderInBrowser(window, m_footage);
            // A failed check inside a helper returns from the helper only. Without this test the
            // session would go on with a folder that never opened.
            if (QTest::currentTestFailed())
                return;
            VLMediaListWidget* media = browser->mediaList();
            QVERIFY2(waitFor([&] { return media->topLevelItemCount() == 2; }, EventWaitMs),
                     waited("media->topLevelItemCount() == 2", EventWaitMs));
            QVERIFY2(waitFor([&] { return browser->volumeList()->isEnabled(); }, EventWaitMs),
                     waited("browser->volumeList()->isEnabled()", EventWaitMs));
            QVERIFY(saveScreenshot(window, QStringLiteral("browser")));

            // Both clips dragged onto the shot list.
            dragBothClips(media, browser->shotList());
            QVERIFY2(waitFor([&] { return browser->shotList()->topLevelItemCount() == 2; }, EventWaitMs),
                     waited("browser->shotList()->topLevelItemCount() == 2", EventWaitMs));
            QCOMPARE(shotNames(browser->shotList()), QStringLiteral("beach.mp4,harbour.mp4"));
            // The star stands for unsaved changes, and no path follows the name because the
            // project has no file yet.
            QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora*"); }, EventWaitMs),
                     waited("window->windowTitle() == QStringLiteral(\"Velora*\")", EventWaitMs));

            // The grading page: play and pause, a typed exposure and a stock, undo and redo.
            clickTab(window, 1);
            QVERIFY(window->headerWidget()->isVisible());
            grade(window, &exposure, &stockAfterRedo);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(saveScreenshot(window, QStringLiteral("grading")));

            // Saved through the menu into a file of the user's choice.
            answerFileDialog(project);
            // The answer is arranged before the trigger, since a modal dialog keeps trigger from
            // returning until someone answers it.
            child<QAction>(window, "actionSave")->trigger();
            QVERIFY2(waitFor([&] { return window->windowTitle() == "Velora - " + project; }, EventWaitMs),
                     waited("window->windowTitle() == \"Velora - \" + project", EventWaitMs));

            // One clip exported from the render page, its neighbour unchecked.
            clickTab(window, 2);
            QVERIFY(!window->headerWidget()->isVisible());
            VLRenderer* render = window->renderPage();
            VLRenderList* queue = render->renderList();
            QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == 2; }, EventWaitMs),
                     waited("queue->topLevelItemCount() == 2", EventWaitMs));
            QTreeWidgetItem* skipped = queue->topLevelItem(1);
            // The names are read from the queue instead of being assumed, so the test holds
            // whichever of the two clips comes first.
            const QString exported = queue->topLevelItem(0)->text(0);
            // The check box is painted by the delegate and is no widget of its own, so its place
            // has to be asked of the delegate. The cast is unchecked and relies on the list using
            // this delegate type.
            const auto* delegate = static_cast<const VLRenderItemDelegate*>(queue->itemDelegate());
            WindowMouse(queue->viewport())
                .click(delegate->checkBoxRect(queue->visualItemRect(skipped)).center());
            QCOMPARE(skipped->checkState(0), Qt::Unchecked);
            QCOMPARE(child<QComboBox>(window, "destinationPathsComboBox")->currentText(), m_movies);
            click(child<QPushButton>(window, "renderClipsButton"));
            // The start is awaited before the end. Otherwise the next wait could pass at once,
            // before rendering had begun.
            QVERIFY2(waitFor([&] { return render->isRendering(); }, EventWaitMs),
                     waited("render->isRendering()", EventWaitMs));
            // Encoding gets three minutes, apart from the usual limit for events.
            QVERIFY2(waitFor([&] { return !render->isRendering(); }, 180000),
                     waited("!render->isRendering()", 180000));
            QVERIFY(saveScreenshot(window, QStringLiteral("render")));
            // Only the last suffix is replaced: beach.mp4 is expected as beach.mov in the movies
            // folder.
            const QString movie =
                m_movies + QLatin1Char('/') + QFileInfo(exported).completeBaseName() + ".mov";
            const QJsonObject probe = MovieProbe::probe(movie);
            QCOMPARE(MovieProbe::stream(probe, "video").value("codec_name").toString(),
                     QStringLiteral("h264"));
            // This is the number of frames read from the stream, given as text, so a movie cut
            // short fails even when its header looks right.
            QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(),
                     QStringLiteral("100"));
            QCOMPARE(MovieProbe::stream(probe, "audio").value("codec_name").toString(),
                     QStringLiteral("aac"));
            QVERIFY(!QFile::exists(m_movies + QLatin1Char('/') +
                                   QFileInfo(skipped->text(0)).completeBaseName() + ".mov"));

            // A last change, and closing asks about it: Yes saves into the project's file.
            clickTab(window, 1);
            // The value differs from the 1.25 already saved through the menu, so finding 0.50
            // after the restart proves that the save on closing took place.
            typeExposure(window, QStringLiteral("0.5"));
            if (QTest::currentTestFailed())
                return;
            exposure = 0.5;
            QVERIFY2(
                waitFor([&] { return window->windowTitle() == "Velora - " + project + "*"; }, EventWaitMs),
                waited("window->windowTitle() == \"Velora - \" + project + \"*\"", EventWaitMs));
            QString question;
            // Arranged before the exit is triggered, because the question comes up while trigger
            // is still running. The title it had is stored in question for the check that follows.
            answerMessageBox(QMessageBox::Yes, &question);
            child<QAction>(window, "actionExit")->trigger();
            QCOMPARE(question, QStringLiteral("Unsaved changes"));
            QVERIFY(!window->isVisible());
        }

        // Started again with the project on the command line.
        QProcess again;
        // Starts from a copy of this process's environment, so the second run sees the same
        // settings plus the marker, and the marker never reaches this process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ReopenVariable), QStringLiteral("1"));
        again.setProcessEnvironment(environment);
        // Errors of the second run go straight to this test's own error output, which leaves
        // standard output with the lines to be searched.
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The project is the single argument, which makes argc 2 in the new process, as main
        // requires together with the marker.
        again.start(QCoreApplication::applicationFilePath(), {project});
        QVERIFY(again.waitForFinished(EventWaitMs));
        QCOMPARE(again.exitCode(), 0);
        const QString seen = QString::fromUtf8(again.readAllStandardOutput());
        // The line end is part of the search, so a title with a star after the path, meaning
        // changes right after opening, does not match.
        QVERIFY2(seen.contains("title=Velora - " + project + "\n"), qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("clips=beach.mp4,harbour.mp4\n")), qPrintable(seen));
        // Formatted with two decimals like the printf in reopen: 0.5 is looked for as
        // "exposure=0.50".
        QVERIFY2(seen.contains(QStringLiteral("exposure=%1\n").arg(exposure, 0, 'f', 2)), qPrintable(seen));
        QVERIFY2(seen.contains("stock=" + stockAfterRedo + "\n"), qPrintable(seen));
    }

private:
    // Selecting the old text first makes the typed text replace it, and Enter commits it. Callers
    // must check currentTestFailed afterwards, since a failure here ends only this helper.
    void typeExposure(MainWindow* window, const QString& text)
    {
        auto* box = child<QDoubleSpinBox>(window, "expDisplay");
        QVERIFY(box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(box->value(), text.toDouble());
    }

    // Hands back the exposure typed and the stock left after redo through its pointers. If a check
    // fails it returns early and they may be unset, so the caller tests for failure before going
    // on.
    void grade(MainWindow* window, double* exposure, QString* stock)
    {
        auto* play = child<QPushButton>(window, "playPushButton");
        QVERIFY(play);
        QVERIFY2(waitFor([&] { return play->isEnabled(); }, EventWaitMs),
                 waited("play->isEnabled()", EventWaitMs));
        // The button is checked while the clip stands still: the first click unchecks it to play,
        // and the second checks it again to pause.
        QVERIFY(play->isChecked());
        click(play);
        QVERIFY2(waitFor([&] { return !play->isChecked(); }, EventWaitMs),
                 waited("!play->isChecked()", EventWaitMs));
        QTest::qWait(800);
        click(play);
        QVERIFY2(waitFor([&] { return play->isChecked(); }, EventWaitMs),
                 waited("play->isChecked()", EventWaitMs));

        // A typed value records no undo step; the stock's arrow does.
        typeExposure(window, QStringLiteral("1.25"));
        *exposure = 1.25;
        auto* stockBox = child<QComboBox>(window, "stockComboBox");
        // Kept as the state undo must return to, while the stock after the arrow's click is the
        // one redo must bring back.
        const QString firstStock = stockBox->currentText();
        click(child<QWidget>(window, "incStockIndex"));
        QVERIFY2(waitFor([&] { return stockBox->currentText() != firstStock; }, EventWaitMs),
                 waited("stockBox->currentText() != firstStock", EventWaitMs));
        *stock = stockBox->currentText();
        QTest::qWait(300);
        child<QAction>(window, "actionUndo")->trigger();
        QVERIFY2(waitFor([&] { return stockBox->currentText() == firstStock; }, EventWaitMs),
                 waited("stockBox->currentText() == firstStock", EventWaitMs));
        child<QAction>(window, "actionRedo")->trigger();
        QVERIFY2(waitFor([&] { return stockBox->currentText() == *stock; }, EventWaitMs),
                 waited("stockBox->currentText() == *stock", EventWaitMs));
        // Undo and redo must have moved the stock alone, so the typed 1.25 is still there.
        QCOMPARE(child<QDoubleSpinBox>(window, "expDisplay")->value(), *exposure);
        QTest::qWait(300);
    }

    // Selects both rows with the mouse and drags them from the media list onto the shot list;
    // the drag's own loop gets the pointer's moves and the release.
    void dragBothClips(VLMediaListWidget* media, VLShotListWidget* shots)
    {
        // The events go to the window, not to the list widget, so every point below is first
        // mapped into window coordinates.
        QWindow* handle = media->window()->windowHandle();
        const auto inWindow = [media](QWidget* widget, QPoint at) {
            return widget->mapTo(media->window(), at);
        };
        const QPoint first =
            inWindow(media->viewport(), media->visualItemRect(media->topLevelItem(0)).center());
        const QPoint second =
            inWindow(media->viewport(), media->visualItemRect(media->topLevelItem(1)).center());
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, first);
        // Control adds the second row to the selection; a plain click would replace the first.
        QTest::mouseClick(handle, Qt::LeftButton, Qt::ControlModifier, second);
        QVERIFY2(waitFor([&] { return media->selectedItems().size() == 2; }, EventWaitMs),
                 waited("media->selectedItems().size() == 2", EventWaitMs));
        // The drag starts on the first row, which is already selected, so it carries both rows.
        dragThroughItsLoop(handle, media, first,
                           inWindow(shots->viewport(), shots->viewport()->rect().center()));
    }

    // Both folders are set in initTestCase, which the test framework runs before the session.
    QString m_footage;
    QString m_movies;
};

int main(int argc, char** argv)
{
    // Decided before the QApplication below is made, because reopen makes its own and a process
    // may have only one. Needing both the marker and one argument keeps an ordinary run with a
    // test name from being taken for a reopening.
    if (argc == 2 && qEnvironmentVariableIsSet(ReopenVariable))
        return reopen(argc, argv);
    QApplication app(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
