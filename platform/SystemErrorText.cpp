#include "platform/SystemErrorText.h"

#include "platform/mf/MFError.h"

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
        {E_OUTOFMEMORY,
         QStringLiteral("Not enough memory resources are available to complete this operation.")},
        {E_INVALIDARG, QStringLiteral("The parameter is incorrect.")},
        {E_NOINTERFACE, QStringLiteral("No such interface supported")},
        {E_ACCESSDENIED, QStringLiteral("Access is denied.")},
        {E_BOUNDS, QStringLiteral("The operation attempted to access data outside the valid range")},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
         QStringLiteral("The system cannot find the file specified.")},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), QStringLiteral("There is not enough space on the disk.")},
        {HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
         QStringLiteral("The file size exceeds the limit allowed and cannot be saved.")},
        {HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW),
         QStringLiteral("Arithmetic result exceeded 32 bits.")},
        {MF_E_BUFFERTOOSMALL, QStringLiteral("The buffer was too small to carry out the requested action.")},
        {MF_E_INVALIDREQUEST, QStringLiteral("The request is invalid in the current state.")},
        {MF_E_INVALIDSTREAMNUMBER, QStringLiteral("The stream number provided was invalid.")},
        {MF_E_INVALIDMEDIATYPE,
         QStringLiteral(
             "The data specified for the media type is invalid, inconsistent, or not supported by this "
             "object.")},
        {MF_E_NOTACCEPTING, QStringLiteral("The callee is currently not accepting further input.")},
        {MF_E_NOT_INITIALIZED,
         QStringLiteral(
             "This object needs to be initialized before the requested operation can be carried out.")},
        {MF_E_NO_MORE_TYPES,
         QStringLiteral(
             "An object ran out of media types to suggest therefore the requested chain of streaming "
             "objects cannot be completed.")},
        {MF_E_UNSUPPORTED_SERVICE, QStringLiteral("The object does not support the specified service.")},
        {MF_E_UNEXPECTED, QStringLiteral("An unexpected error has occurred in the operation requested.")},
        {MF_E_INVALIDTYPE, QStringLiteral("Invalid type.")},
        {MF_E_INVALID_FILE_FORMAT,
         QStringLiteral("The file does not conform to the relevant file format specification.")},
        {MF_E_INVALIDINDEX, QStringLiteral("Invalid index.")},
        {MF_E_UNSUPPORTED_SCHEME, QStringLiteral("The scheme of the given URL is unsupported.")},
        {MF_E_UNSUPPORTED_BYTESTREAM_TYPE,
         QStringLiteral("The byte stream type of the given URL is unsupported.")},
        {MF_E_UNSUPPORTED_TIME_FORMAT, QStringLiteral("The given time format is unsupported.")},
        {MF_E_NO_SAMPLE_TIMESTAMP, QStringLiteral("The Media Sample does not have a timestamp.")},
        {MF_E_NO_SAMPLE_DURATION, QStringLiteral("The Media Sample does not have a duration.")},
        {MF_E_INVALID_STREAM_DATA,
         QStringLiteral("The request failed because the data in the stream is corrupt.")},
        {MF_E_NOT_FOUND, QStringLiteral("The specified object or value does not exist.")},
        {MF_E_ATTRIBUTENOTFOUND, QStringLiteral("The requested attribute was not found.")},
        {MF_E_END_OF_STREAM,
         QStringLiteral(
             "The media stream cannot process any more samples because there are no more samples in the "
             "stream.")},
        {MF_E_SHUTDOWN, QStringLiteral("The request is invalid because Shutdown() has been called.")},
        {MF_E_UNSUPPORTED_FORMAT, QStringLiteral("The Media format is recognized but not supported.")},
        {MF_E_TOPO_CODEC_NOT_FOUND,
         QStringLiteral("No suitable transform was found to encode or decode the content.")},
    };
    return texts;
}

} // namespace

QString systemErrorText(HRESULT code)
{
    return knownTexts().value(code);
}

} // namespace Velora
