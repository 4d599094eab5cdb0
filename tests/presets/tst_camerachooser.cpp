/*
 * Drives the camera profile chooser and the two download dialogs as a user would, with clicks and
 * keys on child widgets found by object name. The first step writes a camera catalogue into the
 * test's program data folder, installs one profile and loads the list, which the choosers depend
 * on. The chooser tests then compare what the three combo boxes show, the current and chosen
 * profiles, and the exact order of signals kept by a log. The log is emptied at each comparison,
 * so an expected list covers just the signals since the last one.
 */
#include "film/CameraListHelper.h"
#include "film/ProfileInfo.h"
#include "presets/CameraChooserWidget.h"
#include "presets/DownloadFinishedWidget.h"
#include "presets/ProxySelectorWidget.h"
#include "tests/support/ContextRecorder.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Velora;
using namespace Velora::Test;
using Velora::Test::TestEnvironment;

namespace {

// The characters of the id with the first in the lowest byte: 0x4F is 'O', 0x54 is 'T', 0x30 is
// '0' and 0x31 is '1'.
const uint OT01 = 0x3130544F;
const uint LM01 = ProfileInfo::valueOfId("LM01");
const uint LM02 = ProfileInfo::valueOfId("LM02");

// Every signal of the chooser, in the order it came, as "name value".
class SignalLog
{
public:
    // The chooser is the context of the connections, so they end with it. The handlers keep a
    // pointer to this log, which therefore must not be moved and has to be alive whenever the
    // chooser emits.
    explicit SignalLog(CameraChooserWidget* chooser)
    {
        // Builds one handler for each signal name, so signals with the same argument type stay
        // distinguishable in the list. The value is written in hexadecimal.
        auto record = [this](const char* name) {
            return [this, name](uint value) {
                lines.append(QStringLiteral("%1 %2").arg(name).arg(value, 0, 16));
            };
        };
        QObject::connect(chooser, &CameraChooserWidget::profileChanged, chooser, record("changed"));
        QObject::connect(chooser, &CameraChooserWidget::profileAppliedToAll, chooser, record("all"));
        QObject::connect(chooser, &CameraChooserWidget::newDefaultProfileChosen, chooser, record("default"));
        QObject::connect(chooser, &CameraChooserWidget::newProfileToBeDownload, chooser, record("download"));
        QObject::connect(chooser, &CameraChooserWidget::widgetGoingToClose, chooser,
                         [this] { lines.append(QStringLiteral("close")); });
    }
    // Leaves the log empty, so the next call returns only what came after this one.
    QStringList take() { return std::exchange(lines, {}); }

    QStringList lines;
};

// Has to format exactly as the handlers in SignalLog do, or the expected lines would never match.
QString line(const char* name, uint value)
{
    return QStringLiteral("%1 %2").arg(name).arg(value, 0, 16);
}

} // namespace

class TestCameraChooser : public QObject
{
    Q_OBJECT

    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        // Gives null when no descendant has that name and type. The callers use the result
        // unchecked, so an object name changed in the dialog has to be changed here too.
        return dialog->findChild<T*>(QLatin1String(name));
    }
    static QStringList shown(CameraChooserWidget& chooser)
    {
        return {child<QComboBox>(&chooser, "manufacturersComboBox")->currentText(),
                child<QComboBox>(&chooser, "modelComboBox")->currentText(),
                child<QComboBox>(&chooser, "profilComboBox")->currentText()};
    }
    static void click(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        DataRootGenerator generator(TestEnvironment::programDataFolder());
        QVERIFY(generator.writeCatalogue());
        // Only the default camera's transforms are installed.
        QVERIFY(QDir().mkpath(generator.dataRoot() + QStringLiteral("/Profiles/OT01")));
        // Comes after the catalogue is written, since the choosers made later take their
        // manufacturers, models and profiles from this shared list.
        QVERIFY(CameraListHelper::instance()->load());
    }

    void opensOnTheDefaultCameraAndApplyUntouchedSendsNothing()
    {
        ContextRecorder recorder;
        // Installed before the chooser is built, so that it sees the translation contexts the
        // chooser asks for while setting its texts.
        QCoreApplication::installTranslator(&recorder);
        CameraChooserWidget chooser;
        QVERIFY(chooser.init());
        QCOMPARE(chooser.objectName(), QStringLiteral("Velora__CameraChooserWidget"));
        QVERIFY(recorder.contexts.contains(QStringLiteral("Velora::CameraChooserWidget")));
        QCoreApplication::removeTranslator(&recorder);
        QVERIFY(chooser.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(chooser.isModal());
        QCOMPARE(shown(chooser), (QStringList{"Default", "Default", "OT01"}));
        QCOMPARE(chooser.currentProfile(), OT01);
        QCOMPARE(chooser.chosenProfile(), OT01);
        SignalLog log(&chooser);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // The chosen profile is still the current one, so there is nothing to announce and the
        // dialog just closes.
        click(&chooser, "applyButton");
        QCOMPARE(log.take(), QStringList{"close"});
        // The ticked box sends the default even though the profile itself has not changed.
        child<QCheckBox>(&chooser, "setDefaultCameraCheckBox")->setChecked(true);
        click(&chooser, "applyButton");
        QCOMPARE(log.take(), (QStringList{line("default", OT01), "close"}));
        // Applying to all clips sends the profile although it is the current one, since other
        // clips may have a different one. The box is still ticked, so the default follows, and the
        // close comes last.
        click(&chooser, "applyToAllButton");
        QCOMPARE(log.take(), (QStringList{line("all", OT01), line("default", OT01), "close"}));
    }

    void pickingCascadesAndAnUninstalledProfileAsksForTheDownload()
    {
        CameraChooserWidget chooser;
        chooser.init();
        SignalLog log(&chooser);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // One step down from Default selects Lumetra, and the model and profile boxes refill with
        // its first entries, which makes LM01 the chosen profile.
        QTest::keyClick(child<QComboBox>(&chooser, "manufacturersComboBox"), Qt::Key_Down);
        QCOMPARE(shown(chooser), (QStringList{"Lumetra", "LX-2", "Lumetra Log"}));
        QCOMPARE(chooser.chosenProfile(), LM01);
        QTest::keyClick(child<QComboBox>(&chooser, "profilComboBox"), Qt::Key_Down);
        QCOMPARE(chooser.chosenProfile(), LM02);
        click(&chooser, "applyButton");
        // LM02 has no installed folder, so the download request is the only signal: no change is
        // announced, the dialog does not close, and OT01 stays current.
        QCOMPARE(log.take(), QStringList{line("download", LM02)});
        QCOMPARE(chooser.currentProfile(), OT01);
        // Cancel shows the current profile again; Apply then sends nothing.
        click(&chooser, "cancelButton");
        QCOMPARE(log.take(), QStringList{"close"});
        QCOMPARE(shown(chooser), (QStringList{"Default", "Default", "OT01"}));
        click(&chooser, "applyButton");
        QCOMPARE(log.take(), QStringList{"close"});
    }

    void applyingAnInstalledProfileThenTheDefaultThenClosing()
    {
        CameraChooserWidget chooser;
        chooser.init();
        // Setting the profile from code accepts LM02 although it is not installed; only Apply asks
        // for a download.
        chooser.setCurrentProfile(LM02);
        QCOMPARE(shown(chooser), (QStringList{"Lumetra", "LX-2", "Lumetra Rec709"}));
        // A value missing from the catalogue is ignored and the earlier profile stays.
        chooser.setCurrentProfile(0x12345678);
        QCOMPARE(chooser.currentProfile(), LM02);
        SignalLog log(&chooser);
        child<QCheckBox>(&chooser, "setDefaultCameraCheckBox")->setChecked(true);
        // One step up from Lumetra returns to Default, whose profile is installed, so Apply can
        // take it at once.
        QTest::keyClick(child<QComboBox>(&chooser, "manufacturersComboBox"), Qt::Key_Up);
        QCOMPARE(chooser.chosenProfile(), OT01);
        click(&chooser, "applyButton");
        // The change goes out before the new default, and the close after both.
        QCOMPARE(log.take(), (QStringList{line("changed", OT01), line("default", OT01), "close"}));
        QCOMPARE(chooser.currentProfile(), OT01);
    }

    void escapeCancels()
    {
        CameraChooserWidget chooser;
        chooser.init();
        SignalLog log(&chooser);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // Escape has the same effect as the cancel button: a close and no profile signal.
        QTest::keyClick(&chooser, Qt::Key_Escape);
        QCOMPARE(log.take(), QStringList{"close"});
    }

    void downloadDialogs()
    {
        ContextRecorder recorder;
        QCoreApplication::installTranslator(&recorder);
        ProxySelectorWidget selector;
        DownloadFinishedWidget notice;
        QCoreApplication::removeTranslator(&recorder);
        QVERIFY(recorder.contexts.contains(QStringLiteral("Velora::ProxySelectorWidget")));
        QVERIFY(recorder.contexts.contains(QStringLiteral("Velora::DownloadFinishedWidget")));
        QCOMPARE(notice.objectName(), QStringLiteral("Velora__DownloadFinishedWidget"));
        QCOMPARE(selector.objectName(), QStringLiteral("Velora__ProxySelectorWidget"));
        QCOMPARE(selector.size(), QSize(400, 243));
        const auto* box = child<QComboBox>(&selector, "downloadLocComboBox");
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->itemText(3), QStringLiteral("Australia / NZ"));
        QCOMPARE(selector.mirrorIndex(), 0);
        // exec() blocks in its own event loop, so the input is queued beforehand and runs once
        // that loop starts. Queued after exec(), it would never be reached.
        QTimer::singleShot(0, &selector, [&] {
            QTest::keyClick(child<QComboBox>(&selector, "downloadLocComboBox"), Qt::Key_Down);
            click(&selector, "applyButton");
        });
        QCOMPARE(selector.exec(), int(QDialog::Accepted));
        // One key press moves the choice from the first mirror to the second, and the index is
        // still readable after the dialog has closed.
        QCOMPARE(selector.mirrorIndex(), 1);
        QCOMPARE(child<QLabel>(&notice, "mainLabel")->text(),
                 QStringLiteral(
                     "\nYour download completed successfully.\nYour new camera profile is now available.\n"));
        // The same arrangement as for the selector: the click has to be waiting before exec()
        // blocks.
        QTimer::singleShot(0, &notice, [&] { click(&notice, "applyButton"); });
        QCOMPARE(notice.exec(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestCameraChooser)
#include "tst_camerachooser.moc"
