/*
 * Counts the faces attached by unique bus name and signals only when the set goes from empty to
 * non-empty or back. One watcher, made for unregistration only, reports each name's disconnection
 * to onGone, which drops it.
 */
#include "service/FacePresence.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include <cstdio>

FacePresence::FacePresence(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_watcher(new QDBusServiceWatcher(
                           QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &FacePresence::onGone);
}

void FacePresence::attach(const QString& uniqueName)
{
    if (uniqueName.isEmpty() || m_faces.contains(uniqueName))
        return;
    // Watched before it is counted: a face that went between its call and
    // now is reported gone by the check below, not missed.
    m_watcher->addWatchedService(uniqueName);
    const QDBusConnectionInterface* bus = m_watcher->connection().interface();
    // With no bus interface the check is skipped and the name is counted without being confirmed.
    if (bus && !bus->isServiceRegistered(uniqueName).value()) {
        m_watcher->removeWatchedService(uniqueName);
        return;
    }
    const bool was = isPresent();
    m_faces.insert(uniqueName);
    std::fprintf(stderr, "lurnd: a face attached as %s\n", qPrintable(uniqueName));
    if (!was)
        emit presenceChanged(true);
}

void FacePresence::onGone(const QString& uniqueName)
{
    m_watcher->removeWatchedService(uniqueName);
    // A name not in the set changes nothing and emits no signal, so a second report for the same
    // name is harmless.
    if (!m_faces.remove(uniqueName))
        return;
    std::fprintf(stderr, "lurnd: the face at %s is gone\n", qPrintable(uniqueName));
    if (!isPresent())
        emit presenceChanged(false);
}
