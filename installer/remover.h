/*
 * remover.h --
 *
 *	Judging and deleting a directory tree through directory
 *	descriptors.  Every name inside the tree is handled as bytes and
 *	relative to the descriptor of its directory, a link is removed as
 *	a link and never followed, nothing is chmod'ed or chown'ed, no
 *	mount is entered, and the current directory is left alone.  The
 *	judging pass tells whether the tree may be deleted whole; the
 *	delete pass judges every entry again by the same rules as it
 *	deletes it and stops at the first difference.  Depth is not
 *	bounded by PATH_MAX or by the descriptor limit: the walk holds a
 *	fixed number of descriptors and goes back up through "..", whose
 *	identity it checks.  Before the delete pass enters a directory, and
 *	after every 1,000 removals, it checks that the directory it works in
 *	is still where it was below the top, so that a directory moved out
 *	of the tree while it is deleted (or the top moved away) loses at
 *	most 1,000 entries in its new place.
 */

#ifndef INSTALLER_REMOVER_H
#define INSTALLER_REMOVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace remover {

/* A file's identity as lstat gives it: st_dev and st_ino. */
struct Identity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;

    bool operator==(const Identity &other) const
    {
        return dev == other.dev && ino == other.ino;
    }
    bool operator!=(const Identity &other) const { return !(*this == other); }
    bool operator<(const Identity &other) const
    {
        return dev != other.dev ? dev < other.dev : ino < other.ino;
    }
};

/*
 * What a judgement finds, in the words of the Tcl command: "ok", a kept
 * identity ("home", "items"), a mount, an entry that this user cannot
 * delete ("denied"), or a tree that cannot be judged ("unresolved").
 */
enum class Verdict { ok, home, items, mount, denied, unresolved };

const char *verdict_name(Verdict verdict);

/* The identities that a deletion must not touch, each with the verdict
 * (home or items) that meeting it gives. */
using Kept = std::map<Identity, Verdict>;

struct Judgement {
    Verdict verdict = Verdict::unresolved;
    /* For denied, the entry that cannot be deleted, as its path relative
     * to the top ("" for the top itself); for unresolved, a short reason;
     * otherwise empty.  Bytes, as the names in the tree are. */
    std::string detail;
    /* The top's identity (the last name of the doomed path, not
     * followed), when it could be read. */
    bool identity_known = false;
    Identity identity;
};

/* The pass a walk makes, and the points between entries at which it calls
 * its hook: before an entry is examined, and after an entry has been
 * examined as a directory but before it is opened. */
enum class Pass { judge, remove };
enum class Step { entry, descend };

/* Called with the entry's path relative to the top, as bytes.  Meant for
 * tests, which change the tree there to hit a race every time. */
using Hook = std::function<void(Pass pass, Step step, const std::string &entry)>;

/*
 * path is the path as the user gave it, opened as the kernel resolves it
 * (a link as its last name is the link itself); doomed is the absolute
 * path free of ".", ".." and links but for its last name, which is what
 * is judged and deleted.  The two must be one file.
 */
Judgement judge(const std::string &path, const std::string &doomed,
                const Kept &kept, const Hook &hook = Hook());

/*
 * Deletes the tree that judge found deletable, provided its top still
 * has the identity judged.  Returns true when the tree is gone; else
 * false with *error naming the entry and the reason.  Either way
 * *removed, when given, is set to the number of entries deleted (files,
 * links, directories, the top included): 0 when nothing went.
 */
bool remove(const std::string &path, const std::string &doomed,
            const Kept &kept, const Identity &identity, std::string *error,
            std::size_t *removed = nullptr, const Hook &hook = Hook());

} // namespace remover

#endif
