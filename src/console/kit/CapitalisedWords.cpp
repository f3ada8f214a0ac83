#include "console/kit/CapitalisedWords.h"

namespace vigilex::kit {

QString capitalisedWords(const QString &text)
{
    const auto separates = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        if (separates(text[at])) {
            out.append(text[at++]);
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !separates(text[end])) {
            ++end;
        }
        // The first letter whole, also when it lies outside the basic plane (two UTF-16 units).
        const qsizetype first = end - at > 1 && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
        out += text.mid(at, first).toUpper();
        out += text.mid(at + first, end - at - first).toLower();
        at = end;
    }
    return out;
}

} // namespace vigilex::kit
