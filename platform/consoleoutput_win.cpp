#include "platform/consoleoutput.h"

#include <QRegularExpression>

#include <qt_windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

bool pipeUtf8 = false;

} // namespace

namespace Platform {

bool prepareConsoleOutput()
{
    // The console's code page stays as the user's shell has it: text for the
    // console goes through WriteConsoleW (writeOutput), and text for a pipe
    // is encoded for that code page.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode))
        return false; // a file or a pipe
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void setPipeOutputUtf8(bool utf8)
{
    pipeUtf8 = utf8;
}

void writeOutput(bool toError, const QByteArray &utf8)
{
    std::FILE *stream = toError ? stderr : stdout;
    const HANDLE handle = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        // What the C library holds goes first, so that nothing overtakes it.
        std::fflush(stream);
        const std::wstring text = QString::fromUtf8(utf8).toStdWString();
        const wchar_t *at = text.c_str();
        size_t left = text.size();
        while (left > 0) {
            // Large writes to a console can fail; a piece at a time.
            DWORD written = 0;
            const DWORD piece = DWORD(qMin<size_t>(left, 8192));
            if (!WriteConsoleW(handle, at, piece, &written, nullptr) || written == 0)
                return;
            at += written;
            left -= written;
        }
        return;
    }
    if (pipeUtf8) {
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
        return;
    }
    // The console's output code page (the ANSI one when there is no console),
    // as the shell that captures the output decodes it; a character it lacks
    // becomes the code page's default character.
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0)
        codePage = GetACP();
    if (codePage == CP_UTF8) {
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
        return;
    }
    const std::wstring text = QString::fromUtf8(utf8).toStdWString();
    if (text.empty())
        return;
    const int needed = WideCharToMultiByte(codePage, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return;
    std::string bytes(size_t(needed), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), int(text.size()), bytes.data(), needed, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    // The visible window, not the buffer, which is often far wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

QString shellWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,\\\\-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    return QLatin1Char('"') + quoted.remove(QLatin1Char('"')) + QLatin1Char('"');
}

} // namespace Platform
