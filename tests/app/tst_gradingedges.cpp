// The grading page's edges in the assembled program, driven as a colourist drives them: values
// typed into the number boxes and left in every way, the preview's first paint, the BEFORE
// histogram, and a preview whose set-up failed once.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "presets/CameraChooserWidget.h"
#include "presets/ProxySelectorWidget.h"
#include "records/ListItemRole.h"
#include "records/SequenceItem.h"
#include "startup/ErrorLogger.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/GradingFields.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProfilePicking.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WindowInput.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPanel.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLFilmSettings.h"
#include "ui/VLHistogramSlider.h"
#include "ui/VLHistogramWidget.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLSequenceWidget.h"
#include "ui/VLShotListWidget.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QWindow>

#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace Velora;
using namespace Velora::Test;

namespace {

// How a box is left after typing.
enum class Leave
{
    Enter,
    Tab,
    ShiftTab,
    ClickOnPanel,
    ClickOnPreview
};

// The grading fields of the clip on the page.
QStringList shownClipFields(VLFilmSettings* page)
{
    const SequenceItem* item = page->preview()->currentItem();
    return item && item->getSettings() ? gradingFields(*item->getSettings()) : QStringList();
}

QString field(const QStringList& fields, const QString& name)
{
    for (const QString& line : fields) {
        if (line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1);
    }
    return QString();
}

// The screen's pixels where a widget or window of the main window is, in its geometry.
QImage screenAt(QWidget* window, const QRect& inWindow)
{
    const QPoint at = window->mapToGlobal(inWindow.topLeft());
    return window->screen()
        ->grabWindow(0, at.x(), at.y(), inWindow.width(), inWindow.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels two pictures of one size have alike.
double alike(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    qint64 same = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y) ? 1 : 0;
    }
    return double(same) / (double(a.width()) * a.height());
}

// The share of a picture's pixels whose colour passes the test.
double shareOf(const QImage& picture, const std::function<bool(const QColor&)>& test)
{
    qint64 passed = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            passed += test(picture.pixelColor(x, y)) ? 1 : 0;
    }
    return picture.isNull() ? 0.0 : double(passed) / (double(picture.width()) * picture.height());
}

// Runs a look at the window right after it has handled its first exposure.
class FirstExposure : public QObject
{
public:
    FirstExposure(QWindow* window, std::function<void()> look) : m_window(window), m_look(std::move(look))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Expose || !m_look)
            return false;
        // Handled here, so that the look comes before anything else can draw.
        m_window->removeEventFilter(this);
        static_cast<QObject*>(m_window)->event(event);
        if (m_window->isExposed()) {
            m_look();
            m_look = nullptr;
        } else {
            m_window->installEventFilter(this);
        }
        return true;
    }

private:
    QWindow* m_window;
    std::function<void()> m_look;
};

// Runs a look at the screen when a message with the text is logged on the GUI thread, there
// and then, in the middle of whatever logs it.
class AtMessage
{
public:
    AtMessage(const QString& text, std::function<void()> look)
    {
        s_text = text;
        s_look = std::move(look);
        m_previous = qInstallMessageHandler(&AtMessage::handle);
        s_previous = m_previous;
    }
    ~AtMessage()
    {
        qInstallMessageHandler(m_previous);
        s_look = nullptr;
    }
    AtMessage(const AtMessage&) = delete;
    AtMessage& operator=(const AtMessage&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_previous)
            s_previous(type, context, message);
        static bool looking = false;
        if (!looking && s_look && message.contains(s_text) && QThread::currentThread() == qApp->thread()) {
            looking = true;
            s_look();
            looking = false;
        }
    }

    static inline QString s_text;
    static inline std::function<void()> s_look;
    static inline QtMessageHandler s_previous = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The process's address space made to end a little above what it uses now, so that a large
// allocation fails as on a machine out of memory; the limit it had comes back with the object.
class TightAddressSpace
{
public:
    explicit TightAddressSpace(qint64 headroom)
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 used = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        rlimit tight = m_old;
        tight.rlim_cur = rlim_t(used + headroom);
        m_set = used > 0 && ::setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~TightAddressSpace() { release(); }
    TightAddressSpace(const TightAddressSpace&) = delete;
    TightAddressSpace& operator=(const TightAddressSpace&) = delete;

    bool isSet() const { return m_set; }
    void release()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_old);
        m_set = false;
    }

private:
    rlimit m_old{};
    bool m_set = false;
};

} // namespace

class TestGradingEdges : public AssembledProgramTest
{
    Q_OBJECT
public:
    TestGradingEdges() : AssembledProgramTest(Cases::ShareOneEach) {}

private Q_SLOTS:
    // A value typed into a number box is taken however the box is left: the slider, the clip's
    // grade and the undo history follow, and one undo takes it back.
    void typedValueIsTakenHoweverTheBoxIsLeft_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leave");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // After Tab and Shift+Tab the focus is in the next or the previous box of the row.
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("exposure, Tab") << "expDisplay"
                                       << "expAmount"
                                       << "0.35" << int(Leave::Tab) << 3500 << "exposure"
                                       << "0.35"
                                       << "lutDisplay";
        QTest::newRow("exposure 1.13, Shift+Tab") << "expDisplay"
                                                  << "expAmount"
                                                  << "1.13" << int(Leave::ShiftTab) << 11300 << "exposure"
                                                  << "1.13"
                                                  << "saturationDisplay";
        QTest::newRow("stock strength, click on the panel")
            << "lutDisplay"
            << "lutAmount"
            << "40" << int(Leave::ClickOnPanel) << 40 << "stock amount"
            << "40"
            << "";
        QTest::newRow("tone curve, click on the preview")
            << "curveDisplay"
            << "curveAmount"
            << "25" << int(Leave::ClickOnPreview) << 25 << "curve amount"
            << "25"
            << "";
        QTest::newRow("grain, Shift+Tab") << "grainDisplay"
                                          << "grainAmount"
                                          << "150" << int(Leave::ShiftTab) << 150 << "grain amount"
                                          << "150"
                                          << "curveDisplay";
        QTest::newRow("saturation 0.29, Tab") << "saturationDisplay"
                                              << "saturationAmount"
                                              << "0.29" << int(Leave::Tab) << 29 << "saturation"
                                              << "0.29"
                                              << "expDisplay";
        QTest::newRow("saturation 1.57, Enter") << "saturationDisplay"
                                                << "saturationAmount"
                                                << "1.57" << int(Leave::Enter) << 157 << "saturation"
                                                << "1.57"
                                                << "saturationDisplay";
    }
    void typedValueIsTakenHoweverTheBoxIsLeft()
    {
        QFETCH(QString, box);
        QFETCH(QString, slider);
        QFETCH(QString, typed);
        QFETCH(int, leave);
        QFETCH(int, step);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, focusAfter);
        MainWindow* window = m_program->window();
        VLFilmSettings* page = openClipOnGradingPage();
        QVERIFY(page);
        auto* typedBox = child<QAbstractSpinBox>(window, qPrintable(box));
        auto* typedSlider = child<QSlider>(window, qPrintable(slider));
        QVERIFY(typedBox && typedSlider);
        const QStringList before = shownClipFields(page);
        const int stepBefore = typedSlider->value();

        typeInto(typedBox, typed);
        QWindow* keys = window->windowHandle();
        switch (Leave(leave)) {
        case Leave::Enter:
            QTest::keyClick(keys, Qt::Key_Enter);
            break;
        case Leave::Tab:
            QTest::keyClick(keys, Qt::Key_Tab);
            break;
        case Leave::ShiftTab:
            QTest::keyClick(keys, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Leave::ClickOnPanel: {
            // The film group's background, which takes no focus.
            auto* group = child<QWidget>(window, "lutStuffGroup");
            WindowMouse(group).click(QPoint(20, group->height() - 8));
            break;
        }
        case Leave::ClickOnPreview: {
            OpenGLPreview* preview = page->preview();
            const QPoint centre(preview->width() / 2, preview->height() / 2);
            QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, centre);
            break;
        }
        }
        QVERIFY2(waitFor([&] { return typedSlider->value() == step; }, EventWaitMs),
                 waited("typedSlider->value() == step", EventWaitMs));
        QVERIFY2(waitFor([&] { return field(shownClipFields(page), name) == value; }, EventWaitMs),
                 waited("field(shownClipFields(page), name) == value", EventWaitMs));
        QCOMPARE(changedFields(before, shownClipFields(page)), QStringList{name});
        if (!focusAfter.isEmpty())
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(window, qPrintable(focusAfter)));

        // One step of the undo history, taken back by one undo.
        child<QAction>(window, "actionUndo")->trigger();
        QVERIFY2(waitFor([&] { return shownClipFields(page) == before; }, EventWaitMs),
                 waited("shownClipFields(page) == before", EventWaitMs));
        QVERIFY2(waitFor([&] { return typedSlider->value() == stepBefore; }, EventWaitMs),
                 waited("typedSlider->value() == stepBefore", EventWaitMs));
    }

    // The temperature box only shows the temperature: typing into it changes nothing, Tab goes
    // on to the next box that takes typing, and the slider sets it.
    void temperatureIsSetByTheSliderAlone()
    {
        MainWindow* window = m_program->window();
        VLFilmSettings* page = openClipOnGradingPage();
        QVERIFY(page);
        auto* box = child<QSpinBox>(window, "kelvinDisplay");
        auto* slider = child<QSlider>(window, "kelvinAmount");
        QVERIFY(box && slider);
        const QStringList before = shownClipFields(page);
        const QString shown = box->text();

        WindowMouse(box).click(box->rect().center());
        QWindow* keys = window->windowHandle();
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("3200"))
            QTest::keyClick(keys, c);
        QTest::keyClick(keys, Qt::Key_Enter);
        QTest::keyClick(keys, Qt::Key_Tab);
        QVERIFY2(
            waitFor([&] { return QApplication::focusWidget() == child<QWidget>(window, "lutDisplay"); },
                    EventWaitMs),
            waited("QApplication::focusWidget() == child<QWidget>(window, \"lutDisplay\")", EventWaitMs));
        QCOMPARE(box->text(), shown);
        QCOMPARE(shownClipFields(page), before);

        // A click on the slider's left end jumps to the coldest temperature, in the box and the grade.
        WindowMouse(slider).click(QPoint(2, slider->height() / 2));
        QVERIFY2(waitFor([&] { return box->value() == slider->minimum(); }, EventWaitMs),
                 waited("box->value() == slider->minimum()", EventWaitMs));
        QVERIFY2(waitFor(
                     [&] {
                         return field(shownClipFields(page), QStringLiteral("kelvin")) ==
                                QString::number(slider->minimum());
                     },
                     EventWaitMs),
                 waited("field(shownClipFields(page), QStringLiteral(\"kelvin\")) == "
                        "QString::number(slider->minimum())",
                        EventWaitMs));
    }

    // A save asked for while a value is still being typed holds the value.
    void saveTakesTheValueBeingTyped()
    {
        MainWindow* window = m_program->window();
        VLFilmSettings* page = openClipOnGradingPage();
        QVERIFY(page);
        const QString project = TestEnvironment::scratchFolder(QStringLiteral("typed")) + "/typed.vlpf";
        QVERIFY(QDir().mkpath(QFileInfo(project).path()));
        answerFileDialog(project);
        child<QAction>(window, "actionSaveAs")->trigger();
        QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora - ") + project; },
                         EventWaitMs),
                 waited("window->windowTitle() == QStringLiteral(\"Velora - \") + project", EventWaitMs));
        QVERIFY(activate(window));

        auto* box = child<QAbstractSpinBox>(window, "expDisplay");
        typeInto(box, QStringLiteral("-0.75"));
        QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY2(waitFor([&] { return readFile(project).contains("<Exposure>-0.750000</Exposure>"); },
                         EventWaitMs),
                 waited("readFile(project).contains(\"<Exposure>-0.750000</Exposure>\")", EventWaitMs));
        QCOMPARE(field(shownClipFields(page), QStringLiteral("exposure")), QStringLiteral("-0.75"));
    }

    // With the white point pulled down to 49 the levels clip the light half of a picture to white.
    // BEFORE, the curve is the picture before levels, and the end bars, which the widget draws,
    // show what the levels clip; AFTER, the curve is the levelled picture.
    void beforeHistogramShowsWhatTheLevelsClip()
    {
        // A dark grey half (48 of 255) over a light one (160).
        const QString halves = ClipFactory::make(
            QStringLiteral("grey-halves.mp4"),
            {"-f", "lavfi", "-i",
             "color=c=0x303030:s=64x48:r=25:d=1,drawbox=x=0:y=24:w=64:h=24:color=0xA0A0A0:t=fill", "-c:v",
             "libx264", "-crf", "10"});
        QVERIFY(!halves.isEmpty());
        MainWindow* window = m_program->window();
        VLFilmSettings* page = showOnGradingPage(*m_program, halves);
        QVERIFY(page);
        QVERIFY2(waitFor([&] { return page->preview()->shaderProcessor(); }, EventWaitMs),
                 waited("page->preview()->shaderProcessor()", EventWaitMs));
        auto* levels = child<VLHistogramSlider>(window, "histogramSlider");
        auto* histogram = child<VLHistogramWidget>(window, "histogramWidget");
        auto* whiteBox = child<QSpinBox>(window, "whiteDisplay");
        QVERIFY(levels && histogram && whiteBox);
        QVERIFY2(waitFor([&] { return levels->isEnabled() && levels->isVisible(); }, EventWaitMs),
                 waited("levels->isEnabled() && levels->isVisible()", EventWaitMs));
        // No film stock, tone curve or grain: the picture before levels is the clip's two greys.
        for (const char* box : {"lutDisplay", "curveDisplay", "grainDisplay"}) {
            typeInto(child<QAbstractSpinBox>(window, box), QStringLiteral("0"));
            QTest::keyClick(window->windowHandle(), Qt::Key_Enter);
        }
        QVERIFY2(waitFor([&] { return child<QSlider>(window, "grainAmount")->value() == 0; }, EventWaitMs),
                 waited("child<QSlider>(window, \"grainAmount\")->value() == 0", EventWaitMs));
        // Scrolled to, as the colourist scrolls the panel down to the levels.
        auto* scroll = child<QScrollArea>(window, "dockScrollArea");
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(levels, 0, 40);
        QVERIFY2(waitFor(
                     [&] {
                         return window->rect().contains(
                             QRect(levels->mapTo(window, QPoint(0, 0)), levels->size()));
                     },
                     EventWaitMs),
                 waited("window->rect().contains(QRect(levels->mapTo(window, QPoint(0, 0)), levels->size()))",
                        EventWaitMs));
        // The white handle dragged from its end to 0.49, its tip under the pointer.
        WindowMouse mouse(levels);
        const QPoint white(levels->handleX(2) + 15, 14);
        const int to = 15 + 161; // 161 / 328 = 0.49
        mouse.press(white);
        for (int x = white.x() - 20; x > to; x -= 20)
            mouse.move(QPoint(x, 14));
        mouse.move(QPoint(to, 14));
        mouse.release(QPoint(to, 14));
        QVERIFY2(waitFor([&] { return whiteBox->value() == 49; }, EventWaitMs),
                 waited("whiteBox->value() == 49", EventWaitMs));

        uint32_t** bins = histogram->binArrays();
        // The share of the curve (the bins but the two at each end) from first to last.
        const auto curveShare = [bins](int first, int last) {
            double part = 0;
            double all = 0;
            for (int i = 2; i < VLHistogramWidget::Bins - 2; ++i) {
                all += bins[0][i];
                part += i >= first && i <= last ? bins[0][i] : 0;
            }
            return all > 0 ? part / all : 0.0;
        };
        // Half of the picture in a channel's end bin (3,000,000 for all of it).
        const auto halfIn = [bins](int bin) {
            for (int c = 0; c < 3; ++c) {
                if (bins[c][bin] < 1300000 || bins[c][bin] > 1600000)
                    return false;
            }
            return true;
        };
        const auto blackBins = [bins] { return bins[0][0] + bins[1][0] + bins[2][0]; };
        const int dark = 2 * 48;
        const int light = 2 * 160;
        // After levels the light half is white and the dark one brighter than it was.
        QVERIFY2(waitFor([&] { return halfIn(VLHistogramWidget::Bins - 1); }, EventWaitMs),
                 waited("halfIn(VLHistogramWidget::Bins - 1)", EventWaitMs));
        QVERIFY2(curveShare(dark - 6, dark + 7) < 0.05,
                 qPrintable(QString::number(curveShare(dark - 6, dark + 7))));

        auto* before = child<QPushButton>(window, "beforeLevelButton");
        WindowMouse(before).click(before->rect().center());
        QVERIFY2(waitFor([&] { return before->isChecked(); }, EventWaitMs),
                 waited("before->isChecked()", EventWaitMs));
        // The two greys as they are, and the white the levels make of the light one at the end.
        QVERIFY2(waitFor([&] { return curveShare(dark - 6, dark + 7) > 0.45; }, EventWaitMs),
                 waited("curveShare(dark - 6, dark + 7) > 0.45", EventWaitMs));
        QVERIFY2(curveShare(light - 6, light + 7) > 0.45,
                 qPrintable(QString::number(curveShare(light - 6, light + 7))));
        QVERIFY(halfIn(VLHistogramWidget::Bins - 1));
        QCOMPARE(blackBins(), 0u);
        // Drawn as the three clip bars at the right end, at their full height, none at the left.
        const QImage drawn = histogram->grab().toImage();
        const int y = 4;
        const int right = drawn.width() - 14;
        QCOMPARE(drawn.pixelColor(right + 1, y), QColor(255, 0, 0));
        QCOMPARE(drawn.pixelColor(right + 5, y), QColor(0, 255, 0));
        QCOMPARE(drawn.pixelColor(right + 9, y), QColor(0, 0, 255));
        QVERIFY(drawn.pixelColor(3, y) != QColor(255, 0, 0));
    }

    // The first visit to the grading page draws the preview at once, never the clip browser's
    // pixels left where it now lies: at its first exposure with no clip to show, and while the
    // programs of the clip it shows are still being built. Both times it is the no-clip picture:
    // the clip can be read.
    void firstVisitPaintsThePreviewAtOnce_data()
    {
        QTest::addColumn<bool>("withClip");
        QTest::newRow("no clip") << false;
        QTest::newRow("a clip being set up") << true;
    }
    void firstVisitPaintsThePreviewAtOnce()
    {
        QFETCH(bool, withClip);
        MainWindow* window = m_program->window();
        const QString folder = QDir::homePath() + QStringLiteral("/browsed");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::exists(folder + "/clip.mp4") || QFile::copy(m_clip, folder + "/clip.mp4"));
        openFolderInBrowser(window, folder);
        if (QTest::currentTestFailed())
            return;
        auto* page = window->findChild<VLFilmSettings*>();
        OpenGLPreview* preview = page->preview();
        QVERIFY(!preview->isExposed());
        QVERIFY2(waitFor([&] { return window->fileExplorer()->mediaList()->topLevelItemCount() > 0; },
                         EventWaitMs),
                 waited("window->fileExplorer()->mediaList()->topLevelItemCount() > 0", EventWaitMs));
        if (withClip) {
            m_program->controller()->shotToBeAddedToShotList(folder + "/clip.mp4", true);
            QTreeWidget* shots = window->fileExplorer()->shotList();
            QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 1; }, EventWaitMs),
                     waited("shots->topLevelItemCount() == 1", EventWaitMs));
            MetadataManager* metadata = MetadataManager::instance();
            QVERIFY2(waitFor(
                         [&] {
                             return metadata->isFilled(metadata->metadataForId(
                                 shots->topLevelItem(0)->data(0, AssetIdRole).toByteArray()));
                         },
                         EventWaitMs),
                     waited("metadata->isFilled(metadata->metadataForId( shots->topLevelItem(0)->data(0, "
                            "AssetIdRole).toByteArray()))",
                            EventWaitMs));
        }
        // Where the preview will be, as the clip browser shows it now.
        const QRect place(page->mapTo(window, QPoint(0, 0)), QSize(page->width(), page->height() / 2));
        const QImage browser = screenAt(window, place);
        QImage after;
        QRect overlap;
        const auto look = [&] {
            if (!after.isNull() || !preview->isExposed())
                return;
            const QPoint origin = preview->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
            overlap = QRect(origin, preview->size()).intersected(place);
            after = screenAt(window, overlap);
        };
        FirstExposure first(preview, withClip ? std::function<void()>() : look);
        AtMessage building(QStringLiteral("Main Shader compile and link"),
                           withClip ? look : std::function<void()>());
        clickTab(window, 1);
        QVERIFY2(waitFor([&] { return !after.isNull(); }, EventWaitMs),
                 waited("!after.isNull()", EventWaitMs));
        const QImage before = browser.copy(overlap.translated(-place.topLeft()));
        QVERIFY2(alike(before, after) < 0.5, qPrintable(QString::number(alike(before, after))));
        // The no-clip picture, bluish grey, and none of the dark red of the one that says the
        // clip cannot be read.
        const double bluish = shareOf(after, [](const QColor& c) { return c.blue() > c.red() + 2; });
        const double reddish = shareOf(
            after, [](const QColor& c) { return c.red() > c.green() + 15 && c.red() > c.blue() + 15; });
        QVERIFY2(bluish > 0.3, qPrintable(QString::number(bluish)));
        QCOMPARE(reddish, 0.0);
    }

    // A set-up that fails once (the machine out of memory for a moment) is tried again by itself:
    // the clip shows without being chosen again.
    void aFailedSetUpIsTriedAgain()
    {
        // A 4K picture whose grade needs a float texture of 130 MB; MJPEG decodes with little.
        const QString large = ClipFactory::make(
            QStringLiteral("large-mjpeg.avi"),
            {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=25:d=0.2", "-c:v", "mjpeg", "-q:v", "8"});
        QVERIFY(!large.isEmpty());
        MainWindow* window = m_program->window();
        VLFilmSettings* page = openClipOnGradingPage();
        QVERIFY(page);
        m_program->controller()->shotToBeAddedToShotList(large, true);
        VLSequenceWidget* strip = page->sequenceWidget();
        QVERIFY2(waitFor([&] { return strip->count() == 2; }, EventWaitMs),
                 waited("strip->count() == 2", EventWaitMs));
        QVERIFY2(waitFor(
                     [&] {
                         return MetadataManager::instance()->isFilled(
                             MetadataManager::instance()->metadataForId(
                                 strip->item(1)->data(AssetIdRole).toByteArray()));
                     },
                     30000),
                 waited("MetadataManager::instance()->isFilled( "
                        "MetadataManager::instance()->metadataForId(strip->item(1)->data(AssetIdRole)."
                        "toByteArray()))",
                        30000));
        OpenGLPreview* preview = page->preview();
        LogCapture log;
        {
            TightAddressSpace tight(100ll << 20);
            if (!tight.isSet())
                QSKIP("The address space cannot be limited here");
            WindowMouse(strip->viewport()).click(strip->visualItemRect(strip->item(1)).center());
            QVERIFY2(
                waitFor([&] { return log.count(QStringLiteral("could not be set up")) == 1; }, EventWaitMs),
                waited("log.count(QStringLiteral(\"could not be set up\")) == 1", EventWaitMs));
        }
        QVERIFY(!preview->shaderProcessor());
        // No click, no other clip: the next try, a second on, sets it up.
        QVERIFY2(waitFor([&] { return preview->shaderProcessor(); }, EventWaitMs),
                 waited("preview->shaderProcessor()", EventWaitMs));
        QVERIFY2(
            waitFor(
                [&] {
                    return shownPicture(preview).pixelColor(shownPicture(preview).width() / 2, 4) !=
                           QColor(Qt::black);
                },
                EventWaitMs),
            waited(
                "shownPicture(preview).pixelColor(shownPicture(preview).width() / 2, 4) != QColor(Qt::black)",
                EventWaitMs));
        QCOMPARE(log.count(QStringLiteral("could not be set up")), 1);
        QVERIFY(window->isVisible());
    }

    // A camera-profile message's line break shows as one in the program's error dialog. (Last: the
    // dialog, once made, stays for the rest of the process.)
    void profileMessageBreaksItsLine()
    {
        MainWindow* window = m_program->window();
        QVERIFY(openClipOnGradingPage());
        ErrorLogger::instance();
        auto* panel = window->findChild<SettingsPanel*>();
        CameraChooserWidget* chooser = panel->cameraChooser();
        auto* change = child<QPushButton>(window, "changeCameraButton");
        WindowMouse(change).click(change->rect().center());
        QVERIFY2(waitFor([&] { return chooser->isVisible(); }, EventWaitMs),
                 waited("chooser->isVisible()", EventWaitMs));
        // LM02, listed in the catalogue but not installed.
        pickProfile(chooser, TestInstallation::UninstalledProfile);
        if (QTest::currentTestFailed())
            return;
        QString shown;
        // The mirror dialog's Download, with no address set for the mirror; then the message.
        answerWhenShown<ProxySelectorWidget>([&shown](ProxySelectorWidget* selector) {
            answerWhenShown<ErrorLogger>([&shown](ErrorLogger* logger) {
                shown = logger->findChild<QTextBrowser*>()->toPlainText();
                auto* ok = logger->findChild<QPushButton*>();
                WindowMouse(ok).click(ok->rect().center());
            });
            auto* download = selector->findChild<QPushButton*>(QStringLiteral("applyButton"));
            WindowMouse(download).click(download->rect().center());
        });
        auto* apply = chooser->findChild<QPushButton*>(QStringLiteral("applyButton"));
        WindowMouse(apply).click(apply->rect().center());
        QVERIFY2(waitFor([&] { return !shown.isEmpty(); }, EventWaitMs),
                 waited("!shown.isEmpty()", EventWaitMs));
        QVERIFY2(shown.contains(QStringLiteral("No download address is set for this location.\nThe setting")),
                 qPrintable(shown));
    }

private:
    // The test clip added and shown on the grading page, its panel ready.
    VLFilmSettings* openClipOnGradingPage() { return openReadyOnGradingPage(*m_program, m_clip); }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_MAIN(TestGradingEdges)
#include "tst_gradingedges.moc"
