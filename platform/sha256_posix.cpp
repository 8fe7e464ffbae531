/*
 * Computes SHA-256 with OpenSSL's EVP interface when KILNWORTH_HAVE_OPENSSL is defined and with
 * QCryptographicHash otherwise. Construction starts the digest, addData feeds it piece by piece,
 * and result finishes it.
 */
#include "platform/sha256.h"

#ifdef KILNWORTH_HAVE_OPENSSL
#include <openssl/evp.h>
#else
#include <QCryptographicHash>
#endif

#ifdef KILNWORTH_HAVE_OPENSSL

struct Sha256::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : d(std::make_unique<State>())
{
    EVP_DigestInit_ex(d->context, EVP_sha256(), nullptr);
}

void Sha256::addData(const char *data, qint64 size)
{
    EVP_DigestUpdate(d->context, data, size_t(size));
}

QByteArray Sha256::result()
{
    // The buffer has room for the longest EVP digest; only the length reported by the final call
    // is copied out.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(d->context, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

#else

struct Sha256::State
{
    QCryptographicHash hash{ QCryptographicHash::Sha256 };
};

Sha256::Sha256() : d(std::make_unique<State>()) {}

void Sha256::addData(const char *data, qint64 size)
{
    d->hash.addData(QByteArrayView(data, size));
}

QByteArray Sha256::result()
{
    return d->hash.result();
}

#endif

// Defined after State is complete, which unique_ptr needs to delete it.
Sha256::~Sha256() = default;
