// What any Qt service on the system bus costs: Qt Core and Qt D-Bus, one name
// owned, one object with one method that answers, nothing else. The service
// benchmark (bench_service_idle) measures lurnd against it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QObject>

#include <cstdio>

class Reference final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lurn.BenchReference1")
public slots:
    QString Ping() { return QStringLiteral("pong"); }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    Reference reference;
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/org/lurn/BenchReference"), &reference,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.lurn.BenchReference"))) {
        std::fprintf(stderr, "bench_service_reference: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "BenchServiceReference.moc"
