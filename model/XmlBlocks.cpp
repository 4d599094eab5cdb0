/*
 * Writes the general block and a clip's settings as XML elements and reads them back. Reading asks
 * an XmlChildWalk for one named child after another, in the order in which the writing side emits
 * them, so both sides must change together. In a clip's settings a missing field or an unreadable
 * number rejects the record, while a number out of range is clamped. Colour wheels and histogram
 * are more lenient: they return what they could read and leave the rest at its defaults. A
 * rejected record is replaced by a default one, unless the XML itself is broken.
 */
#include "model/XmlBlocks.h"

#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "model/XmlChildWalk.h"
#include "records/ClipSettings.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSysInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace Velora {

namespace {

// Bound for the wheel angle on reading. An angle of exactly this value is written with six
// decimals as 3.141593, slightly more, and the clamp brings it back.
constexpr float Pi = 3.1415927f;

// Numbers in the C locale, clamped to their range; "nan" and "inf" are as unreadable as any
// other text.
bool parseNumber(const QString& text, double low, double high, float* value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    // The conversion accepts "inf" and "nan" as numbers; without this test "inf" would be clamped
    // to the upper limit and pass for a real value.
    if (!ok || !std::isfinite(number))
        return false;
    *value = float(std::clamp(number, low, high));
    return true;
}

// Whole numbers only: with a range of 0 to 100, "150" gives 100, but "99.5" is unreadable. So is a
// number too large for an int, such as 3000000000, which fails instead of being clamped.
bool parseNumber(const QString& text, double low, double high, int32_t* value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        return false;
    *value = std::clamp(number, int(low), int(high));
    return true;
}

QString real(double value)
{
    // Fixed notation with a dot in any locale, so 1.25 becomes "1.250000". Differences below the
    // sixth decimal are lost in the file.
    return QString::number(value, 'f', 6);
}

// Loads the catalogue on first use. Callers must expect null for an id without an entry: the
// writer fails on it, the reader only reports it and goes on.
const ProfileInfo* catalogueProfile(uint32_t sourceType)
{
    CameraListHelper* catalogue = CameraListHelper::instance();
    if (!catalogue->isLoaded())
        catalogue->load();
    return catalogue->getProfile(sourceType);
}

// One row of a table for readNumbers(): the element's name, the message for a failure, the
// accepted range and the setter. T picks the parseNumber() overload, so it has to be the setter's
// parameter type.
template <typename T> struct NumberField
{
    const char* name;
    const char* message;
    double low;
    double high;
    void (ClipSettings::*set)(T);
};

// A run of numeric children in order; false (after the element's message) at the first one
// missing or unreadable.
template <typename T>
bool readNumbers(XmlChildWalk& walk, ClipSettings* settings, std::initializer_list<NumberField<T>> fields)
{
    // The setters of the fields before a failing one have already run, so the record is then
    // partly filled.
    for (const NumberField<T>& field : fields) {
        T value{};
        if (!walk.next(QLatin1String(field.name)) ||
            !parseNumber(walk.text(), field.low, field.high, &value)) {
            qDebug() << field.message;
            return false;
        }
        (settings->*field.set)(value);
    }
    return true;
}

// A text child that must be there; its message when it is not.
bool readText(XmlChildWalk& walk, const char* name, const char* message, QString* text)
{
    if (!walk.next(QLatin1String(name))) {
        qDebug() << message;
        return false;
    }
    *text = walk.text();
    return true;
}

// A value child of a sub-block: false when the child is not there (the caller stops); an
// unreadable value logs the message and reads as 0.
bool readSubValue(XmlChildWalk& walk, const char* name, const char* message, double low, double high,
                  float* value)
{
    if (!walk.next(QLatin1String(name))) {
        qDebug() << message;
        return false;
    }
    // The 0 used for an unreadable value is not clamped, so a range passed in here has to contain
    // 0, as those of the wheels and the histogram do.
    if (!parseNumber(walk.text(), low, high, value)) {
        qDebug() << message;
        *value = 0.0f;
    }
    return true;
}

// Fills the record in file order and stops at the first child that is missing or unreadable. The
// record may then be half filled; parseClipSettings() deletes it.
bool readClipSettings(QXmlStreamReader& xml, XmlChildWalk& walk, ClipSettings* settings)
{
    QString text;
    if (!readText(walk, "StockName", "StockName reading error!", &text))
        return false;
    // A stock name that is not known does not reject the record: the clip gets 5207 instead.
    settings->setStockName(FilmStockHelper::instance()->isKnownStockName(text) ? text
                                                                               : QStringLiteral("5207"));

    if (!readText(walk, "ProfileID", "ProfileID reading error!", &text))
        return false;
    bool ok = false;
    // Ids are four bytes read as an unsigned number; a file written with signed ids still reads.
    uint32_t profile = text.toUInt(&ok);
    // For example, "-2" is no unsigned number; read as signed and converted, it becomes
    // 4294967294, the same four bytes.
    if (!ok)
        profile = uint32_t(text.toInt(&ok));
    if (!ok) {
        qDebug() << "ProfileID reading to integer error!";
        return false;
    }
    // Both children are read before the profile is looked up, because the walk follows the file's
    // order and the message below needs the model's name.
    QString cameraModel;
    if (!readText(walk, "CameraModel", "CameraModel reading error!", &cameraModel) ||
        !readText(walk, "CameraID", "CameraID reading error!", &text))
        return false;
    // Set before the lookup and kept whatever it finds, so a clip with a missing profile still
    // loads with the id from its file.
    settings->setSourceType(profile);
    if (!catalogueProfile(profile)) {
        // The dialog shows rich text: the file's words are shown, never interpreted.
        qCritical().noquote()
            << QStringLiteral("The %1 profile is not installed on your system.<br /><br />Please download it "
                              "from the application or by clicking <a href='%2'>here.</a>")
                   .arg(cameraModel.toHtmlEscaped(), XmlBlocks::profileDownloadPage().toHtmlEscaped());
    }

    // The type is spelled out because it cannot be deduced from nested braces. These three are
    // whole numbers; the real ones further down need a call of their own.
    if (!readNumbers<int32_t>(
            walk, settings,
            {{"StockAmount", "StockAmount reading error!", 0, 100, &ClipSettings::setStockLUTAmount},
             {"CurveAmount", "CurveAmount reading error!", 0, 100, &ClipSettings::setStockCurveAmount},
             {"GrainAmount", "Grain Amount reading error!", 0, 200, &ClipSettings::setGrainAmount}}))
        return false;
    if (!readText(walk, "GrainScale", "GrainScale reading error!", &text))
        return false;
    settings->setGrainScaleName(text);
    if (!readNumbers<float>(walk, settings,
                            {{"Exposure", "Exposure reading error!", -1.5, 1.5, &ClipSettings::setExposure},
                             {"Kelvin", "Kelvin reading error!", 1700.0, 12000.0, &ClipSettings::setKelvin}}))
        return false;

    if (!walk.next(QStringLiteral("ColorWheels"))) {
        qDebug() << "ColorWheels reading error!";
        return false;
    }
    // The block is read by a walk of its own on the same reader; childDone() then tells the outer
    // walk that this child has been dealt with. No status comes back, as missing parts simply keep
    // their defaults.
    const ColorWheelsInfo wheels = XmlBlocks::parseColorWheels(xml);
    walk.childDone();
    settings->setLow(wheels.low);
    settings->setMid(wheels.mid);
    settings->setHigh(wheels.high);

    if (!readNumbers<float>(
            walk, settings,
            {{"Lift", "Lift reading error!", 0.5, 1.5, &ClipSettings::setLift},
             {"Gamma", "Gamma reading error!", 0.5, 1.5, &ClipSettings::setGamma},
             {"Gain", "Gain reading error!", 0.5, 1.5, &ClipSettings::setGain},
             {"Saturation", "Saturation reading error!", 0.0, 2.0, &ClipSettings::setSaturation}}))
        return false;

    if (!walk.next(QStringLiteral("Histogram"))) {
        qDebug() << "Histogram reading error!";
        return false;
    }
    settings->setHistogramSliderData(XmlBlocks::parseHistogram(xml));
    walk.childDone();

    if (!walk.next(QStringLiteral("Original"))) {
        qDebug() << "Original value reading error!";
        return false;
    }
    // Any unsigned number other than 0 counts as true, so "2" does as well; "true" or "-1" rejects
    // the record.
    const uint original = walk.text().toUInt(&ok);
    if (!ok) {
        qDebug() << "Original value reading error!";
        return false;
    }
    settings->setOriginal(original != 0);
    // Catches broken XML inside the wheels or the histogram too, whose parsers return no status.
    return !xml.hasError();
}

} // namespace

// readGeneral() parses this text as a number and fails the block if it cannot, so a new value must
// stay a plain decimal.
const QString XmlBlocks::FileVersion = QStringLiteral("1.0");

// Keeps carriage returns in the text. An XML parser turns a bare one into a newline, so each is
// written as a character reference: "a", carriage return, "b" splits into two parts and comes out
// as a&#13;b.
void XmlBlocks::writeExactTextElement(QXmlStreamWriter& xml, const QString& name, const QString& text)
{
    xml.writeStartElement(name);
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        // Two carriage returns in a row, or one at either end, leave an empty part; only the
        // references are written then.
        if (!lines.at(i).isEmpty())
            xml.writeCharacters(lines.at(i));
    }
    xml.writeEndElement();
}

// Tells whether XML can hold the text, judged by whole code points and not by UTF-16 units. Empty
// text passes.
bool XmlBlocks::isStorableText(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        uint code = c.unicode();
        // A valid pair is joined and its second half skipped: D83D DE00 is checked once, as
        // U+1F600. A half without its partner fails.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        else if (c.isSurrogate())
            return false;
        // Of the control characters below 0x20 only tab, newline and carriage return pass.
        // Noncharacters such as U+FFFE fail.
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || QChar::isNonCharacter(code))
            return false;
    }
    return true;
}

bool XmlBlocks::writeGeneral(QXmlStreamWriter& xml)
{
    xml.writeStartElement(QStringLiteral("General"));
    xml.writeTextElement(QStringLiteral("FileVersion"), FileVersion);
    xml.writeTextElement(QStringLiteral("StandaloneVersion"), QCoreApplication::applicationVersion());
    xml.writeTextElement(QStringLiteral("HostOS"), QSysInfo::prettyProductName());
    xml.writeEndElement();
    return !xml.hasError();
}

// The order of the elements is the one readClipSettings() asks for. On failure the element is left
// open, so the caller has to give up the document.
bool XmlBlocks::writeClipSettings(QXmlStreamWriter& xml, const ClipSettings& settings)
{
    xml.writeStartElement(QStringLiteral("ClipSettings"));
    xml.writeTextElement(QStringLiteral("StockName"), settings.getStockName());
    xml.writeTextElement(QStringLiteral("ProfileID"), QString::number(settings.getSourceType()));
    // The camera's names come from the catalogue, not from the record, so a profile without an
    // entry fails the write.
    const ProfileInfo* profile = catalogueProfile(settings.getSourceType());
    if (!profile) {
        qDebug() << "Error while writing profile ID.";
        return false;
    }
    xml.writeTextElement(QStringLiteral("CameraModel"), QString::fromUtf8(profile->manufacturer) +
                                                            QLatin1Char(' ') +
                                                            QString::fromUtf8(profile->modelName));
    xml.writeTextElement(QStringLiteral("CameraID"), QString::fromUtf8(profile->modelId));
    xml.writeTextElement(QStringLiteral("StockAmount"), QString::number(settings.getStockLUTAmount()));
    xml.writeTextElement(QStringLiteral("CurveAmount"), QString::number(settings.getStockCurveAmount()));
    xml.writeTextElement(QStringLiteral("GrainAmount"), QString::number(settings.getGrainAmount()));
    xml.writeTextElement(QStringLiteral("GrainScale"), settings.getGrainScaleName());
    xml.writeTextElement(QStringLiteral("Exposure"), real(settings.getExposure()));
    xml.writeTextElement(QStringLiteral("Kelvin"), real(settings.getKelvin()));
    if (!writeColorWheels(xml, settings)) {
        qDebug() << "Error while writing ColorWheels.";
        return false;
    }
    xml.writeTextElement(QStringLiteral("Lift"), real(settings.getLift()));
    xml.writeTextElement(QStringLiteral("Gamma"), real(settings.getGamma()));
    xml.writeTextElement(QStringLiteral("Gain"), real(settings.getGain()));
    xml.writeTextElement(QStringLiteral("Saturation"), real(settings.getSaturation()));
    if (!writeHistogram(xml, settings.getHistogramSliderData())) {
        qDebug() << "Error while writing Histogram.";
        return false;
    }
    xml.writeTextElement(QStringLiteral("Original"),
                         settings.getOriginal() ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeEndElement();
    return !xml.hasError();
}

bool XmlBlocks::writeColorWheels(QXmlStreamWriter& xml, const ClipSettings& settings)
{
    xml.writeStartElement(QStringLiteral("ColorWheels"));
    // parseColorWheels() expects the wheels in this order.
    const std::pair<const char*, const ColorWheelData*> wheels[] = {
        {"Low", &settings.getLow()}, {"Mid", &settings.getMid()}, {"High", &settings.getHigh()}};
    for (const auto& [name, wheel] : wheels) {
        xml.writeStartElement(QLatin1String(name));
        const bool written = writeSingleColorWheel(xml, *wheel);
        // Closed before the result is looked at, so the wheel's element is complete on both paths.
        xml.writeEndElement();
        if (!written) {
            qDebug().noquote()
                << QStringLiteral("Error while writing %1 colorWheel.").arg(QLatin1String(name));
            return false;
        }
    }
    xml.writeEndElement();
    return !xml.hasError();
}

bool XmlBlocks::writeSingleColorWheel(QXmlStreamWriter& xml, const ColorWheelData& wheel)
{
    // Reading clamps the radius to 0 to 1.05 and the angle to plus or minus Pi; values beyond
    // these do not survive a save and a load.
    xml.writeTextElement(QStringLiteral("Radius"), real(wheel.radius));
    xml.writeTextElement(QStringLiteral("Theta"), real(wheel.theta));
    return !xml.hasError();
}

bool XmlBlocks::writeHistogram(QXmlStreamWriter& xml, const HistogramSliderData& levels)
{
    xml.writeStartElement(QStringLiteral("Histogram"));
    xml.writeTextElement(QStringLiteral("Black"), real(levels.black));
    xml.writeTextElement(QStringLiteral("Mid"), real(levels.mid));
    xml.writeTextElement(QStringLiteral("White"), real(levels.white));
    xml.writeEndElement();
    return !xml.hasError();
}

// The reader must stand on the start of "General". Only another element, an unreadable version
// number or broken XML fails the block; a missing child is logged, and it and the fields after it
// keep the values they had.
bool XmlBlocks::readGeneral(QXmlStreamReader& xml, GeneralBlock* general)
{
    if (!xml.isStartElement() || xml.name() != QLatin1String("General")) {
        qDebug() << "Error while parsing General group";
        return false;
    }
    XmlChildWalk walk(xml);
    bool read = true;
    if (!walk.next(QStringLiteral("FileVersion"))) {
        qDebug() << "File Version reading error!";
    } else {
        bool ok = false;
        const double version = walk.text().toDouble(&ok);
        if (!ok || !std::isfinite(version)) {
            qDebug() << "File Version reading error!";
            read = false;
        } else {
            general->fileVersion = float(version);
            if (!walk.next(QStringLiteral("StandaloneVersion"))) {
                qDebug() << "Standalone Version reading error!";
            } else {
                general->standaloneVersion = walk.text();
                if (!walk.next(QStringLiteral("HostOS"))) {
                    qDebug() << "Host OS reading error!";
                } else {
                    general->hostOS = walk.text();
                    if (xml.hasError())
                        qDebug() << "Host OS reading error!";
                }
            }
        }
    }
    // Reached on every path past the first check, so children left unread do not get in the way of
    // what follows the block.
    walk.finish();
    return read && !xml.hasError();
}

// The caller owns the record. Null means that a field was missing or unreadable, or that the XML
// is broken; xml.hasError() tells the two apart.
ClipSettings* XmlBlocks::parseClipSettings(QXmlStreamReader& xml)
{
    auto* settings = new ClipSettings;
    XmlChildWalk walk(xml);
    const bool read = readClipSettings(xml, walk, settings);
    // Anything after "Original" is ignored.
    walk.finish();
    // Checked again because finishing the walk can itself run into broken XML.
    if (read && !xml.hasError())
        return settings;
    delete settings;
    return nullptr;
}

// True means that there is no error; otherwise the position and text are logged.
bool XmlBlocks::reportParserError(const QXmlStreamReader& xml)
{
    if (!xml.hasError())
        return true;
    qDebug().nospace().noquote() << "Parser Error (line:" << xml.lineNumber()
                                 << " - col:" << xml.columnNumber() << "): " << xml.errorString();
    return false;
}

// Three outcomes: the record as read, a default record when the XML is sound but its content was
// rejected, or null when the XML is broken and nothing after it can be read. The caller owns the
// record.
ClipSettings* XmlBlocks::parseClipSettingsOrDefault(QXmlStreamReader& xml)
{
    ClipSettings* settings = parseClipSettings(xml);
    if (xml.hasError()) {
        delete settings;
        return nullptr;
    }
    if (!settings) {
        qDebug() << "Couldn't load settings from file. Setting default settings";
        settings = new ClipSettings;
    }
    return settings;
}

// Null stands for a missing child as well as for broken XML. A block that is there but was
// rejected gives a default record instead.
ClipSettings* XmlBlocks::readClipSettingsChild(QXmlStreamReader& xml, XmlChildWalk& walk)
{
    if (!walk.next(QStringLiteral("ClipSettings"))) {
        qDebug() << "ClipSettings reading error!";
        return nullptr;
    }
    ClipSettings* settings = parseClipSettingsOrDefault(xml);
    walk.childDone();
    return settings;
}

// Stops at the first wheel that is missing: without "Mid", both Mid and High keep their defaults,
// even if a "High" follows.
ColorWheelsInfo XmlBlocks::parseColorWheels(QXmlStreamReader& xml)
{
    ColorWheelsInfo wheels;
    XmlChildWalk walk(xml);
    if (!walk.next(QStringLiteral("Low"))) {
        qDebug() << "Low wheel reading error!";
    } else {
        wheels.low = parseSingleColorWheel(xml);
        walk.childDone();
        if (!walk.next(QStringLiteral("Mid"))) {
            qDebug() << "Expectiog Mid Element, got:" << walk.name();
            qDebug() << "Mid wheel reading error!";
        } else {
            wheels.mid = parseSingleColorWheel(xml);
            walk.childDone();
            if (!walk.next(QStringLiteral("High"))) {
                qDebug() << "Expectiog High Element, got:" << walk.name();
                qDebug() << "High wheel reading error!";
            } else {
                wheels.high = parseSingleColorWheel(xml);
                walk.childDone();
            }
        }
    }
    walk.finish();
    return wheels;
}

// A radius of "2" becomes 1.05. An unreadable one becomes 0 and the angle is still read, but a
// missing one leaves both at their defaults.
ColorWheelData XmlBlocks::parseSingleColorWheel(QXmlStreamReader& xml)
{
    ColorWheelData wheel;
    XmlChildWalk walk(xml);
    float value = 0.0f;
    if (readSubValue(walk, "Radius", "Radius reading error!", 0.0, 1.05, &value)) {
        wheel.radius = value;
        if (readSubValue(walk, "Theta", "Theta reading error!", -Pi, Pi, &value))
            wheel.theta = value;
    }
    walk.finish();
    return wheel;
}

// Works like the wheels: an unreadable level becomes 0 and reading goes on, while a missing level
// leaves itself and those after it at their defaults.
HistogramSliderData XmlBlocks::parseHistogram(QXmlStreamReader& xml)
{
    HistogramSliderData levels;
    XmlChildWalk walk(xml);
    float value = 0.0f;
    if (readSubValue(walk, "Black", "Black histogram reading error!", 0.0, 1.0, &value)) {
        levels.black = value;
        if (readSubValue(walk, "Mid", "Mid histogram reading error!", 0.0, 1.0, &value)) {
            levels.mid = value;
            if (readSubValue(walk, "White", "White histogram reading error!", 0.0, 1.0, &value))
                levels.white = value;
        }
    }
    walk.finish();
    return levels;
}

QString XmlBlocks::profileDownloadPage()
{
    // No built-in address: the link stays empty until the user's settings name the page.
    UserSettings settings;
    // Read at each call, so a changed page shows in the next message.
    return settings.value(QLatin1String(SettingsKeys::ProfileDownloadPage)).toString();
}

} // namespace Velora
