#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

namespace morvane {

// The three upload pipelines of a credential set, always considered in this order.
inline constexpr const char *kPipelineKX5 = "kx5";
inline constexpr const char *kPipelineKX52 = "kx5-2";
inline constexpr const char *kPipelineKX53 = "kx5-3";

// Thrown by the strict JSON readers of the package's records; what() names the offending key.
class CredentialDecodingError : public std::exception
{
public:
    explicit CredentialDecodingError(QString message) : m_message(std::move(message).toStdString()) {}
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// One named set of upload-account credentials: up to three pipelines (account + location code), a
// store number, a date text and the pipeline the venue has chosen. Identity is `name`.
struct CredentialSet
{
    struct PipelineEntry
    {
        QString label;
        QString account;
        QString location;
        bool operator==(const PipelineEntry &) const = default;
    };

    QString name;
    std::optional<QString> storeNumber;
    std::optional<QString> date;
    std::optional<QDateTime> lastReadAt;
    std::optional<QString> kx5Account;
    std::optional<QString> kx5Location;
    std::optional<QString> kx52Account;
    std::optional<QString> kx52Location;
    std::optional<QString> kx53Account;
    std::optional<QString> kx53Location;
    QString selectedPipeline;

    // Compares all eleven fields; `lastReadAt` as an instant.
    bool operator==(const CredentialSet &other) const;

    // The pipeline's account and location are both present and non-empty (no trimming).
    bool kx5Configured() const;
    bool kx52Configured() const;
    bool kx53Configured() const;

    // One entry per configured pipeline, in pipeline order, labelled "Watermark (KX5)",
    // "Digital Download (KX5-2)", "Alternate (KX5-3)".
    QList<PipelineEntry> configuredPipelines() const;
    // "kx5", "kx5-2", "kx5-3" of the configured pipelines, in pipeline order.
    QStringList configuredPipelineIDs() const;

    // Account and location of the active pipeline (both "" when none is configured).
    QString activeAccount() const;
    QString activeLocation() const;

    // Stored form: property names as keys, absent optionals left out, `lastReadAt` as seconds since
    // 2001-01-01 00:00:00 UTC.
    QJsonObject toJson() const;
    // Strict: "name" and "selectedPipeline" must be strings; the others may be missing or null.
    // Throws CredentialDecodingError.
    static CredentialSet fromJson(const QJsonObject &object);

private:
    const PipelineEntry *activePipeline(PipelineEntry &storage) const;
};

} // namespace morvane
