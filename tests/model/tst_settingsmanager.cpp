/*
 * Checks how SettingsManager chooses the default profile and keeps a settings record for each clip
 * id. The tests drive the manager through its methods and look at the stored profile through a
 * separately opened UserSettings, so they see both its answers and what it leaves behind. The
 * settings file is removed before each test, but an installed catalogue is not undone here. The
 * test that needs an unreadable catalogue therefore has to stay ahead of the first call to
 * TestInstallation::install().
 */
#include "model/SettingsManager.h"
#include "records/ClipSettings.h"
#include "records/UserSettings.h"
#include "tests/support/TestInstallation.h"

#include <QFile>
#include <QTest>

using namespace Velora;
using Velora::Test::TestInstallation;

namespace {

// QTest::ignoreMessage compares the whole message, so both texts must match the manager's warnings
// character for character, odd wording included.
const char* const NotInstalled = "Default Profile not installed, settings the original default one";
const char* const Unknown = "Default Profile do not even exist, settings the original default one";

// A missing key gives an invalid QVariant, which toUInt() turns into 0.
QVariant storedProfile()
{
    UserSettings file;
    return file.value(QStringLiteral("DefaultSettings/DefaultProfile"));
}

// The local object is destroyed on return, which makes QSettings write pending changes before a
// manager is built.
void storeProfile(const QVariant& value)
{
    UserSettings file;
    file.setValue(QStringLiteral("DefaultSettings/DefaultProfile"), value);
}

} // namespace

class TestSettingsManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no stored profile leaks
    // from one row into the next.
    void init() { QFile::remove(UserSettings().fileName()); }

    void settingsFileIdentity()
    {
        const UserSettings file;
        QCOMPARE(file.format(), QSettings::IniFormat);
        QCOMPARE(file.scope(), QSettings::UserScope);
        // The expected path is built from the variable itself, so XDG_CONFIG_HOME must be set in
        // the test's environment.
        QCOMPARE(file.fileName(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KDW/Velora.ini"));
    }

    // Runs before the catalogue is installed: a catalogue that cannot be read proves nothing
    // about the stored profile, which is kept for the next start.
    void unreadableCatalogueKeepsStoredProfile()
    {
        storeProfile(TestInstallation::LutProfile);
        // Must be registered before the manager is built, because the warning comes during
        // construction. An expected message that never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, NotInstalled);
        const SettingsManager manager;
        QCOMPARE(manager.getDefaultProfile(), ClipSettings::DefaultSourceType);
        QCOMPARE(storedProfile().toUInt(), TestInstallation::LutProfile);
    }

    void noSettingsFileMeansOT01AndNothingWritten()
    {
        QVERIFY(TestInstallation::install());
        const SettingsManager manager;
        // 825250895 is 0x3130544F, which from the lowest byte up reads O, T, 0, 1.
        QCOMPARE(manager.getDefaultProfile(), 825250895u);
        QVERIFY(!QFile::exists(UserSettings().fileName()));
    }

    void storedProfileIsChecked_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<uint>("defaultProfile");
        QTest::addColumn<uint>("storedAfterwards");
        QTest::addColumn<QString>("warning");
        QTest::newRow("installed LUTs")
            << QVariant(TestInstallation::LutProfile) << TestInstallation::LutProfile
            << TestInstallation::LutProfile << QString();
        // A known but uninstalled profile is only passed over for this run: the default is used
        // while the stored value stays. An unknown one is overwritten with 825250895.
        QTest::newRow("not installed") << QVariant(TestInstallation::UninstalledProfile) << 825250895u
                                       << TestInstallation::UninstalledProfile << QString(NotInstalled);
        QTest::newRow("unknown") << QVariant(TestInstallation::UnknownProfile) << 825250895u << 825250895u
                                 << QString(Unknown);
        QTest::newRow("not a number")
            << QVariant(QStringLiteral("OT01")) << 825250895u << 825250895u << QString(Unknown);
    }

    void storedProfileIsChecked()
    {
        QFETCH(QVariant, stored);
        QFETCH(uint, defaultProfile);
        QFETCH(uint, storedAfterwards);
        QFETCH(QString, warning);
        QVERIFY(TestInstallation::install());
        storeProfile(stored);
        // Rows without a warning must skip this, since an ignored message that never comes is
        // itself a failure.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        const SettingsManager manager;
        QCOMPARE(manager.getDefaultProfile(), defaultProfile);
        QCOMPARE(storedProfile().toUInt(), storedAfterwards);
    }

    void newClipsGetTheNewDefault()
    {
        QVERIFY(TestInstallation::install());
        SettingsManager manager;
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        // A record takes its source type when it is created, so the later change of default must
        // leave this one at 825250895.
        ClipSettings* before = manager.createSettingsForID(first);
        manager.setDefaultProfile(TestInstallation::LutProfile);
        QCOMPARE(storedProfile().toUInt(), TestInstallation::LutProfile);
        ClipSettings* after = manager.createSettingsForID(second);
        QCOMPARE(before->getSourceType(), 825250895u);
        QCOMPARE(after->getSourceType(), TestInstallation::LutProfile);
        QCOMPARE(manager.getSettingsForID(second), after);
    }

    void resetKeepsTheCameraProfile()
    {
        QVERIFY(TestInstallation::install());
        SettingsManager manager;
        const QUuid clip = QUuid::createUuid();
        auto* settings = new ClipSettings;
        settings->setSourceType(TestInstallation::LutProfile);
        settings->setExposure(2.0f);
        settings->setStockName(QStringLiteral("2383"));
        QVERIFY(manager.addSettingsForID(clip, settings));
        // Resetting an id without a record must not touch other clips, hence the exposure still
        // being 2.0.
        manager.resetSettingsForID(QUuid::createUuid());
        QCOMPARE(settings->getExposure(), 2.0f);
        // The reset works on the existing object, so the pointer held by the test stays usable.
        // Exposure and stock name return to their initial values and only the source type
        // survives.
        manager.resetSettingsForID(clip);
        ClipSettings expected;
        expected.setSourceType(TestInstallation::LutProfile);
        QCOMPARE(*settings, expected);
    }

    void recordsUnderOneUuid()
    {
        QVERIFY(TestInstallation::install());
        SettingsManager manager;
        const QUuid clip = QUuid::createUuid();
        QTest::ignoreMessage(QtDebugMsg, "Can't add settings to Settings Manager.");
        QVERIFY(!manager.addSettingsForID(clip, nullptr));
        QVERIFY(!manager.getSettingsForID(clip));
        // A project naming one UUID twice: the first clip keeps using its record.
        auto* first = new ClipSettings;
        auto* second = new ClipSettings;
        manager.addSettingsForID(clip, first);
        manager.addSettingsForID(clip, second);
        QCOMPARE(manager.getSettingsForID(clip), second);
        first->setExposure(1.0f);
        // Both records come back, including the one no longer found under the id. The manager
        // gives up ownership here, so the test deletes them.
        QCOMPARE(manager.takeAllSettings().size(), 2);
        delete first;
        delete second;
    }
};

QTEST_GUILESS_MAIN(TestSettingsManager)
#include "tst_settingsmanager.moc"
