// The user settings file as the program reads it: the start-up check that sets aside a file Qt's
// parser cannot read, then the string arrays of the favourite folders
// and the render destinations, the default profile (through the clip-settings store, which may
// write it back), the autosave interval, the selected group, and the address keys.
#include "film/CameraListHelper.h"
#include "fuzz/FuzzSupport.h"
#include "model/SettingsManager.h"
#include "model/XmlBlocks.h"
#include "records/BoundedFile.h"
#include "records/ClipSettings.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"
#include "render/VLRenderer.h"
#include "startup/SettingsFileCheck.h"
#include "ui/VLFileExplorer.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

void readArray(const char* group, const char* array, int largest)
{
    Velora::UserSettings settings;
    settings.beginGroup(QLatin1String(group));
    const QStringList values = Velora::UserSettings::readStringArray(settings, QLatin1String(array),
                                                                     QStringLiteral("Path"), largest);
    if (values.size() > largest || values.contains(QString())) {
        fprintf(stderr, "%s/%s read %d values\n", group, array, int(values.size()));
        std::abort();
    }
    settings.value(QStringLiteral("LastSelected"), 0).toInt();
    settings.endGroup();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    // The program reads its settings under a GUI application: stored pictures need one.
    Fuzz::scratch(Fuzz::Application::Gui);
    static const QString file = UserSettings().fileName();
    QDir().mkpath(QFileInfo(file).path());
    const QByteArray input = Fuzz::bytesOf(data, size);
    if (!Fuzz::writeFile(file, input))
        std::abort();
    const QDir folder = QFileInfo(file).dir();
    const QStringList asideNames{QFileInfo(file).fileName() + QStringLiteral(".damaged-*")};
    const QStringList before = folder.entryList(asideNames, QDir::Files);
    if (!SettingsFileCheck::setAsideIfUnreadable().isEmpty())
        std::abort();
    // The files set aside would pile up over the run: the one this input made goes, known by
    // being new and holding the input's bytes.
    for (const QString& name : folder.entryList(asideNames, QDir::Files)) {
        if (before.contains(name))
            continue;
        QByteArray held;
        if (!BoundedFile::read(folder.filePath(name), input.size(), &held) || held != input)
            std::abort();
        QFile::remove(folder.filePath(name));
    }
    readArray("Favorite", "Folders", VLFileExplorer::MaxFavorites);
    readArray("RenderingSettings", "RenderingPath", VLRenderer::MaxDestinations);
    {
        UserSettings settings;
        for (const char* key : {"DefaultSettings/AutoSaveTimer", "DefaultSettings/SelectedPreset"})
            settings.value(QLatin1String(key), 1u).toUInt();
        settings.value(QStringLiteral("DefaultSettings/OverwriteMode"), true).toBool();
        for (const char* key : {SettingsKeys::SupportAddress, SettingsKeys::FeedbackForm,
                                SettingsKeys::PingAddress, SettingsKeys::Mirrors[0], SettingsKeys::Mirrors[1],
                                SettingsKeys::Mirrors[2], SettingsKeys::Mirrors[3]})
            QUrl(settings.value(QLatin1String(key)).toString(), QUrl::StrictMode).isValid();
    }
    XmlBlocks::profileDownloadPage();
    // The default profile is checked against the catalogue and written back when unknown.
    SettingsManager manager;
    const uint32_t profile = manager.getDefaultProfile();
    if (profile != ClipSettings::DefaultSourceType && !CameraListHelper::instance()->getProfile(profile)) {
        fprintf(stderr, "default profile %u is not in the catalogue\n", profile);
        std::abort();
    }
    return 0;
}
