// A clip's file deleted or replaced behind the program's back while it runs, seen from the window:
// the grading page shows a gone clip as missing, with nothing left of the clip before it and no
// edit taken, and reads a replaced one again before it plays; the render page fails a gone clip
// with its reason and exports a replaced one at its new size and length, and every view counts
// the new length. A finished render row goes back to queued when its clip changes.
#include "gpu/OpenGLPreview.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/ListItemRole.h"
#include "records/PathsHelper.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ElapsedTimeWidget.h"
#include "ui/MainWindow.h"
#include "ui/PositionSlider.h"
#include "ui/SettingsPanel.h"
#include "ui/VLFilmSettings.h"
#include "ui/VLHistogramWidget.h"
#include "ui/VLSequenceItemDelegate.h"
#include "ui/VLSequenceWidget.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int GradingPage = 1;
constexpr int RenderPage = 2;

QString movies()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

int status(const QTreeWidgetItem* row)
{
    return row->data(0, RenderStatusRole).toInt();
}

bool histogramIsEmpty(VLFilmSettings* page)
{
    uint32_t** bins = page->settingsPanel()->histogramWidget()->binArrays();
    for (int channel = 0; channel < 3; ++channel) {
        if (std::any_of(bins[channel], bins[channel] + VLHistogramWidget::Bins, [](uint32_t n) { return n; }))
            return false;
    }
    return true;
}

// Renders the queue into the movies folder, as a new user does, and waits for the run's end; the
// queue's first row.
const QTreeWidgetItem* render(MainWindow* window)
{
    clickTab(window, RenderPage);
    VLRenderer* page = window->renderPage();
    auto* button = child<QPushButton>(page, "renderClipsButton");
    WindowMouse(button).click(button->rect().center());
    if (!QTest::qWaitFor([&] { return page->isRendering(); }, EventWaitMs) ||
        !QTest::qWaitFor([&] { return !page->isRendering(); }, 180000))
        return nullptr;
    return page->renderList()->topLevelItem(0);
}

// The status line a queue row paints.
bool rowSays(MainWindow* window, int row, const QString& text)
{
    return rowTexts(window->renderPage()->renderList(), row).contains(text);
}

// The clips, each with its in and out points, as the project the program opens at start.
bool openAtStart(const QList<std::tuple<QString, uint, uint>>& clips)
{
    QList<SequenceItem*> items;
    for (const auto& [path, start, end] : clips)
        items << new SequenceItem(MetadataManager::instance()->getMetadata(QFileInfo(path)), new ClipSettings,
                                  start, end);
    const QByteArray document = ProjectFixtures::projectOf(items);
    ProjectFixtures::deleteClips(items);
    QFile file(PathsHelper::instance()->autosaveProjectPath());
    return !document.isEmpty() && QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(document) == document.size();
}

// What a strip tile shows of its clip: the picture, inside the selection's outline.
QImage tilePicture(VLSequenceWidget* strip, int row)
{
    const QRect tile = strip->visualItemRect(strip->item(row));
    return strip->viewport()
        ->grab(VLSequenceItemDelegate::pictureRect(tile).adjusted(1, 1, -1, -1))
        .toImage();
}

void clickTile(VLSequenceWidget* strip, int row)
{
    WindowMouse(strip->viewport()).click(strip->visualItemRect(strip->item(row)).center());
}

bool unsaved(const MainWindow* window)
{
    return window->windowTitle().endsWith(QLatin1Char('*'));
}

} // namespace

class TestSourceChanges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_folder = TestEnvironment::scratchFolder(QStringLiteral("sourcechanges"));
        QVERIFY(QDir().mkpath(m_folder));
        ClipFactory::Clip small;
        small.frames = 30;
        m_small = ClipFactory::make(m_folder, QStringLiteral("small-source"), small);
        ClipFactory::Clip wide = small;
        wide.size = QSize(160, 90);
        m_wide = ClipFactory::make(m_folder, QStringLiteral("wide-source"), wide);
        ClipFactory::Clip longer = small;
        longer.frames = 45;
        m_longer = ClipFactory::make(m_folder, QStringLiteral("longer-source"), longer);
        ClipFactory::Clip shorter = small;
        shorter.frames = 20;
        m_shorter = ClipFactory::make(m_folder, QStringLiteral("shorter-source"), shorter);
        QVERIFY(!m_small.isEmpty() && !m_wide.isEmpty() && !m_longer.isEmpty() && !m_shorter.isEmpty());
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }
    // No project from the case before.
    void init() { QFile::remove(PathsHelper::instance()->autosaveProjectPath()); }

    // Deleted after it was shown and played: play shows the clip as missing, with the
    // placeholder, every control off, the file named, and no time, histogram or sound of the
    // clip that played; Space plays nothing. Its render row fails with the reason.
    void goneClipShowsAsMissing()
    {
        const QString clip = copyOfSmall(QStringLiteral("going.mp4"));
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        VLFilmSettings* page = showOnGradingPage(system, clip);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* name = child<QLabel>(window, "fileNameLabel");
        auto* elapsed = child<ElapsedTimeWidget>(window, "elapsedTimeLabel");
        QVERIFY2(waitFor([&] { return play->isEnabled(); }, EventWaitMs),
                 waited("play->isEnabled()", EventWaitMs));
        QSignalSpy frames(page->reader(), &WinSourceReader::updateSlider);
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return frames.size() > 5; }, EventWaitMs),
                 waited("frames.size() > 5", EventWaitMs));
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return page->preview()->isPaused(); }, EventWaitMs),
                 waited("page->preview()->isPaused()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !histogramIsEmpty(page); }, EventWaitMs),
                 waited("!histogramIsEmpty(page)", EventWaitMs));
        QVERIFY(elapsed->text() != ElapsedTimeWidget().text());

        QVERIFY(QFile::remove(clip));
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return !play->isEnabled(); }, EventWaitMs),
                 waited("!play->isEnabled()", EventWaitMs));
        QVERIFY(play->isChecked());
        QVERIFY(page->preview()->isPaused());
        QVERIFY(!page->preview()->shaderProcessor());
        QVERIFY(!page->settingsPanel()->isEnabled());
        QVERIFY(!child<QWidget>(window, "previewPosition")->isEnabled());
        QVERIFY(!child<QWidget>(window, "originalPushButton")->isEnabled());
        QVERIFY2(name->text().contains(QStringLiteral("going.mp4 is missing")) &&
                     name->toolTip().contains(QDir::toNativeSeparators(clip)),
                 qPrintable(name->text()));
        QVERIFY(histogramIsEmpty(page));
        QCOMPARE(elapsed->text(), ElapsedTimeWidget().text());
        const int shown = frames.size();
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        QTest::qWait(300);
        QVERIFY(play->isChecked());
        QCOMPARE(frames.size(), shown);

        const QTreeWidgetItem* row = render(window);
        QVERIFY(row);
        QCOMPARE(status(row), int(RenderStatus::Failed));
        QCOMPARE(row->data(0, Qt::ToolTipRole).toString(), QStringLiteral("source file missing"));
        QVERIFY(
            QDir(movies()).entryList({QStringLiteral("going*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // Replaced by a wider clip after it was shown: play reads it again and plays it whole, at
    // its own shape; replaced once more while the render page is shown, it exports at that size.
    void replacedClipIsReadAgain()
    {
        const QString clip = copyOfSmall(QStringLiteral("replaced.mp4"));
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        VLFilmSettings* page = showOnGradingPage(system, clip);
        auto* play = child<QPushButton>(window, "playPushButton");
        QVERIFY2(waitFor([&] { return play->isEnabled(); }, EventWaitMs),
                 waited("play->isEnabled()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !page->preview()->viewport().isEmpty(); }, EventWaitMs),
                 waited("!page->preview()->viewport().isEmpty()", EventWaitMs));
        const QRect small = page->preview()->viewport();
        QVERIFY(qAbs(double(small.width()) / small.height() - 4.0 / 3.0) < 0.02);

        QVERIFY(QFile::remove(clip));
        QVERIFY(QFile::copy(m_wide, clip));
        QSignalSpy frames(page->reader(), &WinSourceReader::updateSlider);
        WindowMouse(play).click(play->rect().center());
        // Read again, and then played as the press asked.
        QVERIFY2(waitFor([&] { return frames.size() > 5; }, EventWaitMs),
                 waited("frames.size() > 5", EventWaitMs));
        const AssetMetadata* asset = MetadataManager::instance()->metadataForId(
            QCryptographicHash::hash(clip.toUtf8(), QCryptographicHash::Md5));
        QVERIFY(asset);
        QCOMPARE(asset->width, 160);
        QCOMPARE(asset->height, 90);
        const QRect wide = page->preview()->viewport();
        QVERIFY2(qAbs(double(wide.width()) / wide.height() - 16.0 / 9.0) < 0.02,
                 qPrintable(QStringLiteral("%1x%2").arg(wide.width()).arg(wide.height())));
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return page->preview()->isPaused(); }, EventWaitMs),
                 waited("page->preview()->isPaused()", EventWaitMs));

        clickTab(window, RenderPage);
        QVERIFY(QFile::remove(clip));
        QVERIFY(QFile::copy(m_small, clip));
        const QTreeWidgetItem* row = render(window);
        QVERIFY(row);
        QCOMPARE(status(row), int(RenderStatus::Done));
        const QJsonObject probe = MovieProbe::probe(movies() + QStringLiteral("/replaced.mov"));
        QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(), QStringLiteral("30"));
        QCOMPARE(asset->width, 64);
    }

    // Deleted while another clip is shown, then chosen: it shows its own points on the timeline
    // and the error picture on its tile, and takes no edit, not even from the header's reset.
    // Put back, it is usable again when next chosen.
    void goneClipShowsItselfAndTakesNoEdit()
    {
        const QString gone = copyOfSmall(QStringLiteral("gone.mp4"));
        const QString kept = copyOfSmall(QStringLiteral("kept.mp4"));
        QVERIFY(!gone.isEmpty() && !kept.isEmpty());
        QVERIFY(openAtStart({{gone, 4, 22}, {kept, 0, 12}}));
        AssembledProgram system;
        MainWindow* window = system.window();
        clickTab(window, GradingPage);
        auto* page = window->findChild<VLFilmSettings*>();
        VLSequenceWidget* strip = page->sequenceWidget();
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* slider = child<PositionSlider>(window, "previewPosition");
        auto* name = child<QLabel>(window, "fileNameLabel");
        QVERIFY2(waitFor([&] { return play->isEnabled() && name->text() == QStringLiteral("gone.mp4"); },
                         EventWaitMs),
                 waited("play->isEnabled() && name->text() == QStringLiteral(\"gone.mp4\")", EventWaitMs));
        QCOMPARE(slider->endingPoint(), 22u);
        const QPoint start = slider->startHandlePosition();
        const QPoint end = slider->endHandlePosition();
        const QImage picture = tilePicture(strip, 0);
        clickTile(strip, 1);
        QVERIFY2(waitFor([&] { return play->isEnabled() && slider->endingPoint() == 12u; }, EventWaitMs),
                 waited("play->isEnabled() && slider->endingPoint() == 12u", EventWaitMs));

        QVERIFY(QFile::remove(gone));
        clickTile(strip, 0);
        QVERIFY2(waitFor([&] { return name->text().contains(QStringLiteral("gone.mp4 is missing")); },
                         EventWaitMs),
                 waited("name->text().contains(QStringLiteral(\"gone.mp4 is missing\"))", EventWaitMs));
        QVERIFY(!play->isEnabled());
        QVERIFY(!slider->isEnabled());
        QVERIFY(!page->settingsPanel()->isEnabled());
        QCOMPARE(slider->frameCount(), 30);
        QCOMPARE(slider->startingPoint(), 4u);
        QCOMPARE(slider->endingPoint(), 22u);
        QCOMPARE(slider->startHandlePosition(), start);
        QCOMPARE(slider->endHandlePosition(), end);
        QVERIFY2(waitFor([&] { return tilePicture(strip, 0) != picture; }, EventWaitMs),
                 waited("tilePicture(strip, 0) != picture", EventWaitMs));

        auto* exposure = child<QWidget>(window, "expAmount");
        WindowMouse(exposure).drag(exposure->rect().center(), exposure->rect().center() + QPoint(40, 0));
        auto* reset = child<QPushButton>(window, "resetAllButton");
        WindowMouse(reset).click(reset->rect().center());
        QVERIFY2(waitFor([&] { return !system.controller()->commandsRunning(); }, EventWaitMs),
                 waited("!system.controller()->commandsRunning()", EventWaitMs));
        QVERIFY2(!unsaved(window), qPrintable(window->windowTitle()));

        QVERIFY(QFile::copy(m_small, gone));
        clickTile(strip, 1);
        QVERIFY2(waitFor([&] { return play->isEnabled() && slider->endingPoint() == 12u; }, EventWaitMs),
                 waited("play->isEnabled() && slider->endingPoint() == 12u", EventWaitMs));
        clickTile(strip, 0);
        QVERIFY2(waitFor([&] { return play->isEnabled() && name->text() == QStringLiteral("gone.mp4"); },
                         EventWaitMs),
                 waited("play->isEnabled() && name->text() == QStringLiteral(\"gone.mp4\")", EventWaitMs));
        QVERIFY(page->settingsPanel()->isEnabled());
        QCOMPARE(slider->endingPoint(), 22u);
        QVERIFY2(waitFor([&] { return tilePicture(strip, 0) == picture; }, EventWaitMs),
                 waited("tilePicture(strip, 0) == picture", EventWaitMs));
        QVERIFY(!unsaved(window));
    }

    // Replaced by a longer clip and looked at again, an untrimmed clip holds the whole new one on
    // the timeline, its tile and its render row, with the project marked changed and no undo step
    // taking it back; replaced by a shorter one while the render page is shown, a trimmed clip
    // keeps its start and ends at the new end. The movies have the counts the rows say.
    void changedClipFollowsItsNewLength()
    {
        const QString growing = copyOfSmall(QStringLiteral("growing.mp4"));
        const QString shrinking = copyOfSmall(QStringLiteral("shrinking.mp4"));
        QVERIFY(!growing.isEmpty() && !shrinking.isEmpty());
        QVERIFY(openAtStart({{growing, 0, 30}, {shrinking, 5, 25}}));
        AssembledProgram system;
        MainWindow* window = system.window();
        clickTab(window, GradingPage);
        VLSequenceWidget* strip = window->findChild<VLFilmSettings*>()->sequenceWidget();
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* slider = child<PositionSlider>(window, "previewPosition");
        QVERIFY2(waitFor([&] { return play->isEnabled() && slider->frameCount() == 30; }, EventWaitMs),
                 waited("play->isEnabled() && slider->frameCount() == 30", EventWaitMs));

        QVERIFY(QFile::remove(growing));
        QVERIFY(QFile::copy(m_longer, growing));
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(
            waitFor([&] { return slider->frameCount() == 45 && slider->endingPoint() == 45u; }, EventWaitMs),
            waited("slider->frameCount() == 45 && slider->endingPoint() == 45u", EventWaitMs));
        QVERIFY2(waitFor([&] { return strip->item(0)->data(EndingPointRole).toUInt() == 45u; }, EventWaitMs),
                 waited("strip->item(0)->data(EndingPointRole).toUInt() == 45u", EventWaitMs));
        QVERIFY2(waitFor([&] { return unsaved(window); }, EventWaitMs),
                 waited("unsaved(window)", EventWaitMs));
        child<QAction>(window, "actionUndo")->trigger();
        QVERIFY2(waitFor([&] { return !system.controller()->commandsRunning(); }, EventWaitMs),
                 waited("!system.controller()->commandsRunning()", EventWaitMs));
        QCOMPARE(slider->endingPoint(), 45u);

        clickTab(window, RenderPage);
        QVERIFY(rowSays(window, 0, QStringLiteral("Queued 45 frames")));
        QVERIFY(QFile::remove(shrinking));
        QVERIFY(QFile::copy(m_shorter, shrinking));
        QVERIFY(render(window));
        const QString counts[] = {QStringLiteral("45"), QStringLiteral("15")};
        const QString movies[] = {QStringLiteral("/growing.mov"), QStringLiteral("/shrinking.mov")};
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(status(window->renderPage()->renderList()->topLevelItem(row)), int(RenderStatus::Done));
            QVERIFY(rowSays(window, row, QStringLiteral("%1 of %1 frames completed").arg(counts[row])));
            const QJsonObject probe = MovieProbe::probe(::movies() + movies[row]);
            QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(), counts[row]);
        }
    }

    // Trimmed after its render finished, a clip's row says it is queued with the new count, not
    // done with it.
    void renderedClipTrimmedIsQueuedAgain()
    {
        const QString clip = copyOfSmall(QStringLiteral("rendered.mp4"));
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        showOnGradingPage(system, clip);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* slider = child<PositionSlider>(window, "previewPosition");
        QVERIFY2(waitFor([&] { return play->isEnabled(); }, EventWaitMs),
                 waited("play->isEnabled()", EventWaitMs));
        const QTreeWidgetItem* row = render(window);
        QVERIFY(row);
        QCOMPARE(status(row), int(RenderStatus::Done));
        QVERIFY(rowSays(window, 0, QStringLiteral("30 of 30 frames completed")));

        clickTab(window, GradingPage);
        const QPoint handle = slider->endHandlePosition() + QPoint(22, 20);
        WindowMouse mouse(slider);
        mouse.press(handle);
        for (int step = 1; step <= 4; ++step)
            mouse.move(handle - QPoint(40 * step, 0));
        mouse.release(handle - QPoint(160, 0));
        QVERIFY2(waitFor([&] { return slider->endingPoint() < 30u; }, EventWaitMs),
                 waited("slider->endingPoint() < 30u", EventWaitMs));
        const uint end = slider->endingPoint();
        clickTab(window, RenderPage);
        QVERIFY2(waitFor([&] { return status(row) == int(RenderStatus::Queued); }, EventWaitMs),
                 waited("status(row) == int(RenderStatus::Queued)", EventWaitMs));
        QVERIFY2(waitFor([&] { return rowSays(window, 0, QStringLiteral("Queued %1 frames").arg(end)); },
                         EventWaitMs),
                 waited("rowSays(window, 0, QStringLiteral(\"Queued %1 frames\").arg(end))", EventWaitMs));
    }

private:
    // A clip of its own to delete or replace.
    QString copyOfSmall(const QString& name) const
    {
        const QString clip = m_folder + QLatin1Char('/') + name;
        QFile::remove(clip);
        return QFile::copy(m_small, clip) ? clip : QString();
    }

    QString m_folder;
    QString m_small;
    QString m_wide;
    QString m_longer;
    QString m_shorter;
};

QTEST_MAIN(TestSourceChanges)
#include "tst_sourcechanges.moc"
