#include "platform/SystemErrorText.h"

#include <QHash>

namespace Velora {

namespace {

const QHash<HRESULT, QString>& knownTexts()
{
    static const QHash<HRESULT, QString> texts = {
        {S_OK, QStringLiteral("The operation completed successfully.")},
        {E_NOTIMPL, QStringLiteral("Not implemented")},
        {E_POINTER, QStringLiteral("Invalid pointer")},
        {E_FAIL, QStringLiteral("Unspecified error")},
        {E_UNEXPECTED, QStringLiteral("Catastrophic failure")},
        {E_OUTOFMEMORY, QStringLiteral("Not enough memory resources are available to complete this operation.")},
        {E_INVALIDARG, QStringLiteral("The parameter is incorrect.")},
    };
    return texts;
}

} // namespace

QString systemErrorText(HRESULT code)
{
    return knownTexts().value(code);
}

} // namespace Velora
