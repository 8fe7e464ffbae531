#include "platform/sha256.h"

#include <QCryptographicHash>

#include <qt_windows.h>
#include <bcrypt.h>

#include <climits>
#include <optional>

// CNG's SHA-256. Should the provider not open (a damaged system), Qt's
// implementation gives the same digest, only slower.
struct Sha256::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::optional<QCryptographicHash> fallback;
    bool broken = false; // a piece the system failed to take: no digest

    State()
    {
        if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
            && BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)))
            return;
        close();
        fallback.emplace(QCryptographicHash::Sha256);
    }
    ~State() { close(); }

    void close()
    {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
        hash = nullptr;
        algorithm = nullptr;
    }
};

Sha256::Sha256() : d(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

void Sha256::addData(const char *data, qint64 size)
{
    if (d->fallback) {
        d->fallback->addData(QByteArrayView(data, size));
        return;
    }
    // BCryptHashData takes a ULONG length: larger pieces go in parts.
    while (size > 0) {
        const ULONG part = ULONG(qMin<qint64>(size, ULONG_MAX));
        if (!BCRYPT_SUCCESS(BCryptHashData(d->hash, reinterpret_cast<PUCHAR>(const_cast<char *>(data)), part, 0)))
            d->broken = true;
        data += part;
        size -= part;
    }
}

QByteArray Sha256::result()
{
    if (d->fallback)
        return d->fallback->result();
    if (d->broken)
        return QByteArray();
    QByteArray digest(32, Qt::Uninitialized);
    if (!BCRYPT_SUCCESS(BCryptFinishHash(d->hash, reinterpret_cast<PUCHAR>(digest.data()), ULONG(digest.size()), 0)))
        return QByteArray();
    return digest;
}
