// What lurnd costs a station while it waits: how often it wakes (every thread
// of it) with no countdown and with one running, and how much memory it holds
// at rest, against a plain Qt Core + Qt D-Bus service that owns a name and
// answers one method (bench_service_reference), both run on one private bus
// that stands for the system bus, with the real bus policy.
//   bench_service_idle [--runs N] [--window SECONDS]
// The runs interleave the two, their starting order alternating; each lurnd
// gets fresh configuration and state directories. Wake-ups are the threads'
// voluntary context switches over the window (each is a thread going back to
// sleep after it woke); preemptions, which only the machine's load causes,
// are printed beside them. The aims: no wake-up at all without a countdown,
// one a second with one (the countdown's tick), and at most 1.3 times the
// reference's RSS. A missed aim prints a FAIL line; the run still exits 0.

#include "PrivateSystemBus.h"
#include "platform/SettingsStore.h"
#include "settings/SettingsIO.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kStation = QStringLiteral("org.lurn.Station");
const QString kStationPath = QStringLiteral("/org/lurn/Station");
const QString kStationInterface = QStringLiteral("org.lurn.Station1");
const QString kReference = QStringLiteral("org.lurn.BenchReference");
const QString kPassword = QStringLiteral("banco");

constexpr double kRssAim = 1.3;
// More than one wake-up a second and a half while a countdown runs is more
// than its tick.
constexpr double kRunningAim = 1.5;
// Time for a start-up's or a start's last work (the first tick, the kept
// countdown's first write) to pass before a window opens.
constexpr auto kSettle = 2s;
// A start that takes longer has hung.
constexpr auto kDeadline = 60s;

// One thread's context switches, as /proc says them.
struct ThreadCount
{
    QString name;
    long long voluntary = 0;
    long long preempted = 0;
};
using Snapshot = std::map<int, ThreadCount>;

Snapshot snapshot(qint64 pid)
{
    Snapshot threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue; // it ended meanwhile
        ThreadCount count;
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (line.startsWith("Name:"))
                count.name = QString::fromUtf8(value);
            else if (line.startsWith("voluntary_ctxt_switches:"))
                count.voluntary = value.toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                count.preempted = value.toLongLong();
        }
        threads[tid.toInt()] = count;
    }
    return threads;
}

struct Wakeups
{
    double perSecond = 0;
    double preemptedPerSecond = 0;
    QString byThread; // the threads that woke, with their counts
};

Wakeups wakeupsBetween(const Snapshot& before, const Snapshot& after, double seconds)
{
    Wakeups w;
    long long woke = 0;
    long long preempted = 0;
    QStringList threads;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        const ThreadCount start = was == before.end() ? ThreadCount{} : was->second;
        const long long n = now.voluntary - start.voluntary;
        woke += n;
        preempted += now.preempted - start.preempted;
        if (n > 0)
            threads << QStringLiteral("%1 %2").arg(now.name).arg(n);
        if (was == before.end())
            threads << QStringLiteral("%1 started").arg(now.name);
    }
    for (const auto& [tid, then] : before)
        if (!after.contains(tid))
            threads << QStringLiteral("%1 ended").arg(then.name);
    w.perSecond = double(woke) / seconds;
    w.preemptedPerSecond = double(preempted) / seconds;
    w.byThread = threads.join(QStringLiteral(", "));
    return w;
}

// The kB figure of a "Field:   N kB" line of a /proc file.
double procKiB(const QString& path, const QByteArray& field)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble();
    return 0;
}

struct Memory
{
    double rssKiB = 0;
    double anonKiB = 0; // the part no other process could share
    double pssKiB = 0;
};

Memory memoryOf(qint64 pid)
{
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    return {procKiB(status, "VmRSS:"), procKiB(status, "RssAnon:"),
            procKiB(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:")};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString summary(const std::vector<double>& v, int precision)
{
    return QStringLiteral("median %1 (min %2, max %3)")
        .arg(median(v), 0, 'f', precision)
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', precision)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', precision);
}

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

bool waitFor(const std::function<bool()>& done)
{
    const auto until = Clock::now() + kDeadline;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The real policy, and beside it what the reference needs: that whoever runs
// this may own its name and anyone call it. When that is not root, it may own
// the station's name too, which the real policy keeps for root.
bool writePolicy(const QString& path)
{
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text =
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>%1</include>
  <policy user="%2">
    <allow own="%3"/>
    <allow own="%4"/>
  </policy>
  <policy context="default">
    <allow send_destination="%4"/>
  </policy>
</busconfig>
)")
            .arg(QStringLiteral(LURN_BUS_POLICY), QString::fromLocal8Bit(pw->pw_name), kStation,
                 kReference);
    return file.write(text.toUtf8()) > 0 && file.flush();
}

class Bench
{
public:
    Bench(int runs, int windowSeconds) : m_runs(runs), m_window(windowSeconds) {}
    int run();

private:
    struct Figures
    {
        Wakeups lurndIdle, referenceIdle, lurndRunning;
        Memory lurnd, reference;
    };

    bool oneRun(int run, Figures& out);
    std::unique_ptr<QProcess> launch(const QString& program, const QString& name,
                                     const QProcessEnvironment& env);
    static void stop(std::unique_ptr<QProcess>& process);
    bool call(const QString& service, const QString& path, const QString& interface,
              const QString& method, const QVariantList& args = {});
    // Both processes' wake-ups over one window.
    std::pair<Wakeups, Wakeups> window(qint64 a, qint64 b);

    int m_runs;
    int m_window;
    std::unique_ptr<PrivateSystemBus> m_bus;
    std::unique_ptr<QDBusConnection> m_connection;
};

std::unique_ptr<QProcess> Bench::launch(const QString& program, const QString& name,
                                        const QProcessEnvironment& env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, {});
    if (!process->waitForStarted(int(std::chrono::milliseconds(kDeadline).count()))) {
        say(QStringLiteral("bench_service_idle: %1 did not start: %2")
                .arg(program, process->errorString()));
        return nullptr;
    }
    QDBusConnectionInterface* bus = m_connection->interface();
    if (!waitFor([&] {
            return bus->isServiceRegistered(name).value() ||
                   process->state() == QProcess::NotRunning;
        }) ||
        process->state() == QProcess::NotRunning) {
        say(QStringLiteral("bench_service_idle: %1 never owned %2").arg(program, name));
        stop(process);
        return nullptr;
    }
    return process;
}

void Bench::stop(std::unique_ptr<QProcess>& process)
{
    if (process && process->state() != QProcess::NotRunning) {
        ::kill(pid_t(process->processId()), SIGTERM);
        if (!process->waitForFinished(int(std::chrono::milliseconds(kDeadline).count()))) {
            ::kill(pid_t(process->processId()), SIGKILL);
            process->waitForFinished();
        }
    }
    process.reset();
}

bool Bench::call(const QString& service, const QString& path, const QString& interface,
                 const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    const QDBusMessage reply = m_connection->call(
        message, QDBus::Block, int(std::chrono::milliseconds(kDeadline).count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        say(QStringLiteral("bench_service_idle: %1 on %2: %3")
                .arg(method, service, reply.errorMessage()));
        return false;
    }
    return true;
}

std::pair<Wakeups, Wakeups> Bench::window(qint64 a, qint64 b)
{
    const auto start = Clock::now();
    const Snapshot a0 = snapshot(a);
    const Snapshot b0 = snapshot(b);
    std::this_thread::sleep_for(std::chrono::seconds(m_window));
    const Snapshot a1 = snapshot(a);
    const Snapshot b1 = snapshot(b);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {wakeupsBetween(a0, a1, seconds), wakeupsBetween(b0, b1, seconds)};
}

bool Bench::oneRun(int run, Figures& out)
{
    QTemporaryDir root;
    if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("etc")) ||
        !QDir(root.path()).mkpath(QStringLiteral("state")))
        return false;
    {
        platform::SettingsStore store(
            platform::SettingsStore::FilePath{root.filePath(QStringLiteral("etc/lurnd.conf"))});
        StoredSettings settings;
        settings.names = {QStringLiteral("firefox")};
        settings.rate1 = QStringLiteral("600");
        settings.rate2 = QStringLiteral("1200");
        settings.password = kPassword;
        saveSettings(store, settings);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus->address());
    QProcessEnvironment lurndEnv = env;
    lurndEnv.insert(QStringLiteral("STATE_DIRECTORY"), root.filePath(QStringLiteral("state")));
    lurndEnv.insert(QStringLiteral("CONFIGURATION_DIRECTORY"),
                    root.filePath(QStringLiteral("etc")));

    std::unique_ptr<QProcess> lurnd;
    std::unique_ptr<QProcess> reference;
    const auto startLurnd = [&] {
        lurnd = launch(QStringLiteral(LURN_LURND), kStation, lurndEnv);
        return lurnd != nullptr;
    };
    const auto startReference = [&] {
        reference = launch(QStringLiteral(LURN_SERVICE_REFERENCE), kReference, env);
        return reference != nullptr;
    };
    const bool started =
        run % 2 ? startReference() && startLurnd() : startLurnd() && startReference();
    // Each answers a call first, as a service on a station would have.
    bool ok = started &&
              call(kStation, kStationPath, kStationInterface, QStringLiteral("GetState")) &&
              call(kReference, QStringLiteral("/org/lurn/BenchReference"),
                   QStringLiteral("org.lurn.BenchReference1"), QStringLiteral("Ping"));
    if (ok) {
        std::this_thread::sleep_for(kSettle);
        std::tie(out.lurndIdle, out.referenceIdle) =
            window(lurnd->processId(), reference->processId());
        out.lurnd = memoryOf(lurnd->processId());
        out.reference = memoryOf(reference->processId());

        ok = call(kStation, kStationPath, kStationInterface, QStringLiteral("Start"),
                  {kPassword, 1u, 0u, 0u, false, 0u});
        if (ok) {
            std::this_thread::sleep_for(kSettle);
            out.lurndRunning = window(lurnd->processId(), reference->processId()).first;
            ok = call(kStation, kStationPath, kStationInterface, QStringLiteral("Stop"),
                      {kPassword});
        }
    }
    stop(lurnd);
    stop(reference);
    return ok;
}

int Bench::run()
{
    QTemporaryDir dir;
    const QString policy = dir.filePath(QStringLiteral("policy.conf"));
    if (!dir.isValid() || !writePolicy(policy)) {
        say(QStringLiteral("bench_service_idle: cannot write the bus policy"));
        return 1;
    }
    m_bus = std::make_unique<PrivateSystemBus>(policy);
    if (!m_bus->started() || !waitFor([this] { return m_bus->listening(); })) {
        say(QStringLiteral("bench_service_idle: the private bus never listened"));
        return 1;
    }
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("bench")));
    if (!m_connection->isConnected()) {
        say(QStringLiteral("bench_service_idle: %1").arg(m_connection->lastError().message()));
        return 1;
    }
    say(QStringLiteral("lurnd against bench_service_reference, %1 runs, %2 s windows, as %3")
            .arg(m_runs)
            .arg(m_window)
            .arg(::geteuid() == 0
                     ? QStringLiteral("root")
                     : QStringLiteral("uid %1 (allowed the station's name)").arg(::geteuid())));

    std::vector<double> idle, referenceIdle, running, rss, referenceRss, ratio, anonRatio;
    for (int r = 0; r < m_runs; ++r) {
        Figures f;
        if (!oneRun(r, f)) {
            say(QStringLiteral("bench_service_idle: run %1 failed").arg(r + 1));
            return 1;
        }
        idle.push_back(f.lurndIdle.perSecond);
        referenceIdle.push_back(f.referenceIdle.perSecond);
        running.push_back(f.lurndRunning.perSecond);
        rss.push_back(f.lurnd.rssKiB);
        referenceRss.push_back(f.reference.rssKiB);
        ratio.push_back(f.lurnd.rssKiB / f.reference.rssKiB);
        anonRatio.push_back(f.lurnd.anonKiB / f.reference.anonKiB);
        say(QStringLiteral("run %1 (%2 first)").arg(r + 1).arg(r % 2 ? "reference" : "lurnd"));
        const auto wakeLine = [](const char* what, const Wakeups& w) {
            say(QStringLiteral("  %1 %2 wake-ups/s (+%3 preempted/s)%4")
                    .arg(QLatin1String(what))
                    .arg(w.perSecond, 0, 'f', 2)
                    .arg(w.preemptedPerSecond, 0, 'f', 2)
                    .arg(w.byThread.isEmpty() ? QString() : QStringLiteral(": ") + w.byThread));
        };
        wakeLine("lurnd idle:            ", f.lurndIdle);
        wakeLine("reference idle:        ", f.referenceIdle);
        wakeLine("lurnd, countdown runs: ", f.lurndRunning);
        const auto memoryLine = [](const char* what, const Memory& m) {
            say(QStringLiteral("  %1 RSS %2 KiB, anonymous %3 KiB, PSS %4 KiB")
                    .arg(QLatin1String(what))
                    .arg(m.rssKiB, 0, 'f', 0)
                    .arg(m.anonKiB, 0, 'f', 0)
                    .arg(m.pssKiB, 0, 'f', 0));
        };
        memoryLine("lurnd:    ", f.lurnd);
        memoryLine("reference:", f.reference);
    }

    say(QString());
    say(QStringLiteral("lurnd idle wake-ups/s:            ") + summary(idle, 2));
    say(QStringLiteral("reference idle wake-ups/s:        ") + summary(referenceIdle, 2));
    say(QStringLiteral("lurnd wake-ups/s, countdown runs: ") + summary(running, 2));
    say(QStringLiteral("lurnd RSS KiB:                    ") + summary(rss, 0));
    say(QStringLiteral("reference RSS KiB:                ") + summary(referenceRss, 0));
    say(QStringLiteral("RSS ratio lurnd/reference:        ") + summary(ratio, 2));
    say(QStringLiteral("anonymous memory ratio:           ") + summary(anonRatio, 2));
    if (median(idle) > 0)
        say(QStringLiteral("FAIL: lurnd wakes %1 times a second with no countdown (aim: never)")
                .arg(median(idle), 0, 'f', 2));
    if (median(running) > kRunningAim)
        say(QStringLiteral("FAIL: lurnd wakes %1 times a second while a countdown runs (aim: "
                           "its one tick a second)")
                .arg(median(running), 0, 'f', 2));
    if (median(running) < 0.5)
        say(QStringLiteral("FAIL: lurnd hardly woke while a countdown ran: did it tick?"));
    if (median(ratio) > kRssAim)
        say(QStringLiteral("FAIL: lurnd's RSS is %1 times the reference's (aim: at most %2)")
                .arg(median(ratio), 0, 'f', 2)
                .arg(kRssAim, 0, 'f', 1));
    QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    m_connection.reset();
    m_bus.reset();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int window = 10;
    const QStringList args = QCoreApplication::arguments();
    bool usable = args.size() % 2 == 1;
    for (int i = 1; usable && i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt(&usable);
        else if (args[i] == QLatin1String("--window"))
            window = args[i + 1].toInt(&usable);
        else
            usable = false;
    }
    if (!usable || runs < 1 || window < 1) {
        std::fprintf(stderr, "usage: bench_service_idle [--runs N] [--window SECONDS]\n");
        return 2;
    }
    return Bench(runs, window).run();
}
