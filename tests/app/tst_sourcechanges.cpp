// A clip's file deleted or replaced behind the program's back while it runs, seen from the window:
// the grading page shows a gone clip as missing, with nothing left of the clip before it, and
// reads a replaced one again before it plays; the render page fails a gone clip with its reason
// and exports a replaced one at its new size.
#include "gpu/OpenGLPreview.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ElapsedTimeWidget.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPanel.h"
#include "ui/VLFilmSettings.h"
#include "ui/VLHistogramWidget.h"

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

using namespace Velora;
using namespace Velora::Test;

namespace {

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

// Renders the queue's one row into the movies folder, as a new user does, and waits for the
// run's end.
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
        QVERIFY(!m_small.isEmpty() && !m_wide.isEmpty());
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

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
        QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), EventWaitMs);
        QSignalSpy frames(page->reader(), &WinSourceReader::updateSlider);
        WindowMouse(play).click(play->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() > 5, EventWaitMs);
        WindowMouse(play).click(play->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(page->preview()->isPaused(), EventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!histogramIsEmpty(page), EventWaitMs);
        QVERIFY(elapsed->text() != ElapsedTimeWidget().text());

        QVERIFY(QFile::remove(clip));
        WindowMouse(play).click(play->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(!play->isEnabled(), EventWaitMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), EventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview()->viewport().isEmpty(), EventWaitMs);
        const QRect small = page->preview()->viewport();
        QVERIFY(qAbs(double(small.width()) / small.height() - 4.0 / 3.0) < 0.02);

        QVERIFY(QFile::remove(clip));
        QVERIFY(QFile::copy(m_wide, clip));
        QSignalSpy frames(page->reader(), &WinSourceReader::updateSlider);
        WindowMouse(play).click(play->rect().center());
        // Read again, and then played as the press asked.
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() > 5, EventWaitMs);
        const AssetMetadata* asset = MetadataManager::instance()->metadataForId(
            QCryptographicHash::hash(clip.toUtf8(), QCryptographicHash::Md5));
        QVERIFY(asset);
        QCOMPARE(asset->width, 160);
        QCOMPARE(asset->height, 90);
        const QRect wide = page->preview()->viewport();
        QVERIFY2(qAbs(double(wide.width()) / wide.height() - 16.0 / 9.0) < 0.02,
                 qPrintable(QStringLiteral("%1x%2").arg(wide.width()).arg(wide.height())));
        WindowMouse(play).click(play->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(page->preview()->isPaused(), EventWaitMs);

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
};

QTEST_MAIN(TestSourceChanges)
#include "tst_sourcechanges.moc"
