#include "service/OperatorConfig.h"

#include "platform/SettingsStore.h"
#include "rules/IntegerText.h"
#include "settings/SettingsIO.h"

#include <QtGlobal>

#include <cstdio>

namespace {

// systemd hands the service its directories; without it (by hand, tests) the
// usual places.
QString directoryFromEnvironment(const char* variable, const QString& fallback)
{
    const QString given = qEnvironmentVariable(variable);
    // systemd lists several directories separated by ':' when a unit names
    // more than one; ours names one.
    return given.isEmpty() ? fallback : given.section(QLatin1Char(':'), 0, 0);
}

std::optional<std::int32_t> rateOf(const QString& text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    const std::optional<std::int32_t> rate =
        parseInteger(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!rate || *rate < 0)
        return std::nullopt;
    return rate;
}

const QString kService = QStringLiteral("Servicio");
constexpr int kDefaultGraceSeconds = 60;
// A day: a longer grace (or wait for the customer) is a typing error, not a
// wish.
constexpr int kMostGraceSeconds = 24 * 60 * 60;
constexpr int kDefaultLoginWaitSeconds = 300;

// The service's own entries, beside the station program's; an entry that
// cannot be read counts as missing, as loadSettings does.
void loadServiceEntries(platform::SettingsStore& store, OperatorConfig& config, QStringList& errors)
{
    const auto accounts = [&](const QString& entry) {
        try {
            return store.readString(kService, entry, {})
                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } catch (const platform::SettingsError& error) {
            errors.append(QString::fromStdString(error.what()));
            return QStringList();
        }
    };
    config.customers = accounts(QStringLiteral("Clientes"));
    config.operators = accounts(QStringLiteral("Operadores"));
    try {
        const int grace =
            store.readInteger(kService, QStringLiteral("Gracia"), kDefaultGraceSeconds);
        config.graceSeconds = grace < 0 || grace > kMostGraceSeconds ? kDefaultGraceSeconds : grace;
        const int wait =
            store.readInteger(kService, QStringLiteral("Espera"), kDefaultLoginWaitSeconds);
        config.loginWaitSeconds =
            wait < 1 || wait > kMostGraceSeconds ? kDefaultLoginWaitSeconds : wait;
    } catch (const platform::SettingsError& error) {
        errors.append(QString::fromStdString(error.what()));
    }
    try {
        // Anything but a plain yes leaves the gate as it was before it
        // existed; the set-up writes "true".
        const QString gate =
            store.readString(kService, QStringLiteral("PuertaDeEntrada"), {}).trimmed();
        config.loginGate = gate.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    } catch (const platform::SettingsError& error) {
        errors.append(QString::fromStdString(error.what()));
    }
}

} // namespace

QString operatorConfigPath()
{
    return directoryFromEnvironment("CONFIGURATION_DIRECTORY", QStringLiteral("/etc/lurn")) +
           QStringLiteral("/lurnd.conf");
}

QString countdownStatePath()
{
    return directoryFromEnvironment("STATE_DIRECTORY", QStringLiteral("/var/lib/lurn")) +
           QStringLiteral("/countdown");
}

OperatorConfig loadOperatorConfig(const QString& path)
{
    platform::SettingsStore store(platform::SettingsStore::FilePath{path});
    QStringList errors;
    const StoredSettings stored = loadSettings(store, errors);
    OperatorConfig config;
    loadServiceEntries(store, config, errors);
    for (const QString& error : errors)
        std::fprintf(stderr, "lurnd: %s: %s\n", qPrintable(path), qPrintable(error));
    config.names = stored.names;
    config.rate1 = rateOf(stored.rate1);
    config.rate2 = rateOf(stored.rate2);
    config.password = stored.password;
    return config;
}

bool isOperatorPassword(const OperatorConfig& config, const QString& password)
{
    return !config.password.isEmpty() && password == config.password;
}
