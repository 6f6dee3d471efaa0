/*
 * Lets the operator set the server address the console uses. The constructor fills the edit with
 * the current value. accept checks the trimmed text, writes it into the stored records settings,
 * and closes the dialog only after that save works. Any problem is shown in the red label and
 * leaves the dialog open.
 */
#include "console/ServerDialog.h"

#include "platform/SettingsStore.h"
#include "records/RecordsSettings.h"
#include "records/ServerAddress.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ServerDialog::ServerDialog(const QString& current, QWidget* parent)
    : QDialog(parent), m_uri(new QLineEdit(current)), m_problem(new QLabel)
{
    setObjectName(QStringLiteral("serverDialog"));
    setWindowTitle(tr("Servidor"));
    m_uri->setObjectName(QStringLiteral("serverEdit"));
    m_uri->setPlaceholderText(QStringLiteral("postgresql://usuario@servidor/cafe"));
    m_uri->setMinimumWidth(m_uri->fontMetrics().averageCharWidth() * 40);
    m_problem->setObjectName(QStringLiteral("serverProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(tr("&Servidor:"), m_uri);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ServerDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("La dirección del servidor PostgreSQL del local, la misma "
                                    "que tienen los puestos.")));
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

QString ServerDialog::server() const
{
    return m_uri->text().trimmed();
}

void ServerDialog::accept()
{
    QString why;
    // An empty address skips the check and is saved as empty. A non-empty one must parse; if not,
    // the parser's reason is shown and the edit gets focus so it can be corrected.
    if (!server().isEmpty() && !parseServerAddress(server(), why)) {
        m_problem->setText(tr("La dirección no es válida: %1").arg(why));
        m_uri->setFocus();
        return;
    }
    try {
        // The settings are loaded first and only the server field is replaced, so the save passes
        // on the other fields as they were read.
        platform::SettingsStore store(QStringLiteral("Lurn"));
        RecordsSettings settings = loadRecordsSettings(store);
        settings.server = server();
        saveRecordsSettings(store, settings);
    } catch (const platform::SettingsError& e) {
        // A settings error keeps the dialog open with its message, decoded from what() with the
        // local 8-bit encoding.
        m_problem->setText(tr("No se pudo guardar: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    // Reached only after the save succeeded, so a caller that sees the dialog accepted knows
    // server() is already stored.
    QDialog::accept();
}
