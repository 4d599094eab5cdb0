/*
 * Checks how output settings are built from the values of the export controls, which encoder
 * profile a Windows version gives, and how the custom size dialog answers. The settings tests
 * start from one shared set of control values, build a settings object from it and compare its
 * fields. The tests with a data function run once for each row of it. The dialog tests construct
 * the real widget, and one set drives it through its own buttons inside a modal loop.
 */
#include "render/OutputControls.h"
#include "render/ResolutionChooser.h"
#include "render/t_EncoderSettings.h"
#include "render/t_OutputSettings.h"

#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Velora;

namespace {

// The option values are all nonzero, so a movie that resets them to 0 can be told from one that
// copies them. Width and height differ, so a swap of the two would show. The overwrite choice is
// left at its default.
OutputControls controlsFor(int format)
{
    OutputControls controls;
    controls.destination = "/tmp/out";
    // The two pointers act as an iterator range, so the list receives the first four names and
    // format 0 to 3 is an index into it.
    controls.formats = QStringList{t_OutputSettings::FormatNames, t_OutputSettings::FormatNames + 4};
    controls.format = format;
    controls.stretch = 2;
    controls.fileNames = 1;
    controls.folders = 2;
    controls.timecode = 1;
    controls.xmlEdl = 2;
    controls.width = 1280;
    controls.height = 720;
    return controls;
}

} // namespace

class TestOutputSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsFromTheControls_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("option3");
        QTest::newRow("H.264 - High Quality") << 0 << true << 100 << 1;
        QTest::newRow("H.264 - Medium") << 1 << true << 80 << 1;
        QTest::newRow("H.264 - Preview") << 2 << true << 50 << 0;
        // A sequence has no encoder, so the two zeros are placeholders that are never compared.
        QTest::newRow("Tiff Sequence") << 3 << false << 0 << 0;
    }
    void buildsFromTheControls()
    {
        QFETCH(int, format);
        QFETCH(bool, movie);
        QFETCH(int, quality);
        QFETCH(int, option3);
        // The caller owns what build returns; the unique_ptr deletes it even when a failed
        // comparison leaves the function early.
        std::unique_ptr<t_OutputSettings> settings(t_OutputSettings::build(controlsFor(format)));
        QCOMPARE(settings->skipExisting, 1u);
        QCOMPARE(*settings->destination, QString("/tmp/out"));
        QCOMPARE(settings->format, format);
        QCOMPARE(settings->stretch, 2);
        QCOMPARE(settings->width, 1280);
        QCOMPARE(settings->height, 720);
        QCOMPARE(settings->movie, movie ? 1u : 0u);
        QCOMPARE(settings->encoder != nullptr, movie);
        // The image-sequence options are kept for the sequence only.
        QCOMPARE(settings->fileNames, movie ? 0 : 1);
        QCOMPARE(settings->folders, movie ? 0 : 2);
        QCOMPARE(settings->timecode, movie ? 0 : 1);
        QCOMPARE(settings->xmlEdl, movie ? 0 : 2);
        // The encoder is null for the sequence, so its fields are read only for a movie.
        if (movie) {
            QCOMPARE(settings->encoder->quality, quality);
            QCOMPARE(settings->encoder->option3, option3);
            QCOMPARE(settings->encoder->level, 51);
            QCOMPARE(settings->encoder->option4, 2);
            // The cast gives both sides of QCOMPARE the same type.
            QCOMPARE(settings->encoder->option5, int64_t(24));
            QCOMPARE(settings->encoder->option6, 3);
        }
    }

    void overwritingClearsSkipExisting()
    {
        OutputControls controls = controlsFor(0);
        controls.overwriteExisting = true;
        std::unique_ptr<t_OutputSettings> settings(t_OutputSettings::build(controls));
        QCOMPARE(settings->skipExisting, 0u);
    }

    void tiffItemIsFoundByTextIgnoringCase()
    {
        // A list whose sequence item sits at index 1: index 1 and above are image sequences.
        OutputControls controls = controlsFor(1);
        controls.formats = QStringList{"H.264 - High Quality", "TIFF SEQUENCE", "H.264 - Medium"};
        std::unique_ptr<t_OutputSettings> settings(t_OutputSettings::build(controls));
        QCOMPARE(settings->movie, 0u);
        QVERIFY(!settings->encoder);
        controls.format = 0;
        // The list is unchanged and only the index moves from 1 to 0, so the new result comes from
        // the position relative to the sequence item.
        settings.reset(t_OutputSettings::build(controls));
        QCOMPARE(settings->movie, 1u);
    }

    void profileFollowsTheWindowsVersion_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("profile");
        QTest::newRow("7") << QByteArray("7") << 77;
        QTest::newRow("8") << QByteArray("8") << 77;
        QTest::newRow("8.1") << QByteArray("8.1") << 100;
        // As text "10" sorts before "8.1", so a plain string comparison would put this row on the
        // wrong side of the border.
        QTest::newRow("10") << QByteArray("10") << 100;
    }
    void profileFollowsTheWindowsVersion()
    {
        QFETCH(QByteArray, version);
        QFETCH(int, profile);
        // The rows run in one process and expect different profiles, so the variable has to be
        // read at each call; a value kept from the first would fail at 8.1.
        qputenv("VELORA_WINDOWS_VERSION", version);
        QCOMPARE(t_EncoderSettings::forFormat(0).profile, profile);
        qunsetenv("VELORA_WINDOWS_VERSION");
    }

    void resolutionChooserForm()
    {
        ResolutionChooser chooser;
        QCOMPARE(chooser.objectName(), QString("Velora__ResolutionChooserDialogBox"));
        QCOMPARE(chooser.windowTitle(), QString("Custom Size"));
        QVERIFY(chooser.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(chooser.isModal());
        QVERIFY(!chooser.parent());
        QCOMPARE(chooser.minimumSize(), QSize(400, 200));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(chooser.maximumSize(), QSize(400, 200));
        QCOMPARE(chooser.getResolution(), std::make_pair(1920, 1080));
        auto* width = chooser.findChild<QSpinBox*>("widthBox");
        QVERIFY(width);
        QCOMPARE(width->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(width->maximum(), 9999);
    }

    // Every size a picture can have; zero is no picture, and the dialog cannot give it.
    void resolutionChooserSizes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("result");
        QTest::addColumn<QSize>("chosen");
        // A zero entered on each side comes back as 1.
        QTest::newRow("apply zero") << "applyButton" << 0 << 0 << int(QDialog::Accepted) << QSize(1, 1);
        QTest::newRow("apply odd") << "applyButton" << 1281 << 721 << int(QDialog::Accepted)
                                   << QSize(1281, 721);
        QTest::newRow("apply largest")
            << "applyButton" << 9999 << 9999 << int(QDialog::Accepted) << QSize(9999, 9999);
        // Cancelling does not restore the earlier size: 640 by 480 is still returned, so a caller
        // has to look at the result of exec to know whether to use it.
        QTest::newRow("cancel") << "cancelButton" << 640 << 480 << int(QDialog::Rejected) << QSize(640, 480);
    }
    void resolutionChooserSizes()
    {
        QFETCH(QString, button);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, result);
        QFETCH(QSize, chosen);
        ResolutionChooser chooser;
        chooser.setResolution(width, height);
        // exec blocks until the dialog closes, so the click is queued first and runs once the
        // dialog's event loop starts. Without it the test would hang. The captured locals outlive
        // the call because exec returns before they go.
        QTimer::singleShot(0, &chooser, [&] { chooser.findChild<QPushButton*>(button)->click(); });
        QCOMPARE(chooser.exec(), result);
        QCOMPARE(chooser.getResolution(), std::make_pair(chosen.width(), chosen.height()));
    }
};

// The dialogs need the application object this macro creates. The moc include after it is needed
// because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestOutputSettings)
#include "tst_outputsettings.moc"
