// What the end of a countdown takes (the customer accounts) and when (the
// grace), as lurnd.conf says: the rules the service's enforcer follows.

#include "platform/SettingsStore.h"
#include "service/CustomerAccounts.h"
#include "service/OperatorConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a session whose id is "s" plus the uid, so login("ana", 1000, "seat0") gets "s1000"; an
// empty seat stands for a login on no seat.
LoginSession login(const char* user, uint uid, const char* seat)
{
    return LoginSession{QStringLiteral("s%1").arg(uid), uid, QString::fromLatin1(user),
                        QString::fromLatin1(seat)};
}

} // namespace

// Each slot ending in _data declares columns and rows, and QtTest runs the slot of the same name
// once per row, fetching that row's values.
class TestEndOfSessionRules final : public QObject
{
    Q_OBJECT
private slots:
    void customerAccounts_data();
    void customerAccounts();
    void serviceEntries_data();
    void serviceEntries();
};

void TestEndOfSessionRules::customerAccounts_data()
{
    QTest::addColumn<QList<LoginSession>>("sessions");
    QTest::addColumn<QStringList>("customers");
    QTest::addColumn<QStringList>("operators");
    QTest::addColumn<QList<uint>>("expected");

    // Only uid 1000 is expected, and once, though ana has two sessions (seat0 and none); root,
    // lightdm and nobody on seat0 and op off the seat all stay out.
    const QList<LoginSession> seat{login("root", 0, "seat0"),   login("lightdm", 113, "seat0"),
                                   login("ana", 1000, "seat0"), login("ana", 1000, ""),
                                   login("op", 1001, ""),       login("nobody", 65534, "seat0")};
    QTest::newRow("unnamed: ordinary accounts on seat0, each once")
        << seat << QStringList() << QStringList() << QList<uint>{1000};
    QTest::newRow("unnamed: a login on no seat is not the seat's customer")
        << QList<LoginSession>{login("remote", 1002, "")} << QStringList() << QStringList()
        << QList<uint>{};
    QTest::newRow("unnamed: an operator on seat0 is kept")
        << QList<LoginSession>{login("op", 1001, "seat0"), login("ana", 1000, "seat0")}
        << QStringList() << QStringList{QStringLiteral("op")} << QList<uint>{1000};
    // With a named list the seat no longer matters: the listed account counts on no seat, and ana
    // on seat0, not listed, is kept.
    QTest::newRow("named: on any seat, others kept")
        << QList<LoginSession>{login("ana", 1000, "seat0"), login("customer", 1003, "")}
        << QStringList{QStringLiteral("customer")} << QStringList() << QList<uint>{1003};
    // Listing root and op does not make them customers; only sys (uid 500) is expected.
    QTest::newRow("named: root and an operator never, whatever the list")
        << QList<LoginSession>{login("root", 0, ""), login("op", 1001, "seat0"),
                               login("sys", 500, "")}
        << QStringList{QStringLiteral("root"), QStringLiteral("op"), QStringLiteral("sys")}
        << QStringList{QStringLiteral("op")} << QList<uint>{500};
    QTest::newRow("named but not logged in: nothing")
        << QList<LoginSession>{login("ana", 1000, "seat0")}
        << QStringList{QStringLiteral("customer")} << QStringList() << QList<uint>{};
}

void TestEndOfSessionRules::customerAccounts()
{
    QFETCH(QList<LoginSession>, sessions);
    QFETCH(QStringList, customers);
    QFETCH(QStringList, operators);
    QFETCH(QList<uint>, expected);
    // The leading :: picks the free function, since this slot has the same name.
    QCOMPARE(::customerAccounts(sessions, customers, operators), expected);
}

void TestEndOfSessionRules::serviceEntries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("grace");
    QTest::addColumn<QStringList>("customers");
    QTest::addColumn<QStringList>("operators");

    const QStringList none;
    // An empty text leaves only the [Tarifes] section, so grace falls back to 60 and both lists
    // are empty.
    QTest::newRow("missing: a minute, the seat's accounts") << QByteArray() << 60 << none << none;
    // The lists are split on spaces, and the double space between names still yields exactly two
    // entries.
    QTest::newRow("given") << QByteArray("[Servicio]\nGracia=5\nClientes=customer  cliente2\n"
                                         "Operadores=operator\n")
                           << 5
                           << QStringList{QStringLiteral("customer"), QStringLiteral("cliente2")}
                           << QStringList{QStringLiteral("operator")};
    QTest::newRow("with comments, as the README shows")
        << QByteArray("[Servicio]\n; seconds\nGracia=30\n; the customers\nClientes=cliente\n") << 30
        << QStringList{QStringLiteral("cliente")} << none;
    QTest::newRow("no grace") << QByteArray("[Servicio]\nGracia=0\n") << 0 << none << none;
    // An out-of-range or non-numeric grace is not clamped: these three rows all expect the
    // 60-second default.
    QTest::newRow("negative grace: the default")
        << QByteArray("[Servicio]\nGracia=-5\n") << 60 << none << none;
    QTest::newRow("grace no number: the default")
        << QByteArray("[Servicio]\nGracia=pronto\n") << 60 << none << none;
    QTest::newRow("grace over a day: the default")
        << QByteArray("[Servicio]\nGracia=100000\n") << 60 << none << none;
    // The unreadable Clientes empties both lists, yet Gracia=7 is still read, so one bad entry
    // spoils no other.
    QTest::newRow("a list with commas is unreadable: missing")
        << QByteArray("[Servicio]\nClientes=a, b\nGracia=7\n") << 7 << none << none;
}

void TestEndOfSessionRules::serviceEntries()
{
    QFETCH(QByteArray, text);
    QFETCH(int, grace);
    QFETCH(QStringList, customers);
    QFETCH(QStringList, operators);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lurnd.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Every file opens with a [Tarifes] section, and the rate is checked below to show that the
    // [Servicio] entries leave it as written.
    file.write(QByteArray("[Tarifes]\nTarifa1=600\n") + text);
    file.close();

    const OperatorConfig config = loadOperatorConfig(path);
    QCOMPARE(config.graceSeconds, grace);
    QCOMPARE(config.customers, customers);
    QCOMPARE(config.operators, operators);
    QCOMPARE(config.rate1, std::optional<std::int32_t>(600));
}

QTEST_GUILESS_MAIN(TestEndOfSessionRules)
#include "TestEndOfSessionRules.moc"
