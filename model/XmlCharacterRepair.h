#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace Velora {

// A UTF-8 XML document with every character that XML cannot hold and that makes a parser give
// up on the whole document (control characters, U+FFFE, U+FFFF, surrogates, bytes that are no
// UTF-8), raw or as a character reference, replaced by one marker character that the document
// holds nowhere else. The parser then reads the rest, and a text read from it tells whether it
// held one. A document in another encoding is left as it is.
class XmlCharacterRepair
{
public:
    explicit XmlCharacterRepair(const QByteArray& document);

    // The document to parse: the repaired one, or the one given when nothing needed a repair.
    const QByteArray& bytes() const { return m_bytes; }
    // How many characters were replaced.
    int replaced() const { return m_replaced; }
    // Whether a text read from the repaired document held a replaced character.
    bool isDamaged(const QString& text) const;
    // The text as it can be shown: each replaced character as U+FFFD.
    QString shown(const QString& text) const;

private:
    // The length of what starts at i when it is a character reference that XML cannot hold, else 0.
    static int unholdableReference(const QByteArray& bytes, int i);
    // The length of the UTF-8 sequence that starts at i; *code gets its character, or -1 when it
    // is no UTF-8 (the length is then that of its broken part).
    static int sequenceAt(const QByteArray& bytes, int i, int* code);
    static bool isUtf8Document(const QByteArray& document);
    // A private-use character that the document does not hold; null when it holds them all.
    static QChar unusedMarker(const QByteArray& document);

    QByteArray m_bytes;
    QChar m_marker;
    int m_replaced = 0;
};

} // namespace Velora
