/*
 * Two functions, each named label, live in separate anonymous namespaces, so neither is visible
 * outside its own source file.
 */
#include <QString>

namespace vigilex::machine {
namespace {

constexpr int margin = 12;

QString label(const QString &text)
{
    const int width = margin;
    return text.left(width);
}

} // namespace

inline constexpr int sharedWidth = 4;

} // namespace vigilex::machine
