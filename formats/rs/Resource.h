/*
 * Owns one archive manager and hands it out by reference. The event setters and getters read and
 * write the manager's own callbacks, so an event set here is the one the manager fires.
 */
#pragma once
// TResource: the component around one archive manager; its two events are the manager's.

#include "formats/rs/ArchiveManager.h"

#include <memory>

class TResource
{
public:
    using TStrEvent = std::function<void(void *sender, const QString &s)>;
    using TNotifyEvent = std::function<void(void *sender)>;

    TResource() : m_manager(std::make_unique<TArchiveManager>()) {}

    TArchiveManager &Manager() { return *m_manager; }

    void setOnCentralDirChange(TNotifyEvent event)
    {
        // Replaces any event set before; the manager keeps the moved callable.
        m_manager->OnCentralDirChange = std::move(event);
    }
    const TNotifyEvent &OnCentralDirChange() const { return m_manager->OnCentralDirChange; }
    void setOnAddLog(TStrEvent event) { m_manager->OnAddLog = std::move(event); }
    const TStrEvent &OnAddLog() const { return m_manager->OnAddLog; }

private:
    // Held by pointer, so the reference that Manager() returns stays valid even if the resource
    // object is moved.
    std::unique_ptr<TArchiveManager> m_manager;
};
