#pragma once
// TNewSectionForm: the small prompt for a favorites section's name. "Crea" (or Enter in the box)
// hands the text over through the caller's LastPassword field and closes; closing otherwise
// leaves that field as the caller emptied it.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TNewSectionForm : public QDialog
{
    Q_OBJECT
public:
    TNewSectionForm(QString &lastPassword, const QString &languageFile, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }
    QPushButton *createButton() const { return m_create; }

    // Empties lastPassword, shows the prompt with title (and, when given, buttonCaption and
    // the box's starting text) and answers lastPassword.
    static QString Ask(QWidget *parent, QString &lastPassword, const QString &languageFile,
                       const QString &title, const QString &buttonCaption = QString(),
                       const QString &text = QString());

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString &m_lastPassword;
    QLineEdit *m_name = nullptr;
    QPushButton *m_create = nullptr;
};
