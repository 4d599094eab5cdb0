#pragma once

#include <QSet>
#include <QString>
#include <QTranslator>

namespace Velora::Test {

// Writes down the translation contexts that widgets ask for; installed, it shows which context
// a form's texts go through.
class ContextRecorder : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }

    mutable QSet<QString> contexts;
};

} // namespace Velora::Test
