// Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/) from the tests' fixtures: small
// files of each kind the readers take, and the hostile files that found faults. Run by hand
// when a format changes: make_fuzz_seeds <source>/fuzz/corpus
#include "film/FilmStockHelper.h"
#include "presets/PresetsFileWriter.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/PresetGroup.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/ProfileArchive.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestInstallation.h"
#include "tools/DataRootGenerator.h"
#include "tools/FilmDataFormulas.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Set once in main() before any seed is written; seed() builds its paths from it.
QString s_corpus;
// Counted by seed() and turned into the exit code by main(), so one failed seed does not keep the
// others from being written.
int s_failures = 0;

// Replaces a seed of the same name. Empty bytes count as a failure, which lets the helpers report
// one by returning nothing; they are tested before the file is opened, so an existing seed is not
// truncated by a failed run.
void seed(const char* target, const char* name, const QByteArray& bytes)
{
    const QString folder = s_corpus + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fprintf(stderr, "could not write %s/%s\n", target, name);
        ++s_failures;
    }
}

// Four bytes per value in the machine's own byte order, with NaN and infinity kept bit for bit.
QByteArray floats(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float v : values)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

// The format is named because a buffer has no file extension to take it from.
QByteArray imageBytes(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// Kept tiny so that the seeds stay small. The width of 16 is also relied on by storedThumbnails(),
// which searches for it in a TIFF header.
QImage smallPicture()
{
    return PresetFixtures::picture(3).scaled(16, 8);
}

void projects()
{
    const ShotListClips clips(2);
    // The items are plain pointers that this function owns. They are used again for the loader's
    // seeds, so they are deleted only at the end.
    const QList<SequenceItem*> items{clips.newClip(0), clips.newClip(1, QUuid::createUuid().toByteArray())};
    seed("projectfile", "two-clips.vlpf", ProjectFixtures::projectOf(items));
    seed("projectfile", "empty.vlpf", ProjectFixtures::projectOf({}));
    // Found: a path's carriage return came back as a line feed.
    AssetMetadata odd = *clips.asset(0);
    // XML readers turn a literal carriage return into a line feed, so it survives only when
    // written as a character reference. The record is a copy, which leaves the clip list's own
    // asset unchanged, and it must outlive the item that points to it.
    odd.path = QStringLiteral("/clips/line\rbreak\n\ttab.mov");
    const QList<SequenceItem*> oddItems{new SequenceItem(&odd, new ClipSettings, 0, 10)};
    seed("projectfile", "finding-control-characters.vlpf", ProjectFixtures::projectOf(oddItems));
    ProjectFixtures::deleteClips(oddItems);
    // Through the loader (its first byte: 0 loads whole, odd cancels): a count that does not
    // match the clips listed, a path a project file cannot hold, a cancel after the first clip.
    const QByteArray two = ProjectFixtures::projectOf(items);
    // Built with an explicit length, because a QByteArray made from the literal "\0" would be
    // empty.
    const QByteArray whole(1, '\0');
    seed("projectloader", "two-clips.vlpf", whole + two);
    seed("projectloader", "damaged-count.vlpf",
         whole + ProjectFixtures::replaced(two, "total-items=\"2\"", "total-items=\"5\""));
    seed("projectloader", "left-out-path.vlpf",
         whole + ProjectFixtures::replaced(two, "</AssetPath>", "\x07</AssetPath>", 1));
    seed("projectloader", "cancelled.vlpf", QByteArray(1, '\1') + two);
    // Comes after the last use of the items, although the later seeds work on the text already
    // made from them.
    ProjectFixtures::deleteClips(items);
}

void presets()
{
    const std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(7, QStringLiteral("Looks"), 2));
    seed("presetgroup", "two-presets.vlpreset", PresetFixtures::documentOf(group.get()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The writer asks this function for the picture of a preset. The same small one is returned
    // for both, so no thumbnail store has to exist.
    PresetsFileWriter writer([](const QByteArray&) { return smallPicture(); });
    writer.writeGroupToFile(&buffer, group.get(), true);
    seed("presetexport", "two-thumbnails.vlpreset", buffer.data());
    seed("thumbnail", "png.bin", PresetsFileWriter::encodeThumbnail(smallPicture()));
    // Found: a thumbnail in another format was decoded by whatever its bytes claimed.
    QByteArray ico;
    // Imitates how QDataStream stores a QImage: a 32-bit 1 for "not null", then the encoded
    // picture, normally PNG. The stream writes straight into the array, so the ICO bytes appended
    // below follow the four bytes 00 00 00 01.
    QDataStream stream(&ico, QIODevice::WriteOnly);
    stream << qint32(1);
    ico += imageBytes(smallPicture(), "ICO");
    seed("thumbnail", "finding-ico.bin", ico);
}

// A file of the preset folder target: its age in seconds and name, then its bytes.
QByteArray folderFile(int age, const QByteArray& name, const QByteArray& bytes)
{
    // An age of 60 and the name looks_7 give the line "60 looks_7", and the file's bytes start
    // right after the line feed.
    return QByteArray::number(age) + ' ' + name + '\n' + bytes;
}

QByteArray folderOf(const QList<QByteArray>& files)
{
    // The separator goes between files and not before the first, so a folder of one file is just
    // that file's entry.
    QByteArray folder;
    for (const QByteArray& file : files)
        folder += (folder.isEmpty() ? QByteArray() : QByteArray("\n--next-file--\n")) + file;
    return folder;
}

void presetFolders()
{
    const std::unique_ptr<PresetGroup> looks(PresetFixtures::newGroup(7, QStringLiteral("Looks"), 2));
    // Has the id 8. For the seed with one id twice, 8 is replaced by 7 in the written text, so the
    // two groups share an id but no preset.
    const std::unique_ptr<PresetGroup> other(PresetFixtures::newGroup(8, QStringLiteral("Other"), 1));
    // Kept from before the renames below. It stands for the old file on disk beside documents
    // written later from the same group.
    const QByteArray looksFile = PresetFixtures::documentOf(looks.get());
    seed("presetfolder", "two-groups.bin",
         folderOf({folderFile(60, "looks_7", looksFile),
                   folderFile(60, "other_8", PresetFixtures::documentOf(other.get()))}));
    // A rename's write killed between the new file and the old one's removal: one group twice.
    looks->setName(QStringLiteral("Renamed"));
    // Both files carry the id 7 and the same presets under different names. The ages, an hour and
    // ten seconds, tell which one is the newer.
    seed("presetfolder", "killed-rename.bin",
         folderOf({folderFile(3600, "looks_7", looksFile),
                   folderFile(10, "renamed_7", PresetFixtures::documentOf(looks.get()))}));
    // Two groups of one id that share no preset, and a file that is no group.
    seed("presetfolder", "one-id-twice.bin",
         folderOf({folderFile(60, "looks_7", looksFile),
                   folderFile(60, "other_7",
                              PresetFixtures::documentOf(other.get()).replace("id=\"8\"", "id=\"7\"")),
                   folderFile(60, "broken", "<Presets><Group")}));
    // A name longer than a file name may be: cut at the write.
    looks->setName(QString(300, QChar(0x00e9)));
    // The character takes two bytes in UTF-8, so 300 of them are 600 bytes, while common file
    // systems allow 255 for a name.
    seed("presetfolder", "long-name.bin",
         folderOf({folderFile(60, "long_7", PresetFixtures::documentOf(looks.get()))}));
    // Found: a name of tens of thousands of characters was cut in a time growing with its square.
    looks->setName(QString(60000, QChar(0x00e9)));
    seed("presetfolder", "finding-very-long-name.bin",
         folderOf({folderFile(60, "long_7", PresetFixtures::documentOf(looks.get()))}));
}

void settingsFiles()
{
    // The numbered keys follow the arrays of QSettings: entries count from 1, and a separate size
    // key says how many there are. The damaged file below sets that size to 2147483647 with a
    // single entry, and to -1 in the other list, so a reader cannot take it as a loop count
    // unchecked.
    seed("usersettings", "every-key.ini",
         "[DefaultSettings]\nDefaultProfile=825250895\nAutoSaveTimer=60000\nSelectedPreset=2\n"
         "OverwriteMode=false\n\n[Downloads]\nMirrorUSA=https://127.0.0.1/Profile/\nPingAddress=\n\n"
         "[Favorite]\nFolders\\1\\Path=/clips\nFolders\\2\\Path=/home/user/Videos\nFolders\\size=2\n\n"
         "[Links]\nSupportAddress=mailto:support@example.com\n\n"
         "[RenderingSettings]\nLastSelected=1\nRenderingPath\\1\\Path=/renders\n"
         "RenderingPath\\2\\Path=/tmp/out\nRenderingPath\\size=2\n");
    // Sizes far beyond what was written, an unknown profile, values of other types.
    seed(
        "usersettings", "damaged.ini",
        "[DefaultSettings]\nDefaultProfile=12345\nAutoSaveTimer=-5\nSelectedPreset=@Variant(\\0\\0\\0\\x7f)\n"
        "[Favorite]\nFolders\\1\\Path=\nFolders\\size=2147483647\n"
        "[RenderingSettings]\nLastSelected=99\nRenderingPath\\size=-1\n");
}

// A reply's status (two bytes past 100), flags (1 fails, 2 reports progress), declared size,
// then its body.
QByteArray replyOf(int status, int flags, qint32 declared, const QByteArray& body)
{
    // Seven bytes: 0 and 1 hold the status less 100, 2 the flags, 3 to 6 the declared size, with
    // numbers in big-endian order. Status 404 is stored as 304, or 01 30.
    QByteArray head(7, '\0');
    qToBigEndian<quint16>(quint16(status - 100), head.data());
    head[2] = char(flags);
    qToBigEndian<qint32>(declared, head.data() + 3);
    return head + body;
}

void downloadReplies()
{
    // A small archive with two .tin files and one of another kind, used for the good reply and for
    // those that differ from it in a single respect.
    const QByteArray archive =
        zipOf({{"LM02/LM02_5207.tin", "data"}, {"LM02/readme.txt", "hi"}, {"LM02/LM02_5213.tin", "more"}});
    seed("profiledownload", "ok.bin", replyOf(200, 2, archive.size(), archive));
    seed("profiledownload", "not-found.bin", replyOf(404, 0, 9, "not found"));
    seed("profiledownload", "redirect.bin", replyOf(302, 0, 0, QByteArray()));
    // The declared size is the largest a signed 32-bit number holds, while the body is the same
    // small archive. A limit must act on the declaration and not wait for the bytes.
    seed("profiledownload", "too-large.bin", replyOf(200, 2, 0x7fffffff, archive));
    // Status, size and body are those of a good reply; only the failure flag differs, so a reader
    // that looks at the status alone would accept it.
    seed("profiledownload", "failed.bin", replyOf(200, 1, archive.size(), archive));
    // The declared size matches the five bytes, which leaves the content as the only thing wrong.
    seed("profiledownload", "not-a-zip.bin", replyOf(200, 0, 5, "hello"));
}

// The leading 0 marks rows dragged from a Qt item view; shotDrops() uses 1 for a list of URLs. The
// rest is the layout Qt uses for such drags: row, column and a map from role to value for each
// cell, here with rows counted from 0 and column 0 throughout.
QByteArray itemDataOf(const QList<QMap<int, QVariant>>& cells)
{
    QByteArray bytes(1, '\0');
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    int row = 0;
    for (const QMap<int, QVariant>& cell : cells)
        out << row++ << 0 << cell;
    return bytes + stream;
}

void shotDrops()
{
    const QMap<int, QVariant> row{{Qt::DisplayRole, QStringLiteral("a.mp4")},
                                  {Qt::ToolTipRole, QStringLiteral("/clips/a.mp4")},
                                  {SourcePathRole, QStringLiteral("/clips/a.mp4")},
                                  {AssetIdRole, QByteArray(16, 'x')},
                                  {ModifiedTextRole, QStringLiteral("2024-01-02 03:04:05")}};
    seed("shotdrop", "media-rows.bin", itemDataOf({row, row}));
    // A copy, so the first row of the seed stays free of the picture.
    QMap<int, QVariant> picture = row;
    // A picture inside a role makes the reader decode an image while it is only looking for paths.
    picture.insert(Qt::DecorationRole, QImage(2, 2, QImage::Format_RGB32));
    seed("shotdrop", "picture-role.bin", itemDataOf({row, picture}));
    QByteArray windows(1, '\1');
    // Append keeps the marker byte written above; without it the stream would start at the
    // beginning and overwrite it.
    QDataStream out(&windows, QIODevice::WriteOnly | QIODevice::Append);
    // A count followed by the items is how QDataStream stores a list of URLs. One of the two is a
    // local file and the other is not.
    out << 2 << QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4"))
        << QUrl(QStringLiteral("https://example.com/b.mp4"));
    seed("shotdrop", "window-urls.bin", windows);
}

void metadataCache()
{
    AssetMetadata record;
    record.path = QStringLiteral("/nonexistent/clip.mov");
    record.name = QStringLiteral("clip.mov");
    // The id is the MD5 of the path. The last seed changes the path and keeps the id, so the two
    // no longer agree.
    record.id = QCryptographicHash::hash(record.path.toUtf8(), QCryptographicHash::Md5);
    record.width = 64;
    record.height = 48;
    record.frames = 25;
    auto entry = [](const AssetMetadata& r) {
        QByteArray stored;
        QDataStream stream(&stored, QIODevice::WriteOnly);
        // Must come before the record is written, since the version decides how Qt's own types are
        // laid out.
        stream.setVersion(AssetMetadata::StreamVersion);
        stream << r;
        const QByteArray thumbnail = imageBytes(smallPicture(), "BMP");
        // The first byte gives the record's share of the rest.
        const int share = int((qint64(stored.size()) * 255 + stored.size() + thumbnail.size() - 1) /
                              (stored.size() + thumbnail.size()));
        // The share is the record's part of the total in 255ths, rounded up so that the record is
        // not cut. With 100 record bytes and 300 thumbnail bytes it is 64, and 400 * 64 / 255
        // gives 100; rounding down would give 63 and only 98. It cannot exceed 255, so it fits in
        // the byte.
        return QByteArray(1, char(share)) + stored + thumbnail;
    };
    seed("metadatacache", "entry.bin", entry(record));
    // Found: an entry naming another path moved the record to it.
    AssetMetadata other = record;
    other.path = QStringLiteral("/nonexistent/evil.mp4");
    seed("metadatacache", "finding-other-path.bin", entry(other));
}

void filmData()
{
    // The seeds below have two shapes: plain data behind this leading 1, or a whole file from
    // encodeDataFile() without it.
    const QByteArray one(1, '\1');
    const QByteArray lut = FilmDataFormulas::lutPayload(QStringLiteral("LM01"), QStringLiteral("5207"));
    // Only the start of the payload is used, to keep the seed small.
    seed("stocklut", "repeated-offsets.bin", one + lut.left(4096));
    // Cut before encoding, so the file still decodes and the reader meets too little data rather
    // than a damaged file.
    seed("stocklut", "short-file.bin", DataRootGenerator::encodeDataFile(lut.left(2000)));
    // NaN compares false with everything, so a check written as "too low or too high" lets it
    // pass. Infinity, below, is caught by such a check only if both ends are bounded.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Found: a LUT holding NaN loaded.
    seed("stocklut", "finding-nan.bin", one + floats({0.0f, 0.01f, nan}));
    const QByteArray transform =
        FilmDataFormulas::transformPayload(QStringLiteral("OT01"), QStringLiteral("5207"));
    seed("profiletransform", "repeated.bin", one + transform.left(4096));
    seed("profiletransform", "finding-infinity.bin", one + floats({0.5f, inf, 0.5f}));
    const QByteArray curve = FilmDataFormulas::grainCurvePayload(QStringLiteral("5207"));
    seed("graincurve", "curve.bin", DataRootGenerator::encodeDataFile(curve));
    seed("graincurve", "finding-nan.bin", one + floats({0.1f, nan, 0.1f}));
    seed("logtable", "ramp.bin", one + floats({-3.0f, -2.0f, -1.0f, 0.0f, 0.25f, 0.5f}));
    seed("logtable", "finding-nan.bin", one + floats({0.5f, nan, 0.5f}));
    // 8 x 4 pixels of four bytes make 128 bytes. The values step by 7 and wrap past 255, so
    // neighbouring bytes differ.
    QByteArray pixels;
    for (int i = 0; i < 8 * 4 * 4; ++i)
        pixels.append(char(i * 7));
    const QByteArray image = DataRootGenerator::rawImageFile(3, 8, 4, pixels);
    seed("rawimage", "rgba-8x4.bin", DataRootGenerator::encodeDataFile(image));
    // 4 x 4 pixels of three bytes are 48 bytes, so the shortened data fits exactly.
    seed("rawimage", "bgr-4x4.bin",
         DataRootGenerator::encodeDataFile(DataRootGenerator::rawImageFile(1, 4, 4, pixels.left(48))));
    // The header asks for 0x7fffffff rows of 24 bytes while only 128 bytes follow.
    seed("rawimage", "too-tall.bin",
         DataRootGenerator::encodeDataFile(DataRootGenerator::rawImageFile(0, 8, 0x7fffffff, pixels)));
    // The first byte stands for the width asked of the map: 8 for 32 here and 0 for 1 below. With
    // a plate 8 wide, one seed enlarges it and the other reduces it to a single column.
    seed("grainplate", "rgba-8x4-width-32.bin",
         QByteArray(1, char(8)) + DataRootGenerator::encodeDataFile(image));
    seed("grainplate", "rgba-8x4-width-1.bin",
         QByteArray(1, char(0)) + DataRootGenerator::encodeDataFile(image));
}

void catalogues()
{
    seed("cameracatalogue", "installed.xml", DataRootGenerator::catalogueText(FilmDataFormulas::profiles()));
    using Defect = DataRootGenerator::CatalogueDefect;
    seed("cameracatalogue", "id-before-name.xml",
         DataRootGenerator::malformedCatalogue(Defect::IdBeforeName));
    seed("cameracatalogue", "nul-inside.xml", DataRootGenerator::malformedCatalogue(Defect::NulInside));
    // Found: an id holding non-ASCII bytes loaded; a stem could leave the data root.
    QByteArray odd = DataRootGenerator::catalogueText(FilmDataFormulas::profiles());
    // The accented letter takes two bytes, so the id is still four bytes long. A check of the
    // length passes, and only one of the bytes themselves can refuse it.
    odd.replace("id=\"OT01\"", "id=\"O\xc3\xa9T\"");
    seed("cameracatalogue", "finding-non-ascii-id.xml", odd);
    // Starts again from the good catalogue, so the seed has one fault and a reader cannot stop
    // earlier at the id.
    QByteArray climbing = DataRootGenerator::catalogueText(FilmDataFormulas::profiles());
    climbing.replace("tin=\"LM01\"", "tin=\"../../LM01\"");
    seed("cameracatalogue", "finding-climbing-stem.xml", climbing);
}

void archives()
{
    seed("profilearchive", "two-transforms.zip",
         zipOf({{"LM02/LM02_5207.tin", "data"}, {"LM02/readme.txt", "hi"}, {"LM02/LM02_5213.tin", "more"}}));
    // Three ways out of the target folder: parent steps after a valid start, an absolute path, and
    // backslashes as separators.
    seed("profilearchive", "climbing.zip",
         zipOf({{"LM02/../../evil.tin", "x"}, {"/abs/evil.tin", "x"}, {"LM02\\..\\evil.tin", "x"}}));
    // The third value makes the entry a symbolic link, and the data is then the path it points to.
    seed("profilearchive", "link.zip", zipOf({{"LM02/evil.tin", "/etc/passwd", true}}));
    // Found: a NUL in a name created a file the checks never saw.
    QByteArray nul = zipOf({{"LM02/run-me#.tin", "x"}});
    // Both strings are five bytes long, so the lengths and offsets stored in the archive stay
    // right. A ZIP holds the name in the entry's header and in the central directory, and
    // replace() changes both. The explicit length is needed because the literal starts with a NUL.
    nul.replace("#.tin", QByteArray("\0.tin", 5));
    seed("profilearchive", "finding-nul-in-name.zip", nul);
}

// A missing path and an unreadable file both give empty bytes, which clip() passes on so that
// seed() counts the failure.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A clip of the tests' kinds, three numbered frames (with a tone where told), as the clip file
// target takes it: the first byte picks the extension of its list and the decoder (16: FFmpeg's).
void clip(const char* name, int choice, const QStringList& codec, bool tone, const QStringList& after = {})
{
    // Three frames at 25 per second are 0.12 seconds, and the same length is used for the picture,
    // the tone and the output limit.
    const double seconds = 3.0 / 25;
    QStringList arguments =
        ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("25"), seconds);
    if (tone)
        arguments << ClipFactory::tone(48000, seconds) << QStringLiteral("-ac") << QStringLiteral("1");
    arguments << codec << QStringLiteral("-t") << QString::number(seconds);
    // The lowest three bits of the choice are the index. For 25, which is 16 + 8 + 1, 25 & 7 is 1
    // and the clip is a .mov.
    static const char* const extensions[] = {"mp4", "mov", "mkv", "ts", "avi", "m4v", "mpg", "webm"};
    const QLatin1String extension(extensions[choice & 7]);
    const QString file = QStringLiteral("seed-%1.%2").arg(QLatin1String(name), extension);
    QString path = ClipFactory::make(file, arguments);
    // A second pass over the finished clip, for changes made by copying the streams. It writes to
    // a name of its own, because a file cannot be read and overwritten in one run. It is skipped
    // when the first pass failed and left no path.
    if (!after.isEmpty() && !path.isEmpty())
        path = ClipFactory::make(QStringLiteral("seed-%1-after.%2").arg(QLatin1String(name), extension),
                                 QStringList{QStringLiteral("-i"), path} + after);
    const QByteArray bytes = fileBytes(path);
    // When there is no clip, the choice byte is left out too; on its own it would look like a
    // valid seed of one byte.
    seed("clipfile", qPrintable(QStringLiteral("%1.bin").arg(QLatin1String(name))),
         bytes.isEmpty() ? QByteArray() : QByteArray(1, char(choice)) + bytes);
}

void clips()
{
    // A group length of 2 puts key frames at frames 0 and 2, so even three frames contain a
    // dependent frame and a second point to start from.
    const QStringList h264{"-c:v", "libx264", "-crf", "20", "-g", "2", "-pix_fmt", "yuv420p"};
    const QStringList aac{"-c:a", "aac", "-b:a", "32k"};
    // These flags lie above the three bits of the extension, so they combine with it freely: 1 |
    // 16 | 8 is 25.
    constexpr int FFmpegFirst = 16;
    constexpr int Trimmed = 8;
    clip("h264-aac-mp4", 0, h264 + aac, true);
    clip("h264-aac-mp4-ffmpeg-trimmed", 0 | FFmpegFirst | Trimmed, h264 + aac, true);
    clip("h264-bt709-mov", 1, h264 + QStringList{"-colorspace", "bt709", "-color_primaries", "bt709"}, false);
    // The rotation is added to the container only and the coded picture stays 64 x 48, so a reader
    // has to apply the turn itself.
    clip("h264-turned-mp4", 0, h264, false, {"-c", "copy", "-metadata:s:v:0", "rotate=90"});
    clip("h264-turned-mp4-ffmpeg", 0 | FFmpegFirst, h264, false,
         {"-c", "copy", "-metadata:s:v:0", "rotate=90"});
    clip("prores-pcm-mov", 1 | FFmpegFirst,
         QStringList{"-c:v", "prores_ks", "-profile:v", "2", "-c:a", "pcm_s16le"}, true);
    clip("mjpeg-full-avi", 4, QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "8"}, false);
    clip("h264-aac-ts", 3 | FFmpegFirst, h264 + aac, true);
    clip("h264-opus-mkv", 2, h264 + QStringList{"-c:a", "libopus", "-b:a", "16k"}, true);
    clip("mpeg4-mov", 1 | FFmpegFirst | Trimmed, QStringList{"-c:v", "mpeg4", "-q:v", "4"}, false);
}

QByteArray tiffOf(const QImage& image, int compression)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The format is given because the buffer has no name, and the compression must be set before
    // write(). 0 leaves the pixels uncompressed.
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(compression);
    writer.write(image);
    return buffer.data();
}

void storedThumbnails()
{
    // As the store writes them: LZW (Qt's compression 1), at most 512 x 256.
    seed("presetthumbnail", "stored.vlthumb", tiffOf(smallPicture(), 1));
    // Larger than the store keeps: fitted and written again.
    QImage large(600, 300, QImage::Format_ARGB32);
    // A single colour compresses well, so the seed stays small although the picture is 600 x 300.
    // Fitted into the store's limit it becomes exactly 512 x 256.
    large.fill(qRgba(20, 120, 200, 255));
    seed("presetthumbnail", "large.vlthumb", tiffOf(large, 1));
    seed("presetthumbnail", "grey-uncompressed.vlthumb",
         tiffOf(smallPicture().convertToFormat(QImage::Format_Grayscale8), 0));
    // A header claiming far more pixels than a thumbnail has: never decoded.
    QByteArray huge = tiffOf(smallPicture(), 0);
    // The ImageWidth entry (SHORT, 16) made 65535.
    const QByteArray width = QByteArray::fromHex("00010300010000001000");
    // The pattern is the whole entry in little-endian order, ending in 10 00 for the width of 16
    // from smallPicture(). A TIFF starts with its own header, so a match is never at 0, and -1
    // means none was found. The replacement has the same length, which keeps the offsets in the
    // file valid.
    const int at = huge.indexOf(width);
    if (at > 0)
        huge.replace(at, width.size(), QByteArray::fromHex("0001030001000000ffff"));
    seed("presetthumbnail", "huge-width.vlthumb", huge);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the arguments are counted, because QApplication takes options of its own, such
    // as -platform, out of argc and argv.
    QApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    s_corpus = QFile::decodeName(argv[1]);
    // Removed with its contents when main() returns, so it has to live until the last seed is
    // written.
    QTemporaryDir scratch;
    // Must be set before the installation below, so that the film data goes into the temporary
    // folder and not into a real one.
    qputenv("PROGRAMDATA", QFile::encodeName(scratch.path()));
    if (!TestInstallation::install())
        return 1;
    // The groups of seeds do not depend on each other; they share only the corpus path and the
    // failure count.
    projects();
    presets();
    presetFolders();
    settingsFiles();
    downloadReplies();
    shotDrops();
    metadataCache();
    filmData();
    catalogues();
    archives();
    clips();
    storedThumbnails();
    // 1 if even one seed could not be made, although the others have been written; 2 is kept for
    // wrong arguments.
    return s_failures == 0 ? 0 : 1;
}
