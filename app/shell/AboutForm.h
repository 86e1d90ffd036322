#pragma once
// The about window: a banner, the product line and one of three pages (information, licence,
// credits). The button of the page shown is the one disabled.

#include <QDialog>

class QPushButton;
class QTextBrowser;

class TAboutForm : public QDialog
{
public:
    enum Page { InformationPage, LicencePage, CreditsPage };

    // languageFile gives the button captions (22001-22003); the licence is programFolder +
    // "Licenza.rtf".
    TAboutForm(const QString &languageFile, const QString &programFolder, QWidget *parent);

    void showPage(Page page);
    Page page() const { return m_page; }
    QString pageText() const;
    bool isPageButtonEnabled(Page page) const;

private:
    QWidget *makeBanner();
    QString licenceHtml() const;

    QString m_programFolder;
    QTextBrowser *m_text;
    QPushButton *m_buttons[3];
    Page m_page = InformationPage;
};
