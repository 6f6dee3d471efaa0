#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The console's own "Servidor" setting: the café server's postgresql:// URI,
// checked and kept in Lurn.conf beside the station's name.
class ServerDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ServerDialog(const QString& current, QWidget* parent = nullptr);
    QString server() const;
    void accept() override;

private:
    QLineEdit* m_uri;
    QLabel* m_problem;
};
