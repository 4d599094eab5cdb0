// The settings file is looked at before Qt's parser builds a stored variant from it: every
// spelling of one is set aside, and the program's own kinds of values are left alone.
#include "records/UserSettings.h"
#include "startup/SettingsFileCheck.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

// Each test writes a whole settings file, runs the check and looks for a file named
// Velora.ini.damaged-* beside it. A test that expects such a file deletes it afterwards, because
// the next one counts them.
class TestSettingsFileCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void spellings_data()
    {
        // The values are raw INI text. A doubled backslash here is a single one in the file, where
        // the settings parser would decode the escape.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("setAside");
        // A stored int (type 2) of 5: harmless itself, but any type could be spelt so.
        const QByteArray variant = "Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)";
        QTest::newRow("a path with an at sign") << QByteArray("/home/me@host/clips") << false;
        QTest::newRow("a quoted path with a comma") << QByteArray("\"/clips/a, b\"") << false;
        // QSettings doubles a leading at sign to mark plain text, so this one stands for the
        // string @home.
        QTest::newRow("a literal at sign first") << QByteArray("@@home") << false;
        QTest::newRow("letters beyond ASCII") << QByteArray("/clips/\\x00e9t\\x00e9") << false;
        QTest::newRow("a number") << QByteArray("120000") << false;
        QTest::newRow("stored variant") << "@" + variant << true;
        // Hex 40 is 64, the code of the at sign. The V after it is no hex digit and so ends the
        // escape. Octal 100 in the next row is 64 too.
        QTest::newRow("its at sign in hex") << "\\x40" + variant << true;
        QTest::newRow("its at sign in octal") << "\\100" + variant << true;
        QTest::newRow("its letters escaped")
            << QByteArray("@\\x56\\x61riant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << true;
        // An unquoted comma makes a list, and its elements are decoded one by one, so a variant
        // can hide behind a harmless first element.
        QTest::newRow("after a comma") << "a, @" + variant << true;
        QTest::newRow("in quotes") << "\"@" + variant + "\"" << true;
        // A backslash at the end of a line joins the next one to the value, so the variant starts
        // on a line without a key.
        QTest::newRow("on a continued line") << "a,\\\n@" + variant << true;
    }
    void spellings()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, setAside);
        const QString path = UserSettings().fileName();
        QDir folder = QFileInfo(path).absoluteDir();
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // The first section is an ordinary setting, so the value under test is the only thing that
        // can condemn the file.
        const QByteArray ini = "[DefaultSettings]\nAutoSaveTimer=120000\n[G]\nA=" + value + "\n";
        QVERIFY(TestFiles::write(path, ini));
        LogCapture log;
        // An empty string comes back in both cases, so whether the file was set aside has to be
        // read from the folder and the log.
        QCOMPARE(SettingsFileCheck::setAsideIfUnreadable(), QString());
        const QStringList aside = folder.entryList({QStringLiteral("Velora.ini.damaged-*")}, QDir::Files);
        if (setAside) {
            QCOMPARE(aside.size(), 1);
            // Byte for byte the same: the file is moved away and not rewritten.
            QCOMPARE(TestFiles::contents(folder.filePath(aside.first())), ini);
            QVERIFY(!QFile::exists(path));
            QCOMPARE(log.count(QStringLiteral("a value in it is damaged")), 1);
            QVERIFY(folder.remove(aside.first()));
        } else {
            QCOMPARE(aside, QStringList());
            QCOMPARE(TestFiles::contents(path), ini);
            QCOMPARE(log.count(QStringLiteral("a value in it is damaged")), 0);
        }
    }

    // Larger than any the program writes: set aside unread.
    void aFileOfMegabytes()
    {
        const QString path = UserSettings().fileName();
        QDir folder = QFileInfo(path).absoluteDir();
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // 2 << 20 is 2097152 letters. The value holds no at sign or escape, so size alone is the
        // reason here.
        QVERIFY(TestFiles::write(path, "[G]\nA=" + QByteArray(2 << 20, 'x') + "\n"));
        QCOMPARE(SettingsFileCheck::setAsideIfUnreadable(), QString());
        const QStringList aside = folder.entryList({QStringLiteral("Velora.ini.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(folder.remove(aside.first()));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
