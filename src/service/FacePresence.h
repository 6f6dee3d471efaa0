#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusServiceWatcher;

// Whether a face (Lurn in the customer's session) is there: each face
// announces itself with AttachFace, and is taken for gone when its bus
// connection ends (killed, crashed, session over). Only a note for the
// records and the counter: nothing the service does for time or money waits
// for a face.
class FacePresence final : public QObject
{
    Q_OBJECT
public:
    explicit FacePresence(const QDBusConnection& bus, QObject* parent = nullptr);

    // The face at this unique bus name announced itself.
    void attach(const QString& uniqueName);
    bool isPresent() const { return !m_faces.isEmpty(); }

signals:
    void presenceChanged(bool present);

private:
    void onGone(const QString& uniqueName);

    QDBusServiceWatcher* m_watcher;
    QSet<QString> m_faces;
};
