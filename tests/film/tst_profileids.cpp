// Camera profile ids are four bytes read as an unsigned number, and every profile the catalogue
// lists can be looked up by it. An id outside visible ASCII (a high byte would make a number above
// 2^31) makes the catalogue malformed: it is refused whole, never listed half-usable.
#include "film/CameraListHelper.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QTest>

using namespace Velora;
using Velora::Test::TestEnvironment;

class TestProfileIds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyListedProfileIsFound_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("loads");
        QTest::newRow("ascii") << QByteArray("LM01") << 0x31304D4Cu << true;
        QTest::newRow("high fourth byte") << QByteArray("LM0\xC3\xA9") << 0xC3304D4Cu << false;
        QTest::newRow("all bytes high") << QByteArray("\xFF\xFE\xFD\xFC") << 0xFCFDFEFFu << false;
    }
    void everyListedProfileIsFound()
    {
        QFETCH(QByteArray, id);
        QFETCH(uint, value);
        QFETCH(bool, loads);
        const QString folder =
            TestEnvironment::scratchFolder(QStringLiteral("profileids/") + QTest::currentDataTag());
        DataRootGenerator generator(folder);
        QDir().mkpath(generator.resourcesFolder());
        const FilmDataFormulas::Profile first{
            "M", "X", "M1", "A:B", "OT01", "bin", "tin", "OT01", {1, 1, 1}, FilmDataFormulas::Profile::Luts};
        FilmDataFormulas::Profile other = first;
        other.id = id.constData();
        other.name = id.constData();
        QVERIFY(generator.writeCatalogueText(DataRootGenerator::catalogueText({first, other})));
        CameraListHelper catalogue(generator.resourcesFolder() + QLatin1Char('/'));
        QCOMPARE(catalogue.load(), loads);
        if (!loads)
            return;
        int listed = 0;
        for (const auto& manufacturer : *catalogue.manufacturers()) {
            for (const auto& model : manufacturer.models) {
                for (const auto& profile : model.profiles) {
                    QCOMPARE(catalogue.getProfile(profile.info->value()), profile.info.get());
                    if (profile.info->value() == value)
                        ++listed;
                }
            }
        }
        QVERIFY(listed <= 1);
        QCOMPARE(catalogue.getProfile(value) != nullptr, listed == 1);
    }
};

QTEST_GUILESS_MAIN(TestProfileIds)
#include "tst_profileids.moc"
