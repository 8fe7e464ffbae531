#ifndef KILNWORTH_RUNOUTPUTDECODER_H
#define KILNWORTH_RUNOUTPUTDECODER_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Decodes what the run writes to its redirected log: on Windows cmd.exe and
// the tools it starts write in the console's OEM code page (437 on an English
// system, 936 on a Chinese one), not in the ANSI code page Qt calls the
// local 8-bit encoding; elsewhere the locale's encoding. A character cut at
// the end of one piece is kept for the next.
class RunOutputDecoder
{
public:
    // This system's console code page.
    RunOutputDecoder();
    // A Windows code page by number; where there are no code pages the
    // locale's encoding whatever the number.
    explicit RunOutputDecoder(unsigned codePage);

    QString decode(QByteArrayView bytes);
    // Forgets a cut character: the next piece starts a new text.
    void reset();

    // The whole of bytes, as one text.
    static QString decodeAll(QByteArrayView bytes);

    // The console's OEM code page (GetOEMCP); 0 where there is none.
    static unsigned systemCodePage();

private:
    unsigned codePage = 0;
    QByteArray pending;                                  // a lead byte waiting for its trail byte
    QStringDecoder fallback{QStringDecoder::System};     // no code page, or UTF-8
};

#endif
