// The counter's start dialog's rules, without a display: the time an amount
// buys, how the station's rates read in each language, and the warning lead
// that does not fit the session.
#include "console/StartRules.h"
#include "console/StationStatus.h"

#include <QTest>

using Minutes = std::optional<std::int64_t>;
// Registered so an optional can be a data column; an empty value stands for a rate not reported or
// for no answer at all.
Q_DECLARE_METATYPE(Minutes)

class TestStartRules final : public QObject
{
    Q_OBJECT
private slots:
    void timeForAmount_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<Minutes>("rate");
        QTest::addColumn<Minutes>("minutes");

        // Expected minutes follow amount × 60 ÷ rate: 2 × 60 ÷ 2 = 60, and 200 × 60 ÷ 120 = 100.
        QTest::newRow("2 at 2 an hour: an hour") << 2LL << Minutes(2) << Minutes(60);
        QTest::newRow("200 at 120 an hour: 100 min") << 200LL << Minutes(120) << Minutes(100);
        // 150 at 200 an hour is 45 min; 149 is 44.7 min, rounded down.
        QTest::newRow("a part of a minute is not sold") << 149LL << Minutes(200) << Minutes(44);
        // 3 × 60 ÷ 200 = 0.9, rounded down to 0, which is still an answer and not empty.
        QTest::newRow("less than a minute's worth") << 3LL << Minutes(200) << Minutes(0);
        QTest::newRow("nothing") << 0LL << Minutes(200) << Minutes(0);
        // 100000 × 60 ÷ 100 = 60000 min, held to the cap of 23 × 60 + 59 = 1439.
        QTest::newRow("more than a day's worth: the longest countdown")
            << 100000LL << Minutes(100) << Minutes(23 * 60 + 59);
        // Times 60 this amount would overflow qint64; the expected answer is still the cap.
        QTest::newRow("an amount too large to multiply")
            << std::numeric_limits<qint64>::max() << Minutes(1) << Minutes(23 * 60 + 59);
        // These three rows expect an empty answer: no rate, a rate of zero that cannot divide, and
        // an amount below zero.
        QTest::newRow("rate not reported") << 200LL << Minutes() << Minutes();
        QTest::newRow("rate of zero") << 200LL << Minutes(0) << Minutes();
        QTest::newRow("a negative amount") << -5LL << Minutes(200) << Minutes();
    }

    void timeForAmount()
    {
        QFETCH(qint64, amount);
        QFETCH(Minutes, rate);
        QFETCH(Minutes, minutes);
        // Comparing optionals keeps an empty answer apart from 0.
        QCOMPARE(minutesForAmount(amount, rate), minutes);
    }

    void rateWords_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<Minutes>("rate");
        QTest::addColumn<QString>("words");

        // The grouping separator comes from the locale: a dot for es_ES and ca_ES, a comma for
        // en_GB, and none at all for 500.
        QTest::newRow("es") << "es_ES" << Minutes(500) << "Tarifa 1 (500/h)";
        QTest::newRow("es, large") << "es_ES" << Minutes(12000) << "Tarifa 1 (12.000/h)";
        QTest::newRow("en") << "en_GB" << Minutes(12000) << "Tarifa 1 (12,000/h)";
        QTest::newRow("ca") << "ca_ES" << Minutes(12000) << "Tarifa 1 (12.000/h)";
        // Without a rate the label drops the parenthesis altogether.
        QTest::newRow("not reported") << "es_ES" << Minutes() << "Tarifa 1";
    }

    void rateWords()
    {
        QFETCH(QString, locale);
        QFETCH(Minutes, rate);
        QFETCH(QString, words);
        QCOMPARE(rateLabel(1, rate, QLocale(locale)), words);
        // On a radio button, the number is its key.
        QVERIFY(rateLabel(1, rate, QLocale(locale), true).startsWith(QStringLiteral("Tarifa &1")));
    }

    void minutesWords_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("words");
        // Whole hours drop the minutes part, so 120 gives "2 h", while 75 gives 60 + 15, "1 h 15
        // min".
        QTest::newRow("none") << 0LL << "0 min";
        QTest::newRow("under an hour") << 45LL << "45 min";
        QTest::newRow("whole hours") << 120LL << "2 h";
        QTest::newRow("hours and minutes") << 75LL << "1 h 15 min";
    }

    void minutesWords()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, words);
        QCOMPARE(minutesText(minutes), words);
    }

    void warningFits_data()
    {
        QTest::addColumn<int>("warnMinutes");
        QTest::addColumn<qint64>("sessionSeconds");
        QTest::addColumn<bool>("fits");

        // A lead fits only when it is strictly shorter than the session: 5 min is 300 s, so 300
        // fails and 301 fits; a lead of 0 always fits, and 59 × 60 = 3540 is under 86399.
        QTest::newRow("5 min before a 25 s session") << 5 << 25LL << false;
        QTest::newRow("5 min before a 5 min session") << 5 << 300LL << false;
        QTest::newRow("5 min before 5 min 1 s") << 5 << 301LL << true;
        QTest::newRow("5 min before an hour") << 5 << 3600LL << true;
        QTest::newRow("no warning on 25 s") << 0 << 25LL << true;
        QTest::newRow("59 min before the longest") << 59 << 86399LL << true;
    }

    void warningFits()
    {
        QFETCH(int, warnMinutes);
        QFETCH(qint64, sessionSeconds);
        QFETCH(bool, fits);
        // An empty problem text means the lead fits.
        QCOMPARE(warningProblem(warnMinutes, sessionSeconds).isEmpty(), fits);
    }

    // The room's line of an open session shows the time used, counting up
    // from its start; it has no time left.
    void openSessionShowsTimeUsed_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("open");
        QTest::addColumn<qint64>("sinceStartMs");
        QTest::addColumn<Minutes>("used");
        QTest::addColumn<Minutes>("left");

        // The "used" and "left" values are seconds despite the alias: 312900 ms gives 312, the 0.9
        // s rounded down.
        QTest::newRow("open, 5 min 12.9 s in")
            << "running" << true << 312'900LL << Minutes(312) << Minutes();
        // A start 800 ms after now reads as 0 used, not as a negative count.
        QTest::newRow("open, a clock a little behind the start")
            << "running" << true << -800LL << Minutes(0) << Minutes();
        // A stopped row counts no time used, even when it is open.
        QTest::newRow("open and stopped: nothing counts")
            << "stopped" << true << 312'900LL << Minutes() << Minutes();
        // The end is 600000 ms after now, so 600 s are left.
        QTest::newRow("a countdown has time left, no time used")
            << "running" << false << 312'900LL << Minutes() << Minutes(600);
    }

    void openSessionShowsTimeUsed()
    {
        QFETCH(QString, state);
        QFETCH(bool, open);
        QFETCH(qint64, sinceStartMs);
        QFETCH(Minutes, used);
        QFETCH(Minutes, left);
        const std::int64_t now = 1'765'360'800'000LL;
        StationRow row;
        row.state = state;
        row.openEnded = open;
        // The start is placed before now by sinceStartMs, so a negative value puts it just after
        // now.
        row.startedAtMs = now - sinceStartMs;
        // Only a countdown row gets an end; an open row leaves endsAtMs unset.
        if (!open)
            row.endsAtMs = now + 600'000;
        QCOMPARE(secondsUsed(row, now), used);
        QCOMPARE(secondsLeft(row, now), left);
    }
};

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStartRules)
#include "TestStartRules.moc"
