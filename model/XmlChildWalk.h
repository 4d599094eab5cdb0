#pragma once

#include <QStringRef>
#include <QXmlStreamReader>

namespace Velora {

// Walks the children of the element the reader stands on. finish() leaves the reader on that
// element's end element, whether the walk read every child or stopped early, so a block with a
// missing or extra child never misaligns what follows it. A truncated document ends the walk
// with the stream's error instead of reading on.
class XmlChildWalk
{
public:
    explicit XmlChildWalk(QXmlStreamReader& xml) : m_xml(xml) {}

    // The next child's start element; false at the parent's end or on a stream error.
    bool next()
    {
        if (m_atEnd)
            return false;
        if (m_onChild)
            m_xml.skipCurrentElement();
        m_onChild = m_xml.readNextStartElement();
        m_atEnd = !m_onChild;
        return m_onChild;
    }
    // The next child, when it has that name.
    bool next(const QString& name) { return next() && m_xml.name() == name; }
    QStringRef name() const { return m_xml.name(); }
    // The current child's text; the reader is then on the child's end element.
    QString text()
    {
        m_onChild = false;
        return m_xml.readElementText(QXmlStreamReader::SkipChildElements);
    }
    // The current child was read to its end by a reader of its own.
    void childDone() { m_onChild = false; }
    void finish()
    {
        if (m_atEnd)
            return;
        while (next())
            ;
    }

private:
    QXmlStreamReader& m_xml;
    bool m_onChild = false;
    bool m_atEnd = false;
};

} // namespace Velora
