#pragma once

#include <QNetworkReply>
#include <QString>

namespace vigilex::httpreply {

// The error of an answer whose connection closed before all of its announced body came, and its text:
// the network layer's own for a connection that broke off.
inline constexpr QNetworkReply::NetworkError kCutShortError = QNetworkReply::RemoteHostClosedError;
QString cutShortText();

// Whether a finished `reply` brought less body than its Content-Length announced, given the number of body
// bytes its reader took from it (into a buffer, a file or a sink).
//
// The network layer finishes a reply without an error when it finds the connection closed with nothing
// left to read while it reads a body: its ending for an answer that gives no length, also taken, depending
// on which of its threads sees the close first, for one that announced a length and was cut short. So an
// answer read as a whole one must be checked here, whatever its status.
//
// Nothing is compared (and the answer counts as whole) when there is no length to compare with: an answer
// without a Content-Length (it ends with its connection), one in chunks (its last chunk cannot be seen from
// here), one the network layer decompressed (it drops the length, which counted the compressed bytes), and
// one reached through a redirect whose length the network layer joined with those of the answers before it.
// Answers that carry no body whatever their length says (to HEAD; 1xx, 204 and 304) are whole too.
bool isCutShort(const QNetworkReply &reply, qint64 bodyBytes);

} // namespace vigilex::httpreply
