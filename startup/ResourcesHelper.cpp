/*
 * Checks at start-up whether the host's OpenGL suffices and whether example presets and
 * placeholder files are present, and copies the examples into the user's folder.
 * installExamplePresets() drives the preset part: it checks the installed set, lets copyFolder()
 * fill the gaps in the user's folder, and checks that folder again. copyFolder() collects what it
 * could not copy and what stood in the way in two separate lists, from which the messages to the
 * user are made. The class holds no state; paths come from PathsHelper.
 */
#include "startup/ResourcesHelper.h"

#include "records/BoundedFile.h"
#include "records/CheckedSaveFile.h"
#include "records/PathsHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_4_0_Core>
#include <QSet>
#include <QSurfaceFormat>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace Velora {

const char* const ResourcesHelper::ExamplePresetsFile = "examples.vlpreset";
// Each name must be found exactly as written; one absent name makes checkExamplePresets() fail.
const char* const ResourcesHelper::ExampleThumbnails[8] = {
    "00000000-0000-0000-0000-000000000000.vlthumb", "7328380B-3977-4743-B4FD-AD6856EDFBD1.vlthumb",
    "914367A7-0D14-498F-B590-9E3400D5D0EE.vlthumb", "94E9BC6C-623A-4D78-8215-7EE8E8FF626D.vlthumb",
    "9ADBBE10-46BC-4F98-87C6-8005385BDDBC.vlthumb", "9D7DDC7C-E682-497B-9DBE-8B235862CFA8.vlthumb",
    "9EBD8443-B412-4C8E-975C-3321FBC86421.vlthumb", "9F54C556-2459-41C1-BCE5-6FD467B71763.vlthumb",
};

namespace {

// The example group file and its thumbnails are a few hundred kilobytes each.
constexpr qint64 LargestExampleFile = 64 << 20;

// Collects bare file names without their folders, so a file counts wherever below the folder it
// lies, and two of the same name count once.
QSet<QString> fileNamesBelow(const QString& folder, const QString& pattern)
{
    QSet<QString> names;
    // The user may keep a folder of them elsewhere behind a link.
    QDirIterator it(folder, QStringList{pattern}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        it.next();
        names.insert(it.fileName());
    }
    return names;
}

} // namespace

// Creates a throwaway 4.0 core context on an offscreen surface and asks it what it supports. It
// needs a running GUI application, and each failed step ends the check with false.
bool ResourcesHelper::checkHostCapabilities()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(format);
    surface->create();

    auto context = std::make_unique<QOpenGLContext>();
    // Context and surface share one requested format, as makeCurrent() needs compatible ones.
    context->setFormat(surface->requestedFormat());
    if (!context->create()) {
        qDebug() << "Can't create openGL Context";
        return false;
    }
    if (!context->makeCurrent(surface.get())) {
        qDebug() << "Can't make openGL Context current";
        return false;
    }
    GLint major = 0;
    GLint minor = 0;
    context->functions()->glGetIntegerv(GL_MAJOR_VERSION, &major);
    context->functions()->glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The version numbers serve the log only, so a failed query just logs 0:0. The result rests on
    // the 4.0 core functions and the extension.
    if (context->functions()->glGetError() != GL_NO_ERROR)
        major = minor = 0;
    if (!context->versionFunctions<QOpenGLFunctions_4_0_Core>()) {
        qDebug() << "Can't init" << GL_MAJOR_VERSION << GL_MINOR_VERSION << "Core function";
        context->doneCurrent();
        return false;
    }
    qDebug() << "OpenGL Version: " << major << ":" << minor;
    // The grading shaders place their uniforms at fixed locations, which GLSL 4.00 does only
    // with this extension (core from 4.3): without it they do not compile.
    const bool explicitLocations =
        context->hasExtension(QByteArrayLiteral("GL_ARB_explicit_uniform_location"));
    if (!explicitLocations)
        qDebug() << "OpenGL lacks GL_ARB_explicit_uniform_location";
    // Released while both objects still exist; the context, declared after the surface, is then
    // destroyed before it.
    context->doneCurrent();
    return explicitLocations;
}

// Needs the folder, the preset file and every listed thumbnail, and stops at the first one
// missing. Only names are compared; the contents are not read.
bool ResourcesHelper::checkExamplePresets(bool inUserFolder)
{
    const QString folder = inUserFolder ? PathsHelper::instance()->presetsFolder()
                                        : PathsHelper::instance()->resourcesFolder() + "standalone/presets/";
    qDebug() << "Checking for presets in:" << folder;
    if (!QDir(folder).exists()) {
        qDebug() << "presets Directory not present in" << folder;
        return false;
    }
    if (!fileNamesBelow(folder, QStringLiteral("*.vlpreset")).contains(QLatin1String(ExamplePresetsFile)))
        return false;
    const QSet<QString> thumbnails = fileNamesBelow(folder, QStringLiteral("*.vlthumb"));
    for (const char* name : ExampleThumbnails) {
        if (!thumbnails.contains(QLatin1String(name))) {
            qDebug() << "Presets thumbnail missing with UUID:" << name;
            return false;
        }
    }
    return true;
}

bool ResourcesHelper::installExamplePresets()
{
    // An incomplete installation is refused before anything is written to the user's folder.
    if (!checkExamplePresets(false))
        return false;
    const QString source = PathsHelper::instance()->resourcesFolder() + "standalone/presets/";
    const QString destination = PathsHelper::instance()->presetsFolder();
    QStringList inTheWay;
    QStringList failures;
    std::error_code error;
    // The overload with an error code does not throw, and a folder that already exists is no
    // error. copyFolder() needs this folder, since it does not create its own destination.
    std::filesystem::create_directories(QFile::encodeName(destination).toStdString(), error);
    if (error) {
        qWarning() << "Can't create presets folder.";
        failures << QStringLiteral("%1: %2").arg(QDir::cleanPath(destination),
                                                 QString::fromStdString(error.message()));
    } else {
        qDebug() << "Transfering resources from" << source << "to" << destination;
        copyFolder(source, destination, &inTheWay, &failures);
    }
    // This second check decides, not the result of copyFolder(): an example the user has moved to
    // a subfolder still counts, and a failed copy of some other file does not matter.
    if (checkExamplePresets(true))
        return true;
    // The installation itself is whole: the program starts with what the user's folder holds
    // and says what is missing and why.
    if (!failures.isEmpty())
        qCritical().noquote() << QCoreApplication::translate(
                                     "ResourcesHelper",
                                     "The example presets could not be copied into %1:\n%2\n"
                                     "Velora starts with the presets that are there.")
                                     .arg(QDir::cleanPath(destination), failures.join(QLatin1Char('\n')));
    // Entries of the user's stand where examples belong. They stay, and reinstalling could not
    // mend them: the program starts without those examples and says what to move.
    if (!inTheWay.isEmpty())
        qCritical().noquote()
            << QCoreApplication::translate(
                   "ResourcesHelper",
                   "Some example presets could not be installed, because these entries stand "
                   "where they belong:\n%1\nThey are left as they are; move them elsewhere to "
                   "have the examples installed at the next start.")
                   .arg(inTheWay.join(QLatin1Char('\n')));
    // True when a reason was found and told above. False is left for examples still missing
    // although the copy reported nothing.
    return !failures.isEmpty() || !inTheWay.isEmpty();
}

// Copies the subfolders first, each by a call to itself, then the files of this level. One failed
// entry does not stop the others. A source that does not exist counts as nothing to copy.
bool ResourcesHelper::copyFolder(const QString& source, const QString& destination, QStringList* inTheWay,
                                 QStringList* failures)
{
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return true;
    bool ok = true;
    const QString sep = QStringLiteral("/");
    // Does not touch ok: an entry of the user's in the way is reported but is not a failed copy.
    auto leave = [inTheWay](const QString& target) {
        qWarning() << "Left as it is where an example belongs:" << target;
        if (inTheWay)
            inTheWay->append(QDir::cleanPath(target));
    };
    auto fail = [&ok, failures](const QString& target, const QString& reason) {
        qWarning().noquote() << "Can't copy an example to" << target << "-" << reason;
        if (failures)
            failures->append(QStringLiteral("%1: %2").arg(QDir::cleanPath(target), reason));
        ok = false;
    };
    for (const QString& name : sourceDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString target = destination + sep + name;
        // exists() follows links, so a link whose target is gone gives false there and true for
        // isSymLink(). Such a link is left alone as well.
        const QFileInfo existing(target);
        // A link to a folder is the user's way of keeping it elsewhere: the copy goes there.
        if ((existing.exists() && !existing.isDir()) || (!existing.exists() && existing.isSymLink())) {
            leave(target);
            continue;
        }
        // Makes one level only, as the parent exists by now. errno is read straight away, before
        // another call can change it.
        if (!existing.exists() && ::mkdir(QFile::encodeName(target).constData(), 0777) != 0) {
            fail(target, qt_error_string(errno));
            continue;
        }
        // The recursive call stands left of &&, so it runs even when an earlier folder has failed.
        ok = copyFolder(source + sep + name, target, inTheWay, failures) && ok;
    }
    for (const QString& name : sourceDir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        const QString target = destination + sep + name;
        // isFile() follows links too. What passes both tests below is a name with nothing at all
        // behind it.
        const QFileInfo existing(target);
        // A file already there, or a link to one, is the user's and stays.
        if (existing.isFile())
            continue;
        if (existing.exists() || existing.isSymLink()) {
            leave(target);
            continue;
        }
        // Never half a file: a full disk leaves nothing under the name, so the next start copies
        // it again.
        QByteArray bytes;
        QString failure;
        // The limit passed is 64 << 20 = 67108864 bytes. A failed read is listed with its reason,
        // and the loop goes on with the next file.
        if (!BoundedFile::read(source + sep + name, LargestExampleFile, &bytes, &failure)) {
            fail(target, failure);
            continue;
        }
        CheckedSaveFile file(target);
        // The tests run left to right, so the commit is reached only after every byte was
        // accepted; a short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commitChecked())
            fail(target, file.failure().isEmpty() ? file.errorString() : file.failure());
    }
    return ok;
}

// Stops at the first placeholder missing, so the log names only that one.
bool ResourcesHelper::checkPlaceholders()
{
    // The file names are appended without a separator, so this path has to end in a slash.
    const QString folder = PathsHelper::instance()->resourcesFolder();
    // A regular file each: the preview reads them on the GUI thread.
    if (!QFileInfo(folder + "placeholderVL.bin").isFile()) {
        qWarning() << "VL placeholder not present";
        return false;
    }
    if (!QFileInfo(folder + "placeholderIF.bin").isFile()) {
        qWarning() << "IF placeholder not present";
        return false;
    }
    return true;
}

} // namespace Velora
