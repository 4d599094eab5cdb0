#include "film/CameraListHelper.h"

#include "records/BoundedFile.h"
#include "records/PathsHelper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <new>

namespace Velora {

namespace {

const QString CataloguePrefix = QStringLiteral("cameraList_v");
// A catalogue of every camera made would take a few hundred kilobytes.
constexpr qint64 LargestCatalogueFile = 16 << 20;

using ElementParser = std::function<bool(const std::string& element)>;

// One level of the catalogue: a container that must be there, holding elements that run from
// their opening tag to the first closing tag after it. The first element must be complete; the
// list ends quietly at the first one that is not.
bool parseList(const std::string& text, const std::string& container, const std::string& open,
               const ElementParser& parseElement)
{
    const std::string containerOpen = "<" + container + ">";
    const std::string containerClose = "</" + container + ">";
    const std::string elementOpen = "<" + open;
    const std::string elementClose = "</" + open + ">";

    const size_t c0 = text.find(containerOpen);
    if (c0 == std::string::npos || text.find(containerClose, c0) == std::string::npos)
        return false;
    size_t s = text.find(elementOpen, c0 + 1);
    if (s == std::string::npos)
        return false;
    size_t e = text.find(elementClose, s);
    if (e == std::string::npos)
        return false;
    for (;;) {
        // The element's text starts after the tag name and one more character.
        const size_t start = s + elementOpen.size() + 1;
        if (!parseElement(start < e ? text.substr(start, e - start) : std::string()))
            return false;
        s = text.find(elementOpen, e + elementClose.size());
        if (s == std::string::npos)
            return true;
        e = text.find(elementClose, s);
        if (e == std::string::npos)
            return true;
    }
}

// The value of the first occurrence of an attribute's letters at or after *position, between
// the next two double quotes; empty when any of them is missing. Moves *position past it.
std::string attribute(const std::string& text, const char* name, size_t* position)
{
    const size_t a = text.find(name, *position);
    if (a == std::string::npos)
        return std::string();
    const size_t q1 = text.find('"', a + std::char_traits<char>::length(name));
    if (q1 == std::string::npos)
        return std::string();
    const size_t q2 = text.find('"', q1 + 1);
    if (q2 == std::string::npos)
        return std::string();
    *position = q2 + 1;
    return text.substr(q1 + 1, q2 - q1 - 1);
}

// Reads the attributes in the order given; false at the first empty one.
bool attributes(const std::string& text, std::initializer_list<std::pair<const char*, std::string*>> wanted)
{
    size_t position = 0;
    for (const auto& [name, value] : wanted) {
        *value = attribute(text, name, &position);
        if (value->empty())
            return false;
    }
    return true;
}

// An id is stored in settings and files as a number made of its bytes: visible ASCII only.
bool isIdText(const std::string& id)
{
    return std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f && c != '"'; });
}

// A stem names a file or folder inside the data root: one plain name part.
bool isStemText(const std::string& stem)
{
    return stem != "." && stem != ".." && std::none_of(stem.begin(), stem.end(), [](char c) {
               return uint8_t(c) < 0x20 || c == 0x7f || c == '/' || c == '\\';
           });
}

bool parseProfile(const std::string& text, const CameraListHelper::Manufacturer& manufacturer,
                  CameraListHelper::Model* model, const std::string& modelId)
{
    std::string abbr, name, bin, tin, id;
    if (!attributes(text, {{"abbr", &abbr}, {"name", &name}, {"bin", &bin}, {"tin", &tin}, {"id", &id}}))
        return false;
    if (!isIdText(id) || !isStemText(bin) || !isStemText(tin))
        return false;
    auto info = std::make_unique<ProfileInfo>();
    ProfileInfo::setField(info->manufacturer, manufacturer.name);
    ProfileInfo::setField(info->modelName, model->name);
    ProfileInfo::setField(info->modelId, modelId);
    ProfileInfo::setField(info->abbreviation, abbr);
    ProfileInfo::setField(info->profileName, name);
    ProfileInfo::setField(info->lutStem, bin);
    ProfileInfo::setField(info->transformStem, tin);
    ProfileInfo::setField(info->id, id);
    model->profiles.push_back({name, std::move(info)});
    return true;
}

bool parseModel(const std::string& text, CameraListHelper::Manufacturer* manufacturer)
{
    std::string name, id;
    if (!attributes(text, {{"name", &name}, {"id", &id}}))
        return false;
    manufacturer->models.push_back({name, {}});
    CameraListHelper::Model* model = &manufacturer->models.back();
    return parseList(text, "profiles", "profile", [&](const std::string& element) {
        return parseProfile(element, *manufacturer, model, id);
    });
}

bool parseManufacturer(const std::string& text, std::vector<CameraListHelper::Manufacturer>* manufacturers)
{
    std::string name;
    if (!attributes(text, {{"name", &name}}))
        return false;
    manufacturers->push_back({name, {}});
    CameraListHelper::Manufacturer* manufacturer = &manufacturers->back();
    return parseList(text, "models", "model",
                     [&](const std::string& element) { return parseModel(element, manufacturer); });
}

} // namespace

CameraListHelper* CameraListHelper::instance()
{
    static CameraListHelper catalogue(PathsHelper::instance()->resourcesFolder());
    return &catalogue;
}

CameraListHelper::CameraListHelper(const QString& resourcesFolder) : m_resourcesFolder(resourcesFolder)
{
    getXMLPath();
}

void CameraListHelper::getXMLPath()
{
    // Sorted by name, so that the first of equal versions does not depend on the file system.
    const QStringList names =
        QDir(m_resourcesFolder)
            .entryList({CataloguePrefix + QStringLiteral("*.xml")},
                       QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    int best = -1;
    QString path;
    for (const QString& name : names) {
        const int version = name.mid(CataloguePrefix.size(), 3).toInt();
        if (version > best) {
            best = version;
            path = QDir(m_resourcesFolder).absoluteFilePath(name);
        }
    }
    m_path = path;
    qDebug() << "using Camera profile file:" << m_path;
}

bool CameraListHelper::readFile(std::string* text)
{
    BoundedFile file;
    if (m_path.isEmpty() || !file.open(m_path, LargestCatalogueFile)) {
        m_failureReason = QStringLiteral("Could not open file %1\n[%2]").arg(m_path, file.failure());
        return false;
    }
    QByteArray bytes;
    if (!file.readAll(&bytes)) {
        m_failureReason = QStringLiteral("Did not read complete file %1\n").arg(m_path);
        return false;
    }
    // The text ends at the first NUL byte.
    text->assign(bytes.constData(), qstrnlen(bytes.constData(), uint(bytes.size())));
    return true;
}

bool CameraListHelper::load()
{
    QMutexLocker locker(&m_mutex);
    if (isLoaded())
        return true;
    std::string text;
    if (!readFile(&text)) {
        qDebug().noquote() << m_failureReason;
        return false;
    }
    // Parsed apart, so that a file failing half-way leaves the catalogue empty.
    std::vector<Manufacturer> manufacturers;
    if (!parseList(text, "manufacturers", "manufacturer",
                   [&](const std::string& element) { return parseManufacturer(element, &manufacturers); })) {
        qDebug() << "Camera profile file is malformed:" << m_path;
        return false;
    }
    m_manufacturers = std::move(manufacturers);
    for (const Manufacturer& manufacturer : m_manufacturers) {
        for (const Model& model : manufacturer.models) {
            for (const Profile& profile : model.profiles)
                m_profilesByValue[profile.info->value()] = profile.info.get();
        }
    }
    m_loaded.store(true, std::memory_order_release);
    return true;
}

ProfileInfo* CameraListHelper::getProfile(uint32_t value) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_profilesByValue.find(value);
    return it == m_profilesByValue.end() ? nullptr : it->second;
}

} // namespace Velora
