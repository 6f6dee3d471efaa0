/*
 * Resets customer homes from the template in three stages. resetIdleHomes reads the settings and
 * resolves the accounts to uids, then asks LoginSessions which uids still have processes. startFor
 * reads the settings again and hands the idle accounts to a single-thread pool, which calls
 * resetHomeTree on each. Results come back through queued calls that emit homeReset and, last,
 * finished. m_busy allows one run at a time, and a request made during a run is kept in m_again
 * for finished to start.
 */
#include "service/HomeReset.h"

#include "platform/SettingsStore.h"
#include "service/HomeTree.h"
#include "service/LoginSessions.h"
#include "service/LogindSessions.h"
#include "service/OperatorConfig.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>
#include <optional>
#include <vector>

#include <pwd.h>

namespace {

const QString kService = QStringLiteral("Servicio");
const QString kDefaultTemplate = QStringLiteral("/var/lib/lurn/home-template");

struct Account
{
    QString name;
    HomeTreeReset reset;
};

// Looks the name up in the password database. A missing account is logged and skipped, and uid 0
// is refused without a message, so root's home is never reset whatever the configuration says.
std::optional<Account> accountNamed(const QString& name, const QString& templateDir)
{
    const QByteArray bytes = name.toLocal8Bit();
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(bytes.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        !found) {
        std::fprintf(stderr, "lurnd: the customer account %s does not exist: no home to put back\n",
                     bytes.constData());
        return std::nullopt;
    }
    if (found->pw_uid == 0)
        return std::nullopt;
    return Account{
        name, HomeTreeReset{
                  QFile::decodeName(found->pw_dir), templateDir, found->pw_uid, found->pw_gid, {}}};
}

struct HomeSettings
{
    bool enabled = false;
    QString templateDir;
    QStringList accounts;
};

HomeSettings homeSettings(const QString& configPath)
{
    HomeSettings settings;
    const OperatorConfig config = loadOperatorConfig(configPath);
    // Operators and root are struck from the customer list here too, so a name on both lists is
    // never reset.
    for (const QString& name : config.customers) {
        if (!config.operators.contains(name) && name != QStringLiteral("root"))
            settings.accounts.append(name);
    }
    QString enabled;
    try {
        platform::SettingsStore store(platform::SettingsStore::FilePath{configPath});
        settings.templateDir =
            store.readString(kService, QStringLiteral("PlantillaCasa"), kDefaultTemplate);
        enabled = store.readString(kService, QStringLiteral("RestablecerCasa"), {}).trimmed();
    } catch (const platform::SettingsError& error) {
        std::fprintf(stderr, "lurnd: %s: %s\n", qPrintable(configPath), error.what());
        // An unreadable configuration returns with enabled still false, so no reset happens.
        return settings;
    }
    // Only false, 0 or no (in any case) switch it off. An empty or missing value, or anything
    // else, leaves it on: RestablecerCasa=No is off, while RestablecerCasa=off is on.
    const bool off = enabled.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 ||
                     enabled == QStringLiteral("0") ||
                     enabled.compare(QStringLiteral("no"), Qt::CaseInsensitive) == 0;
    settings.enabled = !off && !settings.templateDir.isEmpty();
    return settings;
}

} // namespace

HomeReset::HomeReset(LoginSessions& logins, QString configPath, QObject* parent)
    : QObject(parent), m_logins(logins), m_configPath(std::move(configPath))
{
    m_worker.setMaxThreadCount(1);
}

void HomeReset::resetIdleHomes(const QString& why)
{
    // Only the latest reason is kept: two calls during one run lead to a single further run, with
    // the second call's reason.
    if (m_busy) {
        m_again = why;
        return;
    }
    const HomeSettings settings = homeSettings(m_configPath);
    if (!settings.enabled || settings.accounts.isEmpty())
        return;
    if (!QFileInfo(settings.templateDir).isDir()) {
        // Off until the café makes one: no template, nothing to put back.
        std::fprintf(stderr,
                     "lurnd: no home template at %s: the customers' homes stay as they are\n",
                     qPrintable(settings.templateDir));
        return;
    }
    QList<uint> uids;
    for (const QString& name : settings.accounts) {
        if (const std::optional<Account> account = accountNamed(name, settings.templateDir))
            uids.append(account->reset.uid);
    }
    if (uids.isEmpty())
        return;
    m_busy = true;
    // The answer may arrive after this object is gone; the guarded pointer turns the callback into
    // a no-op then.
    QPointer<HomeReset> self(this);
    m_logins.remaining(uids, [self, uids, why](QList<uint> busy) {
        if (!self)
            return;
        QList<uint> idle;
        for (uint uid : uids) {
            if (busy.contains(uid))
                std::fprintf(stderr, "lurnd: uid %u still has processes: its home stays as it is\n",
                             uid);
            else
                idle.append(uid);
        }
        self->startFor(idle, why);
    });
}

void HomeReset::startFor(const QList<uint>& idle, const QString& why)
{
    // Read again: the list may have changed while logind answered.
    const HomeSettings settings = homeSettings(m_configPath);
    QList<Account> accounts;
    for (const QString& name : settings.accounts) {
        const std::optional<Account> account = accountNamed(name, settings.templateDir);
        if (!account || !idle.contains(account->reset.uid))
            continue;
        // A login between logind's answer and the swap would find its home
        // pulled from under it: the cgroup is read once more right before.
        const uint uid = account->reset.uid;
        accounts.append(*account);
        accounts.last().reset.stillIdle = [uid] {
            return !slicePopulated(QStringLiteral("/sys/fs/cgroup"), uid).value_or(false);
        };
    }
    // finished is called even when there is nothing to do, so m_busy is cleared and a waiting
    // request still runs.
    if (!settings.enabled || accounts.isEmpty()) {
        finished();
        return;
    }
    std::fprintf(stderr, "lurnd: %s: putting back the home of %d customer account(s)\n",
                 qPrintable(why), int(accounts.size()));
    // The pool is destroyed, waiting for this, before the object is.
    m_worker.start([this, accounts] {
        for (const Account& account : accounts) {
            const HomeTreeResult result = resetHomeTree(account.reset);
            if (result.replaced)
                std::fprintf(stderr, "lurnd: %s is back as the template %s\n",
                             qPrintable(account.reset.home), qPrintable(account.reset.templateDir));
            if (!result.problem.isEmpty())
                std::fprintf(stderr, "lurnd: %s: %s\n", qPrintable(account.reset.home),
                             qPrintable(result.problem));
            // The signal is queued onto the object's thread rather than emitted from the worker.
            QMetaObject::invokeMethod(
                this,
                [this, name = account.name, replaced = result.replaced] {
                    emit homeReset(name, replaced);
                },
                Qt::QueuedConnection);
        }
        // Queued after every account's homeReset, so listeners see each result before finished
        // clears m_busy.
        QMetaObject::invokeMethod(this, &HomeReset::finished, Qt::QueuedConnection);
    });
}

void HomeReset::finished()
{
    m_busy = false;
    if (m_again.isEmpty())
        return;
    const QString why = m_again;
    m_again.clear();
    resetIdleHomes(why);
}
