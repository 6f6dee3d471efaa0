/*
 * Tests checkCommand, which judges a RemoteCommand against StationFacts and returns a
 * CommandVerdict. The helpers build commands of each kind for station PC01, all expiring 30 s
 * after the fixed kNow, plus a baseline running station. check_data lists command, facts, expected
 * refusal text (empty when accepted) and expected planned seconds. check runs each row and
 * compares the text, the acceptance, the refusal code's form, the new planned total and the
 * continuesEnded flag. Two further slots check the refusal code for "free" and the rate the
 * verdict carries.
 */
#include "remote/RemoteCommand.h"

#include <QTest>
#include <QTimeZone>

namespace {

// A fixed, zone-explicit instant, so expiry checks do not depend on the clock that runs the test.
const QDateTime kNow = QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc());

// Any of h, m, s or warn may be empty, to reach the "Número inválido" path. second picks rate 2,
// and the default false picks rate 1.
RemoteCommand start(std::optional<int> h, std::optional<int> m, std::optional<int> s,
                    std::optional<int> warn, bool second = false)
{
    RemoteCommand c;
    c.id = QStringLiteral("a");
    c.station = QStringLiteral("PC01");
    c.kind = QStringLiteral("start");
    c.hours = h;
    c.minutes = m;
    c.seconds = s;
    c.warnMinutes = warn;
    c.secondRate = second;
    c.expiresAt = kNow.addSecs(30);
    return c;
}

// Only the fields every kind needs. The kind text goes in unchecked, so unknown kinds such as
// "reboot" can be built.
RemoteCommand of(const char* kind)
{
    RemoteCommand c;
    c.id = QStringLiteral("a");
    c.station = QStringLiteral("PC01");
    c.kind = QLatin1String(kind);
    c.expiresAt = kNow.addSecs(30);
    return c;
}

// The rate choice stays optional here, so an empty one can be sent and refused as "Falta la
// tarifa".
RemoteCommand startOpen(std::optional<bool> second)
{
    RemoteCommand c = of("start_open");
    c.secondRate = second;
    return c;
}

RemoteCommand addTime(std::optional<int> minutes)
{
    RemoteCommand c = of("add_time");
    c.addMinutes = minutes;
    return c;
}

RemoteCommand message(const QString& text)
{
    RemoteCommand c = of("message");
    c.message = text;
    return c;
}

// A station with a password, rates 60 and 90, counting 1 h of which 20 min have run.
StationFacts station()
{
    StationFacts f;
    f.station = QStringLiteral("PC01");
    f.now = kNow;
    f.hasPassword = true;
    f.running = true;
    f.plannedSeconds = 3600;
    f.elapsedSeconds = 1200;
    f.firstRate = 60;
    f.secondRate = 90;
    return f;
}

} // namespace

// Needed so StationFacts can be a QTest data column alongside RemoteCommand.
Q_DECLARE_METATYPE(StationFacts)

class TestRemoteCommand final : public QObject
{
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<RemoteCommand>("command");
        QTest::addColumn<StationFacts>("facts");
        QTest::addColumn<QString>("why"); // empty: accepted
        QTest::addColumn<qint64>("planned");

        const StationFacts f = station();
        StationFacts idle = f;
        idle.running = false;
        StationFacts noPassword = f;
        noPassword.hasPassword = false;
        StationFacts badRate = f;
        badRate.secondRate = std::nullopt;
        StationFacts rateTooHigh = f;
        rateTooHigh.firstRate = 100001;
        StationFacts nearMax = f;
        // One minute below kMaxCountdownSeconds. Adding 1 min reaches it exactly, while adding 2
        // min passes it.
        nearMax.plannedSeconds = kMaxCountdownSeconds - 60;
        // Its hour ran out: the station counts it as run in full.
        StationFacts timeUp = idle;
        timeUp.timeUp = true;
        timeUp.elapsedSeconds = 3600;

        // 1 h 30 min is 3600 + 1800 = 5400 s. The 5 min warning (300 s) is well below it.
        QTest::newRow("start 1:30:00 rate 1") << start(1, 30, 0, 5) << f << QString() << 5400LL;
        // 23:59:59 with rate 2 gives kMaxCountdownSeconds, so that constant equals 86399 s.
        QTest::newRow("start at the top of every range")
            << start(23, 59, 59, 59, true) << f << QString() << kMaxCountdownSeconds;
        // The warning must be strictly shorter. A 300 s warning is refused on 25 s and on 300 s,
        // and accepted on 301 s.
        QTest::newRow("start with a warning longer than its 25 s")
            << start(0, 0, 25, 5) << f << "El aviso debe ser más corto que la sesión" << 0LL;
        QTest::newRow("start with a warning as long as its 5 min")
            << start(0, 5, 0, 5) << f << "El aviso debe ser más corto que la sesión" << 0LL;
        QTest::newRow("start 5 min 1 s with a 5 min warning")
            << start(0, 5, 1, 5) << f << QString() << 301LL;
        QTest::newRow("start hours 24") << start(24, 0, 0, 5) << f << "Fuera de rango" << 0LL;
        QTest::newRow("start minutes -1") << start(0, -1, 0, 5) << f << "Fuera de rango" << 0LL;
        QTest::newRow("start seconds 60") << start(0, 0, 60, 5) << f << "Fuera de rango" << 0LL;
        QTest::newRow("start warning 60") << start(1, 0, 0, 60) << f << "Fuera de rango" << 0LL;
        QTest::newRow("start minutes left empty")
            << start(1, std::nullopt, 0, 5) << f << "Número inválido" << 0LL;
        QTest::newRow("start without a password")
            << start(1, 0, 0, 5) << noPassword << "No hay clave guardada en el puesto" << 0LL;
        QTest::newRow("start on a rate that is not a number")
            << start(1, 0, 0, 5, true) << badRate << "Número inválido (tarifa 2 del puesto)" << 0LL;
        QTest::newRow("start on a rate over 100000")
            << start(1, 0, 0, 5) << rateTooHigh << "Fuera de rango (tarifa 1 del puesto)" << 0LL;

        StationFacts open = f;
        open.openEnded = true;
        open.plannedSeconds = 0;
        // An open session starts on an idle station and plans no seconds, so 0 is expected.
        QTest::newRow("open session at rate 2") << startOpen(true) << idle << QString() << 0LL;
        QTest::newRow("open session without a rate")
            << startOpen(std::nullopt) << idle << "Falta la tarifa" << 0LL;
        QTest::newRow("open session without a password")
            << startOpen(false) << noPassword << "No hay clave guardada en el puesto" << 0LL;
        QTest::newRow("open session on a rate that is not a number")
            << startOpen(true) << badRate << "Número inválido (tarifa 2 del puesto)" << 0LL;
        QTest::newRow("open session on a rate over 100000")
            << startOpen(false) << rateTooHigh << "Fuera de rango (tarifa 1 del puesto)" << 0LL;
        // Here open has openEnded set and plannedSeconds 0, so there is no countdown to add to.
        QTest::newRow("add to an open session")
            << addTime(15) << open << "Una sesión sin límite no tiene tiempo que añadir" << 0LL;
        QTest::newRow("stop an open session") << of("stop") << open << QString() << 0LL;

        QTest::newRow("add 30 min") << addTime(30) << f << QString() << 5400LL;
        // 3600 − 40 × 60 = 1200, which equals the 1200 s elapsed and is accepted. At 41 min the
        // total would be 1140, below what has run, and is refused.
        QTest::newRow("take 40 min, down to what has run")
            << addTime(-40) << f << QString() << 1200LL;
        QTest::newRow("take 41 min, below what has run")
            << addTime(-41) << f << "No se puede quitar más tiempo del que ya ha pasado" << 0LL;
        QTest::newRow("add up to 23:59:59")
            << addTime(1) << nearMax << QString() << kMaxCountdownSeconds;
        QTest::newRow("add past 23:59:59") << addTime(2) << nearMax << "Fuera de rango" << 0LL;
        // Both extremes of int are refused without a planned total. The most negative one gets the
        // "take" wording rather than a range error.
        QTest::newRow("add a huge number") << addTime(2147483647) << f << "Fuera de rango" << 0LL;
        QTest::newRow("take a huge number")
            << addTime(-2147483647 - 1) << f << "No se puede quitar más tiempo del que ya ha pasado"
            << 0LL;
        QTest::newRow("add without minutes")
            << addTime(std::nullopt) << f << "Número inválido" << 0LL;
        QTest::newRow("add when nothing runs")
            << addTime(10) << idle << "No hay cuenta atrás en marcha" << 0LL;
        // timeUp is idle with planned 3600 and elapsed 3600, so 15 min gives 3600 + 900 = 4500.
        // Here a total equal to what has run (adding 0) is refused, unlike the running case at
        // 1200.
        QTest::newRow("add 15 min after the time ran out")
            << addTime(15) << timeUp << QString() << 4500LL;
        QTest::newRow("take time after the time ran out")
            << addTime(-1) << timeUp << "No se puede quitar más tiempo del que ya ha pasado" << 0LL;
        QTest::newRow("add nothing after the time ran out")
            << addTime(0) << timeUp << "No se puede quitar más tiempo del que ya ha pasado" << 0LL;

        // "free" needs no countdown running, whether the time ran out or the station is only
        // stopped or idle.
        QTest::newRow("free after the time ran out") << of("free") << timeUp << QString() << 0LL;
        QTest::newRow("free a stopped or idle station") << of("free") << idle << QString() << 0LL;
        QTest::newRow("free while a countdown runs")
            << of("free") << f << "Hay una cuenta atrás en marcha: párela antes de liberar" << 0LL;

        QTest::newRow("stop") << of("stop") << f << QString() << 0LL;
        QTest::newRow("stop when nothing runs")
            << of("stop") << idle << "No hay cuenta atrás en marcha" << 0LL;

        // 500 emoji take 1000 UTF-16 units in the QString yet are accepted, so the 500 limit does
        // not count UTF-16 units.
        QTest::newRow("message of 500 characters outside the BMP")
            << message(QString::fromUcs4(std::u32string(500, U'\U0001F600').data(), 500)) << f
            << QString() << 0LL;
        QTest::newRow("message of 501 characters")
            << message(QString(501, u'x')) << f << "El mensaje pasa de 500 caracteres" << 0LL;
        QTest::newRow("message of blanks")
            << message(QStringLiteral("  ")) << f << "El mensaje está vacío" << 0LL;

        QTest::newRow("unknown kind") << of("reboot") << f << "Tipo de orden desconocido" << 0LL;
        RemoteCommand other = of("stop");
        other.station = QStringLiteral("PC02");
        QTest::newRow("for another station") << other << f << "La orden es para otro puesto" << 0LL;
        RemoteCommand late = of("stop");
        // An expiry equal to now already counts as expired.
        late.expiresAt = kNow;
        QTest::newRow("expired at this very moment") << late << f << "Orden caducada" << 0LL;
        // An expired command of an unknown kind is refused as expired, so expiry is judged before
        // the kind.
        RemoteCommand lateUnknown = of("reboot");
        lateUnknown.expiresAt = kNow.addSecs(-1);
        QTest::newRow("expired unknown kind") << lateUnknown << f << "Orden caducada" << 0LL;
    }

    void check()
    {
        QFETCH(RemoteCommand, command);
        QFETCH(StationFacts, facts);
        QFETCH(QString, why);
        QFETCH(qint64, planned);
        // Each row gives the whole verdict. Its why text must match exactly, and acceptance must
        // be exactly the empty why.
        const CommandVerdict v = checkCommand(command, facts);
        QCOMPARE(v.why, why);
        QCOMPARE(v.accepted, why.isEmpty());
        // Every refusal carries a code the counter can translate, in the
        // form the server accepts.
        static const QRegularExpression codeForm(QStringLiteral("^[a-z_]{1,40}$"));
        // Accepted verdicts carry no code. Refused ones need 1 to 40 lowercase letters or
        // underscores.
        QVERIFY2(v.accepted ? v.code.isEmpty() : codeForm.match(v.code).hasMatch(),
                 qPrintable(v.code));
        // stop, message and free set no planned total, so only the other kinds are compared,
        // including start_open at 0.
        if (v.accepted && command.kind != QLatin1String("stop") &&
            command.kind != QLatin1String("message") && command.kind != QLatin1String("free"))
            QCOMPARE(v.newPlannedSeconds, planned);
        // More time on a countdown that is over goes on with that same one.
        if (v.accepted && command.kind == QLatin1String("add_time"))
            QCOMPARE(v.continuesEnded, !facts.running);
    }

    void freeWhileRunningSaysWhyInACode()
    {
        // The baseline station is running, so "free" is refused with code running_already. Once
        // the time is up instead, the verdict reads as Free.
        const CommandVerdict v = checkCommand(of("free"), station());
        QVERIFY(!v.accepted);
        QCOMPARE(v.code, QStringLiteral("running_already"));
        StationFacts over = station();
        over.running = false;
        over.timeUp = true;
        QCOMPARE(checkCommand(of("free"), over).kind, CommandKind::Free);
    }

    void startGivesTheChosenRate()
    {
        // ratePerHour comes from the station's firstRate 60 or secondRate 90, chosen by the
        // command's secondRate. An open start takes the rate the same way.
        QCOMPARE(checkCommand(start(1, 0, 0, 5, false), station()).ratePerHour, 60);
        QCOMPARE(checkCommand(start(1, 0, 0, 5, true), station()).ratePerHour, 90);
        const CommandVerdict open = checkCommand(startOpen(true), station());
        QCOMPARE(int(open.kind), int(CommandKind::StartOpen));
        QCOMPARE(open.ratePerHour, 90);
    }
};

QTEST_GUILESS_MAIN(TestRemoteCommand)
#include "TestRemoteCommand.moc"
