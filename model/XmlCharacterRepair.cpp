/*
 * Replaces the characters that XML cannot hold with a marker character, all within the
 * constructor. A first pass counts the bad spots, a private-use character is then chosen as
 * marker, and a second pass builds the repaired copy. At an ampersand both passes try a numeric
 * reference first and otherwise decode one UTF-8 sequence, so raw and escaped characters meet the
 * same range test. The marker is kept for the later text queries; while it is null, they report no
 * damage and change nothing.
 */
#include "model/XmlCharacterRepair.h"

#include <QRegularExpression>

#include <vector>

namespace Velora {

namespace {

constexpr ushort FirstPrivateUse = 0xE000;
constexpr ushort LastPrivateUse = 0xF8FF;

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// What the XML 1.0 Char production and Qt's parser both take.
bool isHoldable(long code)
{
    if (code < 0x20)
        return code == 0x9 || code == 0xA || code == 0xD;
    return (code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

} // namespace

XmlCharacterRepair::XmlCharacterRepair(const QByteArray& document) : m_bytes(document)
{
    if (!isUtf8Document(document))
        return;
    QByteArray repaired;
    // The first round only counts; a document that needs no repair is not copied.
    for (int round = 0; round < 2; ++round) {
        int count = 0;
        int copied = 0;
        const QByteArray marker = QString(m_marker).toUtf8();
        // Each step advances by at least one byte, since sequenceAt returns 1 or more even for
        // broken input, so the loop ends.
        for (int i = 0; i < document.size();) {
            int length = document.at(i) == '&' ? unholdableReference(document, i) : 0;
            bool bad = length > 0;
            if (!bad) {
                int code = 0;
                length = sequenceAt(document, i, &code);
                bad = code < 0 || !isHoldable(code);
            }
            if (bad) {
                ++count;
                if (round == 1) {
                    // The good bytes since the last bad spot go over in one piece; copied then
                    // points just past the bad one.
                    repaired.append(document.constData() + copied, i - copied);
                    repaired.append(marker);
                    copied = i + length;
                }
            }
            i += length;
        }
        if (round == 0) {
            m_marker = count > 0 ? unusedMarker(document) : QChar();
            // Null when nothing is bad or when no marker is free; m_bytes then stays the document
            // as given.
            if (m_marker.isNull())
                return;
            // The marker takes three bytes in UTF-8 and replaces at least one, so a replacement
            // adds at most two.
            repaired.reserve(document.size() + count * 2);
        } else {
            repaired.append(document.constData() + copied, document.size() - copied);
            m_replaced = count;
        }
    }
    m_bytes = repaired;
}

bool XmlCharacterRepair::isDamaged(const QString& text) const
{
    return !m_marker.isNull() && text.contains(m_marker);
}

QString XmlCharacterRepair::shown(const QString& text) const
{
    QString result = text;
    return m_marker.isNull() ? result : result.replace(m_marker, QChar(QChar::ReplacementCharacter));
}

int XmlCharacterRepair::unholdableReference(const QByteArray& bytes, int i)
{
    int at = i + 2;
    if (at >= bytes.size() || bytes.at(i + 1) != '#')
        return 0;
    const bool hex = bytes.at(at) == 'x';
    if (hex)
        ++at;
    const int digits = at;
    // Stops growing once past 0x10FFFF, so it peaks at 0x10FFFF * 16 + 15 and a long run of digits
    // cannot overflow it.
    long code = 0;
    for (; at < bytes.size(); ++at) {
        const char c = bytes.at(at);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        // Anything past the last character is as unholdable as the first number past it.
        if (code <= 0x10FFFF)
            code = code * (hex ? 16 : 10) + digit;
    }
    // Not a reference at all: the parser says what is wrong with it.
    if (at == digits || at >= bytes.size() || bytes.at(at) != ';')
        return 0;
    // The length covers the semicolon: "&#x1;" gives 5, while "&#x41;" gives 0 and stays.
    return isHoldable(code) ? 0 : at + 1 - i;
}

int XmlCharacterRepair::sequenceAt(const QByteArray& bytes, int i, int* code)
{
    // Reads 0 past the end, which is no continuation byte, so a sequence cut off by the end counts
    // as broken.
    const auto byte = [&bytes](int at) { return at < bytes.size() ? uchar(bytes.at(at)) : uchar(0); };
    const uchar lead = byte(i);
    *code = -1;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, and no surrogates (U+D800 to U+DFFF).
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    const uchar second = byte(i + 1);
    if (second < low || second > high)
        return 1;
    // The mask keeps the lead byte's payload bits, 0x0F for length 3. E2 82 AC gives 2, then 0x82,
    // then 0x20AC.
    int value = (lead & (0x7F >> length)) << 6 | (second & 0x3F);
    for (int k = 2; k < length; ++k) {
        // Only the k bytes that fitted are dropped, and the byte that broke the sequence is
        // examined afresh: in E2 82 41 the 41 survives as "A".
        if (!isContinuation(byte(i + k)))
            return k;
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    *code = value;
    return length;
}

bool XmlCharacterRepair::isUtf8Document(const QByteArray& document)
{
    // UTF-16 and UTF-32, with a byte-order mark or without (a nul among the first bytes).
    if (document.startsWith("\xFF\xFE") || document.startsWith("\xFE\xFF") || document.left(4).contains('\0'))
        return false;
    static const QRegularExpression declared(
        QStringLiteral("^<\\?xml[^>]*\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const int start = document.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Latin-1 maps each byte to one character, so the declaration can be matched before the
    // encoding is known.
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(document.mid(start, 200)));
    if (!match.hasMatch())
        return true;
    const QString encoding = match.captured(1).toLower();
    return encoding == QLatin1String("utf-8") || encoding == QLatin1String("utf8");
}

QChar XmlCharacterRepair::unusedMarker(const QByteArray& document)
{
    std::vector<bool> used(LastPrivateUse - FirstPrivateUse + 1, false);
    for (const QChar c : QString::fromUtf8(document)) {
        if (c.unicode() >= FirstPrivateUse && c.unicode() <= LastPrivateUse)
            used[c.unicode() - FirstPrivateUse] = true;
    }
    for (size_t k = 0; k < used.size(); ++k) {
        if (!used[k])
            return QChar(ushort(FirstPrivateUse + k));
    }
    // A null character is free to mean failure because the marker range starts at U+E000.
    return QChar();
}

} // namespace Velora
