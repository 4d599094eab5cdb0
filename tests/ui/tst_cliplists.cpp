/*
 * Tests the media list and the shot list, first in a window of their own and then wired to a
 * running project. ClipBrowserWindow writes down the shot list's signals as text, so a drop or a
 * key press can be checked as a sequence such as begin, add, add, end. The shot list changes its
 * rows when the model reports a change, not when it sends a command. WiredClipBrowser closes that
 * circle through the controller, and settlesTo() waits until rows and project agree. A drag blocks
 * inside its own event loop, so a timer that will move and release the pointer is started
 * beforehand.
 */
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelReadLock.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/ListItemRole.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestInstallation.h"
#include "tests/ui/RunningProject.h"
#include "ui/ShotDropData.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLShotItemDelegate.h"
#include "ui/VLShotListWidget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMap>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The media list and the shot list side by side in one shown window, as in the clip browser,
// with everything the shot list sends written down as text.
class ClipBrowserWindow
{
public:
    // If the window is not exposed in time, QVERIFY returns from the constructor before the
    // connections are made, and sent() would stay empty.
    ClipBrowserWindow()
    {
        auto* layout = new QHBoxLayout(&m_window);
        // The free margin of 20 px is needed: dragOntoShotList() presses at (5, 5), which must hit
        // the window and neither of the lists.
        layout->setContentsMargins(20, 20, 20, 20);
        // Created without a parent; the window's layout makes both lists children of m_window,
        // which deletes them.
        m_media = new VLMediaListWidget;
        m_shots = new VLShotListWidget;
        // A view does not take ownership of its delegate, so one member can serve both lists, and
        // setCompact() acts on both.
        m_media->setItemDelegate(&m_delegate);
        m_shots->setItemDelegate(&m_delegate);
        layout->addWidget(m_media);
        layout->addWidget(m_shots);
        m_window.resize(900, 600);
        m_window.move(0, 0);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // The flag is true when a group opens and false when it closes; the model can thus treat
        // what lies between as one step.
        QObject::connect(m_shots, &VLShotListWidget::notifyGroupOfCommands, [this](bool beginning) {
            m_sent << (beginning ? QStringLiteral("begin") : QStringLiteral("end"));
        });
        // "checked" records that the receiver is asked to test the file first. Rows from the media
        // list are sent as "unchecked".
        QObject::connect(
            m_shots, &VLShotListWidget::shotDropInsideShotList, [this](const QString& path, bool toCheck) {
                m_sent << QStringLiteral("add %1 %2").arg(toCheck ? "checked" : "unchecked", path);
            });
        QObject::connect(m_shots, &VLShotListWidget::shotSelectedForDeletion, [this](const QByteArray& id) {
            m_sent << QStringLiteral("delete ") + QString::fromLatin1(id);
        });
    }

    // The connections the clip browser makes.
    void wire(Controller* controller)
    {
        // The first two connections carry the model's reports to the rows, the other three carry
        // the list's commands to the model. The recording connections stay in place, so sent()
        // works here as well.
        QObject::connect(controller, &Controller::sequenceItemListShouldRefresh, m_shots,
                         &VLShotListWidget::shotListChanged);
        QObject::connect(controller, &Controller::listShouldReset, m_shots, &VLShotListWidget::fullReset);
        QObject::connect(m_shots, &VLShotListWidget::shotDropInsideShotList, controller,
                         &Controller::shotToBeAddedToShotList);
        QObject::connect(m_shots, &VLShotListWidget::shotSelectedForDeletion, controller,
                         &Controller::shotToBeDeletedFromShotList);
        QObject::connect(m_shots, &VLShotListWidget::notifyGroupOfCommands, controller,
                         &Controller::groupOfCommandsTriggered);
    }

    QWidget* window() { return &m_window; }
    // Null until the window has been shown, so it is of use only after the constructor has
    // succeeded.
    QWindow* handle() { return m_window.windowHandle(); }
    VLMediaListWidget* media() const { return m_media; }
    VLShotListWidget* shots() const { return m_shots; }
    VLShotItemDelegate* delegate() { return &m_delegate; }
    // Everything since construction; the log is not cleared, so a test that needs a fresh one
    // builds a second window.
    QStringList sent() const { return m_sent; }

    // Where a point of a list's viewport lies in the window.
    QPoint inWindow(QAbstractItemView* view, const QPoint& point) const
    {
        return view->viewport()->mapTo(const_cast<QWidget*>(&m_window), point);
    }
    // Given in window coordinates because the tests send their mouse events to the window, which
    // then finds the widget under the pointer.
    QPoint rowCentre(QAbstractItemView* view, int row) const
    {
        return inWindow(view, view->visualRect(view->model()->index(row, 0)).center());
    }

    // A media-list row as the folder scanner builds it.
    void addMediaRow(const QString& path)
    {
        // The id has to be the MD5 of the absolute path, since painting a row looks up its
        // metadata record by that id. The row is handed to the list, which owns it afterwards.
        const QFileInfo info(path);
        auto* row = new QTreeWidgetItem;
        row->setData(0, SourcePathRole, info.absoluteFilePath());
        row->setData(0, ModifiedTextRole, info.lastModified().toString("yyyy-MM-dd HH:mm:ss"));
        row->setData(0, AssetIdRole,
                     QCryptographicHash::hash(info.absoluteFilePath().toUtf8(), QCryptographicHash::Md5));
        row->setText(0, info.fileName());
        row->setToolTip(0, info.absoluteFilePath());
        m_media->listReadyToDisplay({row});
    }

    // Runs one drag-and-drop of data from an empty spot of the window onto the shot list, the
    // pointer driven by test events from inside the drag's own loop. Answers the drag's result.
    Qt::DropAction dragOntoShotList(QMimeData* data, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
    {
        const QPoint start(5, 5);
        // The press makes the button count as held down, as it would be in a real drag; the
        // release comes from dropWhenDragging().
        QTest::mousePress(handle(), Qt::LeftButton, modifiers, start);
        // Made a child of m_window, because the timer recognises a running drag by finding a QDrag
        // there.
        auto* drag = new QDrag(&m_window);
        // The drag takes ownership of data, so the caller must pass a heap object and not use it
        // again.
        drag->setMimeData(data);
        // Has to come before exec(), which does not return until the drop is over. A refused drop
        // comes back as IgnoreAction.
        dropWhenDragging(modifiers);
        return drag->exec(offered, Qt::CopyAction);
    }

    // Once a drag runs, moves the pointer over the shot list and releases it there.
    void dropWhenDragging(Qt::KeyboardModifiers modifiers)
    {
        auto* poll = new QTimer(&m_window);
        // Worked out before the drag starts, so the lists must already have their final layout.
        const QPoint target = inWindow(m_shots, m_shots->viewport()->rect().center());
        QObject::connect(poll, &QTimer::timeout, [this, poll, target, modifiers] {
            // Ticks that come before the drag exists do nothing; the first one that finds it
            // drives the pointer and gives up the timer, so one call serves one drag.
            if (!m_window.findChild<QDrag*>())
                return;
            poll->deleteLater();
            // Two moves 10 px apart, so that the list sees the pointer arrive and move over it
            // before the button is released.
            QTest::mouseEvent(QTest::MouseMove, handle(), Qt::NoButton, modifiers, target - QPoint(10, 0));
            QTest::mouseEvent(QTest::MouseMove, handle(), Qt::NoButton, modifiers, target);
            QTest::mouseRelease(handle(), Qt::LeftButton, modifiers, target);
        });
        poll->start(20);
    }

private:
    QWidget m_window;
    VLShotItemDelegate m_delegate;
    // Both lists are owned by m_window; these pointers are valid as long as it is.
    VLMediaListWidget* m_media;
    VLShotListWidget* m_shots;
    QStringList m_sent;
};

// The running project, with everything an undone deletion must bring back.
class ProjectModel : public RunningProject
{
public:
    // One line per clip in project order.
    QStringList clips() const
    {
        // Held for the whole loop and not just while the list is fetched, because the fields of
        // the clips are read under it too.
        const ModelReadLock lock(controller());
        QStringList lines;
        for (const SequenceItem* item : model()->shotList()) {
            // Needs clips that carry settings. The items built with a null pointer for them appear
            // only in tests without a project.
            const ClipSettings* grade = item->getSettings();
            lines << QStringLiteral("%1 %2 frames %3-%4 preset '%5' exposure %6 kelvin %7")
                         .arg(item->getUuid().toString(), item->getAsset()->path)
                         .arg(item->getStartingPoint())
                         .arg(item->getEndingPoint())
                         .arg(QString::fromLatin1(item->getPresetUUID()))
                         .arg(grade->getExposure())
                         .arg(grade->getKelvin());
        }
        return lines;
    }
};

// Uses the same form as RunningProject::keys(), the UUID with its braces, a space and the path, so
// that the two lists can be compared directly.
QStringList rowKeys(const VLShotListWidget* shots)
{
    QStringList lines;
    for (int i = 0; i < shots->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = shots->topLevelItem(i);
        lines << QString::fromLatin1(row->data(0, SequenceItemIdRole).toByteArray()) + ' ' +
                     row->data(0, SourcePathRole).toString();
    }
    return lines;
}

// The clip browser's lists wired to a running project; the project outlives the lists.
struct WiredClipBrowser
{
    WiredClipBrowser() { browser.wire(project.controller()); }

    // Once the shot list has that many rows and the project has settled: whether the rows show
    // the project's clips in the project's order.
    bool settlesTo(int rows)
    {
        // The wait for the row count comes first because the reports arrive through the event
        // loop. settle() then makes sure that nothing sent earlier is still under way, since a
        // change could pass through the right count and go on.
        VLShotListWidget* shots = browser.shots();
        if (!QTest::qWaitFor([shots, rows] { return shots->topLevelItemCount() == rows; }, EventWaitMs) ||
            !project.settle())
            return false;
        const QStringList shown = rowKeys(shots);
        // Comparing whole lists also catches the right clips in the wrong order. Both sides are
        // printed because the caller's QVERIFY would report nothing but false.
        if (shown != project.keys())
            qWarning() << "Rows" << shown << "project" << project.keys();
        return shown == project.keys();
    }

    // The order of these two members matters: they are destroyed in reverse, so the lists and
    // their connections go before the controller they are wired to.
    ProjectModel project;
    ClipBrowserWindow browser;
};

// Builds the lines that the recording in ClipBrowserWindow would write, so mode must be "checked"
// or "unchecked" and the wording must match the one there.
QStringList adds(const QStringList& paths, const char* mode)
{
    QStringList lines;
    for (const QString& path : paths)
        lines << QStringLiteral("add %1 %2").arg(mode, path);
    return lines;
}

// Creates the parent folders as needed. QFile::copy does not overwrite, so a path that already
// exists gives an empty string just like a failed copy; callers look for that.
QString copyClip(const QString& clip, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QFile::copy(clip, path) ? path : QString();
}

// Light pixels of the white text pen between the columns, inside the row.
int textPixels(const QImage& image, const QRect& row, int fromX, int toX)
{
    // The columns run from fromX up to, but not including, toX. Rows and columns are clipped to
    // the image, so a rectangle that reaches past the visible part counts only what was painted.
    int count = 0;
    for (int y = qMax(0, row.top()); y <= qMin(image.height() - 1, row.bottom()); ++y) {
        for (int x = qMax(0, fromX); x < qMin(image.width(), toX); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 150 && c.green() > 150 && c.blue() > 150;
        }
    }
    return count;
}

// Looks across the full width of the image and uses just the top and bottom of row.
int redPixels(const QImage& image, const QRect& row)
{
    int count = 0;
    for (int y = qMax(0, row.top()); y <= qMin(image.height() - 1, row.bottom()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Light text fails this test because its green and blue are above 60, so no pixel
            // counts both here and in textPixels(). The dark background of (41, 41, 41) counts in
            // neither.
            count += c.red() > 120 && c.green() < 60 && c.blue() < 60;
        }
    }
    return count;
}

} // namespace

class TestClipLists : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_clip = TestClips::h264Silent();
        QVERIFY(!m_clip.isEmpty());
        // Copies at different paths are different assets to the lists, because the id comes from
        // the path. The index in m_clips is also the number in the file name.
        for (int i = 0; i < 3; ++i)
            m_clips << copyClip(m_clip, ClipFactory::folder() + QStringLiteral("/media/clip-%1.mp4").arg(i));
        QVERIFY(!m_clips.contains(QString()));
    }

    // The metadata service is shared by all tests in the process, so it is ended once, after the
    // last of them and while the application object still exists.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void batchesFromAnotherThread()
    {
        ClipBrowserWindow browser;
        // An empty batch is allowed and adds nothing.
        browser.media()->listReadyToDisplay({});
        QCOMPARE(browser.media()->topLevelItemCount(), 0);
        // The rows may be built on another thread because a QTreeWidgetItem is not a QObject and
        // belongs to none. The list itself must be touched only in the GUI thread, hence the
        // queued call.
        std::unique_ptr<QThread> scanner(QThread::create([&browser, this] {
            QList<QTreeWidgetItem*> batch;
            for (const QString& clip : m_clips) {
                batch << new QTreeWidgetItem(QStringList{QFileInfo(clip).fileName()});
                batch.last()->setToolTip(0, clip);
            }
            // The slot is found by its name and the written type of the argument, so renaming
            // either one makes the call fail at run time and not when compiling.
            QMetaObject::invokeMethod(browser.media(), "listReadyToDisplay", Qt::QueuedConnection,
                                      Q_ARG(QList<QTreeWidgetItem*>, batch));
        }));
        scanner->start();
        // Blocks the GUI thread, so the batch cannot be delivered yet; it arrives when the wait
        // below runs events. Waiting here also keeps the captured references valid for the thread.
        QVERIFY(scanner->wait(EventWaitMs));
        QVERIFY2(waitFor([&] { return browser.media()->topLevelItemCount() == 3; }, EventWaitMs),
                 waited("browser.media()->topLevelItemCount() == 3", EventWaitMs));
        QCOMPARE(browser.media()->topLevelItem(2)->toolTip(0), m_clips.at(2));
    }

    void dropOfMediaListRows_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("bracketed");
        // The order 2, 0, 1 shows that clips are added in the order of the dragged data and not of
        // the list: begin, clip-2, clip-0, clip-1, end. A single row comes without begin and end.
        QTest::newRow("three rows") << QList<int>{2, 0, 1} << true;
        QTest::newRow("one row") << QList<int>{1} << false;
    }
    void dropOfMediaListRows()
    {
        QFETCH(QList<int>, rows);
        QFETCH(bool, bracketed);
        ClipBrowserWindow browser;
        for (const QString& clip : m_clips)
            browser.addMediaRow(clip);
        QModelIndexList indexes;
        QStringList paths;
        for (int row : rows) {
            indexes << browser.media()->model()->index(row, 0);
            paths << m_clips.at(row);
        }
        // Ownership passes to the drag in dragOntoShotList(), so data is not deleted here.
        QMimeData* data = browser.media()->model()->mimeData(indexes);
        QVERIFY(data->hasFormat(VLShotListWidget::ItemModelFormat));

        QCOMPARE(browser.dragOntoShotList(data), Qt::CopyAction);
        QStringList expected = adds(paths, "unchecked");
        if (bracketed)
            expected = QStringList{"begin"} + expected + QStringList{"end"};
        QCOMPARE(browser.sent(), expected);
        // No model is connected to report the new clips, so the drop alone must not create rows.
        QCOMPARE(browser.shots()->topLevelItemCount(), 0);
    }

    void dropOfFolderTree()
    {
        const QString root = ClipFactory::folder() + QStringLiteral("/tree");
        // The capital extension and the text file are there on purpose: the list passes on every
        // file it finds in the folder and leaves the choice to the model.
        const QStringList files{copyClip(m_clip, root + "/a.mp4"), copyClip(m_clip, root + "/deep/b.MOV"),
                                copyClip(m_clip, root + "/deep/deeper/c.mp4"),
                                ClipFactory::write("tree/deep/notes.txt", "not a clip")};
        QVERIFY(!files.contains(QString()));
        // An empty folder must add no line of its own to the log.
        QDir().mkpath(root + "/empty");

        ClipBrowserWindow browser;
        auto* folder = new QMimeData;
        folder->setUrls({QUrl::fromLocalFile(root)});
        // Shift asks a file manager for a move; the files must stay where they are.
        QCOMPARE(browser.dragOntoShotList(folder, Qt::ShiftModifier), Qt::CopyAction);
        // The model tests each file; a single folder is not bracketed.
        QStringList sorted = files;
        // The tree is sent in path order: a.mp4, deep/b.MOV, deep/deeper/c.mp4, deep/notes.txt.
        sorted.sort();
        QCOMPARE(browser.sent(), adds(sorted, "checked"));

        ClipBrowserWindow second;
        auto* mixed = new QMimeData;
        // The web address is skipped, since it names no local file. The folder is replaced by the
        // file inside it, at the folder's place in the order.
        mixed->setUrls({QUrl::fromLocalFile(root + "/deep/deeper"), QUrl::fromLocalFile(m_clip),
                        QUrl("https://example.com/clip.mp4")});
        QCOMPARE(second.dragOntoShotList(mixed), Qt::CopyAction);
        // Four files from one folder came without a bracket, while these two files from several
        // URLs have one: the number of dropped URLs decides, not the number of files found.
        QCOMPARE(second.sent(),
                 QStringList{"begin"} + adds({files.at(2), m_clip}, "checked") + QStringList{"end"});
    }

    void dropOfOtherFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("action");

        // This format is a count followed by that many URLs, written with QDataStream.
        QByteArray two;
        {
            QDataStream stream(&two, QIODevice::WriteOnly);
            stream << 2 << QUrl::fromLocalFile("/clips/a.mp4") << QUrl::fromLocalFile("/clips/b.mp4");
        }
        QByteArray overstated;
        {
            QDataStream stream(&overstated, QIODevice::WriteOnly);
            // Claims two billion URLs and holds one. Reserving space by the count would ask for
            // gigabytes, so the count may serve only as an upper limit. One URL was read, so no
            // bracket is expected.
            stream << 2000000000 << QUrl::fromLocalFile("/clips/a.mp4");
        }
        QTest::newRow("window urls") << VLShotListWidget::WindowsFormat << two
                                     << (QStringList{"begin"} +
                                         adds({"/clips/a.mp4", "/clips/b.mp4"}, "unchecked") +
                                         QStringList{"end"})
                                     << int(Qt::CopyAction);
        // The count is larger than what follows: reading stops where the data end.
        QTest::newRow("window urls, count too large")
            << VLShotListWidget::WindowsFormat << overstated << adds({"/clips/a.mp4"}, "unchecked")
            << int(Qt::CopyAction);
        // The text is a usable path, yet it must be ignored: the format decides, not the content.
        QTest::newRow("unknown format")
            << "text/plain" << QByteArray("/clips/a.mp4") << QStringList() << int(Qt::IgnoreAction);
        // Item-view data as another program could write it: cells whose roles hold only text and
        // bytes are read, a value of any other type refuses the whole drop unread.
        const auto cells = [](const QVariant& other) {
            // Qt's item data holds, for each cell, the row, the column and a map from role to
            // value. This writes cells (0, 0) and (1, 0) and puts the other value into the second,
            // so a refusal must also discard the good first cell.
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            QMap<int, QVariant> first{{SourcePathRole, QStringLiteral("/clips/a.mp4")},
                                      {AssetIdRole, QByteArray(16, 'x')}};
            QMap<int, QVariant> second{{SourcePathRole, QStringLiteral("/clips/b.mp4")}};
            // An invalid QVariant means "nothing extra" and leaves both cells with text and bytes
            // alone.
            if (other.isValid())
                second.insert(Qt::DecorationRole, other);
            stream << 0 << 0 << first << 1 << 0 << second;
            return bytes;
        };
        const QString itemModel = VLShotListWidget::ItemModelFormat;
        QTest::newRow("item data of text and bytes")
            << itemModel << cells(QVariant())
            << (QStringList{"begin"} + adds({"/clips/a.mp4", "/clips/b.mp4"}, "unchecked") +
                QStringList{"end"})
            << int(Qt::CopyAction);
        QTest::newRow("item data with a picture") << itemModel << cells(QImage(4, 4, QImage::Format_RGB32))
                                                  << QStringList() << int(Qt::IgnoreAction);
        QTest::newRow("item data with a number")
            << itemModel << cells(42) << QStringList() << int(Qt::IgnoreAction);
        // The list contains nothing but text, but a list is itself another type, so it is refused
        // without a look inside.
        QTest::newRow("item data with a list of values")
            << itemModel << cells(QVariantList{QStringLiteral("/clips/c.mp4")}) << QStringList()
            << int(Qt::IgnoreAction);
    }
    void dropOfOtherFormats()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(int, action);
        ClipBrowserWindow browser;
        auto* data = new QMimeData;
        data->setData(format, bytes);
        QCOMPARE(int(browser.dragOntoShotList(data)), action);
        QCOMPARE(browser.sent(), expected);
    }

    void moveOnlyDragIsRefused()
    {
        ClipBrowserWindow browser;
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_clip)});
        // The source offers a move and nothing else. Accepting it would allow the source to remove
        // its original file, so the list must refuse and send nothing.
        QCOMPARE(browser.dragOntoShotList(data, Qt::NoModifier, Qt::MoveAction), Qt::IgnoreAction);
        QVERIFY(browser.sent().isEmpty());
    }

    void truncatedItemModelDataKeepsWholeCells()
    {
        ClipBrowserWindow browser;
        for (const QString& clip : m_clips)
            browser.addMediaRow(clip);
        const QModelIndexList indexes{browser.media()->model()->index(0, 0),
                                      browser.media()->model()->index(1, 0)};
        // Held here because no drag takes the data over in this test.
        std::unique_ptr<QMimeData> data(browser.media()->model()->mimeData(indexes));
        const QByteArray bytes = data->data(VLShotListWidget::ItemModelFormat);
        QCOMPARE(ShotDropData::urlsFromItemModelData(bytes),
                 (QList<QUrl>{QUrl::fromLocalFile(m_clips.at(0)), QUrl::fromLocalFile(m_clips.at(1))}));
        // Three bytes less damage the second cell while the first is complete: the result is one
        // URL, not an empty list and not a half-read path.
        QCOMPARE(ShotDropData::urlsFromItemModelData(bytes.left(bytes.size() - 3)),
                 QList<QUrl>{QUrl::fromLocalFile(m_clips.at(0))});
    }

    void shiftDragKeepsMediaRows()
    {
        ClipBrowserWindow browser;
        for (const QString& clip : m_clips)
            browser.addMediaRow(clip);
        // Lets the list lay out its new rows, since the position of row 1 is taken from its
        // painted rectangle.
        QTest::qWait(50);
        const QPoint row = browser.rowCentre(browser.media(), 1);
        // Pressed without Shift, which would extend the selection instead of picking this one row.
        QTest::mousePress(browser.handle(), Qt::LeftButton, Qt::NoModifier, row);
        // Started before the moves, because the second move enters the drag's own loop and does
        // not return until the drop is done.
        browser.dropWhenDragging(Qt::ShiftModifier);
        // Mainly horizontal: the first step arms the drag, the second starts it. Shift is held
        // from then on, which asks for a move wherever the source allows one.
        const int step = QApplication::startDragDistance() + 5;
        QTest::mouseEvent(QTest::MouseMove, browser.handle(), Qt::NoButton, Qt::ShiftModifier,
                          row + QPoint(step, 0));
        QTest::mouseEvent(QTest::MouseMove, browser.handle(), Qt::NoButton, Qt::ShiftModifier,
                          row + QPoint(2 * step, 1));
        QVERIFY2(waitFor([&] { return !browser.window()->findChild<QDrag*>(); }, EventWaitMs),
                 waited("!browser.window()->findChild<QDrag*>()", EventWaitMs));

        QCOMPARE(browser.sent(), adds({m_clips.at(1)}, "unchecked"));
        // A completed move would have taken the dragged row out of the media list. The model
        // offers copying alone, so Shift has nothing to switch to.
        QCOMPARE(browser.media()->topLevelItemCount(), 3);
        QCOMPARE(browser.media()->model()->supportedDragActions(), Qt::CopyAction);
    }

    void verticalMoveExtendsTheSelection()
    {
        ClipBrowserWindow browser;
        for (const QString& clip : m_clips)
            browser.addMediaRow(clip);
        QTest::qWait(50);
        QTest::mousePress(browser.handle(), Qt::LeftButton, Qt::NoModifier,
                          browser.rowCentre(browser.media(), 0));
        // The direction decides: the same press followed by vertical moves selects rows 0 to 2,
        // where horizontal moves would have started a drag.
        QTest::mouseMove(browser.handle(), browser.rowCentre(browser.media(), 1));
        QTest::mouseMove(browser.handle(), browser.rowCentre(browser.media(), 2));
        QTest::mouseRelease(browser.handle(), Qt::LeftButton, Qt::NoModifier,
                            browser.rowCentre(browser.media(), 2));
        QVERIFY(!browser.window()->findChild<QDrag*>());
        QCOMPARE(browser.media()->selectedItems().size(), 3);
        QVERIFY(browser.sent().isEmpty());
    }

    void deleteKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("selected");
        // Row 2 is selected before row 0, and the delete commands are expected in that order of
        // selection, not from top to bottom.
        QTest::newRow("Delete, two rows") << int(Qt::Key_Delete) << QList<int>{2, 0};
        QTest::newRow("Backspace, one row") << int(Qt::Key_Backspace) << QList<int>{1};
        QTest::newRow("Delete, nothing selected") << int(Qt::Key_Delete) << QList<int>{};
        QTest::newRow("Backspace, nothing selected") << int(Qt::Key_Backspace) << QList<int>{};
    }
    void deleteKeys()
    {
        QFETCH(int, key);
        QFETCH(QList<int>, selected);
        ClipBrowserWindow browser;
        std::vector<std::unique_ptr<SequenceItem>> items;
        AssetMetadata* asset = MetadataManager::instance()->getMetadata(QFileInfo(m_clip));
        for (int i = 0; i < 3; ++i) {
            // The settings may be null here because the list shows no grade. The items share one
            // asset, so only their UUIDs tell them apart.
            items.push_back(std::make_unique<SequenceItem>(asset, nullptr, 0, 100, QUuid::createUuid()));
            // The flag says whether the clip was removed; false adds a row for it.
            browser.shots()->shotListChanged(items.back().get(), false);
        }
        QStringList expected;
        for (int row : selected) {
            browser.shots()->topLevelItem(row)->setSelected(true);
            expected << "delete " + items.at(row)->getUuid().toString();
        }
        // Even a single deletion is bracketed, unlike a drop of one row. With nothing selected not
        // even an empty pair may be sent, as it would open a group with no content.
        if (!expected.isEmpty())
            expected = QStringList{"begin"} + expected + QStringList{"end"};
        browser.shots()->setFocus();
        QTest::keyClick(browser.shots(), Qt::Key(key));
        QCOMPARE(browser.sent(), expected);
        // The list waits for the model to report the removal.
        QCOMPARE(browser.shots()->topLevelItemCount(), 3);
    }

    void rowsFollowTheReports()
    {
        ClipBrowserWindow browser;
        VLShotListWidget* shots = browser.shots();
        // A reset must also be harmless while the list is still empty.
        shots->fullReset();
        QCOMPARE(shots->topLevelItemCount(), 0);

        AssetMetadata* asset = MetadataManager::instance()->getMetadata(QFileInfo(m_clip));
        SequenceItem first(asset, nullptr, 0, 100, QUuid::createUuid());
        SequenceItem second(asset, nullptr, 10, 20, QUuid::createUuid());
        // Never added before the removal below, so it plays a clip that the list does not know.
        SequenceItem stranger(asset, nullptr, 0, 100, QUuid::createUuid());
        shots->shotListChanged(&first, false);
        shots->shotListChanged(&second, false);
        QTreeWidgetItem* row = shots->topLevelItem(1);
        QCOMPARE(row->data(0, SequenceItemIdRole).toByteArray(), second.getUuid().toByteArray());
        QCOMPARE(row->data(0, SourcePathRole).toString(), asset->path);
        QCOMPARE(row->data(0, AssetIdRole).toByteArray(), asset->id);
        QCOMPARE(row->data(0, ModifiedTextRole).toString(), asset->modified);
        QCOMPARE(row->text(0), asset->name);
        QCOMPARE(row->toolTip(0), asset->path);

        // Removing an unknown clip or a null one must leave both rows alone, although the stranger
        // has the same asset and path as they do: rows are matched by UUID.
        shots->shotListChanged(&stranger, true);
        shots->shotListChanged(nullptr, true);
        QCOMPARE(shots->topLevelItemCount(), 2);
        shots->shotListChanged(&first, true);
        QCOMPARE(shots->topLevelItemCount(), 1);
        QCOMPARE(shots->topLevelItem(0)->data(0, SequenceItemIdRole).toByteArray(),
                 second.getUuid().toByteArray());
        // A row goes where the report places it; past the end it is appended.
        shots->shotListChanged(&first, false, 0);
        // The list holds two rows at this point, so place 7 does not exist and the clip ends up as
        // row 2.
        shots->shotListChanged(&stranger, false, 7);
        QCOMPARE(shots->topLevelItem(0)->data(0, SequenceItemIdRole).toByteArray(),
                 first.getUuid().toByteArray());
        QCOMPARE(shots->topLevelItem(2)->data(0, SequenceItemIdRole).toByteArray(),
                 stranger.getUuid().toByteArray());
        shots->fullReset();
        QCOMPARE(shots->topLevelItemCount(), 0);
    }

    void iconAndListModes()
    {
        const QString unreadable = ClipFactory::write("unreadable.mp4", "not a movie");
        ClipBrowserWindow browser;
        // Fixed dark colours make the pixel counts independent of the desktop theme; on a light
        // background every empty pixel would count as text.
        QPalette dark = browser.media()->palette();
        dark.setColor(QPalette::Base, QColor(41, 41, 41));
        dark.setColor(QPalette::AlternateBase, QColor(44, 44, 44));
        browser.media()->setPalette(dark);
        browser.addMediaRow(m_clip);
        browser.addMediaRow(unreadable);
        MetadataManager* service = MetadataManager::instance();
        // Painting the rows asks the metadata service for their records.
        for (const QString& path : {m_clip, unreadable}) {
            // Must be the same MD5 of the absolute path that addMediaRow() stores, or the record
            // would not be found.
            const QByteArray id = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(),
                                                           QCryptographicHash::Md5);
            QVERIFY2(waitFor([&] { return service->metadataForId(id); }, EventWaitMs),
                     waited("service->metadataForId(id)", EventWaitMs));
            // The record exists before it is filled. Grabbing the image earlier could show a row
            // without its details, and the red name depends on the file having been tried.
            QVERIFY(service->waitUntilFilled(service->metadataForId(id), EventWaitMs));
        }
        VLMediaListWidget* media = browser.media();
        // These rectangles are in viewport coordinates and serve directly as image coordinates for
        // the grabbed viewport, as long as one logical pixel is one image pixel.
        const QRect clipRow = media->visualItemRect(media->topLevelItem(0));
        const QRect brokenRow = media->visualItemRect(media->topLevelItem(1));
        QCOMPARE(clipRow.height(), VLShotItemDelegate::IconRowHeight);

        // Icon mode: the thumbnail, then text from 170 px; the frames and size lines only for a
        // readable file.
        QImage image = media->viewport()->grab().toImage();
        // Columns 156 to 169 are the gap between the thumbnail and the text and must stay empty.
        QCOMPARE(textPixels(image, clipRow, 156, 170), 0);
        QVERIFY(textPixels(image, clipRow, 170, image.width()) > 0);
        // Cutting 56 px off the top leaves the lower part of the row, where the frames and size
        // lines stand. The same cut is empty for the unreadable file.
        QVERIFY(textPixels(image, clipRow.adjusted(0, 56, 0, 0), 170, image.width()) > 0);
        QCOMPARE(textPixels(image, brokenRow.adjusted(0, 56, 0, 0), 170, image.width()), 0);
        // A point inside the thumbnail; it has the plain background colour if no picture was
        // painted there.
        QVERIFY(image.pixelColor(clipRow.left() + 70, clipRow.top() + 50) != QColor(41, 41, 41));
        QCOMPARE(redPixels(image, clipRow), 0);

        // Compact mode: 18 px rows with the name only, in red for the unreadable file.
        browser.delegate()->setCompact(true);
        // Resetting the view keeps the items but drops the cached layout, so the delegate is asked
        // for the new row heights.
        media->reset();
        const QRect compactClip = media->visualItemRect(media->topLevelItem(0));
        const QRect compactBroken = media->visualItemRect(media->topLevelItem(1));
        QCOMPARE(compactClip.height(), VLShotItemDelegate::CompactRowHeight);
        // An empty option and an invalid index are enough: in compact mode the size does not
        // depend on the row.
        QCOMPARE(browser.delegate()->sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(200, 18));
        image = media->viewport()->grab().toImage();
        QVERIFY(textPixels(image, compactClip, 5, image.width()) > 0);
        QCOMPARE(redPixels(image, compactClip), 0);
        QVERIFY(redPixels(image, compactBroken) > 0);
        // The name is there but red, so its low green and blue keep it out of the count of light
        // text.
        QCOMPARE(textPixels(image, compactBroken, 0, image.width()), 0);
    }

    void deletionsReachTheModel()
    {
        // The installation must be in place before WiredClipBrowser starts the project.
        QVERIFY(TestInstallation::install());
        WiredClipBrowser wired;
        Controller* controller = wired.project.controller();
        ShotListClips clips;
        for (int i = 0; i < 3; ++i)
            controller->sequenceItemToBeAddedToShotList(clips.newClip(i));
        VLShotListWidget* shots = wired.browser.shots();
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 3; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == 3", EventWaitMs));
        // The id of the middle row, to prove afterwards that the right clip was left and not
        // merely the right number.
        const QByteArray kept = shots->topLevelItem(1)->data(0, SequenceItemIdRole).toByteArray();
        // Created after the three clips have arrived, so that the operations of loading them are
        // not counted.
        QSignalSpy longOperation(controller, &Controller::longOperationHasStarted);
        QSignalSpy unsaved(controller, &Controller::newUnsavedChangesNoticed);
        QSignalSpy current(controller, &Controller::currentShouldRefresh);

        // Nothing selected: no group reaches the model, so no undo step and no unsaved mark.
        shots->setFocus();
        QTest::keyClick(shots, Qt::Key_Delete);
        // Serves as a marker: requests are answered in order, so once this one has been, a
        // deletion sent by the key before it would have been reported. Without it the zero counts
        // could simply be too early.
        controller->shotToBeSelectedForPlayback(kept);
        QVERIFY(current.wait(EventWaitMs));
        QCOMPARE(longOperation.size(), 0);
        QCOMPARE(unsaved.size(), 0);

        shots->topLevelItem(0)->setSelected(true);
        shots->topLevelItem(2)->setSelected(true);
        QTest::keyClick(shots, Qt::Key_Backspace);
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == 1", EventWaitMs));
        QCOMPARE(shots->topLevelItem(0)->data(0, SequenceItemIdRole).toByteArray(), kept);
        // Has its own wait because this report need not arrive together with the removal of the
        // rows.
        QVERIFY2(waitFor([&] { return unsaved.size() == 1; }, EventWaitMs),
                 waited("unsaved.size() == 1", EventWaitMs));
        // Two deletions inside one bracket count as a single operation.
        QCOMPARE(longOperation.size(), 1);
    }

    // Undo and redo through the real lists: the same clips come back, in the project's order.
    void undoOfDropAndDeleteRestoresTheClips()
    {
        QVERIFY(TestInstallation::install());
        WiredClipBrowser wired;
        ProjectModel& project = wired.project;
        ClipBrowserWindow& browser = wired.browser;
        Controller* controller = project.controller();
        for (const QString& clip : m_clips)
            browser.addMediaRow(clip);
        VLShotListWidget* shots = browser.shots();

        // A clip as a project file brings it: trimmed, graded and linked to a preset.
        const QByteArray preset("{6f1c1a52-93b4-4c44-8d4c-1f3e8b2a7d10}");
        auto* linked = new SequenceItem(MetadataManager::instance()->getMetadata(QFileInfo(m_clip)),
                                        new ClipSettings, 5, 60);
        linked->getSettings()->setKelvin(3200.0f);
        linked->setPresetUUID(preset);
        controller->sequenceItemToBeAddedToShotList(linked);
        QVERIFY(wired.settlesTo(1));
        // The pointers are kept to prove identity later: equal lists mean that the same objects
        // came back, not copies with the same content.
        const QList<SequenceItem*> loaded = project.shotList();

        QAbstractItemModel* media = browser.media()->model();
        // With the linked clip in row 0, the dropped ones take rows 1 to 3 in the order clip-2,
        // clip-0, clip-1.
        QMimeData* data = media->mimeData({media->index(2, 0), media->index(0, 0), media->index(1, 0)});
        QCOMPARE(browser.dragOntoShotList(data), Qt::CopyAction);
        QVERIFY(wired.settlesTo(4));
        const QList<SequenceItem*> dropped = project.shotList();
        const QStringList droppedClips = project.clips();
        QCOMPARE(shots->topLevelItem(1)->data(0, SourcePathRole).toString(), m_clips.at(2));

        // The drop is one step each way; redo brings back the very clips, not new ones.
        controller->undoTriggered();
        // One undo must take back all three clips, because the drop sent them inside one begin and
        // end.
        QVERIFY(wired.settlesTo(1));
        QCOMPARE(project.shotList(), loaded);
        controller->redoTriggered();
        QVERIFY(wired.settlesTo(4));
        QCOMPARE(project.shotList(), dropped);
        QCOMPARE(project.clips(), droppedClips);

        // Grade and trim the third clip, as the grading page asks for it.
        controller->shotToBeSelectedForPlayback(
            shots->topLevelItem(2)->data(0, SequenceItemIdRole).toByteArray());
        // The edits that follow act on the clip selected just before, and the announcement has to
        // precede the new exposure value.
        controller->exposureAmountAboutToChangeFromUI();
        controller->exposureAmountChangedFromUI(1.5f);
        controller->startingPointChangedFromUI(12);
        controller->endingPointChangedFromUI(80);
        // The edits are only requests so far; they must have run before the project is read.
        QVERIFY(project.settle());
        const QStringList graded = project.clips();
        // The dropped clip has no preset, so the quotes are empty. The linked clip is checked
        // next, to show that the edits touched the selected clip alone.
        QVERIFY2(graded.at(2).contains(" frames 12-80 preset '' exposure 1.5 "), qPrintable(graded.at(2)));
        QVERIFY2(graded.at(0).contains(" frames 5-60 preset '" + preset + "' exposure 0 kelvin 3200"),
                 qPrintable(graded.at(0)));

        // The first and the graded clip, picked with the mouse and deleted with the key.
        QTest::mouseClick(shots->viewport(), Qt::LeftButton, Qt::NoModifier,
                          shots->visualItemRect(shots->topLevelItem(0)).center());
        // Ctrl adds the third row to the selection; a plain click would replace the first.
        QTest::mouseClick(shots->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          shots->visualItemRect(shots->topLevelItem(2)).center());
        QCOMPARE(shots->selectedItems().size(), 2);
        QTest::keyClick(shots, Qt::Key_Delete);
        QVERIFY(wired.settlesTo(2));
        // Deleting rows 0 and 2 of four leaves the clips that stood at 1 and 3, still as the same
        // objects.
        QCOMPARE(project.shotList(), (QList<SequenceItem*>{dropped.at(1), dropped.at(3)}));

        // Both come back to their old places with their grade, trims and preset link; the rows
        // follow the project's order.
        controller->undoTriggered();
        QVERIFY(wired.settlesTo(4));
        QCOMPARE(project.shotList(), dropped);
        // Compared with the graded state and not with the state after the drop: this undo takes
        // back the deletion and must leave the earlier edits alone.
        QCOMPARE(project.clips(), graded);

        // A second round, because a clip could come back whole once and lose its place or grade
        // when it is deleted and restored again.
        controller->redoTriggered();
        QVERIFY(wired.settlesTo(2));
        controller->undoTriggered();
        QVERIFY(wired.settlesTo(4));
        QCOMPARE(project.clips(), graded);
    }

private:
    // The source that m_clips was copied from. It lies at another path, so the lists take it for a
    // separate asset.
    QString m_clip;
    QStringList m_clips;
};

QTEST_MAIN(TestClipLists)
#include "tst_cliplists.moc"
