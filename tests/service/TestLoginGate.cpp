// The login gate's rules on the service's own countdown, with a clock the
// test moves: a start waits for the customer's login and lapses if nobody
// comes, the time counts from the login, and only paid time lets a customer
// in. logind and the tickets' server are stood in for.
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "service/LoginGate.h"
#include "service/LoginSessions.h"
#include "service/StationCountdown.h"
#include "service/Tickets.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Clock the test moves by hand. now() counts in days and utcMs() in milliseconds, and advanceMs
// moves both at once so the two always agree; the starting values are only fixed points to count
// from.
class FakeClock final : public platform::Clock
{
public:
    DayFraction now() const override { return m_now; }
    std::int64_t utcMs() const override { return m_utcMs; }
    // The boot id never changes, not even across the restart that aWaitOutlivesARestart simulates,
    // because that test keeps this same clock object.
    std::string bootId() const override { return "fake-boot"; }
    void advanceMs(double ms)
    {
        // Milliseconds become a fraction of a day, so a day's worth of milliseconds adds 1.0 to
        // m_now; advanceMs(90'000) adds 90'000 / kMillisecondsPerDay here and exactly 90'000 to
        // m_utcMs.
        m_now += ms / kMillisecondsPerDay;
        m_utcMs += std::int64_t(ms);
    }

private:
    DayFraction m_now = 46'000.25;
    std::int64_t m_utcMs = 1'780'000'000'000;
};

// logind as the gate sees it: the logins there are, answered on the event
// loop as the real one is.
class FakeLogins final : public LoginSessions
{
public:
    // Tests edit this list directly to make a login appear or to clear the seat; nothing happens
    // until the gate asks for the sessions again.
    QList<LoginSession> sessions;

    void listSessions(std::function<void(std::optional<QList<LoginSession>>)> done) override
    {
        // The list is copied when the call is made and answered on the next event-loop turn.
        // Callers must therefore spin the loop (QTRY_VERIFY, qWait) before the gate sees a login,
        // and later edits to sessions don't change an answer already queued.
        QTimer::singleShot(0, [list = sessions, done = std::move(done)] { done(list); });
    }
    // Ending or killing a user always reports failure at once and leaves sessions untouched.
    void terminateUser(uint, std::function<void(bool)> done) override { done(false); }
    void killUser(uint, int, std::function<void(bool)> done) override { done(false); }
    // Answers synchronously with every uid it was given, as if none had gone.
    void remaining(const QList<uint>& uids, std::function<void(QList<uint>)> done) override
    {
        done(uids);
    }
};

// The counter's tickets: one code good for 20 s, once. The gate hands on the
// code as the counter printed it, whatever the customer's dashes and case.
class FakeTickets final : public TicketRedeemer
{
public:
    // Each code exactly as the gate passed it, in call order; tickets() only checks whether this
    // is empty, to tell whether the server was asked at all.
    QStringList asked;

    void redeem(const QString& code, std::function<void(std::optional<int>, QString)> done) override
    {
        asked.append(code);
        // Only the exact string "ABCDEF2345" is good, and only once. The gate must therefore turn
        // "abcd-ef23 45" into that form itself for the first tickets row to pass; a second
        // "ABCDEF2345" finds m_spent set and is refused.
        const bool good = code == QLatin1String("ABCDEF2345") && !m_spent;
        // Spent when the request is made, not when the answer arrives, so a second request queued
        // before the first answer is already refused.
        m_spent = m_spent || good;
        // Deferred to the event loop like a real server round trip; the refusal carries words so
        // tests can tell a server refusal from a quiet one.
        QTimer::singleShot(0, [good, done = std::move(done)] {
            if (good)
                done(20, QString());
            else
                done(std::nullopt, QStringLiteral("Código no válido"));
        });
    }

private:
    bool m_spent = false;
};

// Builds a logind session on seat0 whose id is "c" plus the uid: login("customer", 1000) gives
// "c1000". Appending it twice, as aSecondLoginChangesNothing does, lists two sessions with the
// same id.
LoginSession login(const char* user, uint uid)
{
    return LoginSession{QStringLiteral("c%1").arg(uid), uid, QString::fromLatin1(user),
                        QStringLiteral("seat0")};
}

// Written into the config as Espera and used to predict the deadline: a start at utcMs T must show
// login_deadline T + 120'000.
constexpr int kWaitSeconds = 120;

} // namespace

class TestLoginGate final : public QObject
{
    Q_OBJECT
private slots:
    // Every case reads the time through platform::services(); cleanupTestCase clears the pointer
    // before this member is destroyed with the test object.
    void initTestCase() { platform::services().clock = &m_clock; }
    void cleanupTestCase() { platform::services().clock = nullptr; }
    void init();
    void cleanup();

    void whoMayLogIn_data();
    void whoMayLogIn();
    void startWaitsAndCountsFromTheLogin();
    void aSecondLoginChangesNothing();
    void anOperatorsLoginIsNotTheCustomers();
    void nobodyComesAndTheStartLapses();
    void stopWhileWaiting();
    void startWithTheCustomerThereCountsAtOnce();
    void gateOffIsAsBefore();
    void tickets_data();
    void tickets();
    void noTicketsWithTheGateOff();
    void aWaitOutlivesARestart_data();
    void aWaitOutlivesARestart();

private:
    void makeGate();
    void writeConfig(bool gateOn);
    void start(int seconds);
    LoginGate::Answer check(const QString& user) { return m_gate->checkLogin(user); }
    LoginGate::Answer redeem(const QString& user, const QString& typed);
    qint64 elapsedMs() const
    {
        return m_countdown->state().value(QStringLiteral("elapsed_ms")).toLongLong();
    }
    QVariantMap gateState() const
    {
        QVariantMap state;
        m_gate->addState(state);
        return state;
    }

    FakeClock m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StationCountdown> m_countdown;
    FakeLogins m_logins;
    std::unique_ptr<FakeTickets> m_tickets;
    std::unique_ptr<LoginGate> m_gate;
};

// Runs before each case, so every case gets a fresh directory, config, countdown file, unspent
// ticket and gate. The config must exist before makeGate, and the seat starts with only root (uid
// 0) logged in.
void TestLoginGate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeConfig(true);
    m_logins.sessions = {login("root", 0)};
    m_countdown = std::make_unique<StationCountdown>(m_dir->filePath(QStringLiteral("countdown")));
    m_tickets = std::make_unique<FakeTickets>();
    makeGate();
}

void TestLoginGate::makeGate()
{
    // The gate keeps references to the countdown and the logins and a pointer to the tickets, so
    // all three must outlive it; cleanup and the restart test destroy the gate first.
    m_gate = std::make_unique<LoginGate>(
        *m_countdown, m_logins, m_dir->filePath(QStringLiteral("lurnd.conf")), m_tickets.get(),
        m_dir->filePath(QStringLiteral("login-wait")));
}

void TestLoginGate::cleanup()
{
    // Destroyed in reverse order of dependence: the gate before what it points to, and the
    // directory last because the countdown and gate files live in it.
    m_gate.reset();
    m_tickets.reset();
    m_countdown.reset();
    m_dir.reset();
}

void TestLoginGate::writeConfig(bool gateOn)
{
    // Rewrites the same file the gate was given. gateOffIsAsBefore calls this after the gate
    // exists and expects the new setting to take effect without rebuilding the gate.
    QFile file(m_dir->filePath(QStringLiteral("lurnd.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The rates match those start() passes, and the Clientes/Operadores names are the accounts the
    // whoMayLogIn rows use; "guest" appears in neither list.
    file.write(QStringLiteral("[Tarifes]\nTarifa1=600\nTarifa2=1200\n"
                              "[Servicio]\nPuertaDeEntrada=%1\nEspera=%2\n"
                              "Clientes=customer\nOperadores=operator\n")
                   .arg(gateOn ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(kWaitSeconds)
                   .toUtf8());
}

void TestLoginGate::start(int seconds)
{
    StationCountdown::Numbers numbers;
    // Splits the seconds for the countdown: start(60) gives 1 minute and 0 seconds, and start(90)
    // would give 1 and 30.
    numbers.minutes = seconds / 60;
    numbers.seconds = seconds % 60;
    numbers.rate1 = 600;
    numbers.rate2 = 1200;
    m_countdown->start(numbers, {});
}

LoginGate::Answer TestLoginGate::redeem(const QString& user, const QString& typed)
{
    std::optional<LoginGate::Answer> answer;
    // The callback may run later from the event loop, so answer starts empty and the wait below
    // stops as soon as it is filled.
    m_gate->redeemTicket(user, typed, [&answer](LoginGate::Answer a) { answer = a; });
    // A ticket's answer comes on the event loop.
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 10'000))
        return LoginGate::Answer{false, QStringLiteral("never answered")};
    return *answer;
}

void TestLoginGate::whoMayLogIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("paidTime");
    QTest::addColumn<bool>("allowed");

    const QString customer = QStringLiteral("customer");
    QTest::newRow("customer, free seat: refused") << customer << false << false;
    QTest::newRow("customer, paid time: allowed") << customer << true << true;
    QTest::newRow("an account that is nobody's: refused")
        << QStringLiteral("guest") << false << false;
    QTest::newRow("operator, free seat: allowed") << QStringLiteral("operator") << false << true;
    QTest::newRow("root, free seat: allowed") << QStringLiteral("root") << false << true;
}

void TestLoginGate::whoMayLogIn()
{
    QFETCH(QString, user);
    QFETCH(bool, paidTime);
    QFETCH(bool, allowed);
    // With the gate on, this start is still waiting for the login, yet it already counts as paid
    // time for check().
    if (paidTime)
        start(60);
    const LoginGate::Answer answer = check(user);
    QCOMPARE(answer.allowed, allowed);
    // Every refusal in these rows must carry the free-seat words; an allowed answer carries none.
    QCOMPARE(answer.words, allowed ? QString() : LoginGate::freeSeatWords());
}

void TestLoginGate::startWaitsAndCountsFromTheLogin()
{
    start(60);
    QVERIFY(m_gate->isWaiting());
    QVERIFY(m_countdown->isHeld());
    // The deadline is counted from the start: utcMs at start + 120 s.
    QCOMPARE(gateState().value(QStringLiteral("login_deadline")).toLongLong(),
             m_clock.utcMs() + kWaitSeconds * 1000);

    // The customer takes their time to sit down: none of it is counted.
    m_clock.advanceMs(90'000);
    // 90 s is still short of the 120 s deadline, so the wait goes on and the countdown stays held,
    // with all 60 s left.
    m_gate->checkDeadline();
    QVERIFY(m_gate->isWaiting());
    QCOMPARE(elapsedMs(), 0);
    QCOMPARE(m_countdown->state().value(QStringLiteral("remaining_seconds")).toUInt(), 60u);
    QVERIFY(check(QStringLiteral("customer")).allowed);

    const qint64 loginUtc = m_clock.utcMs();
    m_logins.sessions.append(login("customer", 1000));
    m_gate->onSessionNew();
    // QTRY_VERIFY because the gate learns of the login only when the queued listSessions answer
    // runs.
    QTRY_VERIFY(!m_gate->isWaiting());
    QVERIFY(!m_countdown->isHeld());
    QCOMPARE(gateState().value(QStringLiteral("waiting_login")).toBool(), false);
    // The countdown now starts at the login, 90 s after start() was called, so those 90 s are
    // never charged.
    QCOMPARE(m_countdown->countdown().startUtcMs(), loginUtc);
    m_clock.advanceMs(10'000);
    QCOMPARE(elapsedMs(), 10'000);
    QVERIFY(m_countdown->isRunning());
}

void TestLoginGate::aSecondLoginChangesNothing()
{
    start(60);
    m_logins.sessions.append(login("customer", 1000));
    m_gate->onSessionNew();
    QTRY_VERIFY(!m_gate->isWaiting());
    m_clock.advanceMs(20'000);

    // The customer logs out and in again: the time goes on from the first.
    m_logins.sessions.append(login("customer", 1000));
    m_gate->onSessionNew();
    // No state change is expected here, so a short fixed wait lets the queued session list be
    // delivered before checking. Elapsed time stays 20'000 because the clock does not move
    // meanwhile.
    QTest::qWait(50);
    QVERIFY(!m_gate->isWaiting());
    QCOMPARE(elapsedMs(), 20'000);
    QVERIFY(check(QStringLiteral("customer")).allowed);
}

void TestLoginGate::anOperatorsLoginIsNotTheCustomers()
{
    start(60);
    // The operator's uid 1001 is a real login but not a customer's, so the wait and the hold must
    // survive it.
    m_logins.sessions.append(login("operator", 1001));
    m_gate->onSessionNew();
    QTest::qWait(50);
    QVERIFY(m_gate->isWaiting());
    QVERIFY(m_countdown->isHeld());
}

void TestLoginGate::nobodyComesAndTheStartLapses()
{
    QSignalSpy lapsed(m_gate.get(), &LoginGate::lapsed);
    start(60);
    // One second short of the deadline: 119 s elapsed, so there is no lapse yet and lapsed has not
    // fired.
    m_clock.advanceMs((kWaitSeconds - 1) * 1000.0);
    m_gate->checkDeadline();
    QVERIFY(m_gate->isWaiting());
    QCOMPARE(lapsed.count(), 0);

    m_clock.advanceMs(1000);
    // At exactly 120 s the deadline is reached: lapsed fires once and the countdown ends unlocked
    // with nothing used.
    m_gate->checkDeadline();
    QCOMPARE(lapsed.count(), 1);
    QVERIFY(!m_gate->isWaiting());
    QVERIFY(!m_countdown->isRunning());
    QVERIFY(!m_countdown->countdown().isLocked());
    // Nothing was used, nothing is charged.
    QCOMPARE(elapsedMs(), 0);
    QCOMPARE(check(QStringLiteral("customer")).allowed, false);

    // A login after the lapse starts nothing.
    m_logins.sessions.append(login("customer", 1000));
    // After the lapse the wait is over, so the customer's late login must not revive the
    // countdown.
    m_gate->onSessionNew();
    QTest::qWait(50);
    QVERIFY(!m_countdown->isRunning());
}

void TestLoginGate::stopWhileWaiting()
{
    start(60);
    m_clock.advanceMs(30'000);
    // Stopping during the wait ends it too; the 30 s spent waiting are not charged.
    m_countdown->stop();
    QVERIFY(!m_gate->isWaiting());
    QCOMPARE(elapsedMs(), 0);
    QCOMPARE(check(QStringLiteral("customer")).allowed, false);
}

void TestLoginGate::startWithTheCustomerThereCountsAtOnce()
{
    // More time given in the grace after an end, the customer still there.
    m_logins.sessions.append(login("customer", 1000));
    start(60);
    QTRY_VERIFY(!m_gate->isWaiting());
    m_clock.advanceMs(5'000);
    QCOMPARE(elapsedMs(), 5'000);
}

void TestLoginGate::gateOffIsAsBefore()
{
    // Turned off after the gate was built: the customer is let in with no time, and a start counts
    // at once.
    writeConfig(false);
    QVERIFY(check(QStringLiteral("customer")).allowed);
    start(60);
    QVERIFY(!m_gate->isWaiting());
    QVERIFY(!m_countdown->isHeld());
    m_clock.advanceMs(5'000);
    QCOMPARE(elapsedMs(), 5'000);
    QCOMPARE(gateState().value(QStringLiteral("waiting_login")).toBool(), false);
}

void TestLoginGate::tickets_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("paidTime");
    QTest::addColumn<QStringList>("typed");
    // One expected answer for each entry in typed, in the same order.
    QTest::addColumn<QList<bool>>("allowed");
    // Refused with the server's words, or quietly, for the password check.
    QTest::addColumn<bool>("refusedInWords");
    QTest::addColumn<bool>("asksTheServer");

    const QString customer = QStringLiteral("customer");
    // The first entry has lower case, a dash and a space and is taken; the second is the same code
    // as printed and is refused because the fake marks it spent.
    QTest::newRow("a good code logs in once, never again")
        << customer << false << QStringList{QStringLiteral("abcd-ef23 45"), QStringLiteral("ABCDEF2345")}
        << QList<bool>{true, false} << true << true;
    QTest::newRow("a made-up code is refused")
        << customer << false << QStringList{QStringLiteral("ZZZZ-ZZ99-99")} << QList<bool>{false}
        << true << true;
    QTest::newRow("a password that is no code is left to the password check")
        << customer << false << QStringList{QStringLiteral("cliente")} << QList<bool>{false}
        << false << false;
    // The last character is the letter O, which no code contains, so the gate treats it as a
    // password and asks no server.
    QTest::newRow("a code with a letter no code has (O) is no code")
        << customer << false << QStringList{QStringLiteral("ABCDEF234O")} << QList<bool>{false}
        << false << false;
    QTest::newRow("an empty password is not sent")
        << customer << false << QStringList{QString()} << QList<bool>{false} << false << false;
    QTest::newRow("an operator's password is never tried as a code")
        << QStringLiteral("operator") << false << QStringList{QStringLiteral("ABCDEF2345")}
        << QList<bool>{false} << false << false;
    // With paid time on the seat, a code isn't redeemed and the account's password check decides.
    QTest::newRow("a seat with time spends no code: the password decides")
        << customer << true << QStringList{QStringLiteral("ABCDEF2345")} << QList<bool>{false}
        << false << false;
}

void TestLoginGate::tickets()
{
    QFETCH(QString, user);
    QFETCH(bool, paidTime);
    QFETCH(QStringList, typed);
    QFETCH(QList<bool>, allowed);
    QFETCH(bool, refusedInWords);
    QFETCH(bool, asksTheServer);

    if (paidTime)
        start(60);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const LoginGate::Answer answer = redeem(user, typed[i]);
        QCOMPARE(answer.allowed, allowed[i]);
        if (!answer.allowed) {
            // A server refusal carries words; a quiet refusal has none, which leaves the password
            // check to decide.
            QCOMPARE(!answer.words.isEmpty(), refusedInWords);
            continue;
        }
        // The ticket's 20 s wait for the login as any start does, and the
        // account's own check lets the customer in.
        QVERIFY(m_countdown->isRunning());
        QVERIFY(m_gate->isWaiting());
        QVERIFY(check(user).allowed);
        // The ticket's 20 s become the countdown's planned time, held like any start until the
        // customer logs in.
        QCOMPARE(m_countdown->state().value(QStringLiteral("planned_seconds")).toUInt(), 20u);
        m_logins.sessions.append(login("customer", 1000));
        m_gate->onSessionNew();
        QTRY_VERIFY(!m_gate->isWaiting());
        // Its time runs out; the code is spent.
        m_clock.advanceMs(21'000);
        m_countdown->stop();
        // The seat is cleared back to root alone; otherwise the next redeemed code would find the
        // customer logged in and count at once instead of waiting.
        m_logins.sessions = {login("root", 0)};
    }
    QCOMPARE(!m_tickets->asked.isEmpty(), asksTheServer);
}

void TestLoginGate::noTicketsWithTheGateOff()
{
    writeConfig(false);
    // With the gate off, even the one good code is refused quietly and never sent to the fake
    // server.
    const LoginGate::Answer answer = redeem(QStringLiteral("customer"), QStringLiteral("ABCDEF2345"));
    QVERIFY(!answer.allowed);
    QVERIFY(answer.words.isEmpty());
    QVERIFY(m_tickets->asked.isEmpty());
}

void TestLoginGate::aWaitOutlivesARestart_data()
{
    QTest::addColumn<int>("awaySeconds");
    QTest::addColumn<bool>("lapsedMeanwhile");
    // 30 s away stays inside the 120 s wait, while 125 s away passes it.
    QTest::newRow("back before the deadline: waits for the rest") << 30 << false;
    QTest::newRow("back after the deadline: lapses at once") << kWaitSeconds + 5 << true;
}

void TestLoginGate::aWaitOutlivesARestart()
{
    QFETCH(int, awaySeconds);
    QFETCH(bool, lapsedMeanwhile);
    start(60);
    const qint64 deadline = gateState().value(QStringLiteral("login_deadline")).toLongLong();
    const QString id = m_countdown->countdown().id();
    // The service goes (its countdown kept on disk) and comes back.
    m_gate.reset();
    m_countdown.reset();
    m_clock.advanceMs(awaySeconds * 1000.0);
    m_countdown = std::make_unique<StationCountdown>(m_dir->filePath(QStringLiteral("countdown")));
    // The new countdown reads back what the old one kept under the same path, and must come back
    // as the same countdown by id.
    m_countdown->takeUpKept();
    QCOMPARE(m_countdown->countdown().id(), id);
    makeGate();
    // The rebuilt gate gets the same login-wait path. With the deadline passed it must lapse
    // without charging anything; otherwise it must keep the original deadline rather than restart
    // the wait.
    m_gate->takeUpKept();

    if (lapsedMeanwhile) {
        QVERIFY(!m_gate->isWaiting());
        QVERIFY(!m_countdown->isRunning());
        QCOMPARE(elapsedMs(), 0);
        return;
    }
    QVERIFY(m_gate->isWaiting());
    QCOMPARE(gateState().value(QStringLiteral("login_deadline")).toLongLong(), deadline);
    QCOMPARE(elapsedMs(), 0);
    m_logins.sessions.append(login("customer", 1000));
    m_gate->onSessionNew();
    QTRY_VERIFY(!m_gate->isWaiting());
    m_clock.advanceMs(5'000);
    QCOMPARE(elapsedMs(), 5'000);
    // Counting now: the next restart takes it up as it is, without a wait.
    m_gate.reset();
    m_countdown.reset();
    // The second restart happens with no clock movement; a countdown already counting is taken up
    // running and no new wait begins.
    m_countdown = std::make_unique<StationCountdown>(m_dir->filePath(QStringLiteral("countdown")));
    m_countdown->takeUpKept();
    makeGate();
    m_gate->takeUpKept();
    QVERIFY(!m_gate->isWaiting());
    QVERIFY(m_countdown->isRunning());
}

QTEST_GUILESS_MAIN(TestLoginGate)
#include "TestLoginGate.moc"
