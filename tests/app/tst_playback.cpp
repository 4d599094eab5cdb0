// The grading page's picture and sound, and the render queue's rows, in the assembled program
// while the metadata service is still filling the clips' records: clips opened with a cold
// metadata cache, played in a loop between their trim points, and number boxes typed into.
#include "gpu/OpenGLPreview.h"
#include "media/MetadataCache.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "model/Controller.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "render/VLRenderItemDelegate.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowInput.h"
#include "ui/MainWindow.h"
#include "ui/PositionSlider.h"
#include "ui/VLFilmSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int GradingPage = 1;

// Holds the metadata thread in the cache read of a first record, whose cache entry is a named
// pipe, so that the records asked for after it stay unfilled until the gate opens, as behind a
// slow lookup. The service must not know the gate's clip yet.
class MetadataGate
{
public:
    // The gate clip's cache entry is a plain file under a write lease: the metadata thread's open
    // of it waits in the kernel until the lease goes, and the records queued behind it stay
    // unfilled meanwhile.
    explicit MetadataGate(const QString& gateClip)
    {
        const QFileInfo info(gateClip);
        const QByteArray id = QCryptographicHash::hash(info.filePath().toUtf8(), QCryptographicHash::Md5);
        const QString entry = MetadataCache().recordPath(id);
        QDir().mkpath(QFileInfo(entry).path());
        QFile::remove(entry);
        // The lease's break is told by SIGIO, which would end the test.
        std::signal(SIGIO, SIG_IGN);
        m_fd = ::open(QFile::encodeName(entry).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0) {
            m_closed = true;
            MetadataManager::instance()->getMetadata(info);
        }
    }
    ~MetadataGate() { open(); }
    MetadataGate(const MetadataGate&) = delete;
    MetadataGate& operator=(const MetadataGate&) = delete;

    bool isClosed() const { return m_closed; }
    // The reader gets an empty entry, a miss, and the queue behind it moves on.
    void open()
    {
        if (m_fd < 0)
            return;
        m_closed = false;
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
};

// The metadata service starts anew, with an empty disk cache.
void forgetMetadata()
{
    MetadataManager::deleteInstance();
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::CacheLocation))
        QDir(folder).removeRecursively();
}

VLFilmSettings* gradingPage(MainWindow* window)
{
    return window->findChild<VLFilmSettings*>();
}

void showGradingPage(MainWindow* window)
{
    QTabBar* bar = window->tabWidget()->tabBar();
    WindowMouse(bar).click(bar->tabRect(GradingPage).center());
    QVERIFY2(waitFor([&] { return window->tabWidget()->currentIndex() == GradingPage; }, EventWaitMs),
             waited("window->tabWidget()->currentIndex() == GradingPage", EventWaitMs));
}

// The brightness of the preview where the top of the picture shows (the clips' white bar), as
// the screen shows it.
int barBrightness(OpenGLPreview* preview)
{
    const QRect picture = preview->viewport();
    if (picture.isEmpty())
        return -1;
    const qreal ratio = preview->devicePixelRatio();
    const int height = int(preview->height() * ratio);
    const int x = picture.x() + picture.width() / 2;
    const int y = height - (picture.y() + picture.height()) + picture.height() / 8;
    const QImage pixel =
        preview->screen()->grabWindow(preview->winId(), int(x / ratio), int(y / ratio), 1, 1).toImage();
    return pixel.isNull() ? -1 : pixel.pixelColor(0, 0).value();
}

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_folder = TestEnvironment::scratchFolder(QStringLiteral("playback"));
        QVERIFY(QDir().mkpath(m_folder));
        ClipFactory::Clip gate;
        gate.frames = 5;
        gate.audio = false;
        m_gateClip = ClipFactory::make(m_folder, QStringLiteral("gate"), gate);
        QVERIFY(!m_gateClip.isEmpty());
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }
    void init() { forgetMetadata(); }

    // A clip made current before its record is filled is not playable until it is, and then
    // plays and seeks.
    void clipBecomesPlayableWhenItsRecordArrives()
    {
        ClipFactory::Clip recipe;
        recipe.frames = 50;
        const QString clip = ClipFactory::make(m_folder, QStringLiteral("late"), recipe);
        QVERIFY(!clip.isEmpty());
        const QString project = m_folder + QStringLiteral("/late.vlpf");
        QVERIFY(ProjectFixtures::writeProject(project, {{clip, 0, 50}}));

        AssembledProgram system;
        MainWindow* window = system.window();
        showGradingPage(window);
        VLFilmSettings* page = gradingPage(window);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* slider = child<PositionSlider>(window, "previewPosition");
        auto* name = child<QLabel>(window, "fileNameLabel");
        QVERIFY(page && play && slider && name);

        MetadataGate gate(m_gateClip);
        QVERIFY(gate.isClosed());
        window->readSelectedProjectFile(project);
        // The Model adds the clip once its record is filled or its wait for it (10 s) is over.
        QVERIFY2(waitFor([&] { return name->text() == QStringLiteral("late.mp4"); }, EventWaitMs),
                 waited("name->text() == QStringLiteral(\"late.mp4\")", EventWaitMs));
        QVERIFY(!play->isEnabled());
        QVERIFY(!slider->isEnabled());
        QVERIFY(!page->preview()->shaderProcessor());
        QTest::qWait(300);
        QVERIFY(!play->isEnabled());

        QSignalSpy frames(page->reader(), &WinSourceReader::updateSlider);
        gate.open();
        QVERIFY2(waitFor([&] { return play->isEnabled(); }, EventWaitMs),
                 waited("play->isEnabled()", EventWaitMs));
        QVERIFY(slider->isEnabled());
        QVERIFY(page->preview()->shaderProcessor());
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return frames.size() > 10; }, EventWaitMs),
                 waited("frames.size() > 10", EventWaitMs));
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return page->preview()->isPaused(); }, EventWaitMs),
                 waited("page->preview()->isPaused()", EventWaitMs));
        // A seek by a click on the slider's groove draws the frame found there.
        QSignalSpy drawn(page->preview(), &OpenGLPreview::histogramDataReady);
        WindowMouse(slider).click(QPoint(slider->width() / 2, slider->height() / 2));
        QVERIFY2(waitFor([&] { return !drawn.isEmpty(); }, EventWaitMs),
                 waited("!drawn.isEmpty()", EventWaitMs));
        QVERIFY(slider->current() > 0);
        QVERIFY(page->preview()->shaderProcessor());
    }

    // A trimmed clip whose file has one key frame, opened with a cold cache: it starts at its
    // in point and loops between its trim points, with a picture at every tick, and the sound
    // that runs dry on each loop logs its underrun once.
    void trimmedClipLoopsWithinItsTrimWithoutAGap_data()
    {
        QTest::addColumn<bool>("coldCache");
        QTest::newRow("record filled after the clip is opened") << true;
        QTest::newRow("record known") << false;
    }
    void trimmedClipLoopsWithinItsTrimWithoutAGap()
    {
        QFETCH(bool, coldCache);
        // 10 frames a second for 5 s, one key frame; the sound ends at 2.5 s, inside the trim
        // (1.3 to 3.7 s).
        const QString clip = ClipFactory::make(
            QStringLiteral("one-key-short-sound.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("10"), 5.0)
                << ClipFactory::tone(48000, 2.5)
                << QStringList{"-c:v", "libx264", "-crf", "8", "-g", "1000", "-c:a", "aac"});
        QVERIFY(!clip.isEmpty());
        const QString project = m_folder + QStringLiteral("/trimmed.vlpf");
        const uint start = 13;
        const uint end = 37;
        QVERIFY(ProjectFixtures::writeProject(project, {{clip, start, end}}));

        AssembledProgram system;
        MainWindow* window = system.window();
        showGradingPage(window);
        VLFilmSettings* page = gradingPage(window);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* slider = child<PositionSlider>(window, "previewPosition");
        OpenGLPreview* preview = page->preview();

        QList<int> shown;
        QObject::connect(page->reader(), &WinSourceReader::updateSlider, page,
                         [&](int frame) { shown << frame; });
        if (coldCache) {
            MetadataGate gate(m_gateClip);
            QVERIFY(gate.isClosed());
            window->readSelectedProjectFile(project);
            QTest::qWait(300);
        } else {
            MetadataManager* service = MetadataManager::instance();
            QVERIFY(service->waitUntilFilled(service->getMetadata(QFileInfo(clip)), EventWaitMs));
            window->readSelectedProjectFile(project);
        }
        QVERIFY2(waitFor([&] { return play->isEnabled(); }, EventWaitMs),
                 waited("play->isEnabled()", EventWaitMs));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), int(start));

        // The screen is sampled while two loops play.
        int blank = 0;
        int samples = 0;
        int leftOfStart = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const int brightness = barBrightness(preview);
            if (brightness >= 0) {
                ++samples;
                if (brightness < 40)
                    ++blank;
            }
            if (slider->current() < int(start))
                ++leftOfStart;
        });
        const auto loops = [&shown] {
            int count = 0;
            for (int i = 1; i < shown.size(); ++i)
                count += shown[i] < shown[i - 1] ? 1 : 0;
            return count;
        };
        QVERIFY2(waitFor([&] { return barBrightness(preview) >= 40; }, EventWaitMs),
                 waited("barBrightness(preview) >= 40", EventWaitMs));
        LogCapture log;
        shown.clear();
        sampler.start(5);
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return loops() >= 2; }, EventWaitMs), waited("loops() >= 2", EventWaitMs));
        sampler.stop();
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return preview->isPaused(); }, EventWaitMs),
                 waited("preview->isPaused()", EventWaitMs));

        for (int frame : qAsConst(shown))
            QVERIFY2(frame >= int(start) && frame < int(end), qPrintable(QString::number(frame)));
        QCOMPARE(leftOfStart, 0);
        QVERIFY(samples > 20);
        QVERIFY2(blank == 0, qPrintable(QStringLiteral("%1 of %2 samples black").arg(blank).arg(samples)));
        QVERIFY2(log.count(QStringLiteral("UnderrunError")) <= 1,
                 qPrintable(QString::number(log.count(QStringLiteral("UnderrunError")))));
    }

    // The render queue's rows of a project opened with a cold cache count the frames between
    // their trim points once the records are filled.
    void renderQueueCountsFollowTheFilledRecords()
    {
        ClipFactory::Clip recipe;
        recipe.frames = 150;
        recipe.audio = false;
        QList<ProjectFixtures::Shot> shots;
        const QList<QPair<uint, uint>> trims{{0, 150}, {8, 150}, {0, 100}, {13, 37}};
        for (int i = 0; i < trims.size(); ++i) {
            const QString clip = ClipFactory::make(m_folder, QStringLiteral("queued%1").arg(i), recipe);
            QVERIFY(!clip.isEmpty());
            shots << ProjectFixtures::Shot{clip, trims[i].first, trims[i].second};
        }
        const QList<int> counts{150, 142, 100, 24};
        const QString project = m_folder + QStringLiteral("/queue.vlpf");
        QVERIFY(ProjectFixtures::writeProject(project, shots));

        AssembledProgram system;
        MainWindow* window = system.window();
        VLRenderList* queue = window->renderPage()->renderList();
        {
            MetadataGate gate(m_gateClip);
            QVERIFY(gate.isClosed());
            window->readSelectedProjectFile(project);
            // Each clip is added once its record is filled, or after the Model's wait for it.
            QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == shots.size(); }, EventWaitMs),
                     waited("queue->topLevelItemCount() == shots.size()", EventWaitMs));
        }
        const auto rowText = [queue](int row) {
            const QModelIndex index = queue->model()->index(row, 0);
            return VLRenderItemDelegate::statusLine(index.data(RenderStatusRole).toInt(),
                                                    VLRenderItemDelegate::frameCount(index))
                .text;
        };
        for (int row = 0; row < shots.size(); ++row)
            QVERIFY2(
                waitFor([&] { return rowText(row) == QStringLiteral("Queued %1 frames").arg(counts[row]); },
                        EventWaitMs),
                waited("rowText(row) == QStringLiteral(\"Queued %1 frames\").arg(counts[row])", EventWaitMs));
    }

    // A value typed into a number box is taken when it is committed, and the box is not
    // rewritten while the user types, however slowly.
    void typedValueIsTakenOnCommit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyDelay");
        // A key, or none for a click into the temperature box.
        QTest::addColumn<int>("commitKey");
        QTest::newRow("0.25, Enter") << QStringLiteral("0.25") << 0 << int(Qt::Key_Enter);
        QTest::newRow("0.25 slowly, Return") << QStringLiteral("0.25") << 200 << int(Qt::Key_Return);
        QTest::newRow("0.35 slowly, leaving the box") << QStringLiteral("0.35") << 200 << 0;
        QTest::newRow("-1.2 slowly, Enter") << QStringLiteral("-1.2") << 200 << int(Qt::Key_Enter);
    }
    void typedValueIsTakenOnCommit()
    {
        QFETCH(QString, typed);
        QFETCH(int, keyDelay);
        QFETCH(int, commitKey);
        ClipFactory::Clip recipe;
        recipe.audio = false;
        const QString clip = ClipFactory::make(m_folder, QStringLiteral("typed"), recipe);
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        showGradingPage(window);
        system.controller()->shotToBeAddedToShotList(clip, true);
        auto* box = child<QDoubleSpinBox>(window, "expDisplay");
        auto* slider = child<QSlider>(window, "expAmount");
        QVERIFY(box && slider);
        QVERIFY2(waitFor([&] { return box->isEnabled() && box->isVisible(); }, EventWaitMs),
                 waited("box->isEnabled() && box->isVisible()", EventWaitMs));

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        WindowMouse(box).click(box->rect().center());
        QVERIFY2(waitFor([&] { return box->hasFocus(); }, EventWaitMs),
                 waited("box->hasFocus()", EventWaitMs));
        QTest::keyClick(box->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : typed) {
            QTest::keyClick(box->window()->windowHandle(), c.toLatin1());
            QTest::qWait(keyDelay);
            QVERIFY2(typed.startsWith(box->cleanText()), qPrintable(box->cleanText()));
        }
        QCOMPARE(box->cleanText(), typed);
        if (commitKey) {
            QTest::keyClick(box->window()->windowHandle(), Qt::Key(commitKey));
        } else {
            auto* other = child<QSpinBox>(window, "kelvinDisplay");
            WindowMouse(other).click(other->rect().center());
            QVERIFY2(waitFor([&] { return other->hasFocus(); }, EventWaitMs),
                     waited("other->hasFocus()", EventWaitMs));
        }
        const double value = typed.toDouble();
        QVERIFY2(waitFor([&] { return slider->value() == int(std::lround(value * 10000.0)); }, EventWaitMs),
                 waited("slider->value() == int(std::lround(value * 10000.0))", EventWaitMs));
        QTest::qWait(300);
        QCOMPARE(box->value(), value);
        QCOMPARE(slider->value(), int(std::lround(value * 10000.0)));
    }

private:
    QString m_folder;
    QString m_gateClip;
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
