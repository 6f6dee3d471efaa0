#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

class LoginSessions;

// The next customer never sees the previous one's files: once the service
// has ended the customers' desktop, and when it starts, each customer
// account (lurnd.conf [Servicio] Clientes, never an operator's or root) that
// has no process left gets its home back as the café set it, from the
// template ([Servicio] PlantillaCasa, default /var/lib/lurn/home-template).
// [Servicio] RestablecerCasa=false turns it off; it is on when the template
// exists. An account with any process (a login, a lingering user manager) is
// left alone: its files are in use. The copy and the deletion run on a
// thread of their own, never on the event loop.
class HomeReset final : public QObject
{
    Q_OBJECT
public:
    HomeReset(LoginSessions& logins, QString configPath, QObject* parent = nullptr);

    // Puts back the home of every customer account that has no process now.
    // why: for the journal. A call while a reset runs is done after it.
    void resetIdleHomes(const QString& why);

signals:
    // One account's home was looked at: replaced, or why not (the journal
    // has the details).
    void homeReset(const QString& account, bool replaced);

private:
    void startFor(const QList<uint>& idle, const QString& why);
    void finished();

    LoginSessions& m_logins;
    const QString m_configPath;
    bool m_busy = false;
    QString m_again; // why another reset was asked for while one ran
    // Last: destroyed first, it waits for a copy under way.
    QThreadPool m_worker;
};
