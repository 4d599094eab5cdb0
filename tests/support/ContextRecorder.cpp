/*
 * Notes the context of every lookup in a set, then leaves the answer to QTranslator's own lookup.
 */
#include "tests/support/ContextRecorder.h"

namespace Velora::Test {

QString ContextRecorder::translate(const char* context, const char* sourceText, const char* disambiguation,
                                   int n) const
{
    contexts.insert(QString::fromLatin1(context));
    return QTranslator::translate(context, sourceText, disambiguation, n);
}

} // namespace Velora::Test
