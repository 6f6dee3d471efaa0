// Lurn as the face of lurnd: the real service on a private system bus with
// the real bus policy, and the real lurn on a real X server, driven the way
// the operator and the customer drive it.
#include "LurnRun.h"
#include "PrivateSystemBus.h"
#include "X11Probe.h"
#include "closing/ClosingClient.h"
#include "platform/SettingsStore.h"
#include "settings/SettingsIO.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The three D-Bus coordinates of lurnd. Each GetState and operator call in this file goes through
// them, so they must match what the service exports on the private bus.
const QString kService = QStringLiteral("org.lurn.Station");
const QString kPath = QStringLiteral("/org/lurn/Station");
const QString kInterface = QStringLiteral("org.lurn.Station1");
// Written into lurnd.conf as the operator password by initTestCase. It is typed or passed wherever
// the service must accept, while "mala" is used wherever it must refuse.
const QString kPassword = QStringLiteral("abc");
// Window name that act() waits for after a button click. The password is typed only once a client
// window of the face with this name exists.
const QString kPrompt = QStringLiteral("Clave del operador");
// Generous: the machine may be building beside the test.
constexpr int kTimeoutMs = 60'000;

// Runs a program to completion and ignores its exit code and output. A failed xdotool call only
// shows up later, when a window check that follows it fails or times out.
void run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(kTimeoutMs);
}

// xdotool's --window makes x and y relative to that window. The fixed coordinates below therefore
// depend on the main window's layout staying as it is.
void clickAt(xcb_window_t window, int x, int y)
{
    run(QStringLiteral("xdotool"), {"mousemove", "--window", QString::number(window),
                                    QString::number(x), QString::number(y), "click", "1"});
}

// Activation is retried every 100 ms, because the window manager may not hand over the focus at
// once. Returns true as soon as the probe reports the window as active, and false after
// kTimeoutMs.
bool becomesActive(X11Probe& probe, xcb_window_t window)
{
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
        run(QStringLiteral("xdotool"), {"windowactivate", QString::number(window)});
        if (probe.activeWindow() == window)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// Types the text into the window, once it has the focus, and presses Enter.
bool typeInto(X11Probe& probe, xcb_window_t window, const QString& text)
{
    // xdotool key and type go to whichever window has the focus, so nothing is sent until this
    // window has it.
    if (!becomesActive(probe, window))
        return false;
    // Ctrl+A then BackSpace empties the field, so typing after an earlier attempt does not append
    // to old text.
    run(QStringLiteral("xdotool"), {"key", "ctrl+a", "BackSpace"});
    run(QStringLiteral("xdotool"), {"type", "--delay", "20", text});
    run(QStringLiteral("xdotool"), {"key", "Return"});
    return true;
}

// The seconds in an "h:m:s" title, or -1.
int secondsIn(const QString& title)
{
    // Static, so the pattern is built once. It is anchored at both ends, so a title with any other
    // text yields -1.
    static const QRegularExpression hms(QStringLiteral("^(\\d+):(\\d+):(\\d+)$"));
    const QRegularExpressionMatch m = hms.match(title);
    // For "0:04:58": 0*3600 + 4*60 + 58 = 298.
    return m.hasMatch()
               ? m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()
               : -1;
}

// One face in the customer's session.
class Face final : public LurnRun
{
public:
    // Points every XDG directory into the shared temporary home and the system bus at the private
    // one, so the face reaches the test's lurnd. Faces built from the same home share config,
    // runtime and data across restarts, and LURN_NO_SERVICE is passed with an empty value.
    Face(const QTemporaryDir& home, const QString& bus)
        : LurnRun({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
                   {QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime"))},
                   {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
                   {QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus},
                   {QStringLiteral("LURN_NO_SERVICE"), QString()}})
    {
    }
    qint64 pid() { return process().processId(); }
    xcb_window_t window(X11Probe& probe, const QString& name)
    {
        // Waits up to kTimeoutMs for a client window of this process with that name. Callers treat
        // a zero result as failure.
        return probe.waitForClientOfPid(pid(), name, kTimeoutMs, true);
    }
    QString errors()
    {
        // Appends rather than replaces: readAllStandardError drains the pipe, so text read by one
        // call would otherwise be lost to later said() checks.
        m_errors += QString::fromUtf8(process().readAllStandardError());
        return m_errors;
    }
    // Waits until its standard error holds text.
    bool said(const QString& text)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!errors().contains(text)) {
            // Gives up early once the face has exited, since no more text can arrive.
            if (deadline.hasExpired() || process().state() == QProcess::NotRunning)
                return false;
            // Waits at most 100 ms for new output, so the deadline and the process state are
            // rechecked about ten times a second.
            process().waitForReadyRead(100);
        }
        return true;
    }
    // Closes the box it shows over the main window (a refusal's) with Enter.
    bool closeBox(X11Probe& probe)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        do {
            // Any viewable window of the process not named Lurn is taken as the box. It succeeds
            // only once that window stops being viewable after Enter, and returns false if no such
            // window appears before the deadline.
            for (xcb_window_t w : probe.clientsOfPid(pid())) {
                if (probe.isViewable(w) && probe.netWmName(w) != QStringLiteral("Lurn")) {
                    if (!becomesActive(probe, w))
                        return false;
                    run(QStringLiteral("xdotool"), {"key", "Return"});
                    return QTest::qWaitFor([&] { return !probe.isViewable(w); }, kTimeoutMs);
                }
            }
            QTest::qWait(100);
        } while (!deadline.hasExpired());
        return false;
    }
    QString title(X11Probe& probe)
    {
        // The first window of the process that is not marked skip-taskbar gives the title. The
        // result is empty when there is none, which secondsIn turns into -1.
        for (xcb_window_t w : probe.clientsOfPid(pid()))
            if (!probe.states(w).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
                return probe.netWmName(w);
        return {};
    }

private:
    // All standard error read so far from this face; only errors() adds to it.
    QString m_errors;
};

} // namespace

// Both test functions share one private bus, one lurnd and one client connection. initTestCase
// builds them in that order and cleanupTestCase releases them in reverse. The second test starts
// from whatever state the first one left in the shared home and service.
class TestServiceFace final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void operatorAndCustomer();
    void endClosesListedPrograms();

private:
    bool startService();
    QVariantMap state();
    // A call as the operator would make it, from the test's own connection.
    bool call(const QString& method, const QVariantList& args);
    // Clicks the main window's button at x, y and answers the operator's
    // password prompt.
    bool act(Face& face, X11Probe& probe, int x, int y, const QString& password);

    // Root directory passed to startLurnd. It holds etc/lurnd.conf and an empty state/ directory.
    QTemporaryDir m_root;
    // The customer's home; its config, runtime and data subdirectories become each Face's XDG
    // directories.
    QTemporaryDir m_home;
    std::unique_ptr<PrivateSystemBus> m_bus;
    QProcess m_service;
    // Opened under the name lurn-face-test, which is also how cleanupTestCase disconnects it.
    std::unique_ptr<QDBusConnection> m_connection;
};

void TestServiceFace::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("lurnd owns its name only as root: run as root");
    QVERIFY(m_root.isValid() && m_home.isValid());
    for (const char* dir : {"etc", "state"})
        QVERIFY(QDir(m_root.path()).mkpath(QLatin1String(dir)));
    for (const char* dir : {"config", "runtime", "data"})
        QVERIFY(QDir(m_home.path()).mkpath(QLatin1String(dir)));
    // Owner-only access (0700), the mode the XDG base directory rules require of XDG_RUNTIME_DIR.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The rates and password are stored, and the store closed, before lurnd is started, so the
    // service finds them at its first load.
    platform::SettingsStore store(
        platform::SettingsStore::FilePath{m_root.filePath(QStringLiteral("etc/lurnd.conf"))});
    StoredSettings settings;
    settings.rate1 = QStringLiteral("3600");
    settings.rate2 = QStringLiteral("7200");
    settings.password = kPassword;
    saveSettings(store, settings);
    store.close();

    m_bus = std::make_unique<PrivateSystemBus>(QStringLiteral(LURN_BUS_POLICY));
    QVERIFY2(m_bus->started(), "dbus-daemon did not start");
    // A started dbus-daemon is not yet a listening one, so listening() is polled before any
    // connection is attempted.
    QVERIFY2(QTest::qWaitFor([this] { return m_bus->listening(); }, kTimeoutMs),
             "the private bus never listened");
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("lurn-face-test")));
    QVERIFY2(m_connection->isConnected(), qPrintable(m_connection->lastError().message()));

    // Comes last because startLurnd needs both the bus address and the open client connection.
    QVERIFY(startService());
}

bool TestServiceFace::startService()
{
    // The extra Running check fails the start if lurnd has already exited by the time startLurnd
    // returns.
    return startLurnd(m_service, QStringLiteral(LURN_LURND), m_bus->address(), m_root.path(),
                      *m_connection, {}, kTimeoutMs) &&
           m_service.state() == QProcess::Running;
}

void TestServiceFace::cleanupTestCase()
{
    if (m_service.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_service.processId()), SIGTERM);
        m_service.waitForFinished(kTimeoutMs);
    }
    if (m_connection)
        QDBusConnection::disconnectFromBus(QStringLiteral("lurn-face-test"));
    m_connection.reset();
    m_bus.reset();
}

QVariantMap TestServiceFace::state()
{
    const QDBusReply<QVariantMap> reply = m_connection->call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetState")),
        QDBus::Block, kTimeoutMs);
    // On a failed reply the map is empty, so every value() reads as false, 0 or empty. A QTRY loop
    // then simply retries instead of failing on a missing key.
    if (!reply.isValid())
        qWarning("GetState failed: %s", qPrintable(reply.error().message()));
    return reply.isValid() ? reply.value() : QVariantMap();
}

bool TestServiceFace::call(const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(args);
    const QDBusMessage reply = m_connection->call(message, QDBus::Block, kTimeoutMs);
    // An error reply or a timeout both count as failure.
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("%s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool TestServiceFace::act(Face& face, X11Probe& probe, int x, int y, const QString& password)
{
    const xcb_window_t main = face.window(probe, QStringLiteral("Lurn"));
    // Without an active main window the click would go nowhere, so the method returns false before
    // clicking.
    if (!main || !becomesActive(probe, main))
        return false;
    clickAt(main, x, y);
    const xcb_window_t prompt = face.window(probe, kPrompt);
    return prompt && typeInto(probe, prompt, password);
}

void TestServiceFace::operatorAndCustomer()
{
    X11Probe probe;
    auto face = std::make_unique<Face>(m_home, m_bus->address());
    // Waits for the face to announce itself on stderr, then until lurnd reports it present.
    QVERIFY2(face->said(QStringLiteral("this is its face")), qPrintable(face->errors()));
    QTRY_VERIFY_WITH_TIMEOUT(state().value(QStringLiteral("face_present")).toBool(), kTimeoutMs);
    xcb_window_t main = face->window(probe, QStringLiteral("Lurn"));
    QVERIFY(main);
    // Five minutes, typed into edMinutos.
    QVERIFY(becomesActive(probe, main));
    // At 92,234 the minutes field takes the click; ctrl+a selects its text so the typed digit
    // replaces it.
    clickAt(main, 92, 234);
    run(QStringLiteral("xdotool"), {"key", "ctrl+a"});
    run(QStringLiteral("xdotool"), {"type", "--delay", "20", "5"});

    // A wrong password: the service refuses, in its own words, and nothing runs.
    QVERIFY(act(*face, probe, 53, 268, QStringLiteral("mala")));
    QVERIFY2(face->said(QStringLiteral("La clave no es correcta")), qPrintable(face->errors()));
    // Checked right after the refusal, to show the refused action started nothing.
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);
    QVERIFY(face->closeBox(probe));

    // The right one: the service's countdown runs and the lock comes up.
    QVERIFY(act(*face, probe, 53, 268, kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(state().value(QStringLiteral("running")).toBool(), kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("locked")).toBool(), true);
    // Five typed minutes give 5 * 60 = 300 planned seconds.
    QCOMPARE(state().value(QStringLiteral("planned_seconds")).toUInt(), 300u);
    QVERIFY2(face->window(probe, QStringLiteral("Clave")), qPrintable(face->errors()));
    // Kept to show that killing the face or the service leaves the same session in place.
    const QString id = state().value(QStringLiteral("session_id")).toString();

    // The customer kills the face: the service's countdown goes on.
    ::kill(pid_t(face->pid()), SIGKILL);
    QVERIFY(face->process().waitForFinished(kTimeoutMs));
    face.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!state().value(QStringLiteral("face_present")).toBool(), kTimeoutMs);
    QVariantMap s = state();
    QCOMPARE(s.value(QStringLiteral("running")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("locked")).toBool(), true);
    QCOMPARE(s.value(QStringLiteral("session_id")).toString(), id);

    // Started again, the face shows the running countdown behind its lock.
    face = std::make_unique<Face>(m_home, m_bus->address());
    const xcb_window_t lock = face->window(probe, QStringLiteral("Clave"));
    QVERIFY2(lock, qPrintable(face->errors()));
    int shown = -1;
    // The assignment inside the condition keeps the last parsed value for the range check below.
    QTRY_VERIFY_WITH_TIMEOUT((shown = secondsIn(face->title(probe))) >= 0, kTimeoutMs);
    // For elapsed_ms 12400, left = 300 - 12 = 288. The shown value must then lie in 283..290: up
    // to 5 s behind the service or 2 s ahead.
    const qint64 left = 300 - state().value(QStringLiteral("elapsed_ms")).toLongLong() / 1000;
    QVERIFY2(shown > 0 && shown <= left + 2 && shown >= left - 5,
             qPrintable(QStringLiteral("shows %1 s with %2 s left").arg(shown).arg(left)));

    // A stalled service holds nothing: the face counts on by itself.
    ::kill(pid_t(m_service.processId()), SIGSTOP);
    const int before = secondsIn(face->title(probe));
    const bool counted = QTest::qWaitFor(
        [&] {
            const int now = secondsIn(face->title(probe));
            return now >= 0 && now <= before - 2;
        },
        kTimeoutMs);
    ::kill(pid_t(m_service.processId()), SIGCONT);
    QVERIFY2(counted, qPrintable(QStringLiteral("the title stayed at %1").arg(face->title(probe))));

    // The service killed: the face says so and the lock stays; the service
    // started again (as systemd does) takes the countdown up and the face
    // comes back to it.
    ::kill(pid_t(m_service.processId()), SIGKILL);
    QVERIFY(m_service.waitForFinished(kTimeoutMs));
    QVERIFY2(face->said(QStringLiteral("service is gone")), qPrintable(face->errors()));
    QVERIFY(probe.isViewable(lock));
    // The same QProcess is reused; the session id and lock state below must survive the restart.
    QVERIFY(startService());
    QVERIFY2(face->said(QStringLiteral("service is back")), qPrintable(face->errors()));
    QTRY_VERIFY_WITH_TIMEOUT(state().value(QStringLiteral("face_present")).toBool(), kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("session_id")).toString(), id);
    QCOMPARE(state().value(QStringLiteral("locked")).toBool(), true);
    QVERIFY(probe.isViewable(lock));

    // The lock opens only with the right password.
    QVERIFY(typeInto(probe, lock, QStringLiteral("mala")));
    // Gives the lock 3 s to vanish after the wrong password; success here means it stayed.
    QVERIFY(!QTest::qWaitFor([&] { return !probe.isViewable(lock); }, 3000));
    QCOMPARE(state().value(QStringLiteral("locked")).toBool(), true);
    QVERIFY(typeInto(probe, lock, kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(!state().value(QStringLiteral("locked")).toBool(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!probe.isViewable(lock), kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), true);

    // Continuar with seven minutes: with a wrong password the service refuses
    // and keeps its numbers; with the right one the countdown goes on with
    // the new length, the same session, and the lock comes up again.
    const xcb_window_t again = face->window(probe, QStringLiteral("Lurn"));
    QVERIFY(again);
    QVERIFY(becomesActive(probe, again));
    clickAt(again, 92, 234);
    run(QStringLiteral("xdotool"), {"key", "ctrl+a"});
    run(QStringLiteral("xdotool"), {"type", "--delay", "20", "7"});
    QVERIFY(act(*face, probe, 53, 268, QStringLiteral("mala")));
    QVERIFY2(face->said(QStringLiteral("La clave no es correcta")), qPrintable(face->errors()));
    QVERIFY(face->closeBox(probe));
    // The refusal leaves the earlier 300 seconds untouched.
    QCOMPARE(state().value(QStringLiteral("planned_seconds")).toUInt(), 300u);
    QVERIFY(act(*face, probe, 53, 268, kPassword));
    QTRY_COMPARE_WITH_TIMEOUT(state().value(QStringLiteral("planned_seconds")).toUInt(), 420u,
                              kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("session_id")).toString(), id);
    QCOMPARE(state().value(QStringLiteral("locked")).toBool(), true);
    const xcb_window_t relocked = face->window(probe, QStringLiteral("Clave"));
    QVERIFY2(relocked, qPrintable(face->errors()));
    // Opens the new lock, so the stop click below reaches the main window.
    QVERIFY(typeInto(probe, relocked, kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(!state().value(QStringLiteral("locked")).toBool(), kTimeoutMs);

    // The operator stops it from the face.
    QVERIFY(act(*face, probe, 133, 268, kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(!state().value(QStringLiteral("running")).toBool(), kTimeoutMs);
}

void TestServiceFace::endClosesListedPrograms()
{
    // The service says when; the face closes the listed programs in the
    // customer's desktop.
    const QString target = QStringLiteral("Face target");
    // A client whose window title begins with target; the test watches for deletes() to become
    // non-empty.
    ClosingClient client({QStringLiteral("--title"), target + QStringLiteral(" window")});
    QTRY_VERIFY_WITH_TIMEOUT(client.isReady(), kTimeoutMs);
    // Puts target into the service's list of names, keeping the rates 3600 and 7200 from
    // initTestCase.
    QVERIFY(call(QStringLiteral("ChangeSettings"),
                 {kPassword, QStringList{target}, 3600, 7200, QString()}));
    Face face(m_home, m_bus->address());
    QVERIFY2(face.said(QStringLiteral("this is its face")), qPrintable(face.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(state().value(QStringLiteral("face_present")).toBool(), kTimeoutMs);

    // Started straight over D-Bus instead of through the face; the session must have ended by the
    // time the close request is seen.
    QVERIFY(call(QStringLiteral("Start"), {kPassword, 0u, 0u, 3u, false, 0u}));
    QTRY_VERIFY_WITH_TIMEOUT(!client.deletes().isEmpty(), kTimeoutMs);
    QCOMPARE(state().value(QStringLiteral("running")).toBool(), false);
    // Stop must still get a normal reply after the session has ended.
    QVERIFY(call(QStringLiteral("Stop"), {kPassword}));
}

QTEST_MAIN(TestServiceFace)
#include "TestServiceFace.moc"
