// The user settings file as the program reads it: the start-up check that sets aside a file Qt's
// parser cannot read, then the string arrays of the favourite folders
// and the render destinations, the default profile (through the clip-settings store, which may
// write it back), the autosave interval, the selected group, and the address keys.
#include "film/CameraListHelper.h"
#include "fuzz/FuzzSupport.h"
#include "model/SettingsManager.h"
#include "model/XmlBlocks.h"
#include "records/ClipSettings.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"
#include "render/VLRenderer.h"
#include "startup/SettingsFileCheck.h"
#include "ui/VLFileExplorer.h"

#include <QDir>
#include <QDirIterator>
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
    if (!Fuzz::writeFile(file, Fuzz::bytesOf(data, size)))
        std::abort();
    if (!SettingsFileCheck::setAsideIfUnreadable().isEmpty())
        std::abort();
    // The files set aside would pile up over the run.
    QDirIterator aside(QFileInfo(file).path(), {QFileInfo(file).fileName() + QStringLiteral(".damaged-*")},
                       QDir::Files);
    while (aside.hasNext())
        QFile::remove(aside.next());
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
