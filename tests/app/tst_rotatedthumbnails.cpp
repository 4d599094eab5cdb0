// A clip stored turned, with the turn that shows it upright in its tags (a phone held upright),
// outside the preview of the assembled program: the clip browser, the shot list, the grading
// page's strip, a preset's thumbnail and the render queue show it upright, the lists its size as
// it is shown.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/PresetsManager.h"
#include "presets/VLPresetsList.h"
#include "presets/VLPresetsWidget.h"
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
#include <QSizeF>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Page numbers handed to clickTab, so they have to agree with the main window's tabs.
constexpr int GradingPage = 1;
constexpr int RenderPage = 2;

// The part of a tile that the picture covers: its width from the pixels of the tile's upper half
// that differ from the tile's background beside it (inside its corner), its height from those of
// the middle third of its columns, so that a mark in a lower corner (the strip's preset label)
// and the edges of a selected tile count for nothing. The whole tile when the picture fills it.
QRect pictureArea(const QImage& tile)
{
    // One pixel stands for the whole background, so it must lie beside the picture: true for a
    // portrait picture centred in a landscape tile, which leaves both sides free.
    const QRgb background = tile.pixel(1, 1);
    // Only brightness is compared. With a background of grey 40, a pixel of grey 52 still counts
    // as background and one of grey 53 as picture; the margin swallows small shading differences.
    const auto differs = [&](int x, int y) {
        return std::abs(qGray(tile.pixel(x, y)) - qGray(background)) > 12;
    };
    // The bounds start inside out, so the first differing pixel sets both ends of a range. If none
    // is found, right stays -1 and the test at the end recognises it.
    int left = tile.width(), right = -1, top = tile.height(), bottom = -1;
    // The outermost rows and columns are skipped, as a tile's frame may be drawn there. In a tile
    // of 122 x 61 this looks at rows 1 to 29 and columns 1 to 120.
    for (int y = 1; y < tile.height() / 2; ++y) {
        for (int x = 1; x < tile.width() - 1; ++x) {
            if (differs(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Nearly the full height is searched, but only in the middle columns: 40 to 80 of 122. A 9:16
    // picture there covers about columns 44 to 77, so the search crosses it. Rows 0 and 60 are
    // left out, so a picture of full height measures 59, not 61.
    for (int y = 1; y < tile.height() - 1; ++y) {
        for (int x = tile.width() / 3; x < tile.width() * 2 / 3; ++x) {
            if (differs(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A null rectangle means that one of the two searches met nothing but background, as in a tile
    // whose thumbnail has not been painted yet. The corner points are inclusive: left 44 and right
    // 77 give a width of 34.
    return right < left || bottom < top ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The picture a list shows at a place of its viewport, without the tile around it.
QImage shownPicture(QAbstractItemView* view, const QRect& place)
{
    // The place is in viewport coordinates, while measuring and cutting both use the pixels of the
    // grabbed image. For a null area, QImage::copy returns the whole tile, so a blank tile is
    // passed on as it is.
    const QImage tile = view->viewport()->grab(place).toImage();
    return tile.copy(pictureArea(tile));
}

// The turn of the numbered picture a list shows at a place of its viewport.
int shownTurn(QAbstractItemView* view, const QRect& place)
{
    // The background is cut off first so that turnOf gets the numbered picture alone. The result
    // is in degrees, comparable with a record's rotation; 0 is a picture that stands as it was
    // made.
    return ClipFactory::turnOf(shownPicture(view, place));
}

// Whether a tile shows the picture whole at its own aspect (width over height), centred.
QString shapeProblem(const QImage& tile, double aspect)
{
    const QRect area = pictureArea(tile);
    // The largest size of this aspect that fits the tile. For 0.5625 in 122 x 61 the height is the
    // limit: 34.3 x 61, rounded to 34 x 61.
    const QSize fitted = QSizeF(aspect, 1.0).scaled(QSizeF(tile.size()), Qt::KeepAspectRatio).toSize();
    // The four margins around the picture. QRect's right and bottom are the last pixels inside it,
    // hence the -1: with a right edge at 77 in a width of 122, 44 columns remain.
    const int left = area.left();
    const int right = tile.width() - 1 - area.right();
    const int top = area.top();
    const int bottom = tile.height() - 1 - area.bottom();
    // The size may be off by 3 because pictureArea never counts the tile's outer rows, which alone
    // takes 2 from a full height, and soft edges can take more. Comparing opposite margins tests
    // the centring; an odd remainder, such as 43 and 44, passes. A null area has width 0 and is
    // reported as a problem.
    if (std::abs(area.width() - fitted.width()) > 3 || std::abs(area.height() - fitted.height()) > 3 ||
        std::abs(left - right) > 2 || std::abs(top - bottom) > 2)
        return QStringLiteral("%1x%2 at %3,%4 in %5x%6, %7x%8 expected")
            .arg(area.width())
            .arg(area.height())
            .arg(left)
            .arg(top)
            .arg(tile.width())
            .arg(tile.height())
            .arg(fitted.width())
            .arg(fitted.height());
    // Empty means that the shape is right; checkTile relies on this.
    return QString();
}

} // namespace

// Each test makes its clip first, then starts a program of its own and follows the clip from the
// browser to the shot list, the grading page and the render queue. The order matters: the strip
// and the queue are filled as a result of adding the clip to the shot list. Rows and pictures
// appear with a delay, so the checks on them are polled until they hold or the time runs out.
class TestRotatedThumbnails : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // If this fails, QTest runs none of the tests.
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    // The tests share the service through instance(), so it is deleted once, after the last of
    // them.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // Quarter turns only: both make 1280 x 720 into 720 x 1280, so one expected size serves both
    // rows. A half turn would leave the size landscape.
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
        // The expected turn is read from the decoded picture instead of being worked out from the
        // tag, so the test needs no assumption about the direction in which the tag counts.
        const int upright = ClipFactory::turnOf(ClipFactory::uprightPicture(turned));
        QVERIFY(upright == 90 || upright == 270);
        // A folder for each tag, such as phone-90, keeps the other row's clip out of the browser,
        // where exactly one item is expected.
        const QString folder = QDir::homePath() + QStringLiteral("/phone-") + tag;
        QVERIFY(QDir().mkpath(folder));
        const QString clip = folder + QStringLiteral("/upright.mp4");
        // QFile::copy does not overwrite, so a clip already there from an earlier run is used
        // again instead of failing the test.
        QVERIFY(QFile::exists(clip) || QFile::copy(turned, clip));
        const QString shownSize = QStringLiteral("720 x 1280");

        AssembledProgram system;
        MainWindow* window = system.window();
        VLFileExplorer* browser = window->fileExplorer();

        // The clip browser's media list.
        openFolderInBrowser(window, folder);
        // A failed check inside a helper returns only from the helper, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        VLMediaListWidget* media = browser->mediaList();
        QVERIFY2(waitFor([&] { return media->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("media->topLevelItemCount() == 1", EventWaitMs));
        // The record and the row's texts are read below without further waiting, so the row must
        // be filled first.
        QVERIFY2(waitFor([&] { return isFilled(media); }, EventWaitMs),
                 waited("isFilled(media)", EventWaitMs));
        // The row carries the id of its asset in column 0, which leads from the list to the
        // service's record.
        const AssetMetadata* record = MetadataManager::instance()->metadataForId(
            media->topLevelItem(0)->data(0, AssetIdRole).toByteArray());
        QCOMPARE(int(record->rotation), upright);
        // One of the texts must equal the size exactly; the joined texts show what was listed
        // instead.
        QVERIFY2(rowTexts(media).contains(shownSize), qPrintable(rowTexts(media).join(" | ")));
        // Each attempt asks for the row's rectangle again and grabs it afresh, so a late thumbnail
        // or a shifted row is still picked up. The delegate itself says where in the row its
        // picture goes.
        QVERIFY2(waitFor(
                     [&] {
                         return shownTurn(media, VLShotItemDelegate::thumbnailRect(media->visualItemRect(
                                                     media->topLevelItem(0)))) == upright;
                     },
                     EventWaitMs),
                 waited("shownTurn(media, VLShotItemDelegate::thumbnailRect( "
                        "media->visualItemRect(media->topLevelItem(0)))) == upright",
                        EventWaitMs));

        // The shot list.
        system.controller()->shotToBeAddedToShotList(clip, true);
        VLShotListWidget* shots = browser->shotList();
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == 1", EventWaitMs));
        // The size is waited for here, since no isFilled check came before it as in the media
        // list.
        QVERIFY2(waitFor([&] { return rowTexts(shots).contains(shownSize); }, EventWaitMs),
                 waited("rowTexts(shots).contains(shownSize)", EventWaitMs));
        QVERIFY2(waitFor(
                     [&] {
                         return shownTurn(shots, VLShotItemDelegate::thumbnailRect(shots->visualItemRect(
                                                     shots->topLevelItem(0)))) == upright;
                     },
                     EventWaitMs),
                 waited("shownTurn(shots, VLShotItemDelegate::thumbnailRect( "
                        "shots->visualItemRect(shots->topLevelItem(0)))) == upright",
                        EventWaitMs));

        // The grading page's strip.
        clickTab(window, GradingPage);
        auto* page = window->findChild<VLFilmSettings*>();
        VLSequenceWidget* strip = page->sequenceWidget();
        // Nothing is added to the strip directly; its one item follows from the shot list.
        QVERIFY2(waitFor([&] { return strip->count() == 1; }, EventWaitMs),
                 waited("strip->count() == 1", EventWaitMs));
        QVERIFY2(
            waitFor(
                [&] {
                    return shownTurn(strip, VLSequenceItemDelegate::pictureRect(
                                                strip->visualItemRect(strip->item(0)))) == upright;
                },
                EventWaitMs),
            waited("shownTurn(strip, "
                   "VLSequenceItemDelegate::pictureRect(strip->visualItemRect(strip->item(0)))) == upright",
                   EventWaitMs));

        // A preset's thumbnail, taken from the clip's picture as shown, grade bypassed.
        OpenGLPreview* preview = page->preview();
        // The pointer is null until the preview has its processor, and the next step uses it.
        QVERIFY2(waitFor([&] { return preview->shaderProcessor(); }, EventWaitMs),
                 waited("preview->shaderProcessor()", EventWaitMs));
        preview->shaderProcessor()->setBypass(true);
        const QByteArray preset = QUuid("9ADBBE10-46BC-4F98-87C6-8005385BDDBC").toByteArray();
        PresetsManager* presets = PresetsManager::instance();
        {
            // The lock covers only this lookup. The inner block releases it before the waiting
            // below begins, when the program has to work on the model itself.
            const ModelReadLock lock(system.controller());
            QVERIFY(presets->getPresetForId(preset));
        }
        // Each attempt asks for a new thumbnail, because an earlier one may have been taken before
        // the preview showed the clip. If the new picture is not there yet when it is read, a
        // later attempt finds it.
        const auto presetTurn = [&] {
            emit system.controller()->saveFrameForPresetThumbnail(preset);
            return ClipFactory::turnOf(presets->getThumbnailForId(preset));
        };
        QVERIFY2(waitFor([&] { return presetTurn() == upright; }, EventWaitMs),
                 waited("presetTurn() == upright", EventWaitMs));

        // The render queue.
        clickTab(window, RenderPage);
        VLRenderList* queue = window->renderPage()->renderList();
        // The queue too gets its entry through the shot list; the test queues nothing itself.
        QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("queue->topLevelItemCount() == 1", EventWaitMs));
        QVERIFY2(waitFor(
                     [&] {
                         return shownTurn(queue, VLRenderItemDelegate::thumbnailRect(queue->visualItemRect(
                                                     queue->topLevelItem(0)))) == upright;
                     },
                     EventWaitMs),
                 waited("shownTurn(queue, VLRenderItemDelegate::thumbnailRect( "
                        "queue->visualItemRect(queue->topLevelItem(0)))) == upright",
                        EventWaitMs));
    }

    // A portrait clip's thumbnail keeps its shape in the landscape tiles of every list: fitted
    // whole, centred, the tile's background beside it.
    void portraitThumbnailsKeepTheirShape()
    {
        const QString stored =
            ClipFactory::make(QStringLiteral("portrait-360x640.mp4"),
                              ClipFactory::numberedVideo(QStringLiteral("360x640"), QStringLiteral("25"), 2.0)
                                  << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12"});
        QVERIFY(!stored.isEmpty());
        // A folder of its own, so that the browser lists this clip alone.
        const QString folder = QDir::homePath() + QStringLiteral("/portrait");
        QVERIFY(QDir().mkpath(folder));
        const QString clip = folder + QStringLiteral("/standing.mp4");
        QVERIFY(QFile::exists(clip) || QFile::copy(stored, clip));
        const double aspect = 360.0 / 640.0;
        // Shape first, then turn: the clip has no rotate tag, so its picture must read as 0. Each
        // failed attempt at the shape logs a warning, so a few may appear before a tile is ready,
        // and after a time-out the last one tells what was measured. A wrong turn alone logs
        // nothing.
        const auto checkTile = [&](QAbstractItemView* view, const QRect& place, const char* where) {
            const QString problem = shapeProblem(view->viewport()->grab(place).toImage(), aspect);
            if (!problem.isEmpty())
                qWarning("%s: %s", where, qPrintable(problem));
            return problem.isEmpty() && shownTurn(view, place) == 0;
        };

        AssembledProgram system;
        MainWindow* window = system.window();
        VLFileExplorer* browser = window->fileExplorer();
        openFolderInBrowser(window, folder);
        if (QTest::currentTestFailed())
            return;
        VLMediaListWidget* media = browser->mediaList();
        QVERIFY2(waitFor([&] { return media->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("media->topLevelItemCount() == 1", EventWaitMs));
        QVERIFY2(waitFor([&] { return isFilled(media); }, EventWaitMs),
                 waited("isFilled(media)", EventWaitMs));
        // Shape and turn have to be right in the same attempt; a tile without its thumbnail fails
        // on shape and is tried again.
        QVERIFY2(waitFor(
                     [&] {
                         return checkTile(
                             media,
                             VLShotItemDelegate::thumbnailRect(media->visualItemRect(media->topLevelItem(0))),
                             "media list");
                     },
                     EventWaitMs),
                 waited("checkTile(media, "
                        "VLShotItemDelegate::thumbnailRect(media->visualItemRect(media->topLevelItem(0))), "
                        "\"media list\")",
                        EventWaitMs));

        system.controller()->shotToBeAddedToShotList(clip, true);
        VLShotListWidget* shots = browser->shotList();
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == 1", EventWaitMs));
        QVERIFY2(waitFor(
                     [&] {
                         return checkTile(
                             shots,
                             VLShotItemDelegate::thumbnailRect(shots->visualItemRect(shots->topLevelItem(0))),
                             "shot list");
                     },
                     EventWaitMs),
                 waited("checkTile(shots, "
                        "VLShotItemDelegate::thumbnailRect(shots->visualItemRect(shots->topLevelItem(0))), "
                        "\"shot list\")",
                        EventWaitMs));

        clickTab(window, GradingPage);
        auto* page = window->findChild<VLFilmSettings*>();
        VLSequenceWidget* strip = page->sequenceWidget();
        QVERIFY2(waitFor([&] { return strip->count() == 1; }, EventWaitMs),
                 waited("strip->count() == 1", EventWaitMs));
        QVERIFY2(
            waitFor(
                [&] {
                    return checkTile(
                        strip, VLSequenceItemDelegate::pictureRect(strip->visualItemRect(strip->item(0))),
                        "strip");
                },
                EventWaitMs),
            waited("checkTile(strip, "
                   "VLSequenceItemDelegate::pictureRect(strip->visualItemRect(strip->item(0))), \"strip\")",
                   EventWaitMs));

        // A preset's thumbnail taken from the clip, and its tile in the presets strip.
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor(); }, EventWaitMs),
                 waited("preview->shaderProcessor()", EventWaitMs));
        // The grade must not alter the numbered picture, as checkTile reads its turn from the
        // preset's tile later.
        preview->shaderProcessor()->setBypass(true);
        const QByteArray preset = QUuid("9ADBBE10-46BC-4F98-87C6-8005385BDDBC").toByteArray();
        PresetsManager* presets = PresetsManager::instance();
        emit system.controller()->saveFrameForPresetThumbnail(preset);
        // The division is in floating point, so a thumbnail still null gives 0/0, which is not a
        // number, fails the comparison and keeps the wait going. Ratios from about 0.543 to 0.582
        // pass; a landscape 1.78 does not.
        QVERIFY2(waitFor(
                     [&] {
                         return std::abs(double(presets->getThumbnailForId(preset).width()) /
                                             presets->getThumbnailForId(preset).height() -
                                         aspect) < 0.02;
                     },
                     EventWaitMs),
                 waited("std::abs(double(presets->getThumbnailForId(preset).width()) / "
                        "presets->getThumbnailForId(preset).height() - aspect) < 0.02",
                        EventWaitMs));
        VLPresetsList* tiles = page->findChild<VLPresetsWidget*>()->presetsList();
        QListWidgetItem* tile = tiles->findPresetItem(preset);
        QVERIFY(tile);
        // Scroll before taking the rectangle: it depends on the scroll position, and a grab of the
        // viewport shows only what lies within it.
        tiles->scrollToItem(tile);
        const QRect tileRect = tiles->visualItemRect(tile);
        tiles->viewport()->update();
        // The picture's place is given in numbers here: one pixel inside the item, 122 x 61. They
        // have to follow the layout of the preset tiles; the clip should cover about 34 x 61 of
        // that, with 44 columns free on either side.
        QVERIFY2(
            waitFor(
                [&] {
                    return checkTile(tiles, QRect(tileRect.left() + 1, tileRect.top() + 1, 122, 61),
                                     "preset tile");
                },
                EventWaitMs),
            waited(
                "checkTile(tiles, QRect(tileRect.left() + 1, tileRect.top() + 1, 122, 61), \"preset tile\")",
                EventWaitMs));

        clickTab(window, RenderPage);
        VLRenderList* queue = window->renderPage()->renderList();
        QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("queue->topLevelItemCount() == 1", EventWaitMs));
        // The last list is held to the same shape and turn as the others, at the place its own
        // delegate names.
        QVERIFY2(waitFor(
                     [&] {
                         return checkTile(queue,
                                          VLRenderItemDelegate::thumbnailRect(
                                              queue->visualItemRect(queue->topLevelItem(0))),
                                          "render queue");
                     },
                     EventWaitMs),
                 waited("checkTile(queue, "
                        "VLRenderItemDelegate::thumbnailRect(queue->visualItemRect(queue->topLevelItem(0))), "
                        "\"render queue\")",
                        EventWaitMs));
    }
};

// The test class is declared in a source file, so the moc output included below is needed for
// QTest to find its slots.
QTEST_MAIN(TestRotatedThumbnails)
#include "tst_rotatedthumbnails.moc"
