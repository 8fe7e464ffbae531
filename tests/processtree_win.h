// A Windows process and everything started below it, read from one
// Toolhelp snapshot. Shared by the test helpers and the taskkill stand-in.
#ifndef PROCESSTREE_WIN_H
#define PROCESSTREE_WIN_H

#include <QList>

#include <algorithm>

#include <qt_windows.h>
#include <tlhelp32.h>

namespace ProcessTree {

struct Member
{
    DWORD pid;
    DWORD parent;
};

// The root first, then its descendants, each after its parent; empty when
// there is no such process. A child can be listed before its parent, so the
// whole list is searched for each member's children.
inline QList<Member> of(DWORD root)
{
    QList<Member> all;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        all.append({ entry.th32ProcessID, entry.th32ParentProcessID });
    CloseHandle(snapshot);

    QList<Member> tree;
    for (const Member &member : std::as_const(all)) {
        if (member.pid == root)
            tree.append(member);
    }
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const Member &member : std::as_const(all)) {
            const bool known = std::any_of(tree.cbegin(), tree.cend(),
                                           [&member](const Member &m) { return m.pid == member.pid; });
            if (member.parent == tree.at(i).pid && !known)
                tree.append(member);
        }
    }
    return tree;
}

} // namespace ProcessTree

#endif // PROCESSTREE_WIN_H
