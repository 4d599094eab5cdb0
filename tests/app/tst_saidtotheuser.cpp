// Actions that cannot do what was asked say so in the window: a button that would do nothing is
// disabled with its reason, and a file that cannot be read or copied is named in the error
// message with what is wrong with it.
#include "presets/PresetsFileWriter.h"
#include "presets/PresetsListDialog.h"
#include "presets/VLPresetsManagerItemDelegate.h"
#include "presets/VLPresetsManagerList.h"
#include "presets/VLPresetsWidget.h"
#include "records/PathsHelper.h"
#include "records/PresetGroup.h"
#include "render/VLRenderItemDelegate.h"
#include "render/VLRenderList.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Tab index given to clickTab to bring up the page with the queue and its button.
constexpr int RenderPage = 2;

// A thumbnail's stored form: a big-endian 1, then the picture's bytes.
QByteArray storedThumbnail(const QByteArray& picture)
{
    // QDataStream writes big-endian unless told otherwise, so the 1 becomes 00 00 00 01. The
    // picture is appended rather than streamed, because streaming a QByteArray would put a length
    // before it. An empty picture therefore gives exactly four bytes.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(1);
    return bytes + picture;
}

// Encodes in memory and keeps the image's depth: an RGBA64 image becomes a PNG with 16 bits per
// channel, which one row of the import table relies on.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

} // namespace

class TestSaidToTheUser : public AssembledProgramTest
{
    Q_OBJECT
public:
    // The cases construct their own AssembledProgram because some have to prepare the disk first:
    // a broken preset file or a full presets folder must be there before the program starts.
    TestSaidToTheUser() : AssembledProgramTest(Cases::MakeTheirOwn) {}

private Q_SLOTS:
    // Render Clips is there only when something would be rendered; disabled, it says why.
    void renderButtonSaysWhyItWaits()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        clickTab(window, RenderPage);
        auto* button = child<QPushButton>(window, "renderClipsButton");
        auto* queue = window->findChild<VLRenderList*>();
        QVERIFY(button && queue);
        QVERIFY(!button->isEnabled());
        QVERIFY2(button->toolTip().contains(QStringLiteral("the queue is empty")),
                 qPrintable(button->toolTip()));

        // The controller takes the clip and the row turns up later, so the row and then the button
        // are waited for instead of being checked at once.
        system.controller()->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return queue->topLevelItemCount() == 1; }, EventWaitMs),
                 waited("queue->topLevelItemCount() == 1", EventWaitMs));
        QVERIFY2(waitFor([&] { return button->isEnabled(); }, EventWaitMs),
                 waited("button->isEnabled()", EventWaitMs));
        QVERIFY(button->toolTip().isEmpty());

        // The check box is painted by the delegate and is no widget of its own. Its place is
        // worked out from the row's rectangle, in viewport coordinates, which is why the click
        // goes to the viewport.
        const auto* rows = static_cast<const VLRenderItemDelegate*>(queue->itemDelegate());
        WindowMouse(queue->viewport())
            .click(rows->checkBoxRect(queue->visualItemRect(queue->topLevelItem(0))).center());
        // The row is still in the queue but unchecked, so the reason changes from an empty queue
        // to unchecked clips.
        QVERIFY2(waitFor([&] { return !button->isEnabled(); }, EventWaitMs),
                 waited("!button->isEnabled()", EventWaitMs));
        QVERIFY2(button->toolTip().contains(QStringLiteral("check the clips")),
                 qPrintable(button->toolTip()));
    }

    // GO in the preset manager moves or copies nothing without another group or a checked
    // preset: it waits, disabled, saying which is missing.
    void moveWithoutATargetSaysWhy()
    {
        AssembledProgram system;
        VLPresetsWidget* strip = openManagerStrip(system);
        QVERIFY(strip);
        // GO's state and reason alone, with another group, with a checked preset too.
        QList<std::pair<bool, QString>> seen;
        bool closed = false;
        // Registered before the click that opens the manager, and run while the dialog is shown. A
        // QVERIFY in here would return from the lambda only and leave the dialog open, so the
        // states are collected in seen and compared after it has closed.
        answerWhenShown<PresetsListDialog>([&](PresetsListDialog* manager) {
            auto* go = manager->findChild<QPushButton*>(QStringLiteral("executeButton"));
            VLPresetsManagerList* list = manager->presetsList();
            const auto note = [&] { seen.append({go->isEnabled(), go->toolTip()}); };
            if (QTest::qWaitFor([list] { return list->topLevelItemCount() > 0; }, EventWaitMs)) {
                note();
                // Adding a group while the dialog is open removes the first obstacle, so the next
                // reason noted should be the missing check.
                system.controller()->newPresetGroupFromUI(QStringLiteral("Second"));
                // Once the dialog has the new group as a target (and has listed its presets again).
                if (QTest::qWaitFor([go] { return go->toolTip().contains(QStringLiteral("Check")); },
                                    EventWaitMs))
                    note();
                // The new group makes the dialog list its presets again, which clears a check
                // made before: the box is clicked again while nothing is checked.
                const bool checked = QTest::qWaitFor(
                    [&] {
                        // This condition is polled many times. Clicking a box that is already
                        // checked would clear it, so the click is made only while no preset is
                        // checked and there is a row to click.
                        if (list->checkedUuids().isEmpty() && list->topLevelItemCount() > 0) {
                            const QRect row = list->visualItemRect(list->topLevelItem(0));
                            WindowMouse(list->viewport())
                                .click(list->rowDelegate()->checkBoxRect(row).center());
                        }
                        return go->isEnabled();
                    },
                    EventWaitMs);
                // A step that timed out adds no entry, so a missing state shows up in the count of
                // seen below.
                if (checked)
                    note();
            }
            // Reached whether or not the waits above succeeded, since a dialog left open would
            // hold up the rest of the test.
            auto* done = manager->findChild<QPushButton*>(QStringLiteral("closeButton"));
            WindowMouse(done).click(done->rect().center());
            closed = true;
        });
        WindowMouse(strip->manageButton()).click(strip->manageButton()->rect().center());
        // The flag tells that the lambda ran to its end, the modal check that the dialog is really
        // gone.
        QVERIFY2(waitFor([&] { return closed && !QApplication::activeModalWidget(); }, EventWaitMs),
                 waited("closed && !QApplication::activeModalWidget()", EventWaitMs));
        // Checked before the entries are indexed, because the lines below need all three.
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].first, false);
        QVERIFY2(seen[0].second.contains(QStringLiteral("no other group")), qPrintable(seen[0].second));
        QCOMPARE(seen[1].first, false);
        QVERIFY2(seen[1].second.contains(QStringLiteral("Check the presets")), qPrintable(seen[1].second));
        QCOMPARE(seen[2], std::make_pair(true, QString()));
    }

    // A group file the store cannot read at start is named with what is wrong, and left alone.
    void unreadablePresetFileAtStartIsNamed()
    {
        const QString path = PathsHelper::instance()->presetsFolder() + QStringLiteral("broken.vlpreset");
        // The first 300 bytes leave the XML without its end, so parsing fails at some line. The
        // temporary unique_ptr owns the group until the end of the statement, by which time
        // documentOf has returned its bytes.
        const QByteArray cut = PresetFixtures::documentOf(
                                   std::unique_ptr<PresetGroup>(PresetFixtures::newGroup(41, "Cut", 2)).get())
                                   .left(300);
        QVERIFY(PresetFixtures::writeFile(path, cut));
        LogCapture log;
        {
            // The inner block ends the program before the file is compared, so a rewrite during
            // exit would be noticed as well as one at start.
            AssembledProgram system;
            // The filters are chained, so one and the same message must hold the heading, this
            // path followed by a colon, and a line number.
            QCOMPARE(log.messages()
                         .filter(QStringLiteral("These preset files could not be read"))
                         .filter(path + QStringLiteral(": "))
                         .filter(QStringLiteral("(line "))
                         .size(),
                     1);
        }
        QCOMPARE(PresetFixtures::readFile(path), cut);
        // The presets folder is shared with the cases that follow, whose programs would otherwise
        // meet the broken file at start.
        QVERIFY(QFile::remove(path));
    }

    // An empty reason doubles as the expectation of success. The truncated row gives just the
    // beginning of its reason, while the other two failures give the whole sentence.
    void importOfThumbnails_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("reason"); // empty: imported
        const QByteArray whole = png(PresetFixtures::picture(3));
        QTest::newRow("0-byte PNG") << QByteArray() << "The PNG picture is empty (0 bytes).";
        QTest::newRow("truncated PNG")
            << whole.left(whole.size() / 2) << "The PNG picture is damaged or cut short";
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more") << "It holds no PNG picture.";
        // A picture deeper than the usual 8 bits per channel is still a valid thumbnail and must
        // be imported.
        QTest::newRow("16-bit PNG") << png(PresetFixtures::picture(4).convertToFormat(QImage::Format_RGBA64))
                                    << QString();
    }
    // Builds a group document with one thumbnail made from the row's bytes, imports it through the
    // manager's own button and file dialog, and judges by the number of groups and the logged
    // message.
    void importOfThumbnails()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, reason);
        const std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(42, QStringLiteral("Imported"), 2));
        // The id of a preset that is really in the group; the same text goes into the thumbnail's
        // element and into the expected message.
        const QByteArray uuid = group->getPresets()->cbegin().key().toByteArray();
        QByteArray document = PresetFixtures::documentOf(group.get());
        // The thumbnail section is spliced in just before the closing tag, so the rest of the
        // document stays as documentOf wrote it and the picture is the one thing that can make the
        // import fail.
        document.replace("</PresetGroup>", "<Thumbnails total-items=\"1\"><Thumbnail><ThumbnailUUID>" + uuid +
                                               "</ThumbnailUUID><ThumbnailDATA>" +
                                               storedThumbnail(picture).toBase64() +
                                               "</ThumbnailDATA></Thumbnail></Thumbnails></PresetGroup>");
        const QString path = TestEnvironment::scratchFolder(QStringLiteral("import")) +
                             QStringLiteral("/%1.vlpreset").arg(rowIndex());
        QVERIFY(PresetFixtures::writeFile(path, document));

        AssembledProgram system;
        VLPresetsWidget* strip = openManagerStrip(system);
        QVERIFY(strip);
        LogCapture log;
        const QString said =
            QStringLiteral("There has been an error when trying to import your presets group.\n") + path +
            QStringLiteral(": The thumbnail of preset ") + QString::fromLatin1(uuid) +
            QStringLiteral(" cannot be read: ") + reason;
        // Both start at -1, which would compare equal in the failing rows if the lambda never ran.
        // The wait for closed has to come before the comparison for that reason.
        int groupsBefore = -1;
        int groupsAfter = -1;
        bool closed = false;
        answerWhenShown<PresetsListDialog>([&](PresetsListDialog* manager) {
            auto* groups = manager->findChild<QComboBox*>(QStringLiteral("groupsComboBox"));
            groupsBefore = groups->count();
            // The answer has to be in place before the click, because the click is what opens the
            // file dialog.
            answerFileDialog(path);
            auto* import = manager->findChild<QPushButton*>(QStringLiteral("importButton"));
            WindowMouse(import).click(import->rect().center());
            // Either outcome ends the wait: a further group in the box, or the error in the log.
            // Waiting for one alone would make the other kind of row run into the timeout.
            const bool answered = QTest::qWaitFor(
                [&] {
                    return groups->count() > groupsBefore ||
                           log.count(QStringLiteral("trying to import")) > 0;
                },
                EventWaitMs);
            // A timeout is not reported here, since the dialog must still be closed; the checks
            // after it fail instead.
            Q_UNUSED(answered);
            groupsAfter = groups->count();
            auto* close = manager->findChild<QPushButton*>(QStringLiteral("closeButton"));
            WindowMouse(close).click(close->rect().center());
            closed = true;
        });
        WindowMouse(strip->manageButton()).click(strip->manageButton()->rect().center());
        QVERIFY2(waitFor([&] { return closed && !QApplication::activeModalWidget(); }, EventWaitMs),
                 waited("closed && !QApplication::activeModalWidget()", EventWaitMs));
        if (reason.isEmpty()) {
            QCOMPARE(groupsAfter, groupsBefore + 1);
        } else {
            // The message must come exactly once, and a refused thumbnail must keep the whole
            // group out, not just its picture.
            QVERIFY2(log.count(said) == 1, qPrintable(log.messages().join('\n')));
            QCOMPARE(groupsAfter, groupsBefore);
        }
    }

    // No room for the example presets at the first start: the program starts, saying which
    // could not be copied where and why, instead of calling the installation damaged.
    void examplesThatDoNotFitAreNamed()
    {
        const QString presets = PathsHelper::instance()->presetsFolder();
        // Declared before the log and the program, so it is destroyed after them and the program
        // never outlives the disk it runs on.
        const std::unique_ptr<FullDisk> disk = FullDisk::over(presets, 1 << 20);
        if (!disk->isMounted())
            QSKIP("no tmpfs to fill (not root?)");
        QVERIFY(disk->fill());
        LogCapture log;
        // An empty refusal means the program may start. The copying is tried during this call: its
        // message is looked for right after it, before any program is assembled.
        QCOMPARE(SystemAssembly::startupRefusal(), QString());
        // cleanPath drops the folder's trailing slash, so the colon follows the folder name
        // directly, as in the message.
        const QStringList said = log.messages().filter(
            QStringLiteral("The example presets could not be copied into ") + QDir::cleanPath(presets) + ":");
        QCOMPARE(said.size(), 1);
        // The reason is taken from strerror rather than spelled out, so it matches the wording of
        // the system the test runs on.
        QVERIFY2(said.first().contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(said.first()));
        QVERIFY(said.first().contains(QStringLiteral("Velora starts with the presets that are there.")));
        // Nothing half-copied stands under an example's name.
        QDirIterator files(presets, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.next()));
        // Assembled while the disk is still full, which shows that the lack of room stops neither
        // the start nor the window.
        AssembledProgram system;
        QVERIFY(system.window()->isVisible());
    }

private:
    // The grading page with the test clip, whose presets strip opens the manager.
    VLPresetsWidget* openManagerStrip(AssembledProgram& system)
    {
        // Returns null when the page or strip is missing, or when no group gets selected in time;
        // callers check for that before they click. A current index means that the strip has its
        // groups.
        VLFilmSettings* page = showOnGradingPage(system, m_clip);
        auto* strip = page ? page->findChild<VLPresetsWidget*>() : nullptr;
        if (strip &&
            !QTest::qWaitFor([strip] { return strip->groupBox()->currentIndex() >= 0; }, EventWaitMs))
            return nullptr;
        return strip;
    }
    // Counts up from 1 at each call, so the data rows write 1.vlpreset to 4.vlpreset and none
    // reads a file left by another. Call it once per row and keep the path.
    static int rowIndex()
    {
        static int row = 0;
        return ++row;
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestSaidToTheUser)
#include "tst_saidtotheuser.moc"
