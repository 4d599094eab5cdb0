/*
 * Makes presets, groups, pictures and files whose content follows from the arguments alone, so a
 * test can build the same thing twice and compare. placeGroup() chains the steps: build a group,
 * serialise it through the program's own PresetsFileWriter, and write the bytes to disk.
 */
#include "tests/support/PresetFixtures.h"

#include "presets/PresetsFileWriter.h"
#include "records/ClipSettings.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <memory>

namespace Velora::Test {

// The seed spreads over three settings: 0.5 gives exposure 0.5, saturation 1.05 and grain amount
// 5.
Preset* PresetFixtures::newPreset(const QString& name, int number, float seed)
{
    auto* preset = new Preset;
    preset->setName(name);
    preset->setNumber(number);
    auto* settings = new ClipSettings;
    settings->setExposure(seed);
    settings->setSaturation(1.0f + seed / 10.0f);
    settings->setGrainAmount(int(seed * 10));
    preset->setSettings(settings);
    return preset;
}

PresetGroup* PresetFixtures::newGroup(int id, const QString& name, int count)
{
    auto* group = new PresetGroup(id, name);
    // Numbers and names count from 1, and the seeds rise by 0.25, so no two presets of a group
    // share an exposure.
    for (int i = 0; i < count; ++i)
        group->addPreset(newPreset(QStringLiteral("Look %1").arg(i + 1), i + 1, 0.25f * float(i + 1)));
    return group;
}

QByteArray PresetFixtures::documentOf(const PresetGroup* group)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PresetsFileWriter writer;
    return writer.writeGroupToFile(&buffer, group, false) ? buffer.data() : QByteArray();
}

// The seed shifts red by 41 and green by 1 per step, wrapping at 256, while blue depends on the
// position alone.
QImage PresetFixtures::picture(int seed)
{
    QImage image(512, 256, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y,
                                QColor((x + seed * 41) & 0xFF, (y * 3 + seed) & 0xFF, (x ^ y) & 0xFF, 255));
    }
    return image;
}

bool PresetFixtures::writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile puts the file in place only on commit(), so a failed write leaves an earlier file
    // as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool PresetFixtures::placeGroup(const QString& folder, const QString& fileName, int id, const QString& name,
                                int count)
{
    std::unique_ptr<PresetGroup> group(newGroup(id, name, count));
    return writeFile(folder + "/" + fileName, documentOf(group.get()));
}

QByteArray PresetFixtures::readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Velora::Test
