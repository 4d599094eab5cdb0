/*
 * Checks the Media Foundation calls reached through the platform/mf headers: attribute stores,
 * media types, samples and their buffers, picture buffers and property values, and also the texts
 * for result codes. Each test creates its own objects, then compares the HRESULTs and the contents
 * read back, covering refusals as well as successes. Interfaces are held in ComPtr, so a failed
 * check that leaves the test early still releases them. The tests pass nothing to each other and
 * share just two constant keys.
 */
#include "platform/SystemErrorText.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MfBlockPool.h"

#include <QTest>

#include <algorithm>
#include <utility>

using namespace Velora;

namespace {

// Releases the held object when the test leaves its scope.
constexpr GUID s_key = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from s_key in the last byte alone, so a lookup comparing only part of a GUID would
// confuse the two.
constexpr GUID s_otherKey = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

} // namespace

class TestMfObjects : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attributeValuesKeepTheirType()
    {
        ComPtr<IMFAttributes> store;
        QCOMPARE(MFCreateAttributes(&store, 4), S_OK);
        UINT32 u32 = 0;
        QCOMPARE(store->GetUINT32(s_key, &u32), MF_E_ATTRIBUTENOTFOUND);
        // The value needs more than 32 bits, so a store that cut it short would be noticed.
        // Reading it as UINT32 is refused with a different code from the one for a missing key.
        QCOMPARE(store->SetUINT64(s_key, 0x1234567890ull), S_OK);
        QCOMPARE(store->GetUINT32(s_key, &u32), MF_E_INVALIDTYPE);
        UINT64 u64 = 0;
        QCOMPARE(store->GetUINT64(s_key, &u64), S_OK);
        QCOMPARE(u64, 0x1234567890ull);

        // Setting a key again replaces its value and keeps its place.
        QCOMPARE(store->SetDouble(s_otherKey, 2.5), S_OK);
        QCOMPARE(store->SetGUID(s_key, MFVideoFormat_YUY2), S_OK);
        UINT32 count = 0;
        store->GetCount(&count);
        QCOMPARE(count, 2u);
        GUID first;
        PROPVARIANT value;
        PropVariantInit(&value);
        // s_key was set first, so it must still be item 0 although its value was replaced after
        // s_otherKey was added.
        QCOMPARE(store->GetItemByIndex(0, &first, &value), S_OK);
        QVERIFY(first == s_key);
        QCOMPARE(value.vt, VARTYPE(VT_CLSID));
        QVERIFY(*value.puuid == MFVideoFormat_YUY2);
        // The GUID behind puuid is a separate allocation owned by the variant; clearing frees it
        // and sets the tag to VT_EMPTY.
        PropVariantClear(&value);
        QCOMPARE(value.vt, VARTYPE(VT_EMPTY));
        QCOMPARE(MFGetAttributeDouble(store, s_otherKey, 0), 2.5);
        // The key exists but holds a double, so the helper's fallback covers a wrong type as well
        // as a missing key.
        QCOMPARE(MFGetAttributeUINT32(store, s_otherKey, 7u), 7u);
    }

    void stringsAndBlobsAreCopied()
    {
        ComPtr<IMFAttributes> store;
        MFCreateAttributes(&store, 2);
        std::wstring text = L"clip name";
        QCOMPARE(store->SetString(s_key, text.c_str()), S_OK);
        // Changes the caller's text after it was stored; the read below must still give "clip
        // name".
        text[0] = L'X';
        UINT32 length = 0;
        QCOMPARE(store->GetStringLength(s_key, &length), S_OK);
        QCOMPARE(length, 9u);
        wchar_t small[4];
        // The length of 9 leaves out the terminator, so the text needs room for 10 characters and
        // 4 are refused.
        QCOMPARE(store->GetString(s_key, small, 4, &length), MF_E_BUFFERTOOSMALL);
        LPWSTR allocated = nullptr;
        // The string is allocated for the caller, who must free it with CoTaskMemFree.
        QCOMPARE(store->GetAllocatedString(s_key, &allocated, &length), S_OK);
        QCOMPARE(QString::fromWCharArray(allocated), QStringLiteral("clip name"));
        CoTaskMemFree(allocated);

        const UINT8 bytes[] = {9, 8, 7};
        QCOMPARE(store->SetBlob(s_otherKey, bytes, 3), S_OK);
        UINT8 out[3] = {};
        UINT32 size = 0;
        QCOMPARE(store->GetBlob(s_otherKey, out, 3, &size), S_OK);
        QCOMPARE(size, 3u);
        QCOMPARE(out[2], UINT8(7));

        ComPtr<IMFAttributes> copy;
        MFCreateAttributes(&copy, 0);
        // Gives the target an item that store lacks. CopyAllItems empties its target first, so the
        // full match below holds only if this item is gone.
        copy->SetUINT32(MF_MT_AVG_BITRATE, 1);
        QCOMPARE(store->CopyAllItems(copy), S_OK);
        BOOL same = FALSE;
        QCOMPARE(store->Compare(copy, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
        QVERIFY(same);
        // Now copy has one item more than store. Matching "our items" asks only about those in
        // store and succeeds, while matching all items also needs equal counts.
        copy->SetUINT32(MF_MT_AVG_BITRATE, 1);
        QCOMPARE(store->Compare(copy, MF_ATTRIBUTES_MATCH_OUR_ITEMS, &same), S_OK);
        QVERIFY(same);
        QCOMPARE(store->Compare(copy, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
        QVERIFY(!same);
    }

    void packedPairsAndMediaTypes()
    {
        ComPtr<IMFVideoMediaType> video;
        QCOMPARE(MFCreateVideoMediaTypeFromSubtype(&MFVideoFormat_YUY2, &video), S_OK);
        QCOMPARE(MFSetAttributeSize(video, MF_MT_FRAME_SIZE, 1920, 1080), S_OK);
        UINT64 packed = 0;
        video->GetUINT64(MF_MT_FRAME_SIZE, &packed);
        // The width fills the high 32 bits and the height the low ones: 1920 * 2^32 + 1080 =
        // 8246337209400.
        QCOMPARE(packed, (UINT64(1920) << 32) | 1080);
        GUID major;
        QCOMPARE(video->GetMajorType(&major), S_OK);
        QVERIFY(major == MFMediaType_Video);

        ComPtr<IMFMediaType> other;
        MFCreateMediaType(&other);
        video->CopyAllItems(other);
        DWORD flags = 0;
        QCOMPARE(video->IsEqual(other, &flags), S_OK);
        other->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        // S_FALSE is a success code, so SUCCEEDED() cannot tell the types apart. The flags say
        // which parts agree: here the major type does and the subtype does not.
        QCOMPARE(video->IsEqual(other, &flags), S_FALSE);
        QCOMPARE(flags & MF_MEDIATYPE_EQUAL_MAJOR_TYPES, MF_MEDIATYPE_EQUAL_MAJOR_TYPES);
        QCOMPARE(flags & MF_MEDIATYPE_EQUAL_FORMAT_TYPES, DWORD(0));

        // A type is compressed unless it says its samples are independent.
        BOOL compressed = FALSE;
        video->IsCompressedFormat(&compressed);
        QVERIFY(compressed);
        video->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
        video->IsCompressedFormat(&compressed);
        QVERIFY(!compressed);

        // A media type is itself an attribute store and answers for that interface, but it is no
        // sample.
        ComPtr<IMFAttributes> asAttributes;
        QCOMPARE(video->QueryInterface(IID_PPV_ARGS(&asAttributes)), S_OK);
        ComPtr<IMFSample> notASample;
        QCOMPARE(video->QueryInterface(IID_PPV_ARGS(&notASample)), E_NOINTERFACE);
    }

    // Two buffers holding "aaa" and "bbb" must become one holding "aaabbb". The joined buffer also
    // takes their place in the sample, so the count falls from 2 to 1 while the duration is kept.
    void samplesJoinTheirBuffers()
    {
        ComPtr<IMFSample> sample;
        QCOMPARE(MFCreateSample(&sample), S_OK);
        LONGLONG time = 0;
        QCOMPARE(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
        sample->SetSampleTime(400000);
        sample->SetSampleDuration(200000);
        for (int part = 0; part < 2; ++part) {
            ComPtr<IMFMediaBuffer> buffer;
            QCOMPARE(MFCreateMemoryBuffer(3, &buffer), S_OK);
            BYTE* bytes = nullptr;
            DWORD max = 0;
            buffer->Lock(&bytes, &max, nullptr);
            QCOMPARE(max, 3u);
            QCOMPARE(bytes[0], BYTE(0));
            std::memset(bytes, 'a' + part, 3);
            buffer->Unlock();
            // A length above the capacity of 3 is refused. The valid length starts at 0 and
            // writing bytes does not raise it, so without the next call the join would find
            // nothing to copy.
            QCOMPARE(buffer->SetCurrentLength(4), E_INVALIDARG);
            buffer->SetCurrentLength(3);
            sample->AddBuffer(buffer);
        }
        ComPtr<IMFMediaBuffer> joined;
        QCOMPARE(sample->ConvertToContiguousBuffer(&joined), S_OK);
        BYTE* bytes = nullptr;
        DWORD length = 0;
        joined->Lock(&bytes, nullptr, &length);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(bytes), int(length)), QByteArray("aaabbb"));
        joined->Unlock();
        DWORD count = 0;
        sample->GetBufferCount(&count);
        QCOMPARE(count, 1u);
        sample->GetSampleDuration(&time);
        QCOMPARE(time, 200000);
    }

    void pictureBuffersAnswerForTwoDimensions()
    {
        ComPtr<IMFMediaBuffer> buffer;
        QCOMPARE(MFCreate2DMediaBuffer(63, 4, MFVideoFormat_YUY2.Data1, FALSE, &buffer), S_OK);
        ComPtr<IMF2DBuffer> picture;
        QCOMPARE(buffer->QueryInterface(IID_PPV_ARGS(&picture)), S_OK);
        BYTE* scanline = nullptr;
        LONG pitch = 0;
        QCOMPARE(picture->Lock2D(&scanline, &pitch), S_OK);
        // A row of 63 YUY2 pixels takes 63 * 2 = 126 bytes, yet rows lie 128 apart. Code walking
        // the picture must step by the pitch, not by the width.
        QCOMPARE(pitch, LONG(128));
        BYTE* bytes = nullptr;
        DWORD current = 0;
        // Locking again while Lock2D is held gives the same memory, and its length counts the row
        // padding: 128 * 4 = 512 bytes.
        buffer->Lock(&bytes, nullptr, &current);
        QCOMPARE(bytes, scanline);
        QCOMPARE(current, DWORD(128 * 4));
        buffer->Unlock();
        picture->Unlock2D();
        // Each unlock needs its own lock, so a second one is refused.
        QCOMPARE(picture->Unlock2D(), MF_E_INVALIDREQUEST);

        BYTE source[2 * 3] = {1, 2, 3, 4, 5, 6};
        BYTE target[2 * 4] = {};
        // Copies two rows of 3 bytes from a stride of 3 to a stride of 4. The second row lands at
        // target[4] with the value 4, and the padding byte target[3] stays 0.
        QCOMPARE(MFCopyImage(target, 4, source, 3, 3, 2), S_OK);
        QCOMPARE(target[4], BYTE(4));
        QCOMPARE(target[3], BYTE(0));
    }

    // A picture a frame reuses the last one's memory, and a zeroed one is zeroed all the same.
    void freedPicturesAreReusedZeroed()
    {
        // Returns the picture's address and whether its memory arrived zeroed. The buffer is
        // released on return, so the address may be compared but not read.
        auto picture = [](BYTE fill) {
            ComPtr<IMFMediaBuffer> buffer;
            BYTE* bytes = nullptr;
            DWORD length = 0;
            if (FAILED(MFCreate2DMediaBuffer(1920, 1080, MFVideoFormat_YUY2.Data1, FALSE, &buffer)) ||
                FAILED(buffer->Lock(&bytes, nullptr, &length)))
                return std::pair<BYTE*, bool>(nullptr, false);
            const bool zeroed = std::all_of(bytes, bytes + length, [](BYTE b) { return b == 0; });
            // Leaves non-zero bytes behind, so memory reused without clearing would show up in the
            // second picture.
            std::fill(bytes, bytes + length, fill);
            buffer->Unlock();
            return std::pair<BYTE*, bool>(bytes, zeroed);
        };
        const auto first = picture(0xAB);
        const auto second = picture(0xCD);
        QVERIFY(first.first && second.first);
        QVERIFY(first.second);
        QVERIFY(second.second);
        // The same address is expected only while the pool keeps blocks; otherwise the allocator
        // may return any.
        if (MfBlockPool::keeps())
            QCOMPARE(second.first, first.first);
        MfBlockPool::release();
    }

    void propertyValues()
    {
        PROPVARIANT value;
        QCOMPARE(InitPropVariantFromInt64(-25, &value), S_OK);
        LONGLONG number = 0;
        QCOMPARE(PropVariantToInt64(value, &number), S_OK);
        QCOMPARE(number, -25);
        // Both integer kinds store their value inside the variant, so the tag can be changed by
        // hand without freeing anything.
        value.vt = VT_UI8;
        value.uhVal.QuadPart = 100000000;
        QCOMPARE(PropVariantToInt64(value, &number), S_OK);
        QCOMPARE(number, 100000000);
        value.vt = VT_R8;
        // A double is refused, not rounded to an integer.
        QCOMPARE(PropVariantToInt64(value, &number), E_INVALIDARG);
        PropVariantClear(&value);
    }

    void resultCodesHaveSystemTexts()
    {
        for (HRESULT code :
             {MF_E_INVALIDMEDIATYPE, MF_E_INVALIDTYPE, MF_E_ATTRIBUTENOTFOUND, MF_E_INVALIDSTREAMNUMBER,
              MF_E_UNSUPPORTED_BYTESTREAM_TYPE, MF_E_TOPO_CODEC_NOT_FOUND})
            QVERIFY2(!systemErrorText(code).isEmpty(), qPrintable(QString::number(uint32_t(code), 16)));
        // A code without a system text gives an empty string, which lets a caller notice that
        // there is nothing to show.
        QVERIFY(systemErrorText(HRESULT(0xC00D9999u)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMfObjects)
#include "tst_mfobjects.moc"
