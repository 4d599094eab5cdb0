/*
 * Checks identity, deep copying and ownership of Preset and PresetGroup. One helper builds graded
 * presets on the heap; most are handed to a group, which deletes them, so a raw pointer kept by a
 * test is good only while the group holds that preset. The flag of the copying constructor decides
 * whether the copy shares the uuid, and the replacement test uses it to get two presets under one
 * key.
 */
#include "records/Preset.h"
#include "records/PresetGroup.h"

#include <QTest>

#include <memory>

using namespace Velora;

namespace {

Preset* gradedPreset(const QString& name, int number, float exposure)
{
    auto* preset = new Preset;
    preset->setName(name);
    preset->setNumber(number);
    auto* settings = new ClipSettings;
    settings->setExposure(exposure);
    settings->setStockName(QStringLiteral("2383"));
    preset->setSettings(settings);
    return preset;
}

} // namespace

class TestPresetRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultPreset()
    {
        const Preset a;
        const Preset b;
        QVERIFY(!a.getUuid().isNull());
        QVERIFY(a.getUuid() != b.getUuid());
        QVERIFY(a.getName().isEmpty());
        QCOMPARE(a.getNumber(), 0);
        QVERIFY(!a.getSettings());
        // The id is the uuid in QUuid's default text form, with braces and lower-case hex digits.
        QCOMPARE(a.getId(), a.getUuid().toByteArray());
        QVERIFY(a.getId().startsWith('{'));
        QCOMPARE(a.getId(), a.getId().toLower());
    }

    void copy_data()
    {
        QTest::addColumn<bool>("keepUuid");
        QTest::newRow("same identity") << true;
        QTest::newRow("new identity") << false;
    }

    void copy()
    {
        QFETCH(bool, keepUuid);
        const std::unique_ptr<Preset> original(gradedPreset(QStringLiteral("Warm"), 7, 0.25f));
        const Preset copy(*original, keepUuid);
        // Comparing the equality with the flag covers both rows: with false the uuids have to
        // differ.
        QCOMPARE(copy.getUuid() == original->getUuid(), keepUuid);
        QCOMPARE(copy.getName(), QStringLiteral("Warm"));
        QCOMPARE(copy.getNumber(), 7);
        QVERIFY(copy.getSettings());
        // Different pointers but equal values mean the settings were cloned, not shared.
        QVERIFY(copy.getSettings() != original->getSettings());
        QCOMPARE(*copy.getSettings(), *original->getSettings());
        // Each copy has its own record.
        copy.getSettings()->setExposure(1.0f);
        QCOMPARE(original->getSettings()->getExposure(), 0.25f);
    }

    void copyWithoutSettings()
    {
        const Preset empty;
        const Preset copy(empty, true);
        QVERIFY(!copy.getSettings());
    }

    void lookUpInGroup()
    {
        PresetGroup group(3, QStringLiteral("Looks"));
        // Before the first add there is no container at all, so callers of getPresets() have to
        // check for null.
        QVERIFY(!group.getPresets());
        QVERIFY(!group.getPreset(QUuid::createUuid()));
        Preset* preset = gradedPreset(QStringLiteral("A"), 1, 0.0f);
        group.addPreset(preset);
        QCOMPARE(group.getPreset(preset->getUuid()), preset);
        QVERIFY(!group.getPreset(QUuid::createUuid()));
        // A null preset is ignored, so the size stays 1.
        group.addPreset(nullptr);
        QCOMPARE(group.getPresets()->size(), 1);
    }

    void addingUnderTheSameUuidReplaces()
    {
        PresetGroup group(1, QStringLiteral("Looks"));
        Preset* first = gradedPreset(QStringLiteral("First"), 1, 0.1f);
        group.addPreset(first);
        // Adding the held preset again keeps it alive.
        group.addPreset(first);
        // If the group deleted the old entry before storing the same pointer, this would read
        // freed memory.
        QCOMPARE(group.getPreset(first->getUuid())->getName(), QStringLiteral("First"));
        // The copy is made while the group still holds first; once second is added, first must not
        // be used.
        auto* second = new Preset(*first, true);
        second->setName(QStringLiteral("Second"));
        group.addPreset(second);
        QCOMPARE(group.getPresets()->size(), 1);
        QCOMPARE(group.getPreset(second->getUuid()), second);
    }

    void deletingGroupDeletesItsPresetsOnly()
    {
        auto* group = new PresetGroup(2, QStringLiteral("Three"));
        for (int i = 0; i < 3; ++i)
            group->addPreset(gradedPreset(QStringLiteral("P%1").arg(i), i, 0.1f * float(i)));
        // A preset taken out of the group is a copy that shares nothing with it.
        const Preset* inside = group->getPresets()->begin().value();
        // The copy has to be taken before the group goes, because inside dangles afterwards.
        // Settings shared with it would dangle too.
        const Preset outside(*inside, true);
        delete group;
        QVERIFY(outside.getSettings());
        QCOMPARE(outside.getSettings()->getStockName(), QStringLiteral("2383"));
    }
};

QTEST_GUILESS_MAIN(TestPresetRecords)
#include "tst_presetrecords.moc"
