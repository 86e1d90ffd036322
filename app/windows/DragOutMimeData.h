#pragma once
// The data of a drag out of an archive window: file URLs of the entries' copies in the
// temporary folder. The copies are extracted once, when the drop target first asks for the
// data, so a drag that is abandoned extracts nothing.

#include <QMimeData>
#include <QUrl>
#include <functional>

class DragOutMimeData : public QMimeData
{
    Q_OBJECT
public:
    // extract writes the copies and answers whether it succeeded.
    DragOutMimeData(const QList<QUrl> &urls, std::function<bool()> extract);

    bool extracted() const { return m_extracted; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::function<bool()> m_extract;
    mutable bool m_asked = false;
    mutable bool m_extracted = false;
};
