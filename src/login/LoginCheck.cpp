// lurn-login-check: whether the display manager may let this account in now.
// Run as root by pam_exec (see data/pam/lurn-login), in two ways:
//
//   lurn-login-check          after the password check (auth) and for every
//                             login (account): asks lurnd (CheckLogin) and
//                             exits 0 to let the login through, anything else
//                             to refuse it. It fails closed: no answer in
//                             time, an error, a service that is not there all
//                             refuse.
//   lurn-login-check ticket   before the password check: what the customer
//                             typed, tried as a ticket's code (RedeemTicket).
//                             Exits 0 only when it was a good code, whose time
//                             now starts (the PAM line then skips the password
//                             check); anything else leaves the password check
//                             to decide.
//
// What it prints on stdout reaches the login screen through pam_exec's stdout
// option. The operators' accounts and root are let in without asking, so that
// a stopped service never locks the operator out, and their passwords are
// never tried as codes.

#include "rules/TicketCode.h"
#include "service/OperatorConfig.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <optional>
#include <utility>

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
// Ticket mode: not a code that was spent; the password check goes on.
constexpr int kNotATicket = 1;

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

// Calls method on lurnd with args; an answer (allowed, words), or nothing
// when lurnd gave none in time.
std::optional<std::pair<bool, QString>> askService(const char* method, const QVariantList& args)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        syslog(LOG_WARNING, "no system bus");
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.lurn.Station"), QStringLiteral("/org/lurn/Station"),
        QStringLiteral("org.lurn.Station1"), QString::fromLatin1(method));
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerWithinMs);
    const QVariantList answer = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || answer.size() != 2 ||
        answer[0].metaType().id() != QMetaType::Bool) {
        syslog(LOG_WARNING, "lurnd gave no answer to %s (%s)", method,
               qPrintable(reply.errorMessage()));
        return std::nullopt;
    }
    return std::make_pair(answer[0].toBool(), answer[1].toString());
}

// Before the password check: a good code lets the customer in without it.
int tryTicket(const QString& user, const QString& typed)
{
    // Asked only about what can be a code: a password is never sent on.
    if (ticketCodeFromTyped(typed.toStdString()).empty())
        return kNotATicket;
    const std::optional<std::pair<bool, QString>> answer =
        askService("RedeemTicket", {user, typed});
    if (!answer) {
        say(kAwayWords);
        return kNotATicket;
    }
    if (!answer->second.isEmpty())
        say(answer->second);
    return answer->first ? kAllowed : kNotATicket;
}

} // namespace

int main(int argc, char* argv[])
{
    keepDiagnosticsOffTheScreen();
    QCoreApplication app(argc, argv);
    const bool ticketMode = argc == 2 && qstrcmp(argv[1], "ticket") == 0;
    const QString user = qEnvironmentVariable("PAM_USER");
    const QString stage = qEnvironmentVariable("PAM_TYPE");
    if (user.isEmpty())
        return ticketMode ? kNotATicket : refuse(kAwayWords);
    const QString secret = stage == QLatin1String("auth") ? typedSecret() : QString();

    const OperatorConfig config = loadOperatorConfig(operatorConfigPath());
    const bool isOperator = user == QLatin1String("root") || config.operators.contains(user);
    if (ticketMode)
        return isOperator || stage != QLatin1String("auth") ? kNotATicket : tryTicket(user, secret);
    if (isOperator)
        return kAllowed;

    const std::optional<std::pair<bool, QString>> answer = askService("CheckLogin", {user});
    if (!answer) {
        syslog(LOG_WARNING, "refusing %s: lurnd gave no answer", qPrintable(user));
        return refuse(kAwayWords);
    }
    if (!answer->first)
        return refuse(answer->second.isEmpty() ? kAwayWords : answer->second);
    if (!answer->second.isEmpty())
        say(answer->second);
    return kAllowed;
}
