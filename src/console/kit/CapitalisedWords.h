#pragma once

#include <QString>

namespace vigilex::kit {

// The console's one word capitaliser: `text` with the first letter of each word in upper case and the rest
// of the word in lower case ("GOOGLE chrome" -> "Google Chrome", "very HOT\tnow" -> "Very Hot\tNow"). Spaces,
// tabs and line breaks separate words and are kept as they are.
QString capitalisedWords(const QString &text);

} // namespace vigilex::kit
