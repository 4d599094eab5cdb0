#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace Velora {

namespace {

struct ExampleLook
{
    const char* uuid;
    const char* name;
    const char* stock;
    int lutAmount;
    int curveAmount;
    int grainAmount;
    const char* grainScale;
    double exposure;
    double kelvin;
    double lowRadius, lowTheta, midRadius, midTheta, highRadius, highTheta;
    double lift, gamma, gain, saturation;
    double black, mid, white;
};

// Seven looks over distinct stocks and controls, so a reader that mixes fields up shows it.
const ExampleLook kLooks[] = {
    {"{7328380b-3977-4743-b4fd-ad6856edfbd1}", "Warm Vision", "5207", 100, 100, 60, "35 mm Full Frame", 0.1, 4800,
     0.1, 0.5, 0.05, 1.0, 0.1, 2.0, 1.0, 1.0, 1.0, 1.1, 0.0, 0.5, 1.0},
    {"{914367a7-0d14-498f-b590-9e3400d5d0ee}", "Cool Night", "5213", 80, 90, 40, "Super 35", -0.3, 7200, 0.2,
     -2.0, 0.0, 0.0, 0.05, -1.5, 0.95, 1.05, 0.98, 0.9, 0.02, 0.48, 0.97},
    {"{94e9bc6c-623a-4d78-8215-7ee8e8ff626d}", "Pastel Day", "FujiAstia100", 70, 60, 30, "35 mm Academy", 0.2,
     5600, 0.0, 0.0, 0.1, 2.5, 0.0, 0.0, 1.05, 0.95, 1.0, 0.8, 0.0, 0.52, 1.0},
    {"{9adbbe10-46bc-4f98-87c6-8005385bddbc}", "Velvet Pop", "FujiVelvia100", 100, 100, 20, "35 mm Full Frame",
     0.0, 5200, 0.0, 0.0, 0.0, 0.0, 0.15, 0.8, 1.0, 1.0, 1.1, 1.4, 0.04, 0.5, 0.96},
    {"{9d7ddc7c-e682-497b-9dbe-8b235862cfa8}", "Tri-X Push", "KodakTriX", 100, 100, 150, "16 mm", 0.4, 5600, 0.0,
     0.0, 0.0, 0.0, 0.0, 0.0, 0.9, 1.2, 1.05, 1.0, 0.06, 0.45, 0.94},
    {"{9ebd8443-b412-4c8e-975c-3321fbc86421}", "Portrait Soft", "KodakPortra", 90, 80, 50, "Super 16", 0.05,
     5000, 0.05, 1.2, 0.03, 0.6, 0.0, 0.0, 1.0, 1.0, 0.97, 0.95, 0.0, 0.5, 1.0},
    {"{9f54c556-2459-41c1-bce5-6fd467b71763}", "Instant Memory", "Polaroid", 100, 70, 100, "Super 8", -0.1, 6100,
     0.12, 2.8, 0.08, -0.4, 0.1, 1.9, 1.1, 0.9, 0.95, 0.85, 0.08, 0.55, 0.92},
};

QString fixed(double value)
{
    return QString::number(value, 'f', 6);
}

void writeWheel(QXmlStreamWriter& xml, const char* element, double radius, double theta)
{
    xml.writeStartElement(QLatin1String(element));
    xml.writeTextElement(QStringLiteral("Radius"), fixed(radius));
    xml.writeTextElement(QStringLiteral("Theta"), fixed(theta));
    xml.writeEndElement();
}

void writeClipSettings(QXmlStreamWriter& xml, const ExampleLook& look)
{
    xml.writeStartElement(QStringLiteral("ClipSettings"));
    xml.writeTextElement(QStringLiteral("StockName"), QLatin1String(look.stock));
    xml.writeTextElement(QStringLiteral("ProfileID"), QString::number(0x3130544Fu));
    xml.writeTextElement(QStringLiteral("CameraModel"), QStringLiteral("Default Default"));
    xml.writeTextElement(QStringLiteral("CameraID"), QStringLiteral("DEF0"));
    xml.writeTextElement(QStringLiteral("StockAmount"), QString::number(look.lutAmount));
    xml.writeTextElement(QStringLiteral("CurveAmount"), QString::number(look.curveAmount));
    xml.writeTextElement(QStringLiteral("GrainAmount"), QString::number(look.grainAmount));
    xml.writeTextElement(QStringLiteral("GrainScale"), QLatin1String(look.grainScale));
    xml.writeTextElement(QStringLiteral("Exposure"), fixed(look.exposure));
    xml.writeTextElement(QStringLiteral("Kelvin"), fixed(look.kelvin));
    xml.writeStartElement(QStringLiteral("ColorWheels"));
    writeWheel(xml, "Low", look.lowRadius, look.lowTheta);
    writeWheel(xml, "Mid", look.midRadius, look.midTheta);
    writeWheel(xml, "High", look.highRadius, look.highTheta);
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("Lift"), fixed(look.lift));
    xml.writeTextElement(QStringLiteral("Gamma"), fixed(look.gamma));
    xml.writeTextElement(QStringLiteral("Gain"), fixed(look.gain));
    xml.writeTextElement(QStringLiteral("Saturation"), fixed(look.saturation));
    xml.writeStartElement(QStringLiteral("Histogram"));
    xml.writeTextElement(QStringLiteral("Black"), fixed(look.black));
    xml.writeTextElement(QStringLiteral("Mid"), fixed(look.mid));
    xml.writeTextElement(QStringLiteral("White"), fixed(look.white));
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("Original"), QStringLiteral("0"));
    xml.writeEndElement();
}

} // namespace

DataRootGenerator::DataRootGenerator(const QString& programDataFolder)
    : m_dataRoot(QDir::cleanPath(programDataFolder) + QStringLiteral("/Zentarine"))
{
}

bool DataRootGenerator::writeAll()
{
    return writePlaceholders() && writeExamplePresets();
}

bool DataRootGenerator::writeTiff(const QImage& image, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return image.save(&file, "TIFF") && file.commit();
}

QImage DataRootGenerator::placeholderImage(bool invalidClip)
{
    QImage image(960, 540, QImage::Format_RGBA8888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0.0, invalidClip ? QColor(90, 20, 24) : QColor(28, 30, 36));
    gradient.setColorAt(1.0, invalidClip ? QColor(30, 6, 8) : QColor(8, 8, 10));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(230, 230, 230));
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter,
                     invalidClip ? QStringLiteral("This clip cannot be read") : QStringLiteral("Velora"));
    painter.end();
    return image;
}

QImage DataRootGenerator::thumbnailImage(int index)
{
    QImage image(512, 256, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int r = (x / 2 + index * 37) & 0xFF;
            const int g = (y + index * 71) & 0xFF;
            const int b = ((x + y) / 3 + index * 113) & 0xFF;
            image.setPixelColor(x, y, QColor(r, g, b));
        }
    }
    return image;
}

QString DataRootGenerator::thumbnailPath(const QString& presetsFolder, const QUuid& uuid)
{
    const QString text = uuid.toString(QUuid::WithoutBraces);
    return QDir::cleanPath(presetsFolder) + QStringLiteral("/thumbnails/%1/%2/%3/")
                                                .arg(text.at(0))
                                                .arg(text.at(1))
                                                .arg(text.at(2)) +
           text.toUpper() + QStringLiteral(".vlthumb");
}

QList<QUuid> DataRootGenerator::exampleThumbnailUuids()
{
    QList<QUuid> uuids{QUuid()};
    for (const ExampleLook& look : kLooks)
        uuids.append(QUuid(QLatin1String(look.uuid)));
    return uuids;
}

bool DataRootGenerator::writePlaceholders()
{
    return writeTiff(placeholderImage(false), resourcesFolder() + QStringLiteral("/placeholderVL.bin")) &&
           writeTiff(placeholderImage(true), resourcesFolder() + QStringLiteral("/placeholderIF.bin"));
}

bool DataRootGenerator::writeExamplePresets()
{
    const QString folder = examplePresetsFolder();
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(folder + QStringLiteral("/examples.vlpreset"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("PresetGroup"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Examples"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("General"));
    xml.writeTextElement(QStringLiteral("FileVersion"), QStringLiteral("1.0"));
    xml.writeTextElement(QStringLiteral("StandaloneVersion"), QStringLiteral("1.02.30"));
    xml.writeTextElement(QStringLiteral("HostOS"), QStringLiteral("Velora data generator"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Presets"));
    xml.writeAttribute(QStringLiteral("total-items"), QString::number(std::size(kLooks)));
    int number = 1;
    for (const ExampleLook& look : kLooks) {
        xml.writeStartElement(QStringLiteral("Preset"));
        xml.writeTextElement(QStringLiteral("PresetUUID"), QLatin1String(look.uuid));
        xml.writeTextElement(QStringLiteral("PresetName"), QLatin1String(look.name));
        xml.writeTextElement(QStringLiteral("PresetNumber"), QString::number(number++));
        writeClipSettings(xml, look);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit())
        return false;

    int index = 0;
    for (const QUuid& uuid : exampleThumbnailUuids()) {
        if (!writeTiff(thumbnailImage(index++), thumbnailPath(folder, uuid)))
            return false;
    }
    return true;
}

} // namespace Velora
