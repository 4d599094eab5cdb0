/*
 * Runs the grading page against a live project and checks that what the user sees agrees with the
 * model. A test opens generated clips, sends requests through the Controller or by mouse and key
 * events, and mostly calls settle before it reads widgets, the screen or the grading state. The
 * clips from initTestCase are shared; a page is new in each test, except that the refresh tests
 * keep one in m_refreshPage. Those work from a table of refresh signals: one test holds the table
 * against the page's connections, the other holds the grade after each request against one
 * computed apart from the page.
 */
#include "film/FilmStockHelper.h"
#include "film/GradingTables.h"
#include "film/GrainCurve.h"
#include "gpu/GradingState.h"
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/AudioPlayback.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/PresetsManager.h"
#include "presets/VLPresetsList.h"
#include "presets/VLPresetsWidget.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/SignalRecorder.h"
#include "tests/support/SinkRecorder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ToneMeter.h"
#include "tests/support/WindowInput.h"
#include "tests/ui/RunningProject.h"
#include "ui/ElapsedTimeWidget.h"
#include "ui/PositionSlider.h"
#include "ui/SettingsPanel.h"
#include "ui/VLFilmSettings.h"
#include "ui/VLHistogramWidget.h"
#include "ui/VLSequenceWidget.h"

#include <QAudioOutput>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLocale>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// How many connections leave a signal of an object, as the object itself counts them.
// QObject's protected count of a signal's receivers, through a member pointer formed in this
// subclass: defined for any QObject, where a cast of the sender to this class is not.
class ConnectionCount : public QObject
{
public:
    // The signal has to be given as SIGNAL() writes it, a leading digit 2 and then the signature;
    // refreshPage puts that string together itself for signals it finds by reflection.
    static int of(const QObject* sender, const char* signal)
    {
        int (QObject::*receivers)(const char*) const = &ConnectionCount::receivers;
        return (sender->*receivers)(signal);
    }
};

// The mean of qGray over all pixels, from 0 for black to 255 for white. A null image has no pixels
// and gives 0, where the division would give 0 / 0.
double meanLuma(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return image.isNull() ? 0.0 : sum / (image.width() * image.height());
}

// Every value of a grade that the grading pass reads, one line each: the tables and the LUT by
// their bytes.
QStringList gradeOf(const GradingState& s)
{
    // fromRawData makes no copy, which is enough because the hash is finished within the call. The
    // size is in bytes and must not exceed the buffer. A null pointer gives "none", so a table
    // that is not set differs from one full of zeros.
    const auto bytes = [](const void* data, int size) {
        return data ? QCryptographicHash::hash(QByteArray::fromRawData(static_cast<const char*>(data), size),
                                               QCryptographicHash::Md5)
                          .toHex()
                    : QByteArray("none");
    };
    // The 16 floats come column by column, as constData stores them. QString::number writes six
    // significant digits, so a smaller difference does not show in the line.
    const auto matrix = [](const QMatrix4x4& m) {
        QStringList values;
        for (int i = 0; i < 16; ++i)
            values << QString::number(double(m.constData()[i]));
        return values.join(QLatin1Char(' '));
    };
    QStringList lines{
        QStringLiteral("bypass %1").arg(s.isBypassed()),
        QStringLiteral("stock amount %1").arg(double(s.stockLUTAmount())),
        QStringLiteral("curve amount %1").arg(double(s.stockCurveAmount())),
        QStringLiteral("grain amount %1").arg(double(s.grainAmount())),
        QStringLiteral("blur %1").arg(double(s.blurAmount())),
        QStringLiteral("grain map %1x%2").arg(s.grainMapSize().width()).arg(s.grainMapSize().height()),
        QStringLiteral("grain curve ") + (s.grainCurve() ? s.grainCurve()->stockCode().c_str() : "none"),
        QStringLiteral("saturation ") + matrix(s.saturationMatrix()),
        QStringLiteral("black and white ") + matrix(s.blackAndWhiteMatrix()),
        QStringLiteral("stock LUT ") + bytes(s.lutBuffer(), FilmStockHelper::LutBytes)};
    const std::pair<GradingState::Lookup, const char*> tables[] = {
        {GradingState::LevelsLookup, "levels"},
        {GradingState::ExposureLookup, "exposure"},
        {GradingState::LiftGammaGainLookup, "lift/gamma/gain"},
        {GradingState::WheelsLookup, "wheels"}};
    for (const auto& [lookup, name] : tables) {
        // The length in bytes depends on the table, since tableChannels tells how many floats each
        // entry has; a wrong count would hash too little or read past the end.
        const int size = GradingTableSize * GradingState::tableChannels(lookup) * int(sizeof(float));
        lines << QStringLiteral("%1 table ").arg(QLatin1String(name)) + bytes(s.table(lookup), size);
    }
    return lines;
}

// The same grade computed without GL from the clip's settings, for the same picture size.
QStringList referenceGrade(const ClipSettings& settings, const GradingState& shown)
{
    GradingState reference;
    reference.setOutputSize(shown.outputWidth(), shown.outputHeight());
    reference.applySettings(&settings);
    return gradeOf(reference);
}

using Request = std::function<void(Controller*)>;

// The grading page shown at the top left of the screen, wired to a running project.
struct GradingPage
{
    GradingPage()
    {
        // Before the page's first request, which the task thread answers from the store.
        project.model()->setPresetStore(PresetsManager::instance());
        page.setController(project.controller());
        page.move(0, 0);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // No window manager gives the focus: the page takes it, for the Space shortcut.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
    }

    // Finds a widget by its object name, which must match the page's exactly. The warning gives
    // the missing name before a caller such as elapsed() uses the pointer.
    template <typename T> T* child(const char* name) const
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        if (!found)
            qWarning() << "No" << name;
        return found;
    }
    QPushButton* play() const { return child<QPushButton>("playPushButton"); }
    QPushButton* original() const { return child<QPushButton>("originalPushButton"); }
    QPushButton* zoom() const { return child<QPushButton>("zoomPushButton"); }
    PositionSlider* slider() const { return child<PositionSlider>("previewPosition"); }
    QString elapsed() const { return child<ElapsedTimeWidget>("elapsedTimeLabel")->text(); }
    QString fileName() const { return child<QLabel>("fileNameLabel")->text(); }
    VLSequenceWidget* strip() const { return page.sequenceWidget(); }

    // Adds the clips and waits until the first is current and shown.
    bool open(const QStringList& clips)
    {
        // These are requests, so the clips need not be there when the loop ends. The first clip
        // added becomes current, which is why its file name is what to wait for. The list must not
        // be empty.
        for (const QString& clip : clips)
            project.controller()->shotToBeAddedToShotList(clip, false);
        const QString first = QFileInfo(clips.first()).fileName();
        return QTest::qWaitFor([this, first] { return fileName() == first; }, EventWaitMs) && settle();
    }
    // Clicks a tile of the strip and waits until its clip is current.
    bool select(int tile)
    {
        // The name is read before the click and then awaited in the label, so clips in the strip
        // need different file names. For the tile that is already current the name matches at
        // once, and settle does all the waiting.
        const QString name = strip()->item(tile)->text();
        QWidget* viewport = strip()->viewport();
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          viewport->mapTo(&page, strip()->visualItemRect(strip()->item(tile)).center()));
        return QTest::qWaitFor([this, name] { return fileName() == name; }, EventWaitMs) && settle();
    }
    // The picture the preview shows, read from the screen.
    QImage picture() const
    {
        QWidget* container = child<QWidget>("previewContainer");
        OpenGLPreview* preview = page.preview();
        // The viewport counts y from the bottom, as GL does, and the screen from the top, so the
        // upper edge is the height less the viewport's far end. In a preview 400 high, a viewport
        // at y 0 with height 300 starts 100 below the top.
        const QRect v = preview->viewport();
        const QPoint origin = container->mapToGlobal(QPoint(0, 0)) + preview->position();
        const int top = preview->height() - (v.y() + v.height());
        // Window 0 stands for the whole screen, so the rectangle is in global coordinates and
        // anything lying over the preview would be in the picture. One fixed format lets two
        // pictures be compared directly.
        return preview->screen()
            ->grabWindow(0, origin.x() + v.x(), origin.y() + top, v.width(), v.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Settles at the frame shown, so that the page stays where it is.
    bool settle() { return project.settle(slider()->current()); }

    // Declared before the page on purpose: members are destroyed in reverse order, so the page
    // goes while the project and its controller still exist.
    RunningProject project;
    VLFilmSettings page;
};

} // namespace

// Lets the request lambdas travel through the data table's QVariant cells. It has to stand at
// global scope, after the alias.
Q_DECLARE_METATYPE(Request)

class TestFilmSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Text formatted through the default locale then reads the same on every machine.
        QLocale::setDefault(QLocale::c());
        QVERIFY(TestEnvironment::writeDataRoot());
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("grading"));
        ClipFactory::Clip sound;
        sound.frames = 75;
        m_sound = ClipFactory::make(folder, QStringLiteral("sound"), sound);
        ClipFactory::Clip silent;
        silent.frames = 50;
        silent.audio = false;
        m_silent = ClipFactory::make(folder, QStringLiteral("silent"), silent);
        QVERIFY(!m_sound.isEmpty() && !m_silent.isEmpty());
    }

    void cleanupTestCase()
    {
        // The page goes first, because its project's model was given the PresetsManager instance
        // that the next line destroys.
        m_refreshPage.reset();
        PresetsManager::destroyInstance();
        MetadataManager::deleteInstance();
    }

    void emptyPageAndFirstClip()
    {
        GradingPage grading;
        // The casts give the list one element type, and the message names the control that failed,
        // which the loop would otherwise hide.
        for (QWidget* control :
             {static_cast<QWidget*>(grading.play()), static_cast<QWidget*>(grading.original()),
              static_cast<QWidget*>(grading.zoom()), static_cast<QWidget*>(grading.slider()),
              static_cast<QWidget*>(grading.page.settingsPanel())})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(grading.fileName(), QString());
        QCOMPARE(grading.elapsed(), QStringLiteral("00:00:00:00"));
        QVERIFY(!grading.child<QPushButton>("selectRightSequencesButton")->isVisible());

        QVERIFY(grading.open({m_sound, m_silent}));
        QCOMPARE(grading.fileName(), QStringLiteral("sound.mp4"));
        QCOMPARE(grading.elapsed(), QStringLiteral("00:00:00:00"));
        for (QWidget* control :
             {static_cast<QWidget*>(grading.play()), static_cast<QWidget*>(grading.original()),
              static_cast<QWidget*>(grading.zoom()), static_cast<QWidget*>(grading.slider()),
              static_cast<QWidget*>(grading.page.settingsPanel())})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        // A checked play button means paused: a clip opens standing still.
        QVERIFY(grading.play()->isChecked());
        QCOMPARE(grading.strip()->count(), 2);
        QCOMPARE(grading.strip()->selectedItems().size(), 1);
        QVERIFY(grading.page.preview()->shaderProcessor());

        // Both clips gone: the page is empty again and the histogram blank.
        const QByteArray first = grading.strip()->item(0)->data(SequenceItemIdRole).toByteArray();
        // Both ids are read before the first deletion, after which the second clip's tile need not
        // be at index 1 any more.
        const QByteArray second = grading.strip()->item(1)->data(SequenceItemIdRole).toByteArray();
        grading.project.controller()->shotToBeDeletedFromShotList(first);
        grading.project.controller()->shotToBeDeletedFromShotList(second);
        // The second change comes while the first is still stopping the sound.
        QVERIFY2(waitFor([&] { return grading.fileName() == QString(); }, EventWaitMs),
                 waited("grading.fileName() == QString()", EventWaitMs));
        QVERIFY(!grading.play()->isEnabled() && !grading.page.settingsPanel()->isEnabled());
        // Three arrays of 512 counts; a single count left over from the last clip fails the check.
        uint32_t** bins = grading.page.settingsPanel()->histogramWidget()->binArrays();
        for (int c = 0; c < 3; ++c)
            QVERIFY(std::all_of(bins[c], bins[c] + 512, [](uint32_t n) { return n == 0; }));
    }

    void spacePlaysAndPauses()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound, m_silent}));
        OpenGLPreview* preview = grading.page.preview();
        // Space unchecks the button, and the preview and the audio must be running as soon as that
        // is seen, with no further wait for either.
        QTest::keyClick(&grading.page, Qt::Key_Space);
        QVERIFY2(waitFor([&] { return !grading.play()->isChecked(); }, EventWaitMs),
                 waited("!grading.play()->isChecked()", EventWaitMs));
        QVERIFY(!preview->isPaused());
        QVERIFY(!grading.page.audio()->isPaused());
        QVERIFY2(waitFor([&] { return grading.slider()->current() > 5; }, EventWaitMs),
                 waited("grading.slider()->current() > 5", EventWaitMs));
        QVERIFY(grading.elapsed() != QStringLiteral("00:00:00:00"));

        QTest::keyClick(&grading.page, Qt::Key_Space);
        QVERIFY2(waitFor([&] { return grading.play()->isChecked(); }, EventWaitMs),
                 waited("grading.play()->isChecked()", EventWaitMs));
        QVERIFY(preview->isPaused());
        QVERIFY(grading.page.audio()->isPaused());
        const int stoppedAt = grading.slider()->current();
        const QString shown = grading.elapsed();
        // 300 ms is seven and a half frames at 25 a second, so a clip still playing would move
        // both the slider and the time.
        QTest::qWait(300);
        QCOMPARE(grading.slider()->current(), stoppedAt);
        QCOMPARE(grading.elapsed(), shown);
    }

    void exposureBrightensAndOriginalRestores()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound}));
        Controller* controller = grading.project.controller();
        const double graded = meanLuma(grading.picture());

        QTest::mouseClick(grading.original(), Qt::LeftButton);
        QVERIFY2(
            waitFor(
                [&] { return grading.page.preview()->shaderProcessor() && grading.original()->isChecked(); },
                EventWaitMs),
            waited("grading.page.preview()->shaderProcessor() && grading.original()->isChecked()",
                   EventWaitMs));
        QVERIFY(grading.settle());
        const QImage original = grading.picture();
        QTest::mouseClick(grading.original(), Qt::LeftButton);
        QVERIFY(grading.settle());
        // Switching the original on and off must bring back the graded picture: QCOMPARE forgives
        // doubles no more than a rounding difference.
        QCOMPARE(meanLuma(grading.picture()), graded);

        controller->exposureAmountChangedFromUI(1.0f);
        QVERIFY(grading.settle());
        const double brighter = meanLuma(grading.picture());
        // On meanLuma's scale of 0 to 255 this asks for about 4 percent, well above rounding.
        QVERIFY2(brighter > graded + 10, qPrintable(QStringLiteral("%1 -> %2").arg(graded).arg(brighter)));

        QTest::mouseClick(grading.original(), Qt::LeftButton);
        QVERIFY(grading.settle());
        // The original from before the exposure change must match this one pixel by pixel, which
        // shows that the new exposure has no part in it.
        QCOMPARE(grading.picture(), original);
    }

    void refreshesSendNothingBack()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound}));
        Controller* controller = grading.project.controller();
        // Three drags, each one undo step.
        controller->exposureAmountAboutToChangeFromUI();
        controller->exposureAmountChangedFromUI(0.1234f);
        controller->saturationAmountAboutToChangeFromUI();
        controller->saturationAmountChangedFromUI(1.3f);
        controller->stockAmountAboutToChangeFromUI();
        controller->stockAmountChangedFromUI(40);
        QVERIFY(grading.settle());
        // The recorders start after the drags have settled, so the refreshes those caused are not
        // among the names.
        SignalRecorder panel(grading.page.settingsPanel());
        SignalRecorder page(&grading.page);
        QSignalSpy toggled(grading.original(), &QPushButton::toggled);

        // A burst of refreshes: the three undone, then every setting reset at once.
        for (int i = 0; i < 3; ++i)
            controller->undoTriggered();
        // The reset follows without a settle, so its refresh can come while those of the undos are
        // still on their way.
        controller->resetAllSettingsFromUI();
        QVERIFY(grading.settle());
        // A control that sends its change signal when the page sets its value would turn a refresh
        // into a new request; its signal would be listed here by name.
        QCOMPARE(panel.names(), QStringList());
        QCOMPARE(page.names(), QStringList());
        QCOMPARE(toggled.count(), 0);
        QCOMPARE(grading.fileName(), QStringLiteral("sound.mp4"));
        QVERIFY(grading.original()->isEnabled());

        // Show original undone and redone: the refresh made no request, so the redo is still there.
        QTest::mouseClick(grading.original(), Qt::LeftButton);
        QVERIFY(grading.settle());
        controller->undoTriggered();
        QVERIFY(grading.settle());
        QVERIFY(!grading.original()->isChecked());
        controller->redoTriggered();
        QVERIFY(grading.settle());
        QVERIFY(grading.settle());
        QVERIFY(grading.original()->isChecked());
    }

    void switchingClipsKeepsOneConnection()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound, m_silent}));
        const char* clicked = SIGNAL(clicked(bool));
        // To the page, which plays the preview, and the audio while the clip has sound.
        for (int tile : {1, 0, 0, 1, 0}) {
            // The tiles go both ways, take the current one a second time and end on tile 0, the
            // clip with sound, which the audio checks below need.
            QVERIFY(grading.select(tile));
            // A connection left over from the clip before would make one click act twice.
            QCOMPARE(ConnectionCount::of(grading.play(), clicked), 1);
            QCOMPARE(ConnectionCount::of(grading.page.reader(), SIGNAL(updateSlider(int))), 1);
        }
        AudioPlayback* audio = grading.page.audio();
        QVERIFY(audio->isPaused());
        QTest::mouseClick(grading.play(), Qt::LeftButton);
        QVERIFY(!audio->isPaused() && !grading.page.preview()->isPaused());
        // The output is checked for null first; without one, the pause flags above are the whole
        // test of the audio.
        if (audio->output())
            QVERIFY2(waitFor([&] { return audio->output()->state() == QAudio::ActiveState; }, EventWaitMs),
                     waited("audio->output()->state() == QAudio::ActiveState", EventWaitMs));
        QTest::mouseClick(grading.play(), Qt::LeftButton);
        QVERIFY(audio->isPaused() && grading.page.preview()->isPaused());
    }

    void positionRequests()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound}));
        PositionSlider* slider = grading.slider();
        QSignalSpy requests(&grading.page, &VLFilmSettings::positionChanged);
        WindowMouse mouse(slider);

        // A knob drag asks for one position, at the release.
        const QPoint knob = slider->knobPosition() + QPoint(12, 12);
        mouse.press(knob);
        // Ten moves of 20 pixels end exactly where the release comes, so the request counted after
        // it is owed to the release and not to one more step of movement.
        for (int dx = 20; dx <= 200; dx += 20)
            mouse.move(knob + QPoint(dx, 0));
        QCOMPARE(requests.count(), 0);
        mouse.release(knob + QPoint(200, 0));
        QCOMPARE(requests.count(), 1);
        const int sought = requests.last().at(0).toInt();
        QVERIFY(sought > 0);
        QVERIFY(grading.settle());
        QCOMPARE(slider->current(), sought);

        // A click on the track while playing pauses first.
        QTest::mouseClick(grading.play(), Qt::LeftButton);
        QVERIFY(!grading.page.preview()->isPaused());
        // Drops the request of the drag, so that the count below is the click's alone.
        requests.clear();
        mouse.click(QPoint(slider->width() / 4, 12));
        QVERIFY(grading.play()->isChecked());
        QVERIFY(grading.page.preview()->isPaused() && grading.page.audio()->isPaused());
        QCOMPARE(requests.count(), 1);
        QVERIFY(grading.settle());
    }

    void seekShowsTheSoughtFrame()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound}));
        // Ungraded, the picture shows its frame number.
        QTest::mouseClick(grading.original(), Qt::LeftButton);
        QVERIFY(grading.settle());
        // Forwards, back, then forwards again, so that a seek to an earlier frame is among them.
        for (int frame : {37, 12, 61}) {
            QSignalSpy confirmed(grading.project.controller(), &Controller::currentPositionChanged);
            grading.project.controller()->positionChangedFromUI(frame);
            // The picture is read straight after the confirmation, without a settle: the sought
            // frame must be on the screen by the time currentPositionChanged arrives.
            QVERIFY(confirmed.wait(EventWaitMs));
            QCOMPARE(ClipFactory::frameNumberOf(grading.picture()), frame);
            QCOMPARE(grading.slider()->current(), frame);
        }
        // Frame 61 at 25 frames a second is 2 seconds and 11 frames, as 61 = 2 * 25 + 11; the last
        // field counts frames, not hundredths.
        QCOMPARE(grading.elapsed(), QStringLiteral("00:00:02:11"));
    }

    // The sound queued ahead of the device before a seek is not played after it: the sound
    // picks up where the picture is.
    void seekStartsTheSoundThere()
    {
        // 440 Hz for three seconds, then 1 kHz.
        const QString path = ClipFactory::make(
            QStringLiteral("twotones.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("25"), 6) << QStringList{
                "-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*if(lt(t,3),440,1000)*t)':s=48000:d=6", "-ac",
                "2", "-c:v", "libx264", "-c:a", "aac", "-shortest"});
        QVERIFY(!path.isEmpty());
        GradingPage grading;
        QVERIFY(grading.open({path}));
        QTest::keyClick(&grading.page, Qt::Key_Space);
        // Just past frame 10 the clip is in its 440 Hz part, which lasts until frame 75, so this
        // is the tone queued ahead when the pause comes.
        QVERIFY2(waitFor([&] { return grading.slider()->current() > 10; }, EventWaitMs),
                 waited("grading.slider()->current() > 10", EventWaitMs));
        QTest::keyClick(&grading.page, Qt::Key_Space);
        QVERIFY2(waitFor([&] { return grading.page.audio()->isPaused(); }, EventWaitMs),
                 waited("grading.page.audio()->isPaused()", EventWaitMs));
        QSignalSpy confirmed(grading.project.controller(), &Controller::currentPositionChanged);
        // Frame 100 stands at 100 / 25 = 4 s, one second into the 1 kHz part, so a strong 440 Hz
        // after it would be sound from before the seek.
        grading.project.controller()->positionChangedFromUI(100);
        QVERIFY(confirmed.wait(EventWaitMs));

        // Started while the page is paused, so the recording opens with silence and its first loud
        // sample marks where playback resumes.
        SinkRecorder recorder;
        QVERIFY(recorder.started());
        QTest::keyClick(&grading.page, Qt::Key_Space);
        // The first 150 ms of sound after the silence of the pause, as the sink played it.
        const int length = 2 * SinkRecorder::Rate * 150 / 1000;
        // length counts the samples of both channels together, so half of it is the number for one
        // channel.
        QVERIFY(recorder.waitForSound(length / 2));
        QTest::keyClick(&grading.page, Qt::Key_Space);
        const QByteArray recorded = recorder.stop();
        const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
        const int count = int(recorded.size() / 2);
        int first = 0;
        while (first < count && std::abs(int(samples[first])) < SinkRecorder::Loud)
            ++first;
        // The samples of the two channels alternate, so an odd index would begin on the second
        // one. 1001 becomes 1000, and the pairs stay in step.
        first -= first % 2;
        QVERIFY2(first + length <= count, qPrintable(QStringLiteral("%1 of %2").arg(first).arg(count)));
        // mid counts bytes and a sample takes two, hence the doubling of start and length. The
        // check above keeps the range within the recording.
        const ToneMeter meter(recorded.mid(first * 2, length * 2), SinkRecorder::Rate, 2);
        const double high = meter.amplitudeAt(1000.0), low = meter.amplitudeAt(440.0);
        // Comparing the two tones with each other makes the result independent of the volume at
        // which the sink plays.
        QVERIFY2(high > 5 * low, qPrintable(QStringLiteral("1 kHz %1, 440 Hz %2").arg(high).arg(low)));
    }

    void trimDragIsOneUndoStep()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound}));
        PositionSlider* slider = grading.slider();
        WindowMouse mouse(slider);
        // Low in the handle's triangle, clear of the knob that stands over it at frame 0.
        const QPoint handle = slider->startHandlePosition() + QPoint(12, 21);
        mouse.press(handle);
        for (int dx = 15; dx <= 150; dx += 15)
            mouse.move(handle + QPoint(dx, 0));
        mouse.release(handle + QPoint(150, 0));
        QVERIFY(grading.settle());
        auto startingPoint = [&grading] {
            // The model is shared with the thread that carries out requests, so the item is read
            // under the lock, and just the number leaves the lambda.
            const ModelReadLock lock(grading.project.controller());
            return grading.project.model()->currentItem()->getStartingPoint();
        };
        const uint trimmed = startingPoint();
        QVERIFY(trimmed > 0);
        // The trim has to agree in three places: the model's item, the slider and the tile in the
        // strip.
        QCOMPARE(slider->startingPoint(), trimmed);
        QCOMPARE(grading.strip()->item(0)->data(StartingPointRole).toUInt(), trimmed);

        // One undo has to take back the whole drag of ten moves. With a step for each move, the
        // starting point would stop part of the way instead of at 0.
        grading.project.controller()->undoTriggered();
        QVERIFY(grading.settle());
        QCOMPARE(startingPoint(), 0u);
        QCOMPARE(slider->startingPoint(), 0u);
        QCOMPARE(grading.strip()->item(0)->data(StartingPointRole).toUInt(), 0u);
    }

    void presetsFromThePage()
    {
        GradingPage grading;
        QVERIFY(grading.open({m_sound, m_silent}));
        Controller* controller = grading.project.controller();
        VLPresetsWidget* presets = grading.page.presetsWidget();
        controller->newPresetGroupFromUI(QStringLiteral("Looks"));
        QVERIFY(grading.settle());
        QVERIFY2(waitFor([&] { return presets->groupBox()->count() > 0; }, EventWaitMs),
                 waited("presets->groupBox()->count() > 0", EventWaitMs));
        // The preset is saved into the group the widget shows, so the new group has to be in the
        // box before its id is read.
        const int group = presets->currentGroupId();

        // A new preset takes the frame shown as its thumbnail.
        controller->savePresetFromUI(group);
        QVERIFY(grading.settle());
        PresetsManager* store = PresetsManager::instance();
        QUuid uuid;
        {
            // The lock covers the use of the store's own map, which the pointer and the iterator
            // reach into. The key is copied to uuid, so the block can end before the waits below,
            // and no request is held up by them.
            const ModelReadLock lock(controller);
            const PresetsByUuid* inGroup = store->getPresetsFromGroup(group);
            QVERIFY(inGroup && inGroup->size() == 1);
            uuid = inGroup->begin().key();
        }
        // The 4:3 clip's picture at its own shape within 512 x 256.
        const QImage thumbnail(store->getThumbnailPath(&uuid, true));
        // The height sets the limit: 256 * 4 / 3 = 341.3, cut to 341. Filling the width of 512
        // would need a height of 384.
        QCOMPARE(thumbnail.size(), QSize(341, 256));

        // A click on its tile applies it to the clips selected in the shot list strip.
        VLPresetsList* tiles = presets->presetsList();
        QVERIFY2(waitFor([&] { return tiles->count() == 1; }, EventWaitMs),
                 waited("tiles->count() == 1", EventWaitMs));
        QSignalSpy applied(&grading.page, &VLFilmSettings::presetToApplied);
        auto clickTile = [&grading, tiles] {
            QTest::mouseClick(
                grading.page.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                tiles->viewport()->mapTo(&grading.page, tiles->visualItemRect(tiles->item(0)).center()));
        };
        // An empty selection does not stop the request: it goes out with the preset's id and an
        // empty list. With both tiles selected, the list holds two ids.
        grading.strip()->clearSelection();
        clickTile();
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.last().at(0).toByteArray(), uuid.toByteArray());
        QCOMPARE(applied.last().at(1).value<QByteArrayList>(), QByteArrayList());
        QTest::mouseClick(grading.child<QPushButton>("selectAllSequencesButton"), Qt::LeftButton);
        clickTile();
        QCOMPARE(applied.count(), 2);
        QCOMPARE(applied.last().at(1).value<QByteArrayList>().size(), 2);
    }

    // Every refresh of the Controller that the running page takes has a row below, or is one
    // that reaches no grade; rows follow the page's connections as it gains them.
    void everyRefreshThePageTakesHasARow()
    {
        QStringList untested;
        QList<QByteArray> rows;
        for (const RefreshRow& row : refreshTable())
            rows << row.refresh;
        // Called for its side effect: building the page fills m_refreshesTaken. Without it each
        // count would read 0, and the test would pass having compared nothing.
        refreshPage();
        const QMetaObject* meta = &Controller::staticMetaObject;
        // Starting at methodOffset leaves out inherited signals such as QObject's destroyed, which
        // are no refreshes.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            if (signal.methodType() != QMetaMethod::Signal || m_refreshesTaken.value(signal.name()) == 0)
                continue;
            // A signal newly connected to the page therefore fails here until it gets a row or is
            // listed in NoGrade.
            if (!rows.contains(signal.name()) && !NoGrade.contains(signal.name()))
                untested << QString::fromLatin1(signal.name());
        }
        QVERIFY2(untested.isEmpty(), qPrintable("no row for " + untested.join(QStringLiteral(", "))));
    }

    // One row per refresh: a distinct value set through the Controller, then the page's grade
    // against the one computed without GL from the clip's settings.
    void eachRefreshSetsTheGrade_data()
    {
        QTest::addColumn<Request>("prepare");
        QTest::addColumn<Request>("request");
        for (const RefreshRow& row : refreshTable())
            QTest::newRow(row.refresh) << row.prepare << row.request;
    }
    void eachRefreshSetsTheGrade()
    {
        QFETCH(Request, prepare);
        QFETCH(Request, request);
        // The rows share this page, so whatever the row before left behind is put right first: the
        // first clip is made current again and its settings are reset.
        GradingPage& grading = refreshPage();
        Controller* controller = grading.project.controller();
        // From the first clip with its default grade.
        controller->shotToBeSelectedForPlayback(m_refreshClips.at(0));
        controller->resetAllSettingsFromUI();
        // Has to come after the reset, which would wipe its values. The grade in before is then
        // read with those values in place.
        prepare(controller);
        QVERIFY(grading.settle());
        ShaderProcessor* processor = grading.page.preview()->shaderProcessor();
        QVERIFY(processor);
        const QStringList before = gradeOf(processor->gradingState());

        request(controller);
        QVERIFY(grading.settle());
        // Asked for again instead of reusing the pointer from before the request, because one row
        // switches to the other clip.
        processor = grading.page.preview()->shaderProcessor();
        QVERIFY(processor);
        const QStringList shown = gradeOf(processor->gradingState());
        ClipSettings settings;
        {
            const ModelReadLock lock(controller);
            // Copied so that the lock need not be held while the reference grade is computed.
            settings = *grading.project.model()->currentItem()->getSettings();
        }
        // Both lists have the same lines in the same order, so a failure points at the first
        // amount, matrix or table that differs.
        QCOMPARE(shown, referenceGrade(settings, processor->gradingState()));
        // The comparison above would also hold for a request that changes nothing, so each row
        // must show that its value made a difference.
        QVERIFY2(shown != before, "the row leaves the grade as it was: give it a value of its own");
    }

private:
    // A refresh signal of the Controller, what comes before it and the request that brings it.
    struct RefreshRow
    {
        // Serves both as the row's name and as the key held against the signal's name, so it must
        // be spelled exactly as the signal is declared.
        const char* refresh;
        Request request;
        // Runs before the request but stands last, so that a row can leave it out. The default
        // does nothing, where calling an empty std::function would throw.
        Request prepare = [](Controller*) {};
    };
    // The lambda that switches clips reads m_refreshClips when it is called, not when the table is
    // built. The table can therefore be made for the data rows before refreshPage has filled the
    // list.
    QList<RefreshRow> refreshTable()
    {
        // A row starts from the default grade, so its value has to differ from the default, or the
        // last check of eachRefreshSetsTheGrade fails.
        return {
            {"sourceAndStockShouldRefresh",
             [](Controller* c) { c->stockTypeChangedFromUI(QStringLiteral("5213")); }},
            {"grainShouldRefresh",
             [](Controller* c) { c->grainSizeChangedFromUI(QStringLiteral("Super 16")); }},
            {"exposureAmountShouldRefresh", [](Controller* c) { c->exposureAmountChangedFromUI(0.75f); }},
            {"kelvinAmountShouldRefresh", [](Controller* c) { c->kelvinAmountChangedFromUI(4300.0f); }},
            {"stockAmountShouldRefresh", [](Controller* c) { c->stockAmountChangedFromUI(37); }},
            {"curveAmountShouldRefresh", [](Controller* c) { c->curveAmountChangedFromUI(41); }},
            {"grainAmountShouldRefresh", [](Controller* c) { c->grainAmountChangedFromUI(23); }},
            {"lowWheelShouldRefresh",
             [](Controller* c) {
                 c->lowWheelChangedFromUI({0.3, 1.1});
             }},
            {"midWheelShouldRefresh",
             [](Controller* c) {
                 c->midWheelChangedFromUI({0.4, 2.2});
             }},
            {"highWheelShouldRefresh",
             [](Controller* c) {
                 c->highWheelChangedFromUI({0.2, 3.3});
             }},
            {"saturationAmountShouldRefresh", [](Controller* c) { c->saturationAmountChangedFromUI(1.4f); }},
            {"liftAmountShouldRefresh", [](Controller* c) { c->liftAmountChangedFromUI(1.15f); }},
            {"gammaAmountShouldRefresh", [](Controller* c) { c->gammaAmountChangedFromUI(1.35f); }},
            {"gainAmountShouldRefresh", [](Controller* c) { c->gainAmountChangedFromUI(0.85f); }},
            {"histogramSliderShouldRefresh",
             [](Controller* c) {
                 c->histogramSliderChangedFromUI({0.1f, 0.45f, 0.9f});
             }},
            {"showOriginalShouldRefresh", [](Controller* c) { c->showOriginalStateChangedFromUI(true); }},
            // A reset puts back every value set before it.
            {"clipSettingsShouldRefresh", [](Controller* c) { c->resetAllSettingsFromUI(); },
             [](Controller* c) {
                 // Moves several settings away from their defaults, because a reset of a grade
                 // already at its defaults would leave nothing for the row to show.
                 c->exposureAmountChangedFromUI(-0.5f);
                 c->kelvinAmountChangedFromUI(7000.0f);
                 c->gammaAmountChangedFromUI(0.7f);
                 c->midWheelChangedFromUI({0.5, 0.5});
             }},
            // The other clip, with its own grade.
            {"currentShouldRefresh",
             [this](Controller* c) { c->shotToBeSelectedForPlayback(m_refreshClips.value(1)); },
             [](Controller* c) { c->saturationAmountChangedFromUI(0.4f); }},
        };
    }

    // One page for the refresh rows, on two silent clips; its connections are counted before any
    // spy adds one.
    GradingPage& refreshPage()
    {
        // Built at the first call, by whichever refresh test runs first, and then kept, so each of
        // those tests can also run alone.
        if (m_refreshPage)
            return *m_refreshPage;
        m_refreshPage = std::make_unique<GradingPage>();
        Controller* controller = m_refreshPage->project.controller();
        const QMetaObject* meta = &Controller::staticMetaObject;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            // methodSignature gives the bare signature, while receivers wants the form SIGNAL()
            // makes, so the digit 2 is put in front. The counts are taken before a clip is opened,
            // so they cover the connections that the page and project make when they are set up.
            if (signal.methodType() == QMetaMethod::Signal)
                m_refreshesTaken[signal.name()] =
                    ConnectionCount::of(controller, QByteArray("2" + signal.methodSignature()).constData());
        }
        // The same pictures under another name, since the file name in the label is how open tells
        // that the right clip is current. With equal content, the two clips differ in the grade by
        // their settings alone.
        const QString second = m_silent + QStringLiteral(".copy.mp4");
        QFile::copy(m_silent, second);
        // QVERIFY expands to a return without a value, which a function returning a reference
        // cannot contain. Inside the lambda, a failure is recorded and leaves just the lambda.
        [&] { QVERIFY(m_refreshPage->open({m_silent, second})); }();
        const ModelReadLock lock(controller);
        // The ids are kept in the order of the shot list, which the rows rely on: index 0 is the
        // clip each row starts from, index 1 the copy.
        for (const SequenceItem* item : m_refreshPage->project.model()->shotList())
            m_refreshClips << item->getUuid().toByteArray();
        return *m_refreshPage;
    }

    // Refreshes the page takes that set no value of the grade: the strip's tiles and trims, the
    // position, the panel's display after an undo, presets and their thumbnails.
    static inline const QList<QByteArray> NoGrade{"sequenceItemListShouldRefresh",
                                                  "listShouldReset",
                                                  "sequenceItemShouldRefreshPreset",
                                                  "viewShouldUpdate",
                                                  "currentPositionChanged",
                                                  "startingPointShouldRefresh",
                                                  "endingPointShouldRefresh",
                                                  "saveFrameForPresetThumbnail",
                                                  "presetsGroupShouldRefresh",
                                                  "presetsListShouldRefresh",
                                                  "presetsGroupShouldRefreshForDialog",
                                                  "presetsListShouldRefreshForDialog",
                                                  "presetsListShouldRefreshForWidget",
                                                  "presetShouldBeRemoved",
                                                  "presetGroupShouldBeAdded",
                                                  "presetGroupShouldBeRemoved",
                                                  "presetGroupShouldBeRenamed",
                                                  "currentPresetsGroupDisplayedShouldUpdate",
                                                  "presetShouldBeRenamed",
                                                  "presetGroupSelectionShouldChange"};

    QString m_sound;
    QString m_silent;
    // Lives across test functions, unlike the pages on the stack of the other tests, so
    // cleanupTestCase has to release it before the managers are destroyed.
    std::unique_ptr<GradingPage> m_refreshPage;
    // How many receivers each Controller signal had when the page was set up, by signal name; a
    // name that is not in it reads as 0.
    QHash<QByteArray, int> m_refreshesTaken;
    QByteArrayList m_refreshClips;
};

QTEST_MAIN(TestFilmSettings)
#include "tst_filmsettings.moc"
