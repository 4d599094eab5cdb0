#pragma once

#include "model/PresetCopy.h"
#include "records/PresetGroup.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace Velora {

class ClipSettings;
class Preset;
class StateLock;

// What the Model needs from the preset store. The store lives above the Model and hands itself
// in; every operation is safe to call from any thread.
class PresetStore
{
public:
    virtual ~PresetStore() = default;

    virtual const PresetGroupsById* getGroups() const = 0;
    virtual PresetGroup* getGroup(int id) const = 0;
    // Null for a group without presets or an unknown id.
    virtual PresetsByUuid* getPresetsFromGroup(int id) const = 0;
    virtual const PresetGroup* createNewGroup(const QString& name) = 0;
    // The caller owns the group taken out; null for an unknown id.
    virtual PresetGroup* takeGroup(int id) = 0;
    // Takes ownership; the group moves to the next free id upward while its id is taken.
    virtual void insertGroup(PresetGroup* group) = 0;
    virtual void renamePresetGroup(int id, const QString& name) = 0;

    virtual Preset* getPresetForId(const QByteArray& id) const = 0;
    // A new preset holding a copy of settings in that group, or null for an unknown group.
    virtual Preset* createPreset(const ClipSettings* settings, int groupId) = 0;
    virtual int nextPresetNumber() = 0;
    // The preset taken out with the id of its group; nothing for an id no group holds.
    virtual std::optional<PresetCopy> removePreset(const QByteArray& id) = 0;
    // Puts a copy back with the same UUID; false, changing nothing, when the group is gone.
    virtual bool restorePreset(const PresetCopy& copy) = 0;
    virtual void renamePreset(const QByteArray& id, const QString& name) = 0;
    virtual void copyThumbnail(const QByteArray& fromId, const QByteArray& toId) = 0;

    virtual void writePresetsToDisk() = 0;
    virtual bool exportPresetGroup(int id, const QString& path) = 0;
    // The new group's id, or -1.
    virtual int importPresetGroup(const QString& path) = 0;

    // The lock of the Model that owns the store: from then on the records its lookups hand out
    // are read under it or on the Model's command thread, which the builds the tests run check.
    void setGuardedBy(const StateLock* lock) { m_guard.store(lock, std::memory_order_release); }

protected:
    // Ends the program, naming the lookup, when a guarded store is read outside the lock.
    void checkReader(const char* lookup) const;

private:
    std::atomic<const StateLock*> m_guard{nullptr};
};

} // namespace Velora
