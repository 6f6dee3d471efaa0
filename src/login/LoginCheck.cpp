// lurn-login-check: whether the display manager may let this account in now.
// Run as root by pam_exec in the auth and account stacks (see
// data/pam/lurn-login); it asks lurnd (CheckLogin on the system bus) and
// exits 0 to let the login through, anything else to refuse it. What it
// prints on stdout reaches the login screen through pam_exec's stdout option.
//
// It fails closed: no answer from the service in time, an error, a service
// that is not there all refuse. The operators' accounts and root are let in
// without asking, so that a stopped service never locks the operator out.

#include "service/OperatorConfig.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// LightDM waits for the stack; a customer at the screen waits for LightDM.
constexpr int kAnswerWithinMs = 5000;
// pam_exec hands at most PAM_MAX_RESP_SIZE bytes of the password.
constexpr qsizetype kLongestSecret = 512;

constexpr int kAllowed = 0;
constexpr int kRefused = 1;

const QString kAwayWords = QStringLiteral("El puesto no está disponible: avise en la caja");

// The password pam_exec writes on stdin with expose_authtok, ended by a NUL;
// only in the auth stack: elsewhere stdin is whatever the display manager's
// is, and must not be read.
QString typedSecret()
{
    QByteArray secret;
    char buffer[256];
    while (secret.size() <= kLongestSecret) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            break;
        secret.append(buffer, n);
    }
    const qsizetype end = secret.indexOf('\0');
    if (end >= 0)
        secret.truncate(end);
    while (secret.endsWith('\n') || secret.endsWith('\r'))
        secret.chop(1);
    return QString::fromUtf8(secret.left(kLongestSecret));
}

// What pam_exec's stdout option reads becomes the greeter's message, one
// message per read: the words go out in one write, and nothing else does.
void say(const QString& words)
{
    const QByteArray line = words.toUtf8() + '\n';
    if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) < 0)
        syslog(LOG_WARNING, "cannot say the refusal's words: %m");
}

int refuse(const QString& words)
{
    say(words);
    return kRefused;
}

// pam_exec's stdout option hands stderr to the greeter too: what Qt or the
// settings' reader would print there goes to the journal instead.
void keepDiagnosticsOffTheScreen()
{
    openlog("lurn-login-check", LOG_PID, LOG_AUTHPRIV);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        syslog(LOG_WARNING, "%s", qPrintable(message));
    });
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    keepDiagnosticsOffTheScreen();
    QCoreApplication app(argc, argv);
    const QString user = qEnvironmentVariable("PAM_USER");
    const QString stage = qEnvironmentVariable("PAM_TYPE");
    if (user.isEmpty())
        return refuse(kAwayWords);
    const QString secret = stage == QLatin1String("auth") ? typedSecret() : QString();

    const OperatorConfig config = loadOperatorConfig(operatorConfigPath());
    if (user == QLatin1String("root") || config.operators.contains(user))
        return kAllowed;

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        syslog(LOG_WARNING, "no system bus: refusing %s", qPrintable(user));
        return refuse(kAwayWords);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.lurn.Station"), QStringLiteral("/org/lurn/Station"),
        QStringLiteral("org.lurn.Station1"), QStringLiteral("CheckLogin"));
    call << user << secret;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerWithinMs);
    const QVariantList answer = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || answer.size() != 2 ||
        answer[0].metaType().id() != QMetaType::Bool) {
        syslog(LOG_WARNING, "lurnd gave no answer (%s): refusing %s",
               qPrintable(reply.errorMessage()), qPrintable(user));
        return refuse(kAwayWords);
    }
    const QString words = answer[1].toString();
    if (!answer[0].toBool())
        return refuse(words.isEmpty() ? kAwayWords : words);
    if (!words.isEmpty())
        say(words);
    return kAllowed;
}
