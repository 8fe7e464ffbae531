// A catalogue answer body read as the service's envelope and, when it is
// an answer, as a build list: it must end in exactly one of an answer or a
// failure that says why, and never crash.
#include "client/catalogue/catalogueclient.h"
#include "client/catalogue/jsonquery.h"

#include <QCoreApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const JsonQuery::Answer answer = JsonQuery::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (answer.result.ok == !answer.result.errorString.isEmpty())
        std::abort();
    if (answer.result.ok)
        (void)CatalogueClient::buildsFrom(answer.response);
    return 0;
}
