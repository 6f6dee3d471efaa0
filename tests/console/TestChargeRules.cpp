// The charge's rules alone, without a display: the amount as the clerk types
// it, and the reason another amount needs.
#include "console/ChargeRules.h"

#include <QLocale>
#include <QTest>

// Checks checkCharge on its own: each row gives the typed amount and reason, and expects the
// amount charged, whether a reason is asked for and the problem text. No widget is built, which is
// why QTEST_GUILESS_MAIN is enough.
class TestChargeRules final : public QObject
{
    Q_OBJECT
private slots:
    // The Spanish locale is set for the whole run because the rows depend on it: the dot groups
    // thousands, so "1.250" must read as 1250, while the comma is a decimal mark and "12,50" must
    // be refused as not whole.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    void check_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        // -1 stands for no amount at all; check() compares the presence of an amount with charged
        // >= 0, so no real charge may be negative here.
        QTest::addColumn<qint64>("charged"); // -1: refused
        QTest::addColumn<bool>("needsReason");
        QTest::addColumn<QString>("problem");

        // An empty problem is what an accepted row expects; the two texts below are the ones
        // several rows share.
        const QString none;
        const QString wanted =
            QStringLiteral("El importe no es el coste de la sesión: escriba el motivo");
        const QString invalid = QStringLiteral("Importe inválido: escriba un número entero");
        // The session cost 1250.
        QTest::newRow("nothing typed charges the cost") << none << none << 1250LL << false << none;
        QTest::newRow("blanks typed charge the cost")
            << QStringLiteral("  ") << none << 1250LL << false << none;
        QTest::newRow("the cost typed needs no reason")
            << QStringLiteral("1250") << none << 1250LL << false << none;
        QTest::newRow("the cost typed with the thousands dot")
            << QStringLiteral("1.250") << none << 1250LL << false << none;
        QTest::newRow("a reason with the cost is not kept from charging")
            << QStringLiteral("1250") << QStringLiteral("x") << 1250LL << false << none;
        // Any amount other than the 1250 cost sets needsReason; without a usable reason the amount
        // is withheld and the problem asks for one, whether the amount is lower or higher.
        QTest::newRow("less without a reason")
            << QStringLiteral("1000") << none << -1LL << true << wanted;
        // Blanks do not count as a reason, just as blanks in the amount count as nothing typed.
        QTest::newRow("less with a blank reason")
            << QStringLiteral("1000") << QStringLiteral("   ") << -1LL << true << wanted;
        QTest::newRow("less with a reason")
            << QStringLiteral("1000") << QStringLiteral("cliente habitual") << 1000LL << true
            << none;
        QTest::newRow("more with a reason")
            << QStringLiteral("2.000") << QStringLiteral("impresión") << 2000LL << true << none;
        // Zero is a valid charge, not a refusal, but it still differs from the cost and so needs a
        // reason.
        QTest::newRow("nothing charged, with a reason")
            << QStringLiteral("0") << QStringLiteral("invitación") << 0LL << true << none;
        // Rows refused for the amount itself expect needsReason false even though they differ from
        // the cost.
        QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("x") << -1LL << false
                                  << QStringLiteral("El importe no puede ser negativo");
        QTest::newRow("decimals") << QStringLiteral("12,50") << QStringLiteral("x") << -1LL << false
                                  << invalid;
        QTest::newRow("a dot out of place")
            << QStringLiteral("12.50") << QStringLiteral("x") << -1LL << false << invalid;
        QTest::newRow("letters") << QStringLiteral("diez") << QStringLiteral("x") << -1LL << false
                                 << invalid;
        // A number too large for 64 bits is reported as invalid, like letters, while 999999999999
        // parses and gets its own out-of-range message.
        QTest::newRow("a number past 64 bits") << QStringLiteral("99999999999999999999")
                                               << QStringLiteral("x") << -1LL << false << invalid;
        QTest::newRow("more than a day at the highest rate")
            << QStringLiteral("999999999999") << QStringLiteral("x") << -1LL << false
            << QStringLiteral("Importe fuera de rango");
        // 501 is one past the 500-character limit: the amount is withheld although a reason is
        // given and a reason is still needed.
        QTest::newRow("a reason of 501 characters")
            << QStringLiteral("1000") << QString(501, u'x') << -1LL << true
            << QStringLiteral("El motivo pasa de 500 caracteres");
    }

    void check()
    {
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        QFETCH(qint64, charged);
        QFETCH(bool, needsReason);
        QFETCH(QString, problem);
        // The session cost is 1250 in every row, the figure the rows' "the cost" cases type.
        const ChargeCheck c = checkCharge(amount, 1250, reason);
        QCOMPARE(c.problem, problem);
        // Passes only when an amount is present exactly for non-negative expectations; the value
        // itself is compared only when there is one.
        QCOMPARE(c.amount.has_value(), charged >= 0);
        if (c.amount)
            QCOMPARE(qint64(*c.amount), charged);
        QCOMPARE(c.needsReason, needsReason);
    }
};

QTEST_GUILESS_MAIN(TestChargeRules)
#include "TestChargeRules.moc"
