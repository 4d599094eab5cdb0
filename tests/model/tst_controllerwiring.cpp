/*
 * Checks the signal paths between Model and Controller in both directions. One table-driven test
 * emits a Model signal by name, with argument values built from its parameter types, and expects a
 * single Controller signal carrying the same values. The other sends a grading request through the
 * Controller, waits until a later position request has echoed back, and compares the current
 * clip's settings before and after. Covering a further signal or request takes a row in one of the
 * two tables; a new parameter type also takes a branch in the sample helpers.
 */
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelReadLock.h"
#include "records/ClipSettings.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "records/SequenceItem.h"
#include "tests/support/EventWait.h"
#include "tests/support/GradingFields.h"
#include "tests/support/RunningSystem.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/SignalRecorder.h"
#include "tests/support/TestInstallation.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Real objects for the pointer arguments: a relay that drops a pointer or passes another one
// shows, as no two arguments point at the same object and none is null.
struct PointerSamples
{
    // Fields are initialised in the order they are declared below, not in the order written here.
    // clip is made by clips, groups reads group, and items reads clip, so moving one of these
    // above its source would use an object not yet built. The key 5 repeats the number given to
    // the PresetGroup.
    PointerSamples()
        : clip(clips.newClip(0)), group(std::make_unique<PresetGroup>(5, QStringLiteral("sample"))),
          groups{{5, group.get()}}, presets{{QUuid::createUuid(), &preset}}, items{clip.get()}
    {
    }

    // The address of the object of that pointer type, or null for a type that is no pointer here.
    const void* of(int type) const
    {
        if (type == qMetaTypeId<SequenceItem*>())
            return clip.get();
        if (type == qMetaTypeId<ClipSettings*>())
            return &settings;
        // A pointer to const is a meta type of its own, so this branch and the one before it
        // return different objects and a relay that mixes the two shows.
        if (type == qMetaTypeId<const ClipSettings*>())
            return &otherSettings;
        if (type == qMetaTypeId<const PresetGroup*>())
            return group.get();
        if (type == qMetaTypeId<const PresetGroupsById*>())
            return &groups;
        if (type == qMetaTypeId<const PresetsByUuid*>())
            return &presets;
        if (type == qMetaTypeId<const QUuid*>())
            return &uuid;
        if (type == qMetaTypeId<QList<const SequenceItem*>*>())
            return &items;
        return nullptr;
    }

    ShotListClips clips{1};
    // With its settings, as a record holds a clip.
    BaseTask::OwnedSequenceItem clip;
    ClipSettings settings;
    ClipSettings otherSettings;
    std::unique_ptr<PresetGroup> group;
    PresetGroupsById groups;
    Preset preset;
    PresetsByUuid presets;
    QUuid uuid = QUuid::createUuid();
    QList<const SequenceItem*> items;
};

// A value of each argument type that no default has, so a relay that drops or swaps a value shows.
QVariant sample(int type, const PointerSamples& pointers)
{
    // Built-in types have constant ids that can be case labels. Ids of declared types are handed
    // out at run time, so those are compared one by one under default.
    switch (type) {
    case QMetaType::Int:
        return 7;
    case QMetaType::UInt:
        return 7u;
    case QMetaType::Float:
        return 0.25f;
    case QMetaType::Bool:
        return true;
    case QMetaType::QString:
        return QStringLiteral("sample");
    case QMetaType::QByteArray:
        return QByteArray("sample");
    default:
        if (type == qMetaTypeId<ColorWheelData>())
            return QVariant::fromValue(ColorWheelData{0.5, 1.25});
        if (type == qMetaTypeId<HistogramSliderData>())
            return QVariant::fromValue(HistogramSliderData{0.1f, 0.4f, 0.8f});
        const void* object = pointers.of(type);
        if (!object)
            qWarning("No sample of type %s", QMetaType::typeName(type));
        // QVariant copies its value from the address it is given. The value here is itself a
        // pointer, so the address of the local variable is passed; passing object would read the
        // bytes of the sample as if they were a pointer.
        return QVariant(type, &object);
    }
}

QMetaMethod signalNamed(const QObject* object, const char* name)
{
    const QMetaObject* meta = object->metaObject();
    // Starting at methodOffset() leaves out inherited methods such as QObject's destroyed signal,
    // so the object's own class must declare the signal.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name)
            return method;
    }
    // A default QMetaMethod is invalid, which the caller checks, so a misspelt name in the table
    // fails with a message.
    return {};
}

using Request = std::function<void(Controller*)>;

} // namespace

// Lets a Request travel through a test data column. The macro specialises a Qt template and so has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Request)

class TestControllerWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // Each notification of the Model comes out of the Controller as its own signal, with the
    // values it carried, and as no other signal.
    void eachNotificationIsRelayedAsItsOwnSignal_data()
    {
        QTest::addColumn<QByteArray>("notification");
        QTest::addColumn<QByteArray>("relay");
        const char* rows[][2] = {
            {"shotListNeedRefresh", "sequenceItemListShouldRefresh"},
            {"currentClipChanged", "currentShouldRefresh"},
            {"viewNeedRefresh", "viewShouldUpdate"},
            {"resetListState", "listShouldReset"},
            {"unsavedChangesNoticed", "newUnsavedChangesNoticed"},
            {"finishSaving", "saveToFileFinished"},
            {"presetsGroupChanged", "presetsGroupShouldRefresh"},
            {"presetsListChanged", "presetsListShouldRefresh"},
            {"presetsGroupChangedForDialog", "presetsGroupShouldRefreshForDialog"},
            {"presetsListChangedForDialog", "presetsListShouldRefreshForDialog"},
            {"presetsListChangedForWidget", "presetsListShouldRefreshForWidget"},
            {"presetNeedThumbnail", "saveFrameForPresetThumbnail"},
            {"sequenceItemGotPreset", "sequenceItemShouldRefreshPreset"},
            {"positionChanged", "currentPositionChanged"},
            {"presetRemoved", "presetShouldBeRemoved"},
            {"presetGroupCreated", "presetGroupShouldBeAdded"},
            {"presetGroupRemoved", "presetGroupShouldBeRemoved"},
            {"presetGroupRenamed", "presetGroupShouldBeRenamed"},
            {"currentPresetsGroupDisplayedShouldRefresh", "currentPresetsGroupDisplayedShouldUpdate"},
            {"presetRenamed", "presetShouldBeRenamed"},
            {"newPresetGroupSelected", "presetGroupSelectionShouldChange"},
            {"currentSettingsReset", "clipSettingsShouldRefresh"},
            {"sourceAndOrStockChanged", "sourceAndStockShouldRefresh"},
            {"exposureAmountChanged", "exposureAmountShouldRefresh"},
            {"kelvinAmountChanged", "kelvinAmountShouldRefresh"},
            {"stockAmountChanged", "stockAmountShouldRefresh"},
            {"curveAmountChanged", "curveAmountShouldRefresh"},
            {"grainSizeChanged", "grainShouldRefresh"},
            {"grainAmountChanged", "grainAmountShouldRefresh"},
            {"lowWheelChanged", "lowWheelShouldRefresh"},
            {"midWheelChanged", "midWheelShouldRefresh"},
            {"highWheelChanged", "highWheelShouldRefresh"},
            {"saturationAmountChanged", "saturationAmountShouldRefresh"},
            {"liftAmountChanged", "liftAmountShouldRefresh"},
            {"gammaAmountChanged", "gammaAmountShouldRefresh"},
            {"gainAmountChanged", "gainAmountShouldRefresh"},
            {"histogramSliderChanged", "histogramSliderShouldRefresh"},
            {"showOriginalChanged", "showOriginalShouldRefresh"},
            {"startPointChanged", "startingPointShouldRefresh"},
            {"endPointChanged", "endingPointShouldRefresh"},
            {"sequenceItemsReadyToBeRender", "rendererShouldStartRendering"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QByteArray(row[0]) << QByteArray(row[1]);
    }
    void eachNotificationIsRelayedAsItsOwnSignal()
    {
        QFETCH(QByteArray, notification);
        QFETCH(QByteArray, relay);
        RunningSystem system;
        Model* model = system.model();
        Controller* controller = system.controller();
        const QMetaMethod from = signalNamed(model, notification);
        const QMetaMethod to = signalNamed(controller, relay);
        QVERIFY2(from.isValid() && to.isValid(), "no such signal");

        const PointerSamples pointers;
        QVariantList values;
        QList<QGenericArgument> arguments;
        for (int i = 0; i < from.parameterCount(); ++i)
            values << sample(from.parameterType(i), pointers);
        // QGenericArgument keeps bare pointers to the type name and the data and copies neither.
        // values is therefore filled completely by the loop before this one and must stay
        // unchanged until invoke() has returned.
        for (const QVariant& value : values)
            arguments << QGenericArgument(value.typeName(), value.constData());
        // The invoke() call below is written with three arguments, and an empty one marks the end
        // of the real ones. A signal with two parameters gets one filler; one with four would make
        // invoke() return false.
        while (arguments.size() < 3)
            arguments << QGenericArgument();

        SignalRecorder recorder(controller);
        // The leading 2 is the code the SIGNAL() macro puts before a signature; QSignalSpy does
        // not accept a signal string without it.
        QSignalSpy spy(controller, QByteArray("2" + to.methodSignature()).constData());
        // The Controller lives on this thread: the relay runs inside the emission.
        QVERIFY(from.invoke(model, Qt::DirectConnection, arguments[0], arguments[1], arguments[2]));
        QCOMPARE(recorder.names(), QStringList{QString::fromLatin1(relay)});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            // The type is compared first because comparing two QVariants may convert them: an int
            // 7 would equal an unsigned 7 and hide a changed parameter type.
            QCOMPARE(spy.first().at(i).userType(), values.at(i).userType());
            QCOMPARE(spy.first().at(i), values.at(i));
        }
    }

    // Each grading request changes its own setting of the current clip, and only that one, and
    // comes back as its own refresh.
    void eachRequestChangesItsOwnSetting_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("refresh");
        // The first argument names the row and is also the label that changedFields() must report,
        // so it has to match the labels gradingFields() uses.
        const auto row = [](const char* field, const char* refresh, Request request) {
            QTest::newRow(field) << request << QString::fromLatin1(field) << QByteArray(refresh);
        };
        row("exposure", "exposureAmountShouldRefresh",
            [](Controller* c) { c->exposureAmountChangedFromUI(0.75f); });
        // Values in this table must differ from what a new clip holds, or no field would count as
        // changed. Kelvin starts at 5600, for example, so 4300 shows.
        row("kelvin", "kelvinAmountShouldRefresh",
            [](Controller* c) { c->kelvinAmountChangedFromUI(4300.0f); });
        row("stock amount", "stockAmountShouldRefresh",
            [](Controller* c) { c->stockAmountChangedFromUI(37); });
        row("curve amount", "curveAmountShouldRefresh",
            [](Controller* c) { c->curveAmountChangedFromUI(41); });
        row("grain amount", "grainAmountShouldRefresh",
            [](Controller* c) { c->grainAmountChangedFromUI(23); });
        // The three wheels take the same kind of value, so a request wired to the wrong wheel
        // would still compile. The field label and the refresh name catch it.
        row("low wheel", "lowWheelShouldRefresh", [](Controller* c) {
            c->lowWheelChangedFromUI({0.3, 1.1});
        });
        row("mid wheel", "midWheelShouldRefresh", [](Controller* c) {
            c->midWheelChangedFromUI({0.4, 2.2});
        });
        row("high wheel", "highWheelShouldRefresh", [](Controller* c) {
            c->highWheelChangedFromUI({0.2, 3.3});
        });
        row("saturation", "saturationAmountShouldRefresh",
            [](Controller* c) { c->saturationAmountChangedFromUI(1.4f); });
        row("lift", "liftAmountShouldRefresh", [](Controller* c) { c->liftAmountChangedFromUI(0.15f); });
        row("gamma", "gammaAmountShouldRefresh", [](Controller* c) { c->gammaAmountChangedFromUI(1.35f); });
        row("gain", "gainAmountShouldRefresh", [](Controller* c) { c->gainAmountChangedFromUI(0.85f); });
        row("levels", "histogramSliderShouldRefresh", [](Controller* c) {
            c->histogramSliderChangedFromUI({0.1f, 0.45f, 0.9f});
        });
    }
    void eachRequestChangesItsOwnSetting()
    {
        QFETCH(Request, request);
        QFETCH(QString, field);
        QFETCH(QByteArray, refresh);
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips);
        Controller* controller = system.controller();
        // Takes the lock for the length of one reading and returns strings, so the result stays as
        // it was when the settings change later and no lock is held while a request is under way.
        const auto fields = [&] {
            const ModelReadLock lock(controller);
            return gradingFields(*system.model()->currentItem()->getSettings());
        };
        const QStringList before = fields();

        // Attached after the clip has been added, so the refreshes that adding it may cause are
        // not counted.
        SignalRecorder recorder(controller);
        request(controller);
        // The position request records nothing and comes back after everything sent before it.
        QSignalSpy echo(controller, &Controller::currentPositionChanged);
        controller->positionChangedFromUI(1);
        QVERIFY(echo.wait(ModelAnswerMs));
        QCOMPARE(changedFields(before, fields()), QStringList{field});
        // The filter drops signals that are no setting refresh, such as the currentPositionChanged
        // of the echo. For the exposure row exactly one name, exposureAmountShouldRefresh, must be
        // left.
        const QStringList refreshes = recorder.names().filter(QStringLiteral("ShouldRefresh"));
        QCOMPARE(refreshes, QStringList{QString::fromLatin1(refresh)});
    }
};

QTEST_GUILESS_MAIN(TestControllerWiring)
#include "tst_controllerwiring.moc"
