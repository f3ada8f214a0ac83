// File-local names that never meet: the same name in two different namespaces, a class member, a function's
// own local, a qualified definition and an inline constant shared through a header's rule.
#include <QString>

namespace vigilex::alerts {
namespace {

constexpr int margin = 8;

QString label(const QString &text)
{
    const int width = margin;
    return text.left(width);
}

struct Row
{
    static QString label() { return QString(); }
};

} // namespace
} // namespace vigilex::alerts
