#include "platform/runoutputdecoder.h"

#include <qt_windows.h>

RunOutputDecoder::RunOutputDecoder()
    : RunOutputDecoder(systemCodePage())
{
}

RunOutputDecoder::RunOutputDecoder(unsigned page)
    : codePage(page)
    , fallback(page == CP_UTF8 ? QStringDecoder::Utf8 : QStringDecoder::System)
{
}

QString RunOutputDecoder::decode(QByteArrayView bytes)
{
    if (codePage == 0 || codePage == CP_UTF8)
        return fallback.decode(bytes);
    QByteArray data = pending + bytes.toByteArray();
    pending.clear();
    // Pieces begin on a character: walking from the start tells a lead
    // byte from a trail byte of the same value. A lead byte left without
    // its trail waits for the next piece.
    qsizetype at = 0;
    while (at < data.size())
        at += IsDBCSLeadByteEx(codePage, static_cast<BYTE>(data.at(at))) ? 2 : 1;
    if (at > data.size()) {
        pending = data.right(1);
        data.chop(1);
    }
    if (data.isEmpty())
        return QString();
    const int size = static_cast<int>(data.size());
    const int wide = MultiByteToWideChar(codePage, 0, data.constData(), size, nullptr, 0);
    if (wide <= 0)
        return QString::fromLatin1(data); // a code page the system cannot convert: bytes as they are
    QString text(wide, Qt::Uninitialized);
    MultiByteToWideChar(codePage, 0, data.constData(), size, reinterpret_cast<wchar_t *>(text.data()), wide);
    return text;
}

void RunOutputDecoder::reset()
{
    pending.clear();
    fallback.resetState();
}

QString RunOutputDecoder::decodeAll(QByteArrayView bytes)
{
    RunOutputDecoder decoder;
    QString text = decoder.decode(bytes);
    // A lead byte at the very end has no trail byte coming.
    if (!decoder.pending.isEmpty())
        text += QChar::ReplacementCharacter;
    return text;
}

unsigned RunOutputDecoder::systemCodePage()
{
    return GetOEMCP();
}
