// Two sources of one target, each with a file-local `label` in the same namespace: one batch cannot hold both.
#include <QLabel>

namespace vigilex {
namespace {

QLabel *label(const QString &text)
{
    return new QLabel(text);
}

} // namespace
} // namespace vigilex
