#include "httpreply/WholeAnswer.h"

#include <QNetworkRequest>

namespace vigilex::httpreply {

QString cutShortText()
{
    return QStringLiteral("Connection closed");
}

bool isCutShort(const QNetworkReply &reply, qint64 bodyBytes)
{
    if (reply.operation() == QNetworkAccessManager::HeadOperation) {
        return false;
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 100 && status < 200) || status == 204 || status == 304) {
        return false;
    }
    // A length beside chunks is not the answer's: its chunks frame it, as the network layer reads it.
    if (reply.rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
        return false;
    }
    // Along a redirect the network layer may join the lengths of the answers it followed ("21, 4"), and the
    // last value need not be this answer's (it may have none): such a length tells nothing for certain.
    const QByteArray lengths = reply.rawHeader("Content-Length");
    if (lengths.contains(',')) {
        return false;
    }
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && bodyBytes < length.toLongLong();
}

} // namespace vigilex::httpreply
