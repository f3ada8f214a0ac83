/*
 * Returns a DescribedError's description via dynamic_cast, or any other exception's what() decoded
 * as UTF-8.
 */
#include "core/DescribedError.h"

namespace vigilex {

QString errorText(const std::exception &error)
{
    if (const auto *described = dynamic_cast<const DescribedError *>(&error)) {
        return described->description();
    }
    return QString::fromUtf8(error.what());
}

} // namespace vigilex
