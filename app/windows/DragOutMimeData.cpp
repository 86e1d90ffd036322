#include "app/windows/DragOutMimeData.h"

DragOutMimeData::DragOutMimeData(const QList<QUrl> &urls, std::function<bool()> extract)
    : m_extract(std::move(extract))
{
    setUrls(urls);
}

QVariant DragOutMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!m_asked) {
        m_asked = true; // a failed extraction is not retried on every format the target reads
        m_extracted = m_extract && m_extract();
    }
    return QMimeData::retrieveData(mimeType, type);
}
