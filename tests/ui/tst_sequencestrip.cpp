/*
 * Tests the strip of clip tiles at three levels: wired to a running project, fed directly with
 * clips, and with a preset store behind it. In the wired tests a request goes to the Controller,
 * the project answers with signals, and the strip changes its tiles; the checks wait for that
 * answer before they read. The painting tests grab the viewport and compare single pixels with a
 * flat grey clip. That clip's metadata and the copied movie files are prepared once in
 * initTestCase and shared by the test functions.
 */
#include "media/MetadataManager.h"
#include "model/ModelReadLock.h"
#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/ListItemRole.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestClips.h"
#include "tests/support/WindowInput.h"
#include "tests/ui/RunningProject.h"
#include "ui/VLSequenceItemDelegate.h"
#include "ui/VLSequenceWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The strip in a shown window, wired to the project as the grading page wires it.
struct WiredStrip
{
    // Connects both directions: the project's refresh signals change the tiles, and a tile chosen
    // for playback goes back to the Controller. A selection therefore makes a full round, from
    // click to shotSelectedForPlayback to currentShouldRefresh to currentItemChangedFromModel. A
    // connection left out here would show up as a tile that never follows the project.
    WiredStrip()
    {
        strip = new VLSequenceWidget;
        strip->setFixedWidth(700);
        QVERIFY(showInWindow(window, strip, QSize(760, 160)));
        Controller* c = project.controller();
        QObject::connect(c, &Controller::sequenceItemListShouldRefresh, strip,
                         &VLSequenceWidget::shotListChanged);
        QObject::connect(c, &Controller::listShouldReset, strip, &VLSequenceWidget::fullReset);
        QObject::connect(c, &Controller::sequenceItemShouldRefreshPreset, strip,
                         &VLSequenceWidget::sequenceItemNeedPresetRefresh);
        QObject::connect(c, &Controller::currentShouldRefresh, strip,
                         &VLSequenceWidget::currentItemChangedFromModel);
        QObject::connect(c, &Controller::startingPointShouldRefresh, strip,
                         &VLSequenceWidget::changeCurrentStartingPoint);
        QObject::connect(c, &Controller::endingPointShouldRefresh, strip,
                         &VLSequenceWidget::changeCurrentEndingPoint);
        QObject::connect(strip, &VLSequenceWidget::shotSelectedForPlayback, c,
                         &Controller::shotToBeSelectedForPlayback);
    }

    // Once the strip has that many tiles and the project has settled: whether the tiles show the
    // project's clips in the project's order.
    bool settlesTo(int tiles)
    {
        // The tile count alone does not prove that the work is finished, since later messages may
        // still change order or data, so the project is settled before the comparison. When the
        // count is not reached in time, settle() is skipped and the result is false. Each entry is
        // built as id, space, path, to match the form of project.keys().
        VLSequenceWidget* s = strip;
        if (!QTest::qWaitFor([s, tiles] { return s->count() == tiles; }, EventWaitMs) || !project.settle())
            return false;
        QStringList shown;
        for (int i = 0; i < strip->count(); ++i)
            shown << QString::fromLatin1(strip->item(i)->data(SequenceItemIdRole).toByteArray()) + ' ' +
                         strip->item(i)->data(SourcePathRole).toString();
        if (shown != project.keys())
            qWarning() << "Tiles" << shown << "project" << project.keys();
        return shown == project.keys();
    }

    // Adds the clips, unchecked, and waits until their tiles stand in the project's order.
    bool add(const QStringList& clips)
    {
        for (const QString& clip : clips)
            project.controller()->shotToBeAddedToShotList(clip, false);
        // The number waited for is the size of this list, not the old count plus the new clips, so
        // the strip has to be empty when add() is called.
        return settlesTo(clips.size());
    }

    QByteArray id(int tile) const { return strip->item(tile)->data(SequenceItemIdRole).toByteArray(); }
    QPoint centre(int tile) const { return strip->visualItemRect(strip->item(tile)).center(); }
    void click(int tile, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The tile's centre is in viewport coordinates while the event is sent to the native
        // window, hence the mapping. Going through the window lets Qt find the receiving widget
        // itself, as with a real click.
        QWidget* viewport = strip->viewport();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, modifiers,
                          viewport->mapTo(&window, centre(tile)));
    }
    QList<int> selectedTiles() const
    {
        // Walks the rows instead of asking for the selected items, so the result is in ascending
        // order and can be compared directly with a list such as {0, 1, 2}.
        QList<int> rows;
        for (int i = 0; i < strip->count(); ++i) {
            if (strip->item(i)->isSelected())
                rows << i;
        }
        return rows;
    }

    // Order matters: members are destroyed from the last to the first, so window, and the strip
    // inside it, goes before the project whose Controller it is connected to.
    RunningProject project;
    QWidget window;
    VLSequenceWidget* strip = nullptr;
};

// Leaves a margin for blending and colour conversion but cannot match grey, where the three
// channels are about equal.
bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Tests each channel by itself, so a tinted colour of the same brightness fails. With grey 128 and
// tolerance 20, channels from 108 to 148 pass.
bool near(const QColor& c, int grey, int tolerance = 6)
{
    return qAbs(c.red() - grey) <= tolerance && qAbs(c.green() - grey) <= tolerance &&
           qAbs(c.blue() - grey) <= tolerance;
}

} // namespace

class TestSequenceStrip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A flat grey picture of the tile's own shape, so that it fills the tile: every shade and label
        // of a tile can be read against it.
        m_grey = ClipFactory::make(QStringLiteral("grey.mp4"),
                                   {"-f", "lavfi", "-i", "color=c=0x808080:s=122x76:r=25:d=4", "-frames:v",
                                    "100", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        QVERIFY(!m_grey.isEmpty());
        for (int i = 0; i < 3; ++i) {
            const QString copy = ClipFactory::folder() + QStringLiteral("/strip-%1.mp4").arg(i);
            // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
            // The result is ignored because there is usually nothing to remove. Three names for
            // the same movie give three clips that differ by path.
            QFile::remove(copy);
            QVERIFY(QFile::copy(TestClips::h264Silent(), copy));
            m_clips << copy;
        }
        // The metadata is filled in after getMetadata returns, so frames may be read only after
        // the wait. The count follows from the clip made above: 25 frames a second for 4 seconds
        // is 100, the length on which the trim positions below are based.
        m_asset = MetadataManager::instance()->getMetadata(QFileInfo(m_grey));
        QVERIFY(MetadataManager::instance()->waitUntilFilled(m_asset, EventWaitMs));
        QCOMPARE(m_asset->frames, 100u);
        // Tiles are compared with the real thumbnail, not the placeholder shown before it.
        QVERIFY2(
            waitFor(
                [&] {
                    return near(MetadataManager::instance()->thumbnail(m_asset->id).pixelColor(32, 24), 128,
                                20);
                },
                ModelAnswerMs),
            waited("near(MetadataManager::instance()->thumbnail(m_asset->id).pixelColor(32, 24), 128, 20)",
                   ModelAnswerMs));
    }

    void cleanupTestCase()
    {
        // Runs after the last test function, when m_asset and the preset group are no longer used.
        // Both services are single instances that live on between the test functions.
        PresetsManager::destroyInstance();
        MetadataManager::deleteInstance();
    }

    void tilesFollowTheProject()
    {
        WiredStrip wired;
        Controller* controller = wired.project.controller();
        QVERIFY(wired.add(m_clips));
        {
            // The item belongs to the Model, so it is read under the lock. The block ends before
            // the next request to the Controller, which keeps the lock from being held while the
            // project changes its list.
            const ModelReadLock lock(wired.project.controller());
            const SequenceItem* item = wired.project.model()->shotList().at(1);
            const QListWidgetItem* tile = wired.strip->item(1);
            QCOMPARE(tile->data(AssetIdRole).toByteArray(), item->getAsset()->id);
            QCOMPARE(tile->data(ModifiedTextRole).toString(), item->getAsset()->modified);
            QCOMPARE(tile->data(StartingPointRole).toUInt(), item->getStartingPoint());
            QCOMPARE(tile->data(EndingPointRole).toUInt(), item->getEndingPoint());
            QCOMPARE(tile->data(PresetIdRole).toByteArray(), QByteArray());
            QCOMPARE(tile->text(), item->getAsset()->name);
            QCOMPARE(tile->toolTip(), item->getAsset()->name);
        }

        // A deleted clip that comes back with an undo takes its old place.
        controller->shotToBeDeletedFromShotList(wired.id(1));
        QVERIFY(wired.settlesTo(2));
        controller->undoTriggered();
        QVERIFY(wired.settlesTo(3));

        // Trims of the current clip reach its tile.
        controller->shotToBeSelectedForPlayback(wired.id(2));
        // The trim calls name no clip; they apply to the current one, which is why tile 2 was
        // selected for playback first.
        controller->startingPointChangedFromUI(12);
        controller->endingPointChangedFromUI(80);
        QVERIFY(wired.project.settle());
        QCOMPARE(wired.strip->item(2)->data(StartingPointRole).toUInt(), 12u);
        QCOMPARE(wired.strip->item(2)->data(EndingPointRole).toUInt(), 80u);
        QCOMPARE(wired.selectedTiles(), QList<int>{2});

        // Reports about clips that have no tile change nothing.
        SequenceItem stranger(m_asset, nullptr, 0, 100, QUuid::createUuid());
        wired.strip->shotListChanged(&stranger, true);
        wired.strip->shotListChanged(nullptr, true);
        wired.strip->currentItemChangedFromModel(&stranger);
        wired.strip->currentItemChangedFromModel(nullptr);
        const QUuid unknown = QUuid::createUuid();
        wired.strip->changeCurrentStartingPoint(&unknown, 5);
        wired.strip->sequenceItemNeedPresetRefresh("{00000000-0000-0000-0000-000000000001}",
                                                   stranger.getUuid().toByteArray());
        // Neither an unknown clip nor a null pointer may add a tile or clear the selection, which
        // still stands on tile 2 from the trims above.
        QCOMPARE(wired.strip->count(), 3);
        QCOMPARE(wired.selectedTiles(), QList<int>{2});

        wired.strip->sequenceItemNeedPresetRefresh("{00000000-0000-0000-0000-000000000001}", wired.id(0));
        QCOMPARE(wired.strip->item(0)->data(PresetIdRole).toByteArray(),
                 QByteArray("{00000000-0000-0000-0000-000000000001}"));
        wired.strip->sequenceItemNeedPresetRefresh(QByteArray(), wired.id(0));
        QCOMPARE(wired.strip->item(0)->data(PresetIdRole).toByteArray(), QByteArray());

        // Called on the strip directly, so just the tiles go; the project keeps its clips.
        wired.strip->fullReset();
        QCOMPARE(wired.strip->count(), 0);
    }

    void clicksSelectAndPlay()
    {
        WiredStrip wired;
        Controller* controller = wired.project.controller();
        QVERIFY(wired.add(m_clips));
        // Both spies are set up after the clips have been added, so signals from filling the strip
        // are not counted.
        QSignalSpy playback(wired.strip, &VLSequenceWidget::shotSelectedForPlayback);
        QSignalSpy current(controller, &Controller::currentShouldRefresh);

        // A plain click asks for the clip, and the project's answer leaves only its tile selected.
        wired.click(1);
        QCOMPARE(playback.count(), 1);
        QCOMPARE(playback.last().at(0).toByteArray(), wired.id(1));
        // The answer may already have come while the click's events were processed.
        QVERIFY2(waitFor([&] { return !current.isEmpty(); }, ModelAnswerMs),
                 waited("!current.isEmpty()", ModelAnswerMs));
        QVERIFY2(waitFor([&] { return wired.selectedTiles() == QList<int>{1}; }, ModelAnswerMs),
                 waited("wired.selectedTiles() == QList<int>{1}", ModelAnswerMs));

        // Ctrl and Shift clicks only build the selection that presets go to.
        wired.click(0, Qt::ControlModifier);
        // From tile 1 alone, Ctrl adds tile 0 and Shift extends to tile 2, giving {0, 1, 2}. The
        // playback count stays at 1, because a click with a modifier must not change the clip
        // being played.
        wired.click(2, Qt::ShiftModifier);
        QCOMPARE(playback.count(), 1);
        QCOMPARE(wired.selectedTiles(), (QList<int>{0, 1, 2}));
        QCOMPARE(wired.strip->getSelectionList().size(), 3);
        wired.strip->selectAll();
        QList<QByteArray> expected{wired.id(0), wired.id(1), wired.id(2)};
        // Both lists are sorted before the comparison, since the order in which the strip reports
        // its selection is not part of the check.
        QList<QByteArray> selection = wired.strip->getSelectionList();
        std::sort(selection.begin(), selection.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(selection, expected);

        // A held Control key counts even when the click itself carries no modifier.
        QTest::keyPress(wired.strip, Qt::Key_Control);
        wired.click(2);
        QCOMPARE(playback.count(), 1);
        // Without the release the strip would still take Control as held, and the next click would
        // not count as a plain one.
        QTest::keyRelease(wired.strip, Qt::Key_Control);

        // A plain click on a selected tile still asks for it.
        wired.click(1);
        QCOMPARE(playback.count(), 2);
        QCOMPARE(playback.last().at(0).toByteArray(), wired.id(1));
        QVERIFY(wired.project.settle());
        QCOMPARE(wired.selectedTiles(), QList<int>{1});

        // Keys do not move through the strip.
        QTest::keyClick(wired.strip, Qt::Key_Right);
        QTest::keyClick(wired.strip, Qt::Key_End);
        // A list widget normally moves its current row with Right and End. Here the row must stay,
        // or the strip's current tile would part from the project's current clip.
        QCOMPARE(wired.strip->currentRow(), 1);
        QCOMPARE(wired.selectedTiles(), QList<int>{1});
    }

    void trimShadingAndSelection()
    {
        QWidget window;
        auto* strip = new VLSequenceWidget;
        strip->setFixedWidth(700);
        QVERIFY(showInWindow(window, strip, QSize(760, 160)));
        // Not a movie: its frame count stays 0, so its length is unknown.
        const QString unreadable = ClipFactory::write(QStringLiteral("strip-unreadable.mp4"), "not a movie");
        AssetMetadata* unknown = MetadataManager::instance()->getMetadata(QFileInfo(unreadable));
        // Tile by tile: 0 is untrimmed and serves as the reference, 1 is trimmed to 25..75, 2 is
        // untrimmed and becomes the current one, 3 and 4 have an unknown length, without and with
        // a trim. The indexes are used again below, so a new clip belongs at the end.
        SequenceItem clips[] = {{m_asset, nullptr, 0, 100, QUuid::createUuid()},
                                {m_asset, nullptr, 25, 75, QUuid::createUuid()},
                                {m_asset, nullptr, 0, 100, QUuid::createUuid()},
                                {unknown, nullptr, 0, 100, QUuid::createUuid()},
                                {unknown, nullptr, 25, 75, QUuid::createUuid()}};
        for (SequenceItem& clip : clips)
            strip->shotListChanged(&clip, false);
        strip->currentItemChangedFromModel(&clips[2]);
        QTest::qWait(50);
        // The viewport is grabbed, not the strip, because visualItemRect answers in viewport
        // coordinates and the pixels can then be read without an offset.
        const QImage image = strip->viewport()->grab().toImage();

        // A row of each tile's picture, which starts 1 px right and 2 px down in its 124 x 80 tile.
        auto row = [strip, &image](int tile) {
            const QRect r = strip->visualItemRect(strip->item(tile));
            QList<QColor> pixels;
            for (int x = 0; x < VLSequenceItemDelegate::PictureWidth; ++x)
                pixels << image.pixelColor(r.left() + 1 + x, r.top() + 2 + 20);
            return pixels;
        };
        QCOMPARE(strip->visualItemRect(strip->item(1)).size(), QSize(124, 80));
        const QList<QColor> whole = row(0);
        const QList<QColor> trimmed = row(1);
        // With the picture 122 px wide, frame 25 of 100 falls at 30.5 and frame 75 at 91.5, so the
        // red marks stand in columns 30 and 91. Between them the trimmed tile must equal the
        // untrimmed one pixel for pixel; outside them it must differ.
        QList<int> redColumns;
        for (int x = 0; x < VLSequenceItemDelegate::PictureWidth; ++x) {
            QVERIFY2(!isRed(whole.at(x)) && near(whole.at(x), 128, 20), qPrintable(QString::number(x)));
            if (isRed(trimmed.at(x)))
                redColumns << x;
            else
                QVERIFY2((trimmed.at(x) != whole.at(x)) == (x < 30 || x > 91),
                         qPrintable(QString::number(x)));
        }
        // 100 frames trimmed to 25..75: 30 px shaded at the left, 31 at the right.
        QCOMPARE(redColumns, (QList<int>{30, 91}));
        QVERIFY(trimmed.at(29) != whole.at(29) && trimmed.at(92) != whole.at(92));
        // With a frame count of 0 a trim point has no place along the picture, so the trimmed clip
        // must look just like the untrimmed one.
        QCOMPARE(row(4), row(3));

        // The selected tile has a white frame around its picture; the others none.
        const QList<QColor> selected = row(2);
        QVERIFY2(near(selected.first(), 255, 4) && near(selected.last(), 255, 4),
                 qPrintable(selected.first().name()));
        // The frame is one pixel wide at each side: the 120 pixels between the first and the last
        // equal those of the unselected tile, so selecting a tile does not tint its picture.
        QCOMPARE(selected.mid(1, 120), whole.mid(1, 120));
    }

    void presetLabels_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("no preset") << -1 << QString() << "box";
        QTest::newRow("number 7") << 7 << QString() << "box";
        QTest::newRow("number 123") << 123 << QString() << "wide box";
        QTest::newRow("named") << 8 << QStringLiteral("Warm") << "band";
    }

    void presetLabels()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(QString, label);
        PresetsManager* store = PresetsManager::instance();
        // The group is made by the first row that gets here and reused by the later ones; -1 means
        // that there is none yet.
        if (m_group < 0)
            m_group = store->createNewGroup(QStringLiteral("Strip labels"))->getId();
        QByteArray presetId;
        // A negative number stands for a clip without a preset, in which case presetId stays empty
        // and the store gets no new entry.
        if (number >= 0) {
            const ClipSettings settings;
            Preset* preset = store->createPreset(&settings, m_group);
            preset->setNumber(number);
            preset->setName(name);
            presetId = preset->getId();
        }

        // As the program has it: the Model owns the store and the strip reads it under its lock.
        RunningProject project;
        project.model()->setPresetStore(store);
        QWidget window;
        auto* strip = new VLSequenceWidget;
        strip->setController(project.controller());
        strip->setFixedWidth(300);
        QVERIFY(showInWindow(window, strip, QSize(400, 160)));
        SequenceItem clip(m_asset, nullptr, 0, 100, QUuid::createUuid());
        clip.setPresetUUID(presetId);
        strip->shotListChanged(&clip, false);
        QTest::qWait(50);
        const QImage image = strip->viewport()->grab().toImage();
        const QPoint corner = strip->visualItemRect(strip->item(0)).topLeft();
        auto at = [&image, corner](int x, int y) { return image.pixelColor(corner + QPoint(x, y)); };
        // A point clear of the label, used as the reference for this tile, so that the checks
        // below hold even if decoding shifts the grey a little.
        const QColor picture = at(60, 30);
        QVERIFY(near(picture, 128, 20));
        const QColor outline(77, 76, 77);

        // Read along the label's bottom edge, below any text.
        if (label == "band") {
            // The band darkens the picture to 105/255 of its value: a grey of 128 becomes 52. It
            // spans the tile at row 73 and has ended by row 75, where the picture shows unchanged.
            const int banded = picture.red() * 105 / 255;
            QVERIFY2(near(at(12, 73), banded) && near(at(27, 73), banded) && near(at(110, 73), banded),
                     qPrintable(at(12, 73).name()));
            QVERIFY(near(at(60, 75), picture.red()));
        } else {
            QCOMPARE(at(12, 73), outline);
            QCOMPARE(at(4, 65), outline);
            // The box starts in column 4. Its right edge is column 21 for the normal box and 33
            // for the wide one, with bare picture in the next column. Column 27 lies between the
            // two edges, so only the wide box has outline there.
            QCOMPARE(at(27, 73) == outline, label == "wide box");
            QCOMPARE(at(label == "wide box" ? 33 : 21, 65), outline);
            QCOMPARE(at(label == "wide box" ? 34 : 22, 65), picture);
            QCOMPARE(at(5, 72), QColor(Qt::black));
        }
    }

private:
    QString m_grey;
    QStringList m_clips;
    AssetMetadata* m_asset = nullptr;
    // Shared by the rows of presetLabels, because a test object lives through all its test
    // functions.
    int m_group = -1;
};

QTEST_MAIN(TestSequenceStrip)
#include "tst_sequencestrip.moc"
