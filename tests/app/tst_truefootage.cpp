// Footage beyond square progressive pictures at a constant rate, in the assembled program: a clip
// of wide pixels is listed at its display size and shown at its display aspect; an interlaced
// clip is shown without combs; a phone's variable rate is counted alike in the clip browser, the
// render queue and the movie; a damaged clip of an odd size, rendered at its own size, is said
// to be rounded before the run and to be damaged on its row after it; a clip whose sound starts
// before its picture is rendered with its first sound whole.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "render/RenderStatus.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/PaintedTexts.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/TestClips.h"
#include "tests/support/ToneMeter.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLFilmSettings.h"
#include "ui/VLMediaListWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTest>

#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int RenderPage = 2;

// A clip copied into a folder of its own under the home folder, as a card is copied off.
QString inFolder(const QString& clip, const QString& name)
{
    const QString folder = QDir::homePath() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    const QString copy = folder + QLatin1Char('/') + QFileInfo(clip).fileName();
    return QFile::exists(copy) || QFile::copy(clip, copy) ? copy : QString();
}

// The clip browser's media list of the folder, its one clip's metadata filled.
VLMediaListWidget* listedInBrowser(MainWindow* window, const QString& folder)
{
    openFolderInBrowser(window, folder);
    VLMediaListWidget* media = window->fileExplorer()->mediaList();
    if (!QTest::qWaitFor([&] { return media->topLevelItemCount() == 1 && isFilled(media); }, EventWaitMs))
        QTest::qFail("the clip was never listed with its metadata", __FILE__, __LINE__);
    return media;
}

// Luma steps of more than a quarter of the range from a pixel to the one below it: the combs of
// woven fields that show different moments.
int combs(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y + 1 < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            count += std::abs(qGray(picture.pixel(x, y)) - qGray(picture.pixel(x, y + 1))) > 64 ? 1 : 0;
    }
    return count;
}

// The entry of a combo box chosen as the user does: the box opened with a click, the entry clicked.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    QVERIFY(index >= 0);
    WindowMouse(combo).click(combo->rect().center());
    QAbstractItemView* list = combo->view();
    QVERIFY2(waitFor([&] { return list->isVisible(); }, EventWaitMs),
             waited("list->isVisible()", EventWaitMs));
    const QModelIndex entry = combo->model()->index(index, 0);
    list->scrollTo(entry);
    WindowMouse(list->viewport()).click(list->visualRect(entry).center());
    QVERIFY2(waitFor([&] { return combo->currentIndex() == index; }, EventWaitMs),
             waited("combo->currentIndex() == index", EventWaitMs));
}

} // namespace

class TestTrueFootage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // Stored 96 x 72 with pixels a third wider than tall: 128 x 72 as shown.
    void wideClipIsShownAtItsDisplayAspect()
    {
        const QString made =
            ClipFactory::make(QStringLiteral("wide-96x72.mp4"),
                              ClipFactory::numberedVideo(QStringLiteral("96x72"), QStringLiteral("25"), 1.0)
                                  << QStringList{"-vf", "setsar=4/3", "-c:v", "libx264", "-crf", "8"});
        const QString clip = inFolder(made, QStringLiteral("wide"));
        QVERIFY(!clip.isEmpty());

        AssembledProgram system;
        MainWindow* window = system.window();
        VLMediaListWidget* media = listedInBrowser(window, QFileInfo(clip).path());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(rowTexts(media).contains(QStringLiteral("128 x 72")),
                 qPrintable(rowTexts(media).join(" | ")));
        const QImage thumbnail = MetadataManager::instance()->thumbnail(
            media->topLevelItem(0)->data(0, AssetIdRole).toByteArray());
        QVERIFY2(std::abs(thumbnail.width() * 9 - thumbnail.height() * 16) <= 16,
                 qPrintable(QStringLiteral("%1 x %2").arg(thumbnail.width()).arg(thumbnail.height())));

        auto* page = showOnGradingPage(system, clip);
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor(); }, EventWaitMs),
                 waited("preview->shaderProcessor()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !preview->viewport().isEmpty(); }, EventWaitMs),
                 waited("!preview->viewport().isEmpty()", EventWaitMs));
        const QRect fitted = preview->viewport();
        QVERIFY2(std::abs(fitted.width() * 9 - fitted.height() * 16) <= 16,
                 qPrintable(QStringLiteral("%1 x %2").arg(fitted.width()).arg(fitted.height())));
        // The numbers drawn in the picture are read back as they are, across the whole width.
        preview->shaderProcessor()->setBypass(true);
        QVERIFY2(waitFor([&] { return ClipFactory::frameNumberOf(shownPicture(preview)) == 0; }, EventWaitMs),
                 waited("ClipFactory::frameNumberOf(shownPicture(preview)) == 0", EventWaitMs));
    }

    // A bar that moves between the fields: woven, each pair of lines shows it at two places.
    void interlacedClipIsShownWithoutCombs()
    {
        const QString bar =
            QStringLiteral("color=black:s=64x48:r=50:d=1,"
                           "geq=lum='if(between(X\\,mod(N*4\\,56)+8\\,mod(N*4\\,56)+15)\\,235\\,16)'"
                           ":cb=128:cr=128,tinterlace=interleave_top,fieldorder=tff");
        const QString clip = ClipFactory::make(QStringLiteral("shown-interlaced.mp4"),
                                               {"-f", "lavfi", "-i", bar, "-c:v", "libx264", "-crf", "4",
                                                "-flags", "+ildct+ilme", "-x264opts", "tff=1"});
        QVERIFY(!clip.isEmpty());

        AssembledProgram system;
        auto* page = showOnGradingPage(system, clip);
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor(); }, EventWaitMs),
                 waited("preview->shaderProcessor()", EventWaitMs));
        QCOMPARE(preview->currentItem()->getAsset()->interlaceMode, 3u);
        preview->shaderProcessor()->setBypass(true);
        QVERIFY2(waitFor([&] { return !preview->viewport().isEmpty(); }, EventWaitMs),
                 waited("!preview->viewport().isEmpty()", EventWaitMs));
        // The bar, white, is on screen; its edges stand straight.
        QImage shown;
        QVERIFY2(waitFor(
                     [&] {
                         return (shown = shownPicture(preview)).width() > 64 &&
                                qGray(shown.pixel(shown.width() * 12 / 64, shown.height() / 2)) > 200;
                     },
                     EventWaitMs),
                 waited("(shown = shownPicture(preview)).width() > 64 && qGray(shown.pixel(shown.width() * "
                        "12 / 64, shown.height() / 2)) > 200",
                        EventWaitMs));
        QVERIFY2(combs(shown) < shown.width() * shown.height() / 1000,
                 qPrintable(QString::number(combs(shown))));
    }

    void countsAgreeAndTheRowsSayWhatBecameOfTheClips()
    {
        // 30 frames a second, 20 from the first second to the third: 100 pictures, 100 frames at
        // their average of 25 a second, each picture once in the movie.
        const QString phone = ClipFactory::make(
            QStringLiteral("phone-vfr.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("30"), 4.0)
                << QStringList{"-vf", "select='not(between(t,1,3)*eq(mod(n,3),2))'", "-fps_mode", "vfr",
                               "-video_track_timescale", "600", "-c:v", "libx264"});
        // 65 x 49, and a picture whose slices cannot be read.
        const QString whole = ClipFactory::make(
            QStringLiteral("odd-whole.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("25"), 1.0)
                << QStringList{"-vf", "scale=65:49", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-g", "10"});
        QVERIFY(!phone.isEmpty() && !whole.isEmpty());
        const QList<QPair<qint64, qint64>> packets = MovieProbe::packets(whole, QStringLiteral("v:0"));
        QVERIFY(packets.size() > 15);
        const qint64 position = packets[15].first;
        const qint64 size = packets[15].second;
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        std::fill(bytes.begin() + position + 20, bytes.begin() + position + size, char(0xFF));
        const QString damaged = ClipFactory::write(QStringLiteral("odd-damaged.mp4"), bytes);
        const QString clip = inFolder(phone, QStringLiteral("phone"));
        QVERIFY(!damaged.isEmpty() && !clip.isEmpty());

        AssembledProgram system;
        MainWindow* window = system.window();
        VLMediaListWidget* media = listedInBrowser(window, QFileInfo(clip).path());
        if (QTest::currentTestFailed())
            return;
        const AssetMetadata* record = MetadataManager::instance()->metadataForId(
            media->topLevelItem(0)->data(0, AssetIdRole).toByteArray());
        const int frames = int(record->frames);
        QCOMPARE(frames, 100);
        QVERIFY2(rowTexts(media).contains(QStringLiteral("%1 frames - 25 FPS").arg(frames)),
                 qPrintable(rowTexts(media).join(" | ")));

        system.controller()->shotToBeAddedToShotList(clip, true);
        system.controller()->shotToBeAddedToShotList(damaged, true);
        clickTab(window, RenderPage);
        VLRenderer* page = window->renderPage();
        VLRenderList* queue = page->renderList();
        QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == 2; }, EventWaitMs),
                 waited("queue->topLevelItemCount() == 2", EventWaitMs));
        QVERIFY2(
            waitFor(
                [&] { return rowTexts(queue, 0).contains(QStringLiteral("Queued %1 frames").arg(frames)); },
                EventWaitMs),
            waited("rowTexts(queue, 0).contains(QStringLiteral(\"Queued %1 frames\").arg(frames))",
                   EventWaitMs));

        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QDir(movies).removeRecursively();
        choose(page->findChild<QComboBox*>(QStringLiteral("resolutionComboBox")),
               QStringLiteral("Source size"));
        QString notice;
        answerMessageBox(QMessageBox::Ok, nullptr, &notice);
        QPushButton* render = page->findChild<QPushButton*>(QStringLiteral("renderClipsButton"));
        WindowMouse(render).click(render->rect().center());
        QVERIFY2(waitFor([&] { return page->isRendering(); }, EventWaitMs),
                 waited("page->isRendering()", EventWaitMs));
        QVERIFY2(notice.contains(QStringLiteral("odd-damaged.mp4: 65 x 49 as 66 x 50")), qPrintable(notice));
        QVERIFY(!notice.contains(QStringLiteral("phone-vfr.mp4")));
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, EventWaitMs),
                 waited("!page->isRendering()", EventWaitMs));

        QCOMPARE(queue->topLevelItem(0)->data(0, RenderStatusRole).toInt(), int(RenderStatus::Done));
        QVERIFY2(rowTexts(queue, 0).contains(QStringLiteral("%1 of %1 frames completed").arg(frames)),
                 qPrintable(rowTexts(queue, 0).join(" | ")));
        const QJsonObject phoneMovie =
            MovieProbe::stream(MovieProbe::probe(movies + "/phone-vfr.mov"), "video");
        QCOMPARE(phoneMovie.value("nb_read_frames").toString(), QString::number(frames));

        QTreeWidgetItem* row = queue->topLevelItem(1);
        QCOMPARE(row->data(0, RenderStatusRole).toInt(), int(RenderStatus::Done));
        QVERIFY2(rowTexts(queue, 1).contains(QStringLiteral("Concealed 1 damaged picture.")),
                 qPrintable(rowTexts(queue, 1).join(" | ")));
        QCOMPARE(row->data(0, Qt::ToolTipRole).toString(), QStringLiteral("Concealed 1 damaged picture."));
        const QJsonObject oddMovie =
            MovieProbe::stream(MovieProbe::probe(movies + "/odd-damaged.mov"), "video");
        QCOMPARE(oddMovie.value("width").toInt(), 66);
        QCOMPARE(oddMovie.value("height").toInt(), 50);
    }

    // A phone's MP4 whose picture starts 27 ms after its AAC sound, trimmed so that it starts at
    // its second key frame: the part of the sound packet the in point falls in plays from the
    // movie's first sample, decoded with the packet before it, not faded in.
    void soundBeforeThePictureStartsTheMovieWhole()
    {
        const QString made = TestClips::soundBeforePicture(QStringLiteral("libx264"));
        const QString clip = inFolder(made, QStringLiteral("early"));
        QVERIFY(!clip.isEmpty());
        const QString project = QFileInfo(clip).path() + QStringLiteral("/early.vlpf");
        QVERIFY(ProjectFixtures::writeProject(project, {{clip, 25, 75}}));
        AssembledProgram system;
        MainWindow* window = system.window();
        window->readSelectedProjectFile(project);
        clickTab(window, RenderPage);
        VLRenderer* page = window->renderPage();
        VLRenderList* queue = page->renderList();
        QVERIFY2(waitFor([&] { return rowTexts(queue, 0).contains(QStringLiteral("Queued 50 frames")); },
                         EventWaitMs),
                 waited("rowTexts(queue, 0).contains(\"Queued 50 frames\")", EventWaitMs));

        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QDir(movies).removeRecursively();
        QPushButton* render = page->findChild<QPushButton*>(QStringLiteral("renderClipsButton"));
        WindowMouse(render).click(render->rect().center());
        QVERIFY2(waitFor([&] { return page->isRendering(); }, EventWaitMs),
                 waited("page->isRendering()", EventWaitMs));
        QVERIFY2(waitFor([&] { return !page->isRendering(); }, EventWaitMs),
                 waited("!page->isRendering()", EventWaitMs));
        QCOMPARE(queue->topLevelItem(0)->data(0, RenderStatusRole).toInt(), int(RenderStatus::Done));

        const QByteArray sound = MovieProbe::monoSound(movies + "/early-sound-libx264.mov", 48000);
        const int span = 48000 / 250 * 2;
        const ToneMeter later(sound.mid(50 * span, 25 * span), 48000, 1);
        for (int at = 0; at < 6; ++at) {
            const ToneMeter part(sound.mid(at * span, span), 48000, 1);
            QVERIFY2(
                part.rms() > 0.8 * later.rms(),
                qPrintable(QString("%1 at %2 ms, %3 later").arg(part.rms()).arg(at * 4).arg(later.rms())));
        }
    }
};

QTEST_MAIN(TestTrueFootage)
#include "tst_truefootage.moc"
