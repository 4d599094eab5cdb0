/*
 * Writes a complete data folder from formulas and a small table of looks: a camera catalogue,
 * per-stock profile data, grain curves and plates, log tables, placeholder images and example
 * presets with thumbnails. writeAll() runs the groups in turn and stops at the first failure, and
 * file writes go through QSaveFile so that a failed one leaves no half-written target. Film data
 * payloads pass through encodeDataFile() with a seed taken from their relative path, while the
 * catalogue, log tables and images are stored as they are. ensureDataRoot() is the way in for a
 * process that needs a data root to exist before it starts reading.
 */
#include "tools/DataRootGenerator.h"

#include "film/FilmStock.h"
#include "film/LogConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <QtConcurrent>
#include <QtEndian>

#include <functional>

namespace Velora {

namespace {

// The table below fills this struct by position, without field names. Two swapped doubles would
// still compile, so a new field needs a value at the same place in each row.
struct ExampleLook
{
    const char* uuid;
    const char* name;
    const char* stock;
    // The amounts are not capped at 100: Tri-X Push has a grain amount of 150.
    int lutAmount;
    int curveAmount;
    int grainAmount;
    const char* grainScale;
    double exposure;
    double kelvin;
    // Each wheel is a radius and an angle. A radius of 0 goes with a theta of 0 in the table, and
    // theta takes both signs, from -2.0 to 2.8.
    double lowRadius, lowTheta, midRadius, midTheta, highRadius, highTheta;
    double lift, gamma, gain, saturation;
    double black, mid, white;
};

// Seven looks over distinct stocks and controls, so a reader that mixes fields up shows it.
const ExampleLook kLooks[] = {
    {"{7328380b-3977-4743-b4fd-ad6856edfbd1}",
     "Warm Vision",
     "5207",
     100,
     100,
     60,
     "35 mm Full Frame",
     0.1,
     4800,
     0.1,
     0.5,
     0.05,
     1.0,
     0.1,
     2.0,
     1.0,
     1.0,
     1.0,
     1.1,
     0.0,
     0.5,
     1.0},
    {"{914367a7-0d14-498f-b590-9e3400d5d0ee}",
     "Cool Night",
     "5213",
     80,
     90,
     40,
     "Super 35",
     -0.3,
     7200,
     0.2,
     -2.0,
     0.0,
     0.0,
     0.05,
     -1.5,
     0.95,
     1.05,
     0.98,
     0.9,
     0.02,
     0.48,
     0.97},
    {"{94e9bc6c-623a-4d78-8215-7ee8e8ff626d}",
     "Pastel Day",
     "FujiAstia100",
     70,
     60,
     30,
     "35 mm Academy",
     0.2,
     5600,
     0.0,
     0.0,
     0.1,
     2.5,
     0.0,
     0.0,
     1.05,
     0.95,
     1.0,
     0.8,
     0.0,
     0.52,
     1.0},
    {"{9adbbe10-46bc-4f98-87c6-8005385bddbc}",
     "Velvet Pop",
     "FujiVelvia100",
     100,
     100,
     20,
     "35 mm Full Frame",
     0.0,
     5200,
     0.0,
     0.0,
     0.0,
     0.0,
     0.15,
     0.8,
     1.0,
     1.0,
     1.1,
     1.4,
     0.04,
     0.5,
     0.96},
    {"{9d7ddc7c-e682-497b-9dbe-8b235862cfa8}",
     "Tri-X Push",
     "KodakTriX",
     100,
     100,
     150,
     "16 mm",
     0.4,
     5600,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.9,
     1.2,
     1.05,
     1.0,
     0.06,
     0.45,
     0.94},
    {"{9ebd8443-b412-4c8e-975c-3321fbc86421}",
     "Portrait Soft",
     "KodakPortra",
     90,
     80,
     50,
     "Super 16",
     0.05,
     5000,
     0.05,
     1.2,
     0.03,
     0.6,
     0.0,
     0.0,
     1.0,
     1.0,
     0.97,
     0.95,
     0.0,
     0.5,
     1.0},
    {"{9f54c556-2459-41c1-bce5-6fd467b71763}",
     "Instant Memory",
     "Polaroid",
     100,
     70,
     100,
     "Super 8",
     -0.1,
     6100,
     0.12,
     2.8,
     0.08,
     -0.4,
     0.1,
     1.9,
     1.1,
     0.9,
     0.95,
     0.85,
     0.08,
     0.55,
     0.92},
};

QString fixed(double value)
{
    // QString::number ignores the user's locale, so the decimal sign is a point everywhere: 4800
    // becomes 4800.000000.
    return QString::number(value, 'f', 6);
}

void writeWheel(QXmlStreamWriter& xml, const char* element, double radius, double theta)
{
    xml.writeStartElement(QLatin1String(element));
    xml.writeTextElement(QStringLiteral("Radius"), fixed(radius));
    xml.writeTextElement(QStringLiteral("Theta"), fixed(theta));
    xml.writeEndElement();
}

// Writes one complete ClipSettings element into the Preset that writeExamplePresets() has open.
// The end calls close whatever was opened last, so each start needs its own end here, or the
// following presets would nest inside this one.
void writeClipSettings(QXmlStreamWriter& xml, const ExampleLook& look)
{
    xml.writeStartElement(QStringLiteral("ClipSettings"));
    xml.writeTextElement(QStringLiteral("StockName"), QLatin1String(look.stock));
    // Converted to text in decimal, so the file holds 825250895 and not the hex form.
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

// One file to write: its path below the data root and how to make its stored bytes.
struct FileJob
{
    QString path;
    // Called on a worker thread, so it must own what it uses. The bytes are made only when the job
    // runs, which avoids holding all files in memory at once.
    std::function<QByteArray()> bytes;
    bool written = false;
};

// Builds one attribute with a leading space, so that calls can be put straight after a tag name.
// The value is escaped, so a quote or an angle bracket in a name cannot end the attribute or the
// tag. The two-argument form of arg() fills both places in one pass, so a percent sign in the
// value is not taken for a place marker.
QString quoted(const char* name, const char* value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), QString::fromUtf8(value).toHtmlEscaped());
}

} // namespace

// cleanPath drops a trailing slash, so the root has a single separator whichever way the folder
// was given.
DataRootGenerator::DataRootGenerator(const QString& programDataFolder)
    : m_dataRoot(QDir::cleanPath(programDataFolder) + QStringLiteral("/Zentarine"))
{
}

// Keeps an existing data root as it is, judging by the folder alone and not by its contents.
// Otherwise it fills scratch and points PROGRAMDATA there for the whole process. Call it before
// other code reads that variable, and keep scratch alive as long as the data is in use, because
// QTemporaryDir by default deletes its folder when destroyed.
bool DataRootGenerator::ensureDataRoot(QTemporaryDir* scratch)
{
    const QString programData = qEnvironmentVariable("PROGRAMDATA");
    if (!programData.isEmpty() && QDir(programData + QStringLiteral("/Zentarine")).exists())
        return true;
    if (!scratch->isValid() || !DataRootGenerator(scratch->path()).writeAll())
        return false;
    // Set only after everything was written, so a failure leaves the variable as it was.
    qputenv("PROGRAMDATA", QFile::encodeName(scratch->path()));
    return true;
}

bool DataRootGenerator::writeAll()
{
    // The chain stops at the first failure; files written up to then stay in place.
    return writeFilmData() && writePlaceholders() && writeExamplePresets();
}

bool DataRootGenerator::writeFilmData()
{
    return writeCatalogue() && writeProfileData() && writeGrainCurves() && writeGrainPlates() &&
           writeLogTables();
}

bool DataRootGenerator::writeFile(const QString& relativePath, const QByteArray& bytes) const
{
    const QString path = m_dataRoot + QLatin1Char('/') + relativePath;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(). A short write skips
    // the commit, and the temporary file is dropped with the object.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The path does double duty: it names the file and gives the seed for its substitution block. Both
// must come from the same string, as they also do in writeProfileData().
bool DataRootGenerator::writeDataFile(const QString& relativePath, const QByteArray& payload) const
{
    return writeFile(relativePath, encodeDataFile(payload, FilmDataFormulas::seedOf(relativePath)));
}

bool DataRootGenerator::writeCatalogueText(const QByteArray& text, int version) const
{
    // The version is padded with zeros to three digits: 2 gives cameraList_v002.xml.
    return writeFile(QStringLiteral("Resources/cameraList_v%1.xml").arg(version, 3, 10, QLatin1Char('0')),
                     text);
}

bool DataRootGenerator::writeCatalogue()
{
    return writeCatalogueText(catalogueText(FilmDataFormulas::profiles()));
}

// Makes one file for each pair of installed profile and film stock. The jobs are collected first
// and then run in parallel, so the payload functions must allow calls from several threads at
// once.
bool DataRootGenerator::writeProfileData()
{
    QVector<FileJob> jobs;
    for (const FilmDataFormulas::Profile& profile : FilmDataFormulas::profiles()) {
        // Such a profile gets no data files, though writeCatalogue() still lists it.
        if (profile.route == FilmDataFormulas::Profile::NotInstalled)
            continue;
        // The route decides which kind of file a profile gets: transforms or LUTs, not both.
        const bool transforms = profile.route == FilmDataFormulas::Profile::Transforms;
        for (const FilmStock& stock : FilmStockTable) {
            const QString code = QLatin1String(stock.code);
            const QString id = QLatin1String(profile.id);
            const QString path = transforms ? transformPath(profile, code) : lutPath(profile, code);
            jobs.append({path,
                         [=] {
                             // Captured by value, because the loop variables are gone by the time
                             // the job runs. The seed uses the relative path, the same one
                             // writeFile() receives.
                             const QByteArray payload = transforms
                                                            ? FilmDataFormulas::transformPayload(id, code)
                                                            : FilmDataFormulas::lutPayload(id, code);
                             return encodeDataFile(payload, FilmDataFormulas::seedOf(path));
                         },
                         false});
        }
    }
    // Nearly all of the installation's bytes: written on every core.
    QtConcurrent::blockingMap(jobs, [this](FileJob& job) { job.written = writeFile(job.path, job.bytes()); });
    // blockingMap has waited for all jobs, so the flags are final. Each job sets only its own
    // flag, which needs no lock; one failure does not stop the others but makes the result false.
    return std::all_of(jobs.begin(), jobs.end(), [](const FileJob& job) { return job.written; });
}

// Grain curves depend on the stock alone, so there is one per stock and none per camera profile.
bool DataRootGenerator::writeGrainCurves()
{
    for (const FilmStock& stock : FilmStockTable) {
        const QString code = QLatin1String(stock.code);
        if (!writeDataFile(grainCurvePath(code), FilmDataFormulas::grainCurvePayload(code)))
            return false;
    }
    return true;
}

bool DataRootGenerator::writeGrainPlates()
{
    for (const FilmDataFormulas::Plate& plate : FilmDataFormulas::plates()) {
        // Two layers: the pixels get a raw image header, and then header and pixels together are
        // encoded. A reader has to undo the substitution before it can read the width or height.
        const QByteArray contents = rawImageFile(plate.pixelFormat, plate.width, plate.height,
                                                 FilmDataFormulas::grainPlatePixels(plate));
        if (!writeDataFile(grainPlatePath(QLatin1String(plate.name)), contents))
            return false;
    }
    return true;
}

bool DataRootGenerator::writeLogTables()
{
    // The names come from LogConverter, so a rename there carries over to the files written here.
    return writeFile(QStringLiteral("Resources/") + QLatin1String(LogConverter::cvToLogFileName()),
                     FilmDataFormulas::cvToLogTable()) &&
           writeFile(QStringLiteral("Resources/") + QLatin1String(LogConverter::logToCVFileName()),
                     FilmDataFormulas::logToCvTable());
}

// Replaces each payload byte by its position in a 256-byte block and appends that block, so the
// result is 256 bytes longer than the payload. If entry 7 of the block is 0x41, the byte 0x41 is
// stored as 7, and looking up entry 7 gives 0x41 back. An empty payload yields the block alone.
QByteArray DataRootGenerator::encodeDataFile(const QByteArray& payload, uint32_t seed)
{
    const QByteArray block = FilmDataFormulas::substitutionBlock(seed);
    // The inverse of the block. It is filled completely only if the block holds each byte value
    // exactly once, which the encoding relies on.
    uchar position[256];
    for (int i = 0; i < 256; ++i)
        position[uchar(block.at(i))] = uchar(i);
    QByteArray stored(payload.size(), Qt::Uninitialized);
    const uchar* in = reinterpret_cast<const uchar*>(payload.constData());
    uchar* out = reinterpret_cast<uchar*>(stored.data());
    for (int i = 0; i < payload.size(); ++i)
        out[i] = position[in[i]];
    return stored + block;
}

// Lays out a 1024-byte header with four 4-byte fields, magic, pixel format, width and height, and
// then the pixels from offset 1024. The numbers are little-endian whatever the machine. The size
// of pixels is not compared with width and height, so the caller must pass matching values.
QByteArray DataRootGenerator::rawImageFile(uint32_t pixelFormat, uint32_t width, uint32_t height,
                                           const QByteArray& pixels, const QByteArray& magic)
{
    // The unread part of the header is filled, so that a reader depending on it shows.
    QByteArray header(1024, char(0xA5));
    // Padded with zeros or cut to exactly four bytes; any other length would shift the rest of the
    // header and the pixels.
    header.replace(0, 4, magic.leftJustified(4, '\0', true));
    qToLittleEndian<uint32_t>(pixelFormat, header.data() + 4);
    qToLittleEndian<uint32_t>(width, header.data() + 8);
    qToLittleEndian<uint32_t>(height, header.data() + 12);
    return header + pixels;
}

QString DataRootGenerator::transformPath(const FilmDataFormulas::Profile& profile, const QString& stockCode)
{
    const QString stem = QLatin1String(profile.transformStem);
    // The stem is both folder and file prefix: stem X and stock 5207 give Profiles/X/X_5207.tin.
    // LUT files, by contrast, share one folder.
    return QStringLiteral("Profiles/%1/%1_%2.tin").arg(stem, stockCode);
}

QString DataRootGenerator::lutPath(const FilmDataFormulas::Profile& profile, const QString& stockCode)
{
    return QStringLiteral("LUTS_V1/%1_%2.bin").arg(QLatin1String(profile.lutStem), stockCode);
}

QString DataRootGenerator::grainCurvePath(const QString& stockCode)
{
    return QStringLiteral("Resources/%1.emoGrain").arg(stockCode);
}

QString DataRootGenerator::grainPlatePath(const QString& plateName)
{
    return QStringLiteral("Resources/%1.bin").arg(plateName);
}

// Turns the flat profile list into nested elements by comparing each entry with its neighbours.
// Entries of one manufacturer, and within it of one model, must therefore stand next to each
// other; otherwise the same element is opened a second time. For models A, A, B the first A opens
// the element, the second closes it, and B does both. An empty list gives just the outer element.
QByteArray DataRootGenerator::catalogueText(const QList<FilmDataFormulas::Profile>& profiles)
{
    // The scanner needs each element closed by its own end tag and attributes in this order.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manufacturers>\n");
    for (int i = 0; i < profiles.size(); ++i) {
        const FilmDataFormulas::Profile& p = profiles.at(i);
        const FilmDataFormulas::Profile* previous = i > 0 ? &profiles.at(i - 1) : nullptr;
        const FilmDataFormulas::Profile* next = i + 1 < profiles.size() ? &profiles.at(i + 1) : nullptr;
        const bool newManufacturer = !previous || qstrcmp(previous->manufacturer, p.manufacturer) != 0;
        // A new manufacturer always starts a new model, even if the model name repeats. Testing it
        // first also keeps previous from being read when it is null.
        const bool newModel = newManufacturer || qstrcmp(previous->model, p.model) != 0;
        const bool lastOfManufacturer = !next || qstrcmp(next->manufacturer, p.manufacturer) != 0;
        const bool lastOfModel = lastOfManufacturer || qstrcmp(next->model, p.model) != 0;
        if (newManufacturer)
            text += QStringLiteral("    <manufacturer%1>\n        <models>\n")
                        .arg(quoted("name", p.manufacturer));
        // The model id is taken from the first profile of the group; ids in the later ones are not
        // looked at.
        if (newModel)
            text += QStringLiteral("            <model%1%2>\n                <profiles>\n")
                        .arg(quoted("name", p.model), quoted("id", p.modelId));
        // bin and tin carry the same stems from which lutPath() and transformPath() build file
        // names, so catalogue and files have to use the same profile list.
        text += QStringLiteral("                    <profile%1%2%3%4%5></profile>\n")
                    .arg(quoted("abbr", p.abbreviation), quoted("name", p.name), quoted("bin", p.lutStem),
                         quoted("tin", p.transformStem), quoted("id", p.id));
        // The model is closed before the manufacturer, in reverse order of opening.
        if (lastOfModel)
            text += QStringLiteral("                </profiles>\n            </model>\n");
        if (lastOfManufacturer)
            text += QStringLiteral("        </models>\n    </manufacturer>\n");
    }
    text += QStringLiteral("</manufacturers>\n");
    return text.toUtf8();
}

// Starts from the full valid catalogue and damages it in one way, so a reader's failure can be
// traced to that defect. The replace() calls change every occurrence, not just the first.
QByteArray DataRootGenerator::malformedCatalogue(CatalogueDefect defect)
{
    QByteArray text = catalogueText(FilmDataFormulas::profiles());
    const int end = text.indexOf("</manufacturers>");
    switch (defect) {
    case CatalogueDefect::NoManufacturersClose:
        return text.replace("</manufacturers>", "");
    case CatalogueDefect::NoManufacturerClose:
        // The closing bracket in the pattern keeps the outer manufacturers end tag from matching.
        return text.replace("</manufacturer>", "");
    case CatalogueDefect::NoModelsContainer:
        // Only the opening tags go; their end tags stay behind without a partner.
        return text.replace("<models>", "");
    case CatalogueDefect::NoModelClose:
        return text.replace("</model>", "");
    case CatalogueDefect::NoProfileClose:
        return text.replace("</profile>", "");
    case CatalogueDefect::EmptyTransformStem: {
        const int tin = text.indexOf("tin=\"");
        // 5 is the length of the searched text, so this clears what stands between the quotes and
        // keeps the attribute itself. Only the first profile is changed.
        return text.remove(tin + 5, text.indexOf('"', tin + 5) - (tin + 5));
    }
    case CatalogueDefect::NulInside:
        return text.insert(end / 2, '\0');
    case CatalogueDefect::NulAfterEnd:
        // 16 is the length of the outer end tag, so the text goes in right behind it. The zero
        // byte is added separately because a C string starting with one would count as empty.
        return text.insert(end + 16, QByteArray(1, '\0') + "<manufacturer name=\"Junk\">");
    case CatalogueDefect::IdBeforeName: {
        // The space in the pattern skips the models container. An angle bracket inside a name is
        // escaped by quoted(), so the next one found does end the tag.
        const int model = text.indexOf("<model ");
        const int close = text.indexOf('>', model);
        const QByteArray tag = text.mid(model, close - model);
        const int id = tag.indexOf(" id=");
        // Puts the part from the id onwards before the part with the name; 6 is the length of the
        // tag's opening up to the first space.
        return text.replace(model, tag.size(), "<model" + tag.mid(id) + tag.mid(6, id - 6));
    }
    case CatalogueDefect::Truncated:
        return text.left(text.size() / 2);
    }
    return text;
}

bool DataRootGenerator::writeTiff(const QImage& image, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The format is named because the targets end in .bin or .vlthumb, which tell QImage nothing.
    // If saving fails, for instance without a TIFF plugin, commit() is not reached and no file
    // appears.
    return image.save(&file, "TIFF") && file.commit();
}

QImage DataRootGenerator::placeholderImage(bool invalidClip)
{
    // The pixels start out undefined; the gradient fill below covers the whole image.
    QImage image(960, 540, QImage::Format_RGBA8888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0.0, invalidClip ? QColor(90, 20, 24) : QColor(28, 30, 36));
    gradient.setColorAt(1.0, invalidClip ? QColor(30, 6, 8) : QColor(8, 8, 10));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(230, 230, 230));
    QFont font = painter.font();
    // A size in pixels keeps the text equally large on any screen resolution setting.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter,
                     invalidClip ? QStringLiteral("This clip cannot be read") : QStringLiteral("Velora"));
    // Finishes painting before the image is handed back.
    painter.end();
    return image;
}

// Gives a gradient that is the same on each run but shifted per index, so mixed-up thumbnails can
// be told apart. The mask wraps values over 255: at the top left corner index 1 gives 37, 71, 113,
// and index 7 gives 3, 241, 23.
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

// Spreads thumbnails over three folder levels named by the first three digits of the UUID. The
// folders use lower case and the file name upper case: 94e9bc6c... goes to
// thumbnails/9/4/e/94E9BC6C..., which matters where file names are case-sensitive.
QString DataRootGenerator::thumbnailPath(const QString& presetsFolder, const QUuid& uuid)
{
    const QString text = uuid.toString(QUuid::WithoutBraces);
    return QDir::cleanPath(presetsFolder) +
           QStringLiteral("/thumbnails/%1/%2/%3/").arg(text.at(0)).arg(text.at(1)).arg(text.at(2)) +
           text.toUpper() + QStringLiteral(".vlthumb");
}

QList<QUuid> DataRootGenerator::exampleThumbnailUuids()
{
    // The null UUID comes first, so it gets thumbnail index 0 and the looks get 1 to 7 in table
    // order. Its path is thumbnails/0/0/0.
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

// Writes the preset group first and the thumbnails after it. A failure among the thumbnails
// returns false but leaves the finished preset file in place.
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
    // Taken from the table itself, so the count follows when a look is added or removed.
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
    // The writer remembers a failed write instead of reporting it per call, so one check before
    // the commit covers the whole document.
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
