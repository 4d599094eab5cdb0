#pragma once

#include "model/GeneralBlock.h"
#include "records/ColorWheelData.h"
#include "records/ColorWheelsInfo.h"
#include "records/HistogramSliderData.h"

#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace Velora {

class ClipSettings;
class XmlChildWalk;

// The "General" and "ClipSettings" blocks that project and preset files share. Numbers are
// written and read in the C locale whatever the user's locale. Every reader starts on its
// block's start element and leaves the stream on that block's end element, however the block
// turns out, so that the caller's walk stays aligned.
class XmlBlocks
{
public:
    static const QString FileVersion;

    // Writers: true when the stream reports no error afterwards.
    static bool writeGeneral(QXmlStreamWriter& xml);
    static bool writeClipSettings(QXmlStreamWriter& xml, const ClipSettings& settings);
    static bool writeColorWheels(QXmlStreamWriter& xml, const ClipSettings& settings);
    static bool writeSingleColorWheel(QXmlStreamWriter& xml, const ColorWheelData& wheel);
    static bool writeHistogram(QXmlStreamWriter& xml, const HistogramSliderData& levels);
    // A text element that reads back exactly: a carriage return goes as a character reference,
    // since a parser turns a plain one into a line feed.
    static void writeExactTextElement(QXmlStreamWriter& xml, const QString& name, const QString& text);
    // Whether a project file can hold the text: no control characters but tab, line feed and
    // carriage return, no non-characters (U+FFFE, U+FFFF and the others, which XML or its
    // readers refuse) and no surrogate without its pair (which no UTF-8 can encode).
    static bool isStorableText(const QString& text);

    static bool readGeneral(QXmlStreamReader& xml, GeneralBlock* general);
    // A new record owned by the caller, or null when the block cannot be read.
    static ClipSettings* parseClipSettings(QXmlStreamReader& xml);
    // The block's settings, or default settings (with the message) when they cannot be read;
    // null only when the stream itself failed.
    static ClipSettings* parseClipSettingsOrDefault(QXmlStreamReader& xml);
    // The walk's next child as the "ClipSettings" block, read as parseClipSettingsOrDefault
    // does; null (with the message) when that child is missing.
    static ClipSettings* readClipSettingsChild(QXmlStreamReader& xml, XmlChildWalk& walk);
    // These never fail: what they cannot read stays at its default.
    static ColorWheelsInfo parseColorWheels(QXmlStreamReader& xml);
    static ColorWheelData parseSingleColorWheel(QXmlStreamReader& xml);
    static HistogramSliderData parseHistogram(QXmlStreamReader& xml);

    // Whether the parser is free of errors; logs its error with the line and column otherwise.
    static bool reportParserError(const QXmlStreamReader& xml);

    // Where the unknown-profile message sends the user: the user setting "Links" /
    // "ProfileDownloadPage", empty by default.
    static QString profileDownloadPage();
};

} // namespace Velora
