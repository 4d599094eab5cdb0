#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Velora {
class PresetGroup;
class Preset;
} // namespace Velora

namespace Velora::Test {

// Presets, groups and group documents for the preset tests.
class PresetFixtures
{
public:
    // A preset with settings of its own that differ from the defaults by seed.
    static Preset* newPreset(const QString& name, int number, float seed);
    // A group holding count such presets, numbered from 1.
    static PresetGroup* newGroup(int id, const QString& name, int count);
    // The group as the writer makes it; empty when writing fails.
    static QByteArray documentOf(const PresetGroup* group);
    // A distinct 512 x 256 picture for each seed.
    static QImage picture(int seed);
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // Writes a group of count presets straight into the folder, as an earlier run would have
    // left it; false when it could not be written (a full disk).
    static bool placeGroup(const QString& folder, const QString& fileName, int id, const QString& name,
                           int count);
    static QByteArray readFile(const QString& path);
};

} // namespace Velora::Test
