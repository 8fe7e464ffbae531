#ifndef KILNWORTH_SHA256_H
#define KILNWORTH_SHA256_H

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// SHA-256 through the system's fastest implementation: CNG (bcrypt) on
// Windows, libcrypto elsewhere where the build has it; both use the
// processor's SHA instructions, several times faster than
// QCryptographicHash, which is what remains where neither is there.
class Sha256
{
public:
    Sha256();
    ~Sha256();

    void addData(const char *data, qint64 size);
    // The 32-byte digest of everything added; the object is spent after.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> d;
    Q_DISABLE_COPY(Sha256)
};

#endif
