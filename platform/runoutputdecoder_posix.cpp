/*
 * Decodes through Qt's stateful locale decoder, which carries a cut character from one decode call
 * to the next until reset; the stored code page number changes nothing here.
 */
#include "platform/runoutputdecoder.h"

RunOutputDecoder::RunOutputDecoder() = default;

RunOutputDecoder::RunOutputDecoder(unsigned page)
    : codePage(page)
{
}

QString RunOutputDecoder::decode(QByteArrayView bytes)
{
    return fallback.decode(bytes);
}

void RunOutputDecoder::reset()
{
    fallback.resetState();
}

QString RunOutputDecoder::decodeAll(QByteArrayView bytes)
{
    return QString::fromLocal8Bit(bytes);
}

unsigned RunOutputDecoder::systemCodePage()
{
    return 0;
}
