// A clip stored turned, with the turn that shows it upright in its tags (a phone held upright),
// outside the preview of the assembled program: the clip browser, the shot list, the grading
// page's strip, a preset's thumbnail and the render queue show it upright, the lists its size as
// it is shown.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "render/VLRenderItemDelegate.h"
#include "render/VLRenderList.h"
#include "render/VLRenderer.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/PaintedTexts.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLFilmSettings.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLSequenceItemDelegate.h"
#include "ui/VLSequenceWidget.h"
#include "ui/VLShotItemDelegate.h"
#include "ui/VLShotListWidget.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QUuid>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int GradingPage = 1;
constexpr int RenderPage = 2;

// The turn of the numbered picture a list shows at a place of its viewport.
int shownTurn(QAbstractItemView* view, const QRect& place)
{
    return ClipFactory::turnOf(view->viewport()->grab(place).toImage());
}

} // namespace

class TestRotatedThumbnails : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void turnedClipIsListedUpright_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("rotate 90") << "90";
        QTest::newRow("rotate 270") << "270";
    }
    void turnedClipIsListedUpright()
    {
        QFETCH(QString, tag);
        // Stored landscape, 1280 x 720, its bar along the top edge; the thumbnail is frame 25.
        const QString stored = ClipFactory::make(
            QStringLiteral("stored-1280x720.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("1280x720"), QStringLiteral("25"), 2.0)
                << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12"});
        QVERIFY(!stored.isEmpty());
        // The tool writes the tag only when it copies the stream.
        const QString turned =
            ClipFactory::make(QStringLiteral("listed-turned-%1.mp4").arg(tag),
                              {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + tag});
        QVERIFY(!turned.isEmpty());
        const int upright = ClipFactory::turnOf(ClipFactory::uprightPicture(turned));
        QVERIFY(upright == 90 || upright == 270);
        const QString folder = QDir::homePath() + QStringLiteral("/phone-") + tag;
        QVERIFY(QDir().mkpath(folder));
        const QString clip = folder + QStringLiteral("/upright.mp4");
        QVERIFY(QFile::exists(clip) || QFile::copy(turned, clip));
        const QString shownSize = QStringLiteral("720 x 1280");

        AssembledProgram system;
        MainWindow* window = system.window();
        VLFileExplorer* browser = window->fileExplorer();

        // The clip browser's media list.
        openFolderInBrowser(window, folder);
        if (QTest::currentTestFailed())
            return;
        VLMediaListWidget* media = browser->mediaList();
        QTRY_COMPARE_WITH_TIMEOUT(media->topLevelItemCount(), 1, EventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFilled(media), EventWaitMs);
        const AssetMetadata* record = MetadataManager::instance()->metadataForId(
            media->topLevelItem(0)->data(0, AssetIdRole).toByteArray());
        QCOMPARE(int(record->rotation), upright);
        QVERIFY2(rowTexts(media).contains(shownSize), qPrintable(rowTexts(media).join(" | ")));
        QTRY_COMPARE_WITH_TIMEOUT(shownTurn(media, VLShotItemDelegate::thumbnailRect(
                                                       media->visualItemRect(media->topLevelItem(0)))),
                                  upright, EventWaitMs);

        // The shot list.
        system.controller()->shotToBeAddedToShotList(clip, true);
        VLShotListWidget* shots = browser->shotList();
        QTRY_COMPARE_WITH_TIMEOUT(shots->topLevelItemCount(), 1, EventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowTexts(shots).contains(shownSize), EventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownTurn(shots, VLShotItemDelegate::thumbnailRect(
                                                       shots->visualItemRect(shots->topLevelItem(0)))),
                                  upright, EventWaitMs);

        // The grading page's strip.
        clickTab(window, GradingPage);
        auto* page = window->findChild<VLFilmSettings*>();
        VLSequenceWidget* strip = page->sequenceWidget();
        QTRY_COMPARE_WITH_TIMEOUT(strip->count(), 1, EventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            shownTurn(strip, VLSequenceItemDelegate::pictureRect(strip->visualItemRect(strip->item(0)))),
            upright, EventWaitMs);

        // A preset's thumbnail, taken from the clip's picture as shown, grade bypassed.
        OpenGLPreview* preview = page->preview();
        QTRY_VERIFY_WITH_TIMEOUT(preview->shaderProcessor(), EventWaitMs);
        preview->shaderProcessor()->setBypass(true);
        const QByteArray preset = QUuid("9ADBBE10-46BC-4F98-87C6-8005385BDDBC").toByteArray();
        PresetsManager* presets = PresetsManager::instance();
        QVERIFY(presets->getPresetForId(preset));
        const auto presetTurn = [&] {
            emit system.controller()->saveFrameForPresetThumbnail(preset);
            return ClipFactory::turnOf(presets->getThumbnailForId(preset));
        };
        QTRY_COMPARE_WITH_TIMEOUT(presetTurn(), upright, EventWaitMs);

        // The render queue.
        clickTab(window, RenderPage);
        VLRenderList* queue = window->renderPage()->renderList();
        QTRY_COMPARE_WITH_TIMEOUT(queue->topLevelItemCount(), 1, EventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownTurn(queue, VLRenderItemDelegate::thumbnailRect(
                                                       queue->visualItemRect(queue->topLevelItem(0)))),
                                  upright, EventWaitMs);
    }
};

QTEST_MAIN(TestRotatedThumbnails)
#include "tst_rotatedthumbnails.moc"
